/*
 * Runs a local HTTP and WebSocket server whose answers are scripted by the test. An HTTP request
 * is recorded, announced by a signal and matched by method and path to a handler or a queue of
 * replies. The answer goes out at once, after a delay or when releaseHeld() is called. WebSocket
 * connections become sessions that collect incoming text and let the test send frames. The waiting
 * helpers keep the event loop running, since the server answers from it.
 */
#include "fake_service.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// Returns the first match. A missing header and an empty one both give an empty result;
// hasHeader() tells them apart.
QByteArray FakeRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool FakeRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString FakeRequest::queryValue(const QString& key) const
{
    return query().queryItemValue(key, QUrl::FullyDecoded);
}

// A body that is not JSON gives a discarded value instead of an exception.
Json FakeRequest::json() const { return Json::parse(body.toStdString(), nullptr, false); }

FakeReply FakeReply::json(const Json& value, int status)
{
    FakeReply r;
    r.status = status;
    r.body = QByteArray::fromStdString(value.dump());
    return r;
}

FakeReply FakeReply::raw(int status, QByteArray body, QByteArray contentType)
{
    FakeReply r;
    r.status = status;
    r.body = std::move(body);
    // Drops the headers a reply starts with, so the content type is not sent twice. An empty type
    // sends none at all.
    r.headers.clear();
    if (!contentType.isEmpty())
        r.headers.append({"Content-Type", contentType});
    return r;
}

FakeWsSession::FakeWsSession(std::unique_ptr<QWebSocket> socket, QObject* parent)
    : QObject(parent), m_socket(std::move(socket))
{
    m_url = m_socket->requestUrl();
    connect(m_socket.get(), &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        m_received << text;
        emit frameReceived(text);
    });
    connect(m_socket.get(), &QWebSocket::disconnected, this, &FakeWsSession::disconnected);
}

FakeWsSession::~FakeWsSession()
{
    // Closing the socket during destruction could signal back into this half-destroyed session, so
    // the connections are cut first.
    if (m_socket)
        m_socket->disconnect(this);
}

QList<Json> FakeWsSession::receivedJson() const
{
    QList<Json> out;
    // A frame that is not JSON stays in the list as a discarded value, so positions match those of
    // the received texts.
    for (const auto& t : m_received)
        out << Json::parse(t.toStdString(), nullptr, false);
    return out;
}

bool FakeWsSession::isOpen() const { return m_socket && m_socket->state() == QAbstractSocket::ConnectedState; }

void FakeWsSession::send(const QString& text) { m_socket->sendTextMessage(text); }

void FakeWsSession::sendJson(const Json& value) { send(qs(value.dump())); }

void FakeWsSession::sendBinary(const QByteArray& data) { m_socket->sendBinaryMessage(data); }

void FakeWsSession::close() { m_socket->close(); }

FakeService::FakeService(QObject* parent) : QAbstractHttpServer(parent)
{
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &FakeService::acceptWebSockets);
    // Port 0 lets the system pick a free port, so several services can run side by side.
    m_port = listen(QHostAddress::LocalHost, 0);
}

FakeService::~FakeService() = default;

void FakeService::acceptWebSockets()
{
    // Takes everything that is pending, as one signal may stand for more than one connection.
    // Sessions stay in the list after they close, so their numbers do not shift.
    while (hasPendingWebSocketConnections()) {
        auto* session = new FakeWsSession(nextPendingWebSocketConnection(), this);
        m_sessions << session;
        emit sessionOpened(session);
    }
}

void FakeService::on(const QByteArray& method, const QString& path, FakeReply reply)
{
    // Scripting A, making a request and then scripting B drops A, and B answers next. Scripting A
    // and B before any request gives A first, then B from then on.
    Route& route = m_routes[key(method, path)];
    // A reply that has already answered is replaced by the new script; replies
    // queued before any request answer in turn.
    if (route.frontServed && !route.replies.empty()) {
        route.replies.pop_front();
        route.frontServed = false;
    }
    route.replies.push_back(std::move(reply));
}

