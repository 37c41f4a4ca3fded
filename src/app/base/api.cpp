/*
 * Turns a verb, a path and an optional JSON body into one network call and its parsed answer.
 * Every verb goes through _request, which builds the address, sends through the shared manager,
 * watches size and redirects while the reply comes in, then decodes and parses it and leaves the
 * verdict to answerOf. The token sits in a state object that each request shares by pointer, so
 * signIn and signOut can still update it when the client itself is gone.
 */
#include "api.h"

#include "config.h"
#include "json_read.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

QNetworkAccessManager* sharedNetworkManager()
{
    // A QPointer turns null when the application object deletes the manager, so a later call makes
    // a new one instead of returning a dangling pointer.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        // Owned by the application object, so it lives for the whole process.
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return manager;
}

ApiClient::ApiClient() : d(std::make_shared<State>()) {}

// Copies the state, not the pointer: a later sign-in on one client leaves the other's token alone.
// Declaring this also rules out an implicit move, so a moved-from client still has a state.
ApiClient::ApiClient(const ApiClient& other) : d(std::make_shared<State>(*other.d)) {}

ApiClient& ApiClient::operator=(const ApiClient& other)
{
    if (this != &other)
        d = std::make_shared<State>(*other.d);
    return *this;
}

QString ApiClient::formEncode(const QString& text)
{
    // Unreserved characters stay, everything else is percent-encoded from
    // UTF-8, and a space becomes "+".
    QByteArray encoded = QUrl::toPercentEncoding(text);
    // A literal plus is already %2B at this point, so each "+" made here stands for a space: "a
    // b+c" becomes "a+b%2Bc".
    encoded.replace("%20", "+");
    return QString::fromLatin1(encoded);
}

QString ApiClient::segment(const QString& text)
{
    // Unlike in formEncode a space stays %20, because "+" inside a path is a literal plus.
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString ApiClient::_uri(const QString& path, const Json& query)
{
    QString address = AppConfig::apiBase() + path;
    if (!query.is_object() || query.empty())
        return QUrl(address).toString(QUrl::FullyEncoded);
    QUrl url(address);
    QStringList pairs;
    for (auto it = query.begin(); it != query.end(); ++it)
        pairs << formEncode(qs(it.key())) + QLatin1Char('=') + formEncode(jsonTextForm(it.value()));
    // Keys and values were encoded one by one, so an "&" or "=" inside a value cannot split a
    // pair.
    url.setQuery(pairs.join(QLatin1Char('&')), QUrl::StrictMode);
    return url.toString(QUrl::FullyEncoded);
}

// Reduces the header to one of the three names decodeBody handles. A named charset wins over the
// media type; JSON without one counts as UTF-8, and everything else falls back to latin1. So
// application/json; charset="UTF-8" gives utf-8, and a bare text/plain gives latin1.
QByteArray ApiClient::decodeCharsetName(const QByteArray& contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mime = parts.value(0).trimmed().toLower();
    QByteArray charset;
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray p = parts[i].trimmed();
        if (p.toLower().startsWith("charset=")) {
            charset = p.mid(8).trimmed().toLower();
            if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"'))
                charset = charset.mid(1, charset.size() - 2);
        }
    }
    if (charset == "utf-8" || charset == "utf8")
        return "utf-8";
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" || charset == "iso_8859-1"
        || charset == "l1")
        return "latin1";
    if (charset == "us-ascii" || charset == "ascii")
        return "us-ascii";
    if (charset.isEmpty() && mime == "application/json")
        return "utf-8";
    return "latin1";
}

QString ApiClient::decodeBody(const QByteArray& body, const QByteArray& contentType)
{
    const QByteArray charset = decodeCharsetName(contentType);
    if (charset == "utf-8") {
        // Stateless makes a sequence cut off at the end of the body an error instead of holding it
        // back for more input. The decoding runs on conversion to QString, so hasError() is
        // meaningful only after the next line.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(body);
        if (decoder.hasError())
            throw DecodingError("reply body is not valid UTF-8");
        return text;
    }
    if (charset == "us-ascii") {
        // ASCII needs this check because the shared Latin-1 conversion below accepts every byte
        // value.
        for (char c : body)
            if (static_cast<unsigned char>(c) > 0x7F)
                throw DecodingError("reply body is not valid US-ASCII");
    }
    return QString::fromLatin1(body);
}

