/*
 * Turns each request that reaches the port into one reply and passes WebSocket upgrades on to the
 * realtime hub. handleRequest keeps /ws for itself and gives other paths to dispatch, which
 * answers pictures, HLS media and nginx's publish check directly and sends the rest to route.
 * There the table filled by the constructor picks a handler, the bearer token is turned into a
 * user id and the handler's JSON becomes the reply. Failures travel as exceptions and end as
 * status codes in route or dispatch. open() comes before listen(), because arriving requests read
 * the store.
 */
#include "local_service.h"

#include "api_routes.h"
#include "request_guard.h"

#include <QDir>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrlQuery>

namespace localsvc {

namespace {

// Taken from the TCP server's constant so that the two limits cannot drift apart. dispatch needs a
// check of its own because it can be called directly, without a socket.
constexpr qsizetype kMaxBodyBytes = GuardedTcpServer::maxBodyBytes;

// dispatch and the router work with methods as text. A method outside the list becomes "OTHER",
// which equals none of the names dispatch compares with.
QByteArray methodName(QHttpServerRequest::Method m)
{
    switch (m) {
    case QHttpServerRequest::Method::Get:
        return "GET";
    case QHttpServerRequest::Method::Post:
        return "POST";
    case QHttpServerRequest::Method::Put:
        return "PUT";
    case QHttpServerRequest::Method::Patch:
        return "PATCH";
    case QHttpServerRequest::Method::Delete:
        return "DELETE";
    case QHttpServerRequest::Method::Head:
        return "HEAD";
    case QHttpServerRequest::Method::Options:
        return "OPTIONS";
    default:
        return "OTHER";
    }
}

// Yields the token, or an empty string when there is none. The scheme is compared without regard
// to case, so "bearer abc" gives "abc". A header of just "Bearer " is trimmed to 6 characters,
// fails the length test and counts as no token.
QString bearer(const HttpCall& call)
{
    const QByteArray header = call.header("Authorization").trimmed();
    if (header.size() > 7 && header.left(7).compare("Bearer ", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(header.mid(7).trimmed());
    return {};
}

} // namespace

// m_store is built from the member m_config, because the parameter has been moved from by then.
// This relies on m_config being declared before m_store in the class.
LocalService::LocalService(ServiceConfig config, QObject* parent)
    : QAbstractHttpServer(parent), m_config(std::move(config)), m_store(m_config)
{
    // The hub must exist before the context below dereferences it.
    m_hub = new RealtimeHub(m_store, this);
    // The store asks for audience numbers through this callback. Once the destructor has cleared
    // m_hub the answer is 0 instead of a call through a dangling pointer.
    m_store.setAudienceCounter([this](qint64 room) { return m_hub ? m_hub->audience(room) : 0; });
    const ApiContext context { m_store, *m_hub };
    addAccountRoutes(m_router, context);
    addRoomRoutes(m_router, context);
    addGiftRoutes(m_router, context);
    addInboxRoutes(m_router, context);
    addProfileRoutes(m_router, context);
    addComplianceRoutes(m_router, context);
    addRealNameRoutes(m_router, context);
    addWalletRoutes(m_router, context);
    addEarningsRoutes(m_router, context);
    addGuildRoutes(m_router, context);
    addMicRoutes(m_router, context);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &LocalService::acceptWebSockets);
}

// The hub is a child of this object, but QObject deletes children in its own destructor, which
// runs after members such as m_store are gone. Hence the explicit delete.
LocalService::~LocalService()
{
    // Connections go before the storage they read.
    delete m_hub;
    m_hub = nullptr;
}

void LocalService::open()
{
    // The database is closed before its files are removed. The -wal and -shm files go with it,
    // since SQLite could otherwise apply an old write-ahead log to the new database. A file that
    // does not exist is passed over.
    if (m_config.reset) {
        m_store.db().close();
        QDir dir(m_config.dataDir);
        for (const QString& name : { QStringLiteral("corvane-local.db"), QStringLiteral("corvane-local.db-wal"),
                 QStringLiteral("corvane-local.db-shm") })
            dir.remove(name);
    }
    m_store.open();
}

quint16 LocalService::listen()
{
    // Loopback only: this service has demo passwords and no TLS.
    auto* server = new GuardedTcpServer(this);
    // A server that could not listen is deleted at once; otherwise it would stay around as a child
    // until the service ends.
    if (!server->listen(QHostAddress::LocalHost, m_config.port)) {
        delete server;
        return 0;
    }
    // bind() expects a server that is already listening, so it follows listen().
    bind(server);
    // Read back from the server because a configured port of 0 lets the system choose one. The
    // public base address needs the real number, so it is set only after this.
    m_port = server->serverPort();
    if (m_port != 0)
        m_store.setPublicBase(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
    return m_port;
}

void LocalService::acceptWebSockets()
{
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (hasPendingWebSocketConnections())
        m_hub->accept(nextPendingWebSocketConnection());
}

// Returns true on every path, which tells Qt that the request has been taken; returning false
// would make Qt call missingHandler as well.
bool LocalService::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QUrl url = request.url();
    if (url.path() == QLatin1String("/ws")) {
        const bool upgrade
            = request.value(QByteArrayLiteral("upgrade")).compare(QByteArrayLiteral("websocket"), Qt::CaseInsensitive)
            == 0;
        // An ordinary GET of /ws cannot become a WebSocket and is told so with a 426.
        if (!upgrade) {
            write(request, socket, Reply::error(426, QStringLiteral("请使用 WebSocket 连接此地址")));
            return true;
        }
        RealtimeHub::Admission admission;
        // An exception must not escape into Qt's event handling. A failed admission is turned into
        // a refusal with status 500, which is then written like the other refusals.
        try {
            admission = m_hub->admit(url);
        } catch (const std::exception&) {
            admission.status = 500;
            admission.message = QStringLiteral("服务内部错误");
        }
        // An admitted upgrade is left alone: the WebSocket server takes the
        // socket over once this returns. A refused one gets its answer here,
        // and the hub drops the socket when it arrives.
        if (admission.status != 200)
            write(request, socket, Reply::error(admission.status, admission.message));
        return true;
    }
    Reply reply = dispatch(methodName(request.method()), url, request.headers(), request.body());
    // nginx's callbacks speak HTTP/1.0 and wait for the end of the
    // connection; so does any client that asks for it.
    const bool closeAfter = url.path().startsWith(QLatin1String("/ingest/"))
        || request.value(QByteArrayLiteral("connection")).compare("close", Qt::CaseInsensitive) == 0;
    // Added before write(), which sends the headers; later it would have no effect.
    if (closeAfter)
        reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
    write(request, socket, reply);
    // disconnectFromHost() lets pending bytes go out before it closes, so the reply is not cut
    // short.
    if (closeAfter)
        socket->disconnectFromHost();
    return true;
}

void LocalService::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    write(request, socket, Reply::error(404, QStringLiteral("接口不存在")));
}

// The responder writes to the connection as it is called, so the order is fixed: status line,
// headers, then body. Content-Length is the body's size in bytes, not characters.
void LocalService::write(const QHttpServerRequest& request, QTcpSocket* socket, const Reply& reply)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
    responder.writeHeader("Content-Type", reply.contentType);
    for (const auto& h : reply.headers)
        responder.writeHeader(h.first, h.second);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    responder.writeBody(reply.body);
}

