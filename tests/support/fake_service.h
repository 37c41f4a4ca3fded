#pragma once
// An in-process stand-in of the remote service for tests: REST and /ws on one
// ephemeral loopback port, scripted replies per method and path, a log of
// every request, and the WebSocket sessions the client opened.
#include "json.h"

#include <QAbstractHttpServer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <deque>
#include <functional>
#include <memory>

struct FakeRequest {
    QByteArray method;
    QString path;
    QByteArray rawQuery; // as sent, still encoded, parameters in order
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const; // case-insensitive; empty when absent
    bool hasHeader(const QByteArray& name) const;
    QUrlQuery query() const { return QUrlQuery(QString::fromLatin1(rawQuery)); }
    QString queryValue(const QString& key) const;
    Json json() const; // the body parsed (discarded when it is not JSON)
};

struct FakeReply {
    int status = 200;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers = {{"Content-Type", "application/json"}};
    int delayMs = 0;
    // Held back until FakeService::releaseHeld() (a reply the test times itself).
    bool held = false;

    static FakeReply json(const Json& value, int status = 200);
    static FakeReply raw(int status, QByteArray body, QByteArray contentType = {});
    FakeReply& after(int ms)
    {
        delayMs = ms;
        return *this;
    }
    FakeReply& hold()
    {
        held = true;
        return *this;
    }
};

class FakeWsSession : public QObject {
    Q_OBJECT
public:
    FakeWsSession(std::unique_ptr<QWebSocket> socket, QObject* parent);
    ~FakeWsSession() override;

    QUrl url() const { return m_url; }
    QUrlQuery query() const { return QUrlQuery(m_url); }
    QStringList received() const { return m_received; }
    QList<Json> receivedJson() const;
    bool isOpen() const;

    void send(const QString& text);
    void sendJson(const Json& value);
    void sendBinary(const QByteArray& data);
    void close();

signals:
    void frameReceived(const QString& text);
    void disconnected();

private:
    std::unique_ptr<QWebSocket> m_socket;
    QUrl m_url;
    QStringList m_received;
};

class FakeService : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit FakeService(QObject* parent = nullptr);
    ~FakeService() override;

    quint16 port() const { return m_port; }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Scripted replies. Replies queued before any request answer in turn, the
    // last one staying for later requests; scripting a route again after its
    // reply has been used replaces that reply. Unscripted routes answer 404
    // {"message":"not scripted"}.
    void on(const QByteArray& method, const QString& path, FakeReply reply);
    void onJson(const QByteArray& method, const QString& path, const Json& value, int status = 200)
    {
        on(method, path, FakeReply::json(value, status));
    }
    // Forgets what was scripted for the route, so the next `on` is the reply
    // of the next request.
    void reset(const QByteArray& method, const QString& path) { m_routes.remove(key(method, path)); }
    // Replaces the route's replies with this one.
    void set(const QByteArray& method, const QString& path, FakeReply reply)
    {
        reset(method, path);
        on(method, path, std::move(reply));
    }
    void setJson(const QByteArray& method, const QString& path, const Json& value, int status = 200)
    {
        set(method, path, FakeReply::json(value, status));
    }
    // A handler that builds the reply from the request.
    void onCall(const QByteArray& method, const QString& path, std::function<FakeReply(const FakeRequest&)> fn);

    const QList<FakeRequest>& requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QByteArray& method, const QString& path) const;
    int countOf(const QByteArray& method, const QString& path) const { return int(requestsTo(method, path).size()); }
    void clearLog() { m_requests.clear(); }
    // Sends every reply that was held back, in the order they were asked for.
    void releaseHeld();
    int heldCount() const { return int(m_held.size()); }

    // WebSocket sessions, oldest first. Tokens are not checked here.
    const QList<QPointer<FakeWsSession>>& sessions() const { return m_sessions; }
    FakeWsSession* lastSession() const { return m_sessions.isEmpty() ? nullptr : m_sessions.last().data(); }
    // Waits (event loop) for the n-th session (1-based) to open.
    FakeWsSession* waitForSession(int n = 1, int timeoutMs = 5000);
    // Waits until at least `count` requests of this route have been logged.
    bool waitForRequests(const QByteArray& method, const QString& path, int count = 1, int timeoutMs = 5000);

signals:
    void requestReceived(const FakeRequest& request);
    void sessionOpened(FakeWsSession* session);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void acceptWebSockets();
    struct Route {
        std::deque<FakeReply> replies;
        bool frontServed = false;
        std::function<FakeReply(const FakeRequest&)> handler;
    };
    static QString key(const QByteArray& method, const QString& path) { return QString::fromLatin1(method) + ' ' + path; }

    quint16 m_port = 0;
    QHash<QString, Route> m_routes;
    QList<FakeRequest> m_requests;
    QList<QPointer<FakeWsSession>> m_sessions;
    QList<std::function<void()>> m_held;
};