Json ApiClient::parseBody(const QString& text)
{
    // An empty body becomes JSON null, and text that does not parse becomes a JSON string. Neither
    // is an object, so with a failed status answerOf reports the number.
    if (text.isEmpty())
        return nullptr;
    Json parsed = parseJsonLimited(text);
    if (parsed.is_discarded())
        return ss(text);
    return parsed;
}

namespace {

const QString networkFailure = QStringLiteral("网络连接失败，请检查服务是否启动: ");

// Same scheme, host and port: the only place a redirect may lead, so the
// token never reaches another origin and https is never downgraded.
bool sameOrigin(const QUrl& a, const QUrl& b)
{
    // A missing port counts as the default of its scheme, so an https address without a port
    // matches one that spells out 443.
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0
        && a.port(a.scheme() == QLatin1String("https") ? 443 : 80)
        == b.port(b.scheme() == QLatin1String("https") ? 443 : 80);
}

struct DecodedBody {
    Json result;
    std::optional<std::string> decodingError;
};

DecodedBody decodeAndParse(const QByteArray& bytes, const QByteArray& contentType)
{
    // The error travels as text in the result because QtConcurrent would replace a plain C++
    // exception with QUnhandledException. _request throws DecodingError itself, the same way for
    // both paths.
    try {
        return { ApiClient::parseBody(ApiClient::decodeBody(bytes, contentType)), std::nullopt };
    } catch (const DecodingError& e) {
        return { Json(), std::string(e.what()) };
    }
}

// Bodies above this are decoded and parsed on a worker thread, so a large
// reply never stalls the window.
constexpr qsizetype offThreadBytes = 256 * 1024;

} // namespace

// All parameters are taken by value: they live in the coroutine frame, which outlasts the caller's
// temporaries while the reply is pending.
QCoro::Task<Json> ApiClient::_request(
    StatePtr state, QByteArray verb, QString path, bool auth, Json query, std::optional<Json> body)
{
    const QUrl address(_uri(path, query), QUrl::StrictMode);
    QNetworkRequest request { address };
    request.setRawHeader("Content-Type", "application/json");
    // The token is read once, while the request is built; a client without one sends the request
    // without the header.
    if (auth && state->accessToken)
        request.setRawHeader("Authorization", "Bearer " + state->accessToken->toUtf8());
    // Under this policy a redirect waits until redirectAllowed is emitted, which the handler below
    // does for the same origin alone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(AppConfig::transferTimeoutMs());

    QNetworkAccessManager* nam = sharedNetworkManager();
    QNetworkReply* raw = nullptr;
    // A missing body sends zero bytes, not the text "null". GET and DELETE ignore the payload.
    const QByteArray payload = body ? QByteArray::fromStdString(body->dump()) : QByteArray();
    if (verb == "GET")
        raw = nam->get(request);
    else if (verb == "DELETE")
        raw = nam->deleteResource(request);
    else if (verb == "POST")
        raw = nam->post(request, payload);
    else if (verb == "PUT")
        raw = nam->put(request, payload);
    else
        raw = nam->sendCustomRequest(request, verb, payload);
    // Releases the reply on every way out, the throws included. deleteLater is needed because the
    // coroutine may be resumed from inside one of the reply's own signals.
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });

    // Refused before it is buffered whole: a reply that announces or delivers
    // more than the limit is aborted.
    const qint64 maxBytes = AppConfig::maxReplyBytes();
    // The reply holds at most a little past the limit before it stops
    // reading: enough to tell an oversized body, never the whole of it.
    raw->setReadBufferSize(maxBytes + 64 * 1024);
    bool tooLarge = false;
    bool redirectRefused = false;
    QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [raw, maxBytes, &tooLarge] {
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBytes) {
            // Set before abort(), which finishes the reply at once and may lead straight to the
            // code that reads the flag.
            tooLarge = true;
            raw->abort();
        }
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw, maxBytes, &tooLarge](qint64 received, qint64) {
        // Catches bodies that came without a Content-Length; the flag test keeps further progress
        // signals from aborting again.
        if (received > maxBytes && !tooLarge) {
            tooLarge = true;
            raw->abort();
        }
    });
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, address, &redirectRefused](const QUrl& target) {
        // Each hop is compared with the first address, not with the hop before it, so a chain of
        // redirects cannot drift away.
        if (sameOrigin(address, address.resolved(target))) {
            emit raw->redirectAllowed();
        } else {
            redirectRefused = true;
            raw->abort();
        }
    });

    co_await reply.get();
    // The limits' handlers point into this frame: no more calls after this.
    QObject::disconnect(raw, &QNetworkReply::metaDataChanged, raw, nullptr);
    QObject::disconnect(raw, &QNetworkReply::downloadProgress, raw, nullptr);
    QObject::disconnect(raw, &QNetworkReply::redirected, raw, nullptr);

    // Both flags are tested before the network error, because abort() leaves an error of its own
    // that would otherwise hide the real reason.
    if (tooLarge)
        throw ApiException(networkFailure + QStringLiteral("响应过大"));
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (redirectRefused) {
        // Not followed: the redirect itself is the (failed) answer.
        throw ApiException(QStringLiteral("请求失败 (%1)").arg(statusAttr.isValid() ? statusAttr.toInt() : 0));
    }
    // A network-layer error (1-199: connection lost or cut mid-body, proxy)
    // after the status arrived means the body is incomplete and must not pass
    // for an answer; errors from 200 up only restate the HTTP status, which
    // the rules below handle.
    const int error = int(reply->error());
    // A 404 arrives as error 203 and goes on to answerOf; a connection closed by the host arrives
    // as 2 and throws.
    const bool transportError = error > 0 && error < 200;
    if (!statusAttr.isValid() || transportError) {
        throw ApiException(networkFailure + reply->errorString());
    }
    const int status = statusAttr.toInt();
    const QByteArray bytes = reply->readAll();
    const QByteArray contentType = reply->rawHeader("Content-Type");
    DecodedBody decoded;
    // A body of exactly 262144 bytes is still handled in place; one byte more goes to the worker.
    if (bytes.size() > offThreadBytes)
        decoded = co_await QtConcurrent::run(decodeAndParse, bytes, contentType);
    else
        decoded = decodeAndParse(bytes, contentType);
    if (decoded.decodingError)
        throw DecodingError(*decoded.decodingError);
    co_return answerOf(status, std::move(decoded.result));
}