// The fixed paths are tested first and need no HttpCall. What is left is parsed as an API call and
// routed. ApiError keeps its own status; any other standard exception becomes a 500.
Reply LocalService::dispatch(const QByteArray& method, const QUrl& url,
    const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body)
{
    try {
        const QString path = url.path();
        if (path.startsWith(QLatin1String("/static/"))) {
            if (method != "GET" && method != "HEAD")
                return Reply::error(405, QStringLiteral("不支持的请求方法"));
            const auto png = m_images.png(path);
            if (!png)
                return Reply::error(404, QStringLiteral("图片不存在"));
            Reply reply;
            reply.body = *png;
            reply.contentType = "image/png";
            // 86400 seconds let a client reuse a picture for one day without asking again.
            reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("public, max-age=86400")));
            return reply;
        }
        if (path.startsWith(QLatin1String("/live/"))) {
            if (method != "GET" && method != "HEAD")
                return Reply::error(405, QStringLiteral("不支持的请求方法"));
            return liveMedia(path);
        }
        // Handled before the JSON parsing below because nginx posts form fields, which would be
        // refused there as invalid JSON. Other methods on this path fall through to the router.
        if (path == QLatin1String("/ingest/on-publish") && method == "POST")
            return ingestPublish(body);
        if (path == QLatin1String("/") || path == QLatin1String("/api/v1") || path == QLatin1String("/api/v1/")) {
            return Reply::json(Json { { "service", "corvane-local" }, { "message", "Velmora文化 本地服务运行中" } });
        }

        HttpCall call;
        call.method = method;
        call.path = path;
        call.headers = headers;
        // The query is passed on still encoded, so that a %26 inside a value is not mistaken for
        // the & between two parameters.
        call.queryItems = HttpCall::parseQuery(url.query(QUrl::FullyEncoded).toLatin1());
        // The size is checked before parsing, so an oversized body costs no parser work.
        if (body.size() > kMaxBodyBytes)
            return Reply::error(413, QStringLiteral("请求体过大"));
        // A blank body is accepted, since some calls need no fields; call.body then keeps its
        // initial value. A body sent with GET or DELETE is not read.
        if ((method == "POST" || method == "PUT" || method == "PATCH") && !body.trimmed().isEmpty()) {
            call.body = parseClientJson(body.toStdString());
            // The parser reports a syntax error as a discarded value, not as an exception, so it
            // has to be asked for here.
            if (call.body.is_discarded())
                return Reply::error(400, QStringLiteral("请求体不是有效的 JSON"));
            // Handlers look fields up by name, so valid JSON such as [1] or 5 is refused too.
            if (!call.body.is_object())
                return Reply::error(400, QStringLiteral("请求体必须是 JSON 对象"));
        }
        return route(call);
    } catch (const ApiError& e) {
        // Reached by an ApiError raised outside the handler call, for example during the token
        // lookup; route answers those of the handler itself.
        return Reply::error(e.status, e.message);
    } catch (const std::exception&) {
        // The exception's text is not passed on, so the client learns nothing of SQL or file
        // names.
        return Reply::error(500, QStringLiteral("服务内部错误，请稍后再试"));
    }
}

