#pragma once
// Runs corvane-local in-process on an ephemeral loopback port with a fresh
// data folder, and gives tests signed-in REST clients and WebSocket peers.
#include "api.h"
#include "auth_api.h"
#include "http_call.h"
#include "local_service.h"

#include <QTemporaryDir>
#include <QWebSocket>
#include <functional>
#include <memory>

class ServiceHarness {
public:
    // `adjust` may change the settings before the service starts.
    explicit ServiceHarness(const std::function<void(localsvc::ServiceConfig&)>& adjust = {});
    ~ServiceHarness();

    localsvc::LocalService& service() { return *m_service; }
    QString dataDir() const { return m_dir.path(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString wsUrl(const QString& token, const QString& roomId = {}) const;
    static QString demoPassword() { return localsvc::ServiceConfig::defaultDemoPassword(); }

    // A client signed in with a password (throws ApiException on refusal).
    ApiClient signIn(const QString& account, const QString& password = demoPassword());

    // A raw request, for what the client never sends (malformed bodies and so on).
    struct Raw {
        int status = 0;
        QByteArray body;
        QByteArray contentType;
        Json json() const { return Json::parse(body.toStdString(), nullptr, false); }
    };
    Raw raw(const QByteArray& method, const QString& path, const QByteArray& body = {}, const QByteArray& token = {},
        const QByteArray& contentType = "application/json");

    // A signed-in account's access token, for raw requests.
    QByteArray tokenOf(const QString& account) { return signIn(account).accessTokenOrEmpty().toUtf8(); }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<localsvc::LocalService> m_service;
    quint16 m_port = 0;
};

// Every user whose balances differ from the sums of their ledger lines
// (balance_cents and withdrawable_cents against wallet_ledger, star_coins
// against star_coin_txns), one line each; empty when all agree. Reads the
// database file of the data folder directly, through a connection of its own.
QStringList ledgerMismatches(const QString& dataDir);

// The message of the ApiException a call fails with, or "<no error>".
// (QCoro::waitFor does not carry exceptions out, so they are caught inside.)
QString apiError(QCoro::Task<>&& call);
template <typename T> QString apiError(QCoro::Task<T>&& call)
{
    return apiError([](QCoro::Task<T> t) -> QCoro::Task<> { co_await std::move(t); }(std::move(call)));
}

// A fresh service for every test function; the rows of a data-driven test
// share one. Call prepare() from init().
class HarnessPerFunction {
public:
    void prepare();
    void reset() { m_harness.reset(); }
    ServiceHarness* operator->() const { return m_harness.get(); }

private:
    std::unique_ptr<ServiceHarness> m_harness;
    QByteArray m_function;
};

// One WebSocket connection with the frames it received.
class WsPeer : public QObject {
    Q_OBJECT
public:
    explicit WsPeer(QObject* parent = nullptr);
    ~WsPeer() override;

    // Waits for the handshake; false (with `error` set) when it is refused.
    bool open(const QString& url, int timeoutMs = 5000);
    void sendJson(const Json& message);
    void sendText(const QString& text);
    void close();
    bool waitClosed(int timeoutMs = 5000);

    // The first received frame (oldest first) matching `match`, taken out of
    // the buffer; waits for it when none is there yet. Null when none came.
    Json take(const std::function<bool(const Json&)>& match, int timeoutMs = 5000);
    Json takeType(const QString& type, int timeoutMs = 5000);
    // Frames not taken yet.
    QList<Json> pending() const { return m_frames; }

    QString error;
    bool closed = false;

private:
    QWebSocket m_socket;
    QList<Json> m_frames;
};

// QCOMPARE cannot take JSON values directly (their conversions confuse its
// overloads); compare their compact texts instead.
#define QCOMPARE_JSON(actual, expected)                                                                                \
    QCOMPARE(QString::fromStdString(Json(actual).dump()), QString::fromStdString(Json(expected).dump()))
