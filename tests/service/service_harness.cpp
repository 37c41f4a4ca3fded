/*
 * Starts the service inside the test process, talks to it over HTTP and WebSocket, and checks its
 * database from outside. A harness opens and starts the service on a temporary folder, then points
 * the client's process-wide base address at the port it got, so later client calls reach the
 * newest harness. Blocking helpers run coroutines or the event loop until an answer or a timeout,
 * which lets the in-process service work meanwhile. WebSocket frames collect in a buffer from
 * which tests take matches.
 */
#include "service_harness.h"

#include "config.h"

#include <QCoroTask>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

ServiceHarness::ServiceHarness(const std::function<void(localsvc::ServiceConfig&)>& adjust)
{
    localsvc::ServiceConfig config;
    // Port 0 asks the system for a free port; listen() reports the one obtained, and base() builds
    // on it.
    config.port = 0;
    config.dataDir = m_dir.path();
    // Seeding hashes a dozen demo passwords; full strength is not what these tests are about.
    config.kdfIterations = 1000;
    // Runs after the defaults, so it can override them, and before the service is built from
    // config.
    if (adjust)
        adjust(config);
    m_service = std::make_unique<localsvc::LocalService>(config);
    m_service->open();
    m_port = m_service->listen();
    if (m_port == 0)
        qFatal("corvane-local did not listen");
    AppConfig::setApiBase(base());
}

// Members go in reverse order of declaration: the service ends before the temporary folder it uses
// is removed.
ServiceHarness::~ServiceHarness() = default;

QString ServiceHarness::wsUrl(const QString& token, const QString& roomId) const
{
    // Encoding keeps a token's reserved characters out of the query syntax: "a+b" is sent as
    // "a%2Bb".
    QString url
        = AppConfig::wsBase() + QStringLiteral("/ws?token=") + QString::fromLatin1(QUrl::toPercentEncoding(token));
    if (!roomId.isEmpty())
        url += QStringLiteral("&roomId=") + roomId;
    return url;
}

ApiClient ServiceHarness::signIn(const QString& account, const QString& password)
{
    ApiClient client;
    QCoro::waitFor(auth::login(client, account, password));
    return client;
}

