/*
 * Turns the raw parts of a REST request into checked values and builds the JSON replies. Path ids
 * and body fields are strict, and bad input there throws an ApiError with its status; query values
 * are lenient and fall back instead. The body readers treat a missing key and an explicit null
 * alike, so a handler can't tell the two apart.
 */
#include "http_call.h"

#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace localsvc {

Json parseClientJson(const std::string& text, int maxDepth)
{
    // Counted before parsing, strings skipped: nothing deep is ever built.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth)
                return Json(Json::value_t::discarded);
        } else if (c == ']' || c == '}') {
            // Stray closers can take the count below zero; the parse below then rejects the text
            // at the first of them.
            --depth;
        }
    }
    // The last argument turns exceptions off, so malformed text also comes back discarded and
    // callers have one failure value to test.
    return Json::parse(text, nullptr, false);
}

Reply Reply::json(const Json& value, int status)
{
    Reply r;
    r.status = status;
    // With the replace handler, invalid UTF-8 in a string becomes U+FFFD; the default handler
    // would throw while the reply is being built.
    r.body = QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    return r;
}

Reply Reply::error(int status, const QString& message)
{
    return json(Json { { "message", ss(message) } }, status);
}

qint64 HttpCall::idParam(const QString& name, const QString& missing) const
{
    bool ok = false;
    const qint64 id = params.value(name).toLongLong(&ok);
    if (!ok || id <= 0)
        throw notFound(missing);
    return id;
}

QByteArray HttpCall::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

std::optional<QString> HttpCall::query(const QString& key) const
{
    for (const auto& item : queryItems)
        if (item.first == key)
            return item.second;
    return std::nullopt;
}

int HttpCall::queryInt(const QString& key, int fallback, int min, int max) const
{
    const auto value = query(key);
    if (!value)
        return fallback;
    bool ok = false;
    const int n = value->trimmed().toInt(&ok);
    if (!ok)
        return fallback;
    // Needs min <= max. With 1 to 200, "1000" gives 200, but a number too big for int fails toInt
    // and gives the fallback.
    return std::clamp(n, min, max);
}

QList<QPair<QString, QString>> HttpCall::parseQuery(const QByteArray& raw)
{
    QList<QPair<QString, QString>> items;
    for (QByteArray pair : raw.split('&')) {
        if (pair.isEmpty())
            continue;
        // Must come before percent-decoding, or a literal plus sent as "%2B" would turn into a
        // space too.
        pair.replace('+', ' ');
        const qsizetype eq = pair.indexOf('=');
        // Only the first "=" splits: "a=b=c" gives "a" and "b=c", and a bare "a" gets an empty
        // value.
        const QByteArray key = eq < 0 ? pair : pair.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
        items.append({ QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value) });
    }
    return items;
}

namespace {
[[noreturn]] void wrongKind(const char* key)
{
    throw badRequest(QStringLiteral("参数 %1 格式不正确").arg(QString::fromLatin1(key)));
}
} // namespace

std::optional<QString> HttpCall::text(const char* key) const
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        wrongKind(key);
    return qs(it->get<std::string>());
}

QString HttpCall::requireText(const char* key, const QString& missingMessage) const
{
    const QString value = text(key).value_or(QString()).trimmed();
    if (value.isEmpty())
        throw badRequest(missingMessage);
    return value;
}

std::optional<qint64> HttpCall::integer(const char* key) const
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    // Tested first because is_number_integer() is also true for unsigned values, and one above the
    // qint64 maximum would wrap to a negative.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            wrongKind(key);
        return qint64(u);
    }
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_float()) {
        const double d = it->get<double>();
        // Below 9.0e15 a double still holds every whole number exactly, so 3.0 is read as 3 while
        // 3.5 is refused.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return qint64(d);
    }
    wrongKind(key);
}

std::optional<bool> HttpCall::flag(const char* key) const
{
    auto it = body.find(key);
    if (it == body.end() || it->is_null())
        return std::nullopt;
    if (!it->is_boolean())
        wrongKind(key);
    return it->get<bool>();
}

} // namespace localsvc
