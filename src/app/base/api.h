#pragma once
#include "json.h"

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;

// The one error type of REST calls; `message` is shown to users unchanged.
class ApiException : public std::exception {
public:
    explicit ApiException(QString message) : message(std::move(message)), m_utf8(this->message.toUtf8()) {}
    const char* what() const noexcept override { return m_utf8.constData(); }
    QString message;

private:
    QByteArray m_utf8;
};

// Reply bytes that are malformed for the charset they claim.
class DecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The process-wide network manager. Every client shares it: a coroutine that
// waits on a reply whose manager is gone never resumes.
QNetworkAccessManager* sharedNetworkManager();

// REST client of the service. Copies are independent clients (a copy carries
// its own copy of the token); calls keep their client's state alive, so a
// client may be dropped while its requests are in flight.
class ApiClient {
public:
    ApiClient();
    ApiClient(const ApiClient& other);
    ApiClient& operator=(const ApiClient& other);

    std::optional<QString> accessToken() const { return d->accessToken; }
    void setAccessToken(std::optional<QString> token) { d->accessToken = std::move(token); }
    QString accessTokenOrEmpty() const { return d->accessToken.value_or(QString()); }

    // Verbs. `query` is a JSON object whose keys keep their insertion order.
    QCoro::Task<Json> get(QString path, Json query = Json::object(), bool auth = true) const;
    QCoro::Task<Json> post(QString path, std::optional<Json> body = std::nullopt, bool auth = true) const;
    QCoro::Task<Json> put(QString path, Json body) const;
    QCoro::Task<Json> patch(QString path, Json body) const;
    // DELETE ("delete" itself is a C++ keyword).
    QCoro::Task<Json> del(QString path) const;

    // A POST that opens a session, sent without a token: the client takes the
    // answer's `accessToken` as its own, or holds none when the answer names
    // none. An answer that is not an object, or a token that is not text,
    // throws JsonKindError. The typed sign-in calls (account/auth_api.h) name
    // the paths and read the rest of the answer.
    QCoro::Task<Json> signIn(QString path, Json body);
    // A POST that ends the session, sent with the token. Never fails: whatever
    // the service answers, the client holds no token afterwards.
    QCoro::Task<> signOut(QString path);

    // Building blocks, public for the tests that pin the wire format.
    static QString _uri(const QString& path, const Json& query);
    static QString formEncode(const QString& text);
    // One path segment from outside (an id a reply or a peer named): every
    // reserved character is percent-encoded, so "../x" or "a/b" stays one segment.
    static QString segment(const QString& text);
    static QByteArray decodeCharsetName(const QByteArray& contentType);
    static QString decodeBody(const QByteArray& body, const QByteArray& contentType);
    static Json parseBody(const QString& text);
    // The answer of a reply that arrived whole, from its status and parsed
    // body: the body for 2xx, else ApiException with the message the body
    // names (or the bare status).
    static Json answerOf(int status, Json body);

private:
    struct State {
        std::optional<QString> accessToken;
    };
    using StatePtr = std::shared_ptr<State>;

    static QCoro::Task<Json> _request(StatePtr state, QByteArray verb, QString path, bool auth, Json query,
                                      std::optional<Json> body);
    StatePtr d;
};
