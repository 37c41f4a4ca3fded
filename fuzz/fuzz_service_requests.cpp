// corvane-local's request handling, in-process: one service on a scratch
// data folder, fed one request per input. The input picks a route from the
// service's own route tables (or one of the non-REST paths), the ids in its
// path, whose token comes along, and supplies the query and the body. Every
// request must be answered (never throw) with a status the handlers chose;
// a 5xx means a handler met something it did not expect: a finding.
#include "fuzz_support.h"

#include "http_call.h"
#include "local_service.h"
#include "service_config.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <memory>

using localsvc::Json;
using localsvc::LocalService;
using localsvc::Reply;

namespace {

struct Route {
    const char* method;
    const char* pattern;
};

const Route routes[] = {
#include "service_routes.inc"
    { "GET", "/" },
    { "GET", "/api/v1" },
    { "GET", "/static/{name}" },
    { "GET", "/static/avatars/{name}" },
    { "GET", "/live/{name}" },
    { "POST", "/ingest/on-publish" },
};
constexpr std::size_t routeCount = sizeof(routes) / sizeof(routes[0]);

// Ids of the seeded data (users, rooms, guilds, orders ...) and odd ones.
const char* const ids[] = { "10001", "10002", "10005", "10010", "1001", "1002", "1005", "1", "2", "0", "-1",
    "99999999999", "9223372036854775807", "9223372036854775808", "abc", "1001.5", "%2e%2e", "", "avatar-3.png",
    "room-1001.png", "demo.m3u8" };
const char* const methods[] = { "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS" };

struct Service {
    QTemporaryDir dir;
    std::unique_ptr<LocalService> service;
    // Tokens of a viewer and of a streamer, refreshed when a request ends them.
    QByteArray viewerToken;
    QByteArray streamerToken;
};
Service* state = nullptr;

Reply call(const QByteArray& method, const QString& pathAndQuery, const QByteArray& token, const QByteArray& body)
{
    QList<QPair<QByteArray, QByteArray>> headers;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (!token.isEmpty())
        headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + token));
    return state->service->dispatch(method, QUrl(QStringLiteral("http://127.0.0.1") + pathAndQuery), headers, body);
}

QByteArray signIn(const char* account)
{
    const Json body { { "account", account }, { "password", localsvc::ss(localsvc::ServiceConfig::defaultDemoPassword()) } };
    const Reply reply = call("POST", QStringLiteral("/api/v1/auth/login"), {}, QByteArray::fromStdString(body.dump()));
    const Json answer = Json::parse(reply.body.toStdString(), nullptr, false);
    if (reply.status != 200 || !answer.is_object() || !answer.contains("accessToken"))
        return {};
    return QByteArray::fromStdString(answer["accessToken"].get<std::string>());
}

// A token still valid, else a fresh one (a fuzzed request may sign out or
// change the password; then the account is given up for another).
QByteArray liveToken(QByteArray& token, std::initializer_list<const char*> accounts)
{
    if (!token.isEmpty() && call("GET", QStringLiteral("/api/v1/users/me"), token, {}).status == 200)
        return token;
    for (const char* account : accounts)
        if (!(token = signIn(account)).isEmpty())
            return token;
    return {};
}

QString fillPattern(const QString& pattern, FuzzedDataProvider& in)
{
    QString path;
    const QStringList segments = pattern.split(QLatin1Char('/'));
    for (qsizetype i = 1; i < segments.size(); ++i) {
        path += QLatin1Char('/');
        const QString& s = segments[i];
        if (!s.startsWith(QLatin1Char('{'))) {
            path += s;
            continue;
        }
        const uint8_t choice = in.ConsumeIntegral<uint8_t>();
        if (choice < 224) {
            path += QString::fromLatin1(ids[choice % (sizeof(ids) / sizeof(ids[0]))]);
        } else {
            const std::string raw = in.ConsumeRandomLengthString(24);
            path += QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(raw.data(), qsizetype(raw.size()))));
        }
    }
    return path;
}

[[noreturn]] void finding(const QByteArray& method, const QString& path, const Reply& reply)
{
    std::fprintf(stderr, "%s %s -> %d %s\n", method.constData(), qPrintable(path), reply.status,
        reply.body.left(300).constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    state = new Service;
    localsvc::ServiceConfig config;
    config.port = 0;
    config.dataDir = state->dir.path();
    // Seeding hashes every demo password; full strength is not under test.
    config.kdfIterations = 1000;
    config.realNameKeyFile = state->dir.filePath(QStringLiteral("real-name.key"));
    state->service = std::make_unique<LocalService>(config);
    state->service->open();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const Route& route = routes[in.ConsumeIntegral<uint8_t>() % routeCount];
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    QByteArray method = route.method;
    if ((flags & 0x30) == 0x30)
        method = methods[(flags >> 6) % (sizeof(methods) / sizeof(methods[0]))];
    QByteArray token;
    switch (flags & 0x3) {
    case 1:
        token = liveToken(state->viewerToken, { "viewer", "naicha", "feng", "youzi" });
        break;
    case 2:
        token = liveToken(state->streamerToken, { "susu", "laozhou", "xiaoman", "aze", "qiqi" });
        break;
    case 3:
        token = "not-a-token";
        break;
    default:
        break;
    }
    const QString path = fillPattern(QString::fromLatin1(route.pattern), in);
    const std::string query = in.ConsumeRandomLengthString(256);
    const std::string body = in.ConsumeRemainingBytesAsString();

    // The query as a decoder of form-encoded text meets it.
    const auto items = localsvc::HttpCall::parseQuery(QByteArray::fromStdString(query));
    (void)items;

    QString target = path;
    if (!query.empty())
        target += QLatin1Char('?') + QString::fromLatin1(QByteArray::fromStdString(query).toPercentEncoding("&=+%"));
    const Reply reply = call(method, target, token, QByteArray::fromStdString(body));
    if (reply.status < 200 || reply.status >= 500)
        finding(method, target, reply);
    if (reply.contentType.startsWith("application/json")
        && Json::parse(reply.body.toStdString(), nullptr, false).is_discarded())
        finding(method, target, reply);
    fuzz::drainEvents();
    return 0;
}
