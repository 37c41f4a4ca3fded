// The ledger rule under load and across an upgrade: debits racing each other
// against the real service process never overdraw, and a data folder from
// before the ledger comes up with every balance matching its ledger.
#include "app_fixture.h"
#include "config.h"
#include "database.h"
#include "local_service.h"
#include "service_harness.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// corvane-local on a free port with its own data folder.
class RunningService {
public:
    // Port 0 makes the service choose a free port, and the only way to learn it is the line it
    // prints on startup. If the process cannot start, stops early or prints no such line within
    // ten seconds, `port` stays 0, so a test checks it before using base().
    explicit RunningService(const QString& dataDir)
    {
        // Keeps error output out of the text searched below for the address.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(CORVANE_LOCAL_BIN),
            { QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--kdf-iterations"), QStringLiteral("1000"),
                QStringLiteral("--data"), dataDir });
        if (!m_process.waitForStarted(5000))
            return;
        static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        // The comma expression appends whatever has arrived and then searches the whole buffer,
        // because the line may come in pieces. A process that has stopped also ends the wait, so a
        // failed start does not cost the full ten seconds.
        QTRY_LOOP_IMPL((out += m_process.readAllStandardOutput(), listening.match(QString::fromUtf8(out)).hasMatch())
                || m_process.state() == QProcess::NotRunning,
            10000, 20);
        const auto match = listening.match(QString::fromUtf8(out));
        if (match.hasMatch())
            port = quint16(match.captured(1).toUInt());
    }
    ~RunningService()
    {
        // Asks for an orderly stop first and kills the process only after five seconds without
        // one. The test declares the data folder before the service, so the process is stopped
        // before the folder is removed.
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }
    quint16 port = 0;

private:
    QProcess m_process;
};

// The two lists run in step: index i in both belongs to the i-th request body.
struct Outcome {
    QList<int> statuses;
    QList<Json> bodies;
};

// Starts every request before waiting for any answer.
Outcome fireAtOnce(const QString& url, const QByteArray& token, const QList<QByteArray>& bodies)
{
    // The manager owns its replies and outlives the loops below. Qt runs about six HTTP requests
    // to one host at a time and queues the others, so the debits overlap in batches rather than
    // all twenty at one instant.
    QNetworkAccessManager manager;
    QList<QNetworkReply*> replies;
    for (const QByteArray& body : bodies) {
        QNetworkRequest request { QUrl(url) };
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token);
        replies << manager.post(request, body);
    }
    QTRY_LOOP_IMPL(
        std::all_of(replies.begin(), replies.end(), [](QNetworkReply* r) { return r->isFinished(); }), 20000, 10);
    Outcome outcome;
    for (QNetworkReply* reply : replies) {
        // A request that got no HTTP answer has no status attribute and reads as 0, which the test
        // counts neither as a success nor as a proper refusal.
        outcome.statuses << reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // With exceptions turned off, a body that is not JSON becomes a discarded value instead of
        // ending the test with a throw.
        outcome.bodies << Json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
    }
    return outcome;
}

// Logs in with the demo password shared by the seeded accounts. The client is given no address
// here, so the test must set the API base in AppConfig first.
QByteArray signIn(const QString& account)
{
    ApiClient client;
    await(auth::login(client, account, ServiceHarness::demoPassword()));
    return client.accessTokenOrEmpty().toUtf8();
}

Json me(const QByteArray& token)
{
    ApiClient client;
    client.setAccessToken(QString::fromUtf8(token));
    return await(client.get(QStringLiteral("/api/v1/users/me")));
}

} // namespace