// Access is settled before the handler runs. `route` is read only after the outcome Found.
Reply LocalService::route(HttpCall& call)
{
    const Router::Route* route = nullptr;
    switch (m_router.match(call, route)) {
    case Router::Outcome::NotFound:
        return Reply::error(404, QStringLiteral("接口不存在"));
    case Router::Outcome::WrongMethod:
        return Reply::error(405, QStringLiteral("不支持的请求方法"));
    case Router::Outcome::Found:
        break;
    }
    // Public routes ignore the token altogether. Signed ones demand a valid token. At any other
    // level a valid token sets the user, and a missing or unknown one leaves the caller a guest.
    if (route->access != Access::Public) {
        const QString token = bearer(call);
        if (!token.isEmpty())
            call.userId = m_store.userForToken(token);
        // Both cases are a 401, but the message tells a caller without a token from one whose
        // token no longer names a user.
        if (route->access == Access::Signed && !call.userId)
            return Reply::error(
                401, token.isEmpty() ? QStringLiteral("请先登录") : QStringLiteral("登录已失效，请重新登录"));
    }
    try {
        // The handler runs in a statement of its own because it may change call.status. Inside one
        // call expression the status might be read before the handler had set it.
        const Json result = route->handler(call);
        return Reply::json(result, call.status);
    } catch (const ApiError& e) {
        return Reply::error(e.status, e.message);
    } catch (const nlohmann::json::exception&) {
        // A JSON exception here usually means a field of the wrong type, which is the client's
        // mistake. Without this catch it would reach dispatch and be answered as a 500.
        return Reply::error(400, QStringLiteral("请求参数格式不正确"));
    }
}