void FakeService::onCall(const QByteArray& method, const QString& path,
                         std::function<FakeReply(const FakeRequest&)> fn)
{
    // A handler takes precedence over queued replies for the route, and a later on() does not
    // remove it.
    m_routes[key(method, path)].handler = std::move(fn);
}

QList<FakeRequest> FakeService::requestsTo(const QByteArray& method, const QString& path) const
{
    QList<FakeRequest> out;
    for (const auto& r : m_requests)
        if (r.method == method && r.path == path)
            out << r;
    return out;
}

FakeWsSession* FakeService::waitForSession(int n, int timeoutMs)
{
    // Sessions are counted from 1 in order of arrival. On timeout the result is null.
    QTRY_LOOP_IMPL(m_sessions.size() >= n, corvane_test::scaled(timeoutMs), 10);
    return m_sessions.size() >= n ? m_sessions[n - 1].data() : nullptr;
}

bool FakeService::waitForRequests(const QByteArray& method, const QString& path, int count, int timeoutMs)
{
    QTRY_LOOP_IMPL(countOf(method, path) >= count, corvane_test::scaled(timeoutMs), 10);
    return countOf(method, path) >= count;
}

static QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
    }
}

bool FakeService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    FakeRequest r;
    r.method = methodName(request.method());
    r.path = request.url().path();
    // Kept percent-encoded so a test can check the exact encoding; queryValue() gives the decoded
    // form.
    r.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
    r.headers = request.headers();
    r.body = request.body();

    if (r.path == QLatin1String("/ws")) {
        // An upgrade is taken over by the WebSocket side; writing anything here
        // would reach the client ahead of the handshake and fail it there.
        if (r.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
            return true;
        // A plain GET to the WebSocket endpoint.
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::UpgradeRequired);
        return true;
    }

    // Recorded and announced before the route is looked up, so a slot can still script the answer
    // to this very request. Requests to /ws return earlier and are not recorded.
    m_requests << r;
    emit requestReceived(r);

    FakeReply reply;
    auto it = m_routes.find(key(r.method, r.path));
    if (it == m_routes.end()) {
        reply = FakeReply::json(Json{{"message", "not scripted"}}, 404);
    } else if (it->handler) {
        reply = it->handler(r);
    } else if (!it->replies.empty()) {
        reply = it->replies.front();
        // The last reply stays in the queue and answers every further request. frontServed marks
        // it as used, so that the next on() replaces it instead of queueing behind it.
        if (it->replies.size() > 1) {
            it->replies.pop_front();
            it->frontServed = false;
        } else {
            it->frontServed = true;
        }
    }

    // The responder can only be moved, while the callbacks stored below may be copied, so they
    // share it. It also has to outlive this call when the reply is sent later.
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    auto send = [responder, reply]() {
        responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        for (const auto& h : reply.headers)
            responder->writeHeader(h.first, h.second);
        responder->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        responder->writeBody(reply.body);
    };
    // Holding wins over a delay: a held reply ignores delayMs and waits for releaseHeld().
    if (reply.held) {
        // The client may hang up while the reply waits. The guard turns null when the socket is
        // deleted, and the state check covers one that is closed but still exists.
        QPointer<QTcpSocket> guard(socket);
        m_held.append([guard, send]() {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                send();
        });
    } else if (reply.delayMs <= 0) {
        send();
    } else {
        QPointer<QTcpSocket> guard(socket);
        // Using the service as the timer's context drops the pending reply if the service is
        // destroyed first.
        QTimer::singleShot(reply.delayMs, this, [guard, send]() {
            if (guard && guard->state() == QAbstractSocket::ConnectedState)
                send();
        });
    }
    return true;
}

void FakeService::releaseHeld()
{
    // The list is emptied before sending, so a reply held meanwhile waits for the next release and
    // none is sent twice.
    const auto held = std::exchange(m_held, {});
    for (const auto& send : held)
        send();
}

void FakeService::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Qt calls this when handleRequest() returns false. A path without a script gets its JSON 404
    // there instead.
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