// One test drives the service as a separate process over HTTP, the other opens the service classes
// in this process on a hand-made database. Both end by asking ledgerMismatches() for differences
// between balances and ledger lines.
class TestServiceLedger : public QObject {
    Q_OBJECT

private slots:
    void racingDebitsNeverOverdraw_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("balanceKey");
        QTest::addColumn<qint64>("startCents");
        QTest::addColumn<qint64>("eachCents");
        QTest::addColumn<QString>("refusal");
        // 20 exchanges of ¥15 against ¥200: 13 fit.
        QTest::newRow("exchanges") << "viewer"
                                   << "/api/v1/wallet/exchange-star-coins" << QByteArray(R"({"cents":1500})")
                                   << "balanceCents" << qint64(20000) << qint64(1500) << "余额不足";
        // 20 withdrawals of ¥25 against ¥368: 14 fit.
        QTest::newRow("withdrawals") << "host"
                                     << "/api/v1/withdrawals"
                                     << QByteArray(R"({"amountCents":2500,"payChannel":"bank","payAccount":"6222"})")
                                     << "withdrawableCents" << qint64(36800) << qint64(2500) << "可提现余额不足";
    }

    void racingDebitsNeverOverdraw()
    {
        QFETCH(QString, account);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(QString, balanceKey);
        QFETCH(qint64, startCents);
        QFETCH(qint64, eachCents);
        QFETCH(QString, refusal);
        QTemporaryDir data;
        RunningService service(data.path());
        QVERIFY(service.port != 0);
        AppConfig::setApiBase(service.base());
        const QByteArray token = signIn(account);
        const std::string key = balanceKey.toStdString();
        // The arithmetic below rests on this starting balance, so a change in the seeded data
        // fails here and not as a puzzling count later.
        QCOMPARE(me(token).at(key).get<qint64>(), startCents);

        const int requests = 20;
        const Outcome outcome = fireAtOnce(service.base() + path, token, QList<QByteArray>(requests, body));
        // Integer division rounds down: 20000 / 1500 gives 13, so 7 of the 20 requests must be
        // refused. The number of requests has to stay above this figure, or the row would test no
        // refusal.
        const int affordable = int(startCents / eachCents);
        int succeeded = 0;
        for (int i = 0; i < requests; ++i) {
            const int status = outcome.statuses[i];
            if (status == 200 || status == 201) {
                ++succeeded;
                continue;
            }
            QCOMPARE(status, 402);
            QVERIFY(QString::fromStdString(outcome.bodies[i].value("message", std::string())).startsWith(refusal));
        }
        QCOMPARE(succeeded, affordable);
        // What is left is less than one more debit: 20000 - 13 * 1500 = 500 and 36800 - 14 * 2500
        // = 1800.
        QCOMPARE(me(token).at(key).get<qint64>(), startCents - affordable * eachCents);
        // Read from the data folder while the service process is still running.
        const QStringList mismatches = ledgerMismatches(data.path());
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
    }

    // A data folder as the release before the ledger left it: balances and
    // star coins that no ledger line explains, and gift records without the
    // split.
    void anOlderDataFolderComesUpBalanced()
    {
        QTemporaryDir data;
        const QString file = QDir(data.path()).filePath(QStringLiteral("corvane-local.db"));
        {
            // Lives in its own block so that the database is closed before a service opens the
            // same file.
            localsvc::Database db;
            // Stops the schema at version 3, the last one without the ledger; the next line
            // confirms that no later step has run.
            db.open(file, 3);
            QCOMPARE(db.meta(QStringLiteral("schema_version")), QStringLiteral("3"));
            db.setMeta(QStringLiteral("seeded"), QStringLiteral("2026-01-01T00:00:00.000Z"));
            // User 3 has nothing in any balance and no ledger line, the case where there is
            // nothing to explain.
            db.exec(QStringLiteral(
                "INSERT INTO users(id, username, password_hash, nickname, role, balance_cents, star_coins, "
                "withdrawable_cents, real_name_status, created_at) VALUES "
                "(1, 'old', 'x', '老用户', 'user', 12345, 700, 0, 'unverified', '2026-01-01'), "
                "(2, 'oldhost', 'x', '老主播', 'streamer', 0, 40, 98765, 'verified', '2026-01-01'), "
                "(3, 'empty', 'x', '空账户', 'user', 0, 0, 0, 'unverified', '2026-01-01')"));
            // Part of user 1's coins had ledger lines already; user 2's
            // lines claim more than the balance holds.
            db.exec(QStringLiteral("INSERT INTO star_coin_txns(user_id, kind, amount, balance_after, remark, "
                                   "created_at) VALUES (1, 'recharge', 500, 500, '充值', '2026-01-01'), "
                                   "(2, 'recharge', 100, 100, '充值', '2026-01-01')"));
            db.exec(QStringLiteral("INSERT INTO rooms(id, host_id, title, category, stream_key, created_at) "
                                   "VALUES (1, 2, '老房间', '聊天', 'sk_old', '2026-01-01')"));
            // 101 cents with 50 for the host is an uneven split on purpose: the platform's share
            // must come from 101 - 50 = 51, since halving the amount would not give it.
            db.exec(QStringLiteral("INSERT INTO gift_records(room_id, sender_id, host_id, gift_id, gift_name, count, "
                                   "amount_cents, star_coins, host_cents, created_at) "
                                   "VALUES (1, 1, 2, 'g01', '小心心', 1, 101, 10, 50, '2026-01-01')"));
        }

        localsvc::ServiceConfig config;
        config.dataDir = data.path();
        config.port = 0;
        {
            // A folder taken through the upgrade twice gets its opening lines once.
            localsvc::LocalService once(config);
            once.open();
            // Only the recorded version goes back; the upgraded tables and their opening lines
            // stay. The next open therefore repeats the upgrade over its own results, and the end
            // of this block closes the first service before that.
            once.store().db().setMeta(QStringLiteral("schema_version"), QStringLiteral("3"));
        }
        localsvc::LocalService service(config);
        service.open();
        // User 1 has 700 coins and a line for 500, so 200 are left to explain; user 2 has 40 coins
        // and a line for 100, so the correction is -60.
        const QStringList mismatches = ledgerMismatches(data.path());
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
        localsvc::Database& db = service.store().db();
        // Asks only for a version above 3, so later schema steps do not break the test.
        QCOMPARE(db.meta(QStringLiteral("schema_version")).toInt() > 3, true);
        // The balances themselves are kept.
        const auto user = db.one(QStringLiteral("SELECT * FROM users WHERE id = 2"));
        // The upgrade has to fit the ledger to the balance and not the reverse: user 2 keeps 40
        // coins although the old line says 100.
        QCOMPARE(user->value(QStringLiteral("withdrawable_cents")).toLongLong(), 98765);
        QCOMPARE(user->value(QStringLiteral("star_coins")).toLongLong(), 40);
        QCOMPARE(db.scalar(QStringLiteral("SELECT balance_cents FROM users WHERE id = 1")).toLongLong(), 12345);
        // The old record's platform share is what the host did not get.
        QCOMPARE(db.scalar(QStringLiteral("SELECT platform_cents FROM gift_records")).toLongLong(), 51);
        // The packages are there for old folders too.
        QVERIFY(db.scalar(QStringLiteral("SELECT COUNT(*) FROM recharge_packages")).toInt() >= 6);
    }
};

QTEST_MAIN(TestServiceLedger)
#include "test_service_ledger.moc"