// Anything outside 200 to 299 throws, redirects included. An object body gives its message, or a
// general text without the number when that is absent or null; a 404 with an empty body gives the
// text ending in (404).
Json ApiClient::answerOf(int status, Json body)
{
    if (status >= 200 && status <= 299)
        return body;
    if (body.is_object()) {
        auto it = body.find("message");
        if (it == body.end() || it->is_null())
            throw ApiException(QStringLiteral("请求失败"));
        throw ApiException(jr::clipText(jsonTextForm(*it)));
    }
    throw ApiException(QStringLiteral("请求失败 (%1)").arg(status));
}

QCoro::Task<Json> ApiClient::get(QString path, Json query, bool auth) const
{
    return _request(d, "GET", std::move(path), auth, std::move(query), std::nullopt);
}

QCoro::Task<Json> ApiClient::post(QString path, std::optional<Json> body, bool auth) const
{
    return _request(d, "POST", std::move(path), auth, Json::object(), std::move(body));
}

QCoro::Task<Json> ApiClient::put(QString path, Json body) const
{
    return _request(d, "PUT", std::move(path), true, Json::object(), std::move(body));
}

QCoro::Task<Json> ApiClient::patch(QString path, Json body) const
{
    return _request(d, "PATCH", std::move(path), true, Json::object(), std::move(body));
}

QCoro::Task<Json> ApiClient::del(QString path) const
{
    return _request(d, "DELETE", std::move(path), true, Json::object(), std::nullopt);
}

QCoro::Task<Json> ApiClient::signIn(QString path, Json body)
{
    // Keeps a share of the state in the frame, since the client may be destroyed during the wait.
    StatePtr state = d;
    Json reply = co_await _request(state, "POST", std::move(path), false, Json::object(), std::move(body));
    if (!reply.is_object())
        throw JsonKindError("sign-in reply is not an object");
    auto it = reply.find("accessToken");
    // An answer without a token drops the one held before. A failed request, or a token of the
    // wrong kind, throws first and leaves the earlier token in place.
    if (it == reply.end() || it->is_null())
        state->accessToken.reset();
    else if (it->is_string())
        state->accessToken = qs(it->get<std::string>());
    else
        throw JsonKindError("accessToken is not text");
    co_return reply;
}

QCoro::Task<> ApiClient::signOut(QString path)
{
    StatePtr state = d;
    try {
        co_await _request(state, "POST", std::move(path), true, Json::object(), std::nullopt);
    } catch (...) {
        // Signing out never fails locally, whatever the service says.
    }
    // Cleared after the request and not before, because _request reads the token from this same
    // state to build its header.
    state->accessToken.reset();
}
