#pragma once
// One REST call as the handlers see it, the error type they throw, and the
// reply they yield.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace localsvc {

using Json = nlohmann::ordered_json;

inline QString qs(const std::string& s)
{
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}
inline std::string ss(const QString& s)
{
    return s.toUtf8().toStdString();
}

// A JSON text from a client (a request body, a frame), or a discarded value
// when it does not parse or nests deeper than `maxDepth`: the ordered map
// copies nested values recursively, so a deep text would overflow the stack.
Json parseClientJson(const std::string& text, int maxDepth = 64);

// A refusal with an HTTP status and a message the client shows as it is.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, const QString& message)
        : std::runtime_error(message.toStdString()), status(status), message(message)
    {
    }
    int status;
    QString message;
};

inline ApiError badRequest(const QString& message)
{
    return ApiError(400, message);
}
inline ApiError notFound(const QString& message)
{
    return ApiError(404, message);
}
inline ApiError conflict(const QString& message)
{
    return ApiError(409, message);
}

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json; charset=utf-8";
    QList<QPair<QByteArray, QByteArray>> headers;

    static Reply json(const Json& value, int status = 200);
    static Reply error(int status, const QString& message);
};

class HttpCall {
public:
    QByteArray method;
    QString path;
    QList<QPair<QString, QString>> queryItems; // decoded, "+" read as a space
    QHash<QString, QString> params; // the {name} segments of the route
    QList<QPair<QByteArray, QByteArray>> headers;
    Json body = Json::object();
    // Set for authenticated routes (and for optional ones when a valid token came).
    std::optional<qint64> userId;
    // A handler may change the status of its reply.
    int status = 200;

    QString param(const QString& name) const { return params.value(name); }
    // A route segment that must be a positive integer id; 404 with `missing` otherwise.
    qint64 idParam(const QString& name, const QString& missing) const;
    QByteArray header(const QByteArray& name) const;
    std::optional<QString> query(const QString& key) const;
    // An integer query value clamped to [min, max]; `fallback` when absent or not a number.
    int queryInt(const QString& key, int fallback, int min, int max) const;

    // Body readers. A key of the wrong JSON kind is a 400 naming the key.
    std::optional<QString> text(const char* key) const;
    QString requireText(const char* key, const QString& missingMessage) const; // trimmed, non-empty
    std::optional<qint64> integer(const char* key) const;
    std::optional<bool> flag(const char* key) const;

    qint64 user() const { return *userId; }

    // Decodes a raw (still encoded) query string the way HTML forms encode it.
    static QList<QPair<QString, QString>> parseQuery(const QByteArray& raw);
};

} // namespace localsvc