// nginx asks before it accepts a push: the stream name must be the key of a
// room that is live. A host goes live first, then pushes; a stopped room
// cannot be fed by whoever still holds its key.
Reply LocalService::ingestPublish(const QByteArray& body)
{
    const auto items = HttpCall::parseQuery(body);
    QString key;
    // If `name` is repeated, the last one counts.
    for (const auto& item : items)
        if (item.first == QLatin1String("name"))
            key = item.second;
    // A missing or empty name skips the query, so it cannot match a row whose key is empty.
    const auto room = key.isEmpty()
        ? std::nullopt
        : m_store.db().one(QStringLiteral("SELECT id, status FROM rooms WHERE stream_key = ?"), { key });
    // nginx takes an error status as a refusal of the push and a 2xx as leave to go on.
    if (!room)
        return Reply::error(403, QStringLiteral("推流密钥无效"));
    if (room->value(QStringLiteral("status")).toString() != QLatin1String("live"))
        return Reply::error(403, QStringLiteral("直播间未开播"));
    return Reply::json(Json { { "ok", true } });
}

// The ingest names its HLS files after the stream key. Viewers get them
// under the room's public name instead, so play addresses never reveal the
// key that lets someone push into the room.
Reply LocalService::liveMedia(const QString& path)
{
    // /live/room-7.m3u8 is the playlist of room 7 and /live/room-7-42.ts its segment 42. Only
    // digits are captured, so no slash or dot from the address gets into a file name, and 12
    // digits fit a qint64.
    static const QRegularExpression playlist(QStringLiteral("^/live/room-([0-9]{1,12})\\.m3u8$"));
    static const QRegularExpression segment(QStringLiteral("^/live/room-([0-9]{1,12})-([0-9]{1,12})\\.ts$"));
    const auto p = playlist.match(path);
    const auto s = segment.match(path);
    if (m_config.hlsDir.isEmpty() || (!p.hasMatch() && !s.hasMatch()))
        return Reply::error(404, QStringLiteral("直播流不存在"));
    const qint64 roomId = (p.hasMatch() ? p : s).captured(1).toLongLong();
    const auto room = m_store.roomRow(roomId);
    // An unknown room and one that is not live get the same answer. Media stops being served as
    // soon as the status changes, even if files remain on disk.
    if (!room || room->value(QStringLiteral("status")).toString() != QLatin1String("live"))
        return Reply::error(404, QStringLiteral("直播流不存在"));
    const QString key = room->value(QStringLiteral("stream_key")).toString();
    const QDir dir(m_config.hlsDir);

    Reply reply;
    // The playlist is rewritten while the stream runs, so clients must check back each time.
    // Segments get the same header.
    reply.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-cache")));
    if (p.hasMatch()) {
        QFile file(dir.filePath(key + QStringLiteral(".m3u8")));
        if (!file.open(QIODevice::ReadOnly))
            return Reply::error(404, QStringLiteral("主播尚未推流"));
        // At most 256 KiB of the playlist is read into memory.
        QByteArray text = file.read(256 * 1024);
        // With key K and play name room-7, the entry K-42.ts becomes room-7-42.ts, the form the
        // segment pattern accepts. Leaving this out would show the key to viewers.
        text.replace((key + QLatin1Char('-')).toUtf8(), (m_store.playName(*room) + QLatin1Char('-')).toUtf8());
        reply.body = text;
        reply.contentType = "application/vnd.apple.mpegurl";
        return reply;
    }
    // The way back: for room-7-42.ts the file opened is the key followed by -42.ts.
    QFile file(dir.filePath(key + QLatin1Char('-') + s.captured(2) + QStringLiteral(".ts")));
    if (!file.open(QIODevice::ReadOnly))
        return Reply::error(404, QStringLiteral("直播片段已过期"));
    // At most 32 MiB is read; the whole segment is held in memory for the reply.
    reply.body = file.read(32 * 1024 * 1024);
    reply.contentType = "video/mp2t";
    return reply;
}

} // namespace localsvc