ServiceHarness::Raw ServiceHarness::raw(const QByteArray& method, const QString& path, const QByteArray& body,
    const QByteArray& token, const QByteArray& contentType)
{
    QNetworkRequest request(QUrl(base() + path));
    if (!contentType.isEmpty())
        request.setRawHeader("Content-Type", contentType);
    if (!token.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply* reply = sharedNetworkManager()->sendCustomRequest(request, method, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished would not signal again, and waiting for it would cost the
    // whole timeout.
    if (!reply->isFinished())
        finished.wait(corvane_test::scaled(10000));
    Raw out;
    // Without an HTTP answer the attribute is invalid and converts to 0, so status 0 means no
    // response.
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.body = reply->readAll();
    out.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    reply->deleteLater();
    return out;
}

namespace {
QCoro::Task<QString> messageOf(QCoro::Task<> call)
{
    QString message = QStringLiteral("<no error>");
    try {
        co_await std::move(call);
    } catch (const ApiException& e) {
        message = e.message;
    }
    co_return message;
}
} // namespace

QStringList ledgerMismatches(const QString& dataDir)
{
    static int counter = 0;
    // Connection names are global to the process, so each call takes a new one.
    const QString name = QStringLiteral("ledger-check-%1").arg(++counter);
    QStringList mismatches;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(QDir(dataDir).filePath(QStringLiteral("corvane-local.db")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open())
            return { QStringLiteral("cannot open the database") };
        QSqlQuery query(db);
        // Columns 1 to 3 are the held amounts and 4 to 6 the matching sums. COALESCE turns the
        // null sum of a user without lines into 0.
        const bool ran = query.exec(QStringLiteral(
            "SELECT u.id, u.balance_cents, u.withdrawable_cents, u.star_coins, "
            "(SELECT COALESCE(SUM(amount), 0) FROM wallet_ledger l WHERE l.user_id = u.id AND l.account = 'balance'), "
            "(SELECT COALESCE(SUM(amount), 0) FROM wallet_ledger l WHERE l.user_id = u.id "
            "AND l.account = 'withdrawable'), "
            "(SELECT COALESCE(SUM(amount), 0) FROM star_coin_txns t WHERE t.user_id = u.id) FROM users u"));
        if (!ran)
            mismatches << QStringLiteral("cannot read the ledger");
        const char* const names[] = { "balance", "withdrawable", "star coins" };
        while (query.next()) {
            for (int i = 0; i < 3; ++i) {
                // For i = 1 this compares column 2, withdrawable, with column 5, its ledger sum.
                const qint64 held = query.value(1 + i).toLongLong();
                const qint64 summed = query.value(4 + i).toLongLong();
                // A negative holding is listed even when the ledger agrees, such as -50 against
                // -50.
                if (held != summed || held < 0)
                    mismatches << QStringLiteral("user %1: %2 %3, ledger %4")
                                      .arg(query.value(0).toLongLong())
                                      .arg(QLatin1String(names[i]))
                                      .arg(held)
                                      .arg(summed);
            }
        }
    }
    // The block above has ended db and query; Qt wants no users of a connection left when it is
    // removed.
    QSqlDatabase::removeDatabase(name);
    return mismatches;
}

void HarnessPerFunction::prepare()
{
    const QByteArray function = QTest::currentTestFunction();
    if (m_harness && function == m_function)
        return;
    // Ends the old service first; assignment alone would build the new one while the old still
    // ran.
    m_harness.reset();
    m_harness = std::make_unique<ServiceHarness>();
    m_function = function;
}

QString apiError(QCoro::Task<>&& call)
{
    return QCoro::waitFor(messageOf(std::move(call)));
}

WsPeer::WsPeer(QObject* parent) : QObject(parent)
{
    // Parsing without exceptions stores a malformed frame as a discarded value, so nothing is
    // thrown through the event loop.
    connect(&m_socket, &QWebSocket::textMessageReceived, this,
        [this](const QString& text) { m_frames << Json::parse(text.toStdString(), nullptr, false); });
    connect(&m_socket, &QWebSocket::disconnected, this, [this] { closed = true; });
    connect(&m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this,
        [this] { error = m_socket.errorString(); });
}

WsPeer::~WsPeer()
{
    // Cut the handlers off first, so that signals from the abort cannot reach a half-destroyed
    // peer.
    m_socket.disconnect(this);
    m_socket.abort();
}

bool WsPeer::open(const QString& url, int timeoutMs)
{
    QSignalSpy connected(&m_socket, &QWebSocket::connected);
    m_socket.open(QUrl(url));
    // A refusal or a close ends the wait early, not just success.
    QTRY_LOOP_IMPL(connected.count() > 0 || !error.isEmpty() || closed, timeoutMs, 10);
    return connected.count() > 0;
}

void WsPeer::sendJson(const Json& message)
{
    sendText(QString::fromStdString(message.dump()));
}

void WsPeer::sendText(const QString& text)
{
    m_socket.sendTextMessage(text);
}

void WsPeer::close()
{
    m_socket.close();
}

bool WsPeer::waitClosed(int timeoutMs)
{
    QTRY_LOOP_IMPL(closed, timeoutMs, 10);
    return closed;
}

Json WsPeer::take(const std::function<bool(const Json&)>& match, int timeoutMs)
{
    auto find = [&]() -> qsizetype {
        for (qsizetype i = 0; i < m_frames.size(); ++i)
            if (match(m_frames[i]))
                return i;
        return -1;
    };
    QTRY_LOOP_IMPL(find() >= 0, timeoutMs, 10);
    // The loop yields no result, so search again; -1 here means the time ran out.
    const qsizetype at = find();
    if (at < 0)
        return nullptr;
    return m_frames.takeAt(at);
}

Json WsPeer::takeType(const QString& type, int timeoutMs)
{
    const std::string wanted = type.toStdString();
    // value() throws on anything but an object, so the type of the frame is checked first.
    return take([&](const Json& m) { return m.is_object() && m.value("type", std::string()) == wanted; }, timeoutMs);
}
