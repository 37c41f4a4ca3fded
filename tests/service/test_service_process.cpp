// The corvane-local program itself: start on a free port, keep its data,
// reset, refuse bad settings, stop cleanly.
#include "app_fixture.h"
#include "config.h"
#include "service_harness.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A started program and the port it reported. The port stays 0 when the start failed or no
// listening line came, so callers check it before building an address from it.
struct Running {
    std::unique_ptr<QProcess> process;
    quint16 port = 0;
};

// Passes port 0 and learns the real port from the program's own output. The extra arguments follow
// the fixed ones.
Running start(const QStringList& extra, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    Running r;
    r.process = std::make_unique<QProcess>();
    r.process->setProcessEnvironment(env);
    r.process->setProcessChannelMode(QProcess::SeparateChannels);
    r.process->start(QStringLiteral(CORVANE_LOCAL_BIN),
        QStringList {
            QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--kdf-iterations"), QStringLiteral("1000") }
            + extra);
    if (!r.process->waitForStarted(5000))
        return r;
    static const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    // Output may arrive in pieces, so everything read is kept and matched as a whole. A listening
    // line split across two reads is still found.
    QByteArray out;
    // Polls every 20 ms for up to 10 seconds. The comma expression reads first and matches second,
    // and an early exit of the program ends the wait at once. The macro only waits, so the result
    // is judged below.
    QTRY_LOOP_IMPL((out += r.process->readAllStandardOutput(), listening.match(QString::fromUtf8(out)).hasMatch())
            || r.process->state() == QProcess::NotRunning,
        10000, 20);
    const auto match = listening.match(QString::fromUtf8(out));
    if (match.hasMatch())
        r.port = quint16(match.captured(1).toUInt());
    return r;
}

// Returns the program's own exit code, -1 when it is still running after 5 seconds, or -2 when it
// crashed or was killed by the signal. Comparing with 0 therefore rules out all three failures.
int stop(Running& r)
{
    r.process->terminate();
    if (!r.process->waitForFinished(5000))
        return -1;
    return r.process->exitStatus() == QProcess::NormalExit ? r.process->exitCode() : -2;
}

} // namespace

class TestServiceProcess : public QObject {
    Q_OBJECT

private slots:
    void runsKeepsDataAndResets()
    {
        // All three runs share this directory, which is what can carry the account from one
        // process to the next. It is removed when the test returns.
        QTemporaryDir data;
        const QStringList args { QStringLiteral("--data"), data.path() };

        Running first = start(args);
        QVERIFY(first.port != 0);
        // Each start may get another port, so the base address is set again before every new
        // client is used.
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(first.port));
        ApiClient api;
        await(auth::registerUser(api, QStringLiteral("keeper"), QStringLiteral("Keeper#2026"), QStringLiteral("守望者"),
            false, std::nullopt));
        QCOMPARE(
            await(api.get(QStringLiteral("/api/v1/rooms"), Json::object(), false)).at("items").size(), std::size_t(4));
        // SIGTERM ends it cleanly.
        QCOMPARE(stop(first), 0);

        Running second = start(args);
        QVERIFY(second.port != 0);
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(second.port));
        // This login goes to a new process through a new client, so it can succeed only if the
        // first run stored the account.
        ApiClient again;
        await(auth::login(again, QStringLiteral("keeper"), QStringLiteral("Keeper#2026")));
        QCOMPARE(stop(second), 0);

        // Same directory, now with a reset: the registered account must be gone while the demo
        // account still signs in.
        Running third = start(args + QStringList { QStringLiteral("--reset") });
        QVERIFY(third.port != 0);
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(third.port));
        ApiClient afterReset;
        QCOMPARE(apiError(auth::login(afterReset, QStringLiteral("keeper"), QStringLiteral("Keeper#2026"))),
            QStringLiteral("账号或密码错误"));
        await(auth::login(afterReset, QStringLiteral("viewer"), QStringLiteral("Velmora@2026")));
        QCOMPARE(stop(third), 0);
    }

    void theDemoPasswordIsASetting()
    {
        QTemporaryDir data;
        // Starts from the full system environment and adds one variable, so the child keeps
        // whatever else it needs to run.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_DEMO_PASSWORD"), QStringLiteral("Other#Pass99"));
        Running r = start({ QStringLiteral("--data"), data.path() }, env);
        QVERIFY(r.port != 0);
        AppConfig::setApiBase(QStringLiteral("http://127.0.0.1:%1").arg(r.port));
        ApiClient host;
        await(auth::login(host, QStringLiteral("host"), QStringLiteral("Other#Pass99")));
        ApiClient admin;
        // A second demo account refuses the usual password, which shows that the setting replaces
        // it and does not just add another.
        QCOMPARE(apiError(auth::login(admin, QStringLiteral("admin"), QStringLiteral("Velmora@2026"))),
            QStringLiteral("账号或密码错误"));
        QCOMPARE(stop(r), 0);
    }

    void refusesBadSettings_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("port not a number") << QStringList { "--port", "http" };
        QTest::newRow("weak demo password") << QStringList { "--demo-password", "password" };
        QTest::newRow("unknown option") << QStringList { "--listen-everywhere" };
        QTest::newRow("no withdrawal minimum") << QStringList { "--withdraw-min-cents", "0" };
        // The amount is in whole cents, so a value with a decimal point is refused and not
        // rounded.
        QTest::newRow("withdrawal minimum in yuan") << QStringList { "--withdraw-min-cents", "10.5" };
    }

    void refusesBadSettings()
    {
        QFETCH(QStringList, args);
        QTemporaryDir data;
        QProcess process;
        // Started directly because start() would wait for a listening line. If a bad setting were
        // accepted, the service would keep running and the 5 second wait would fail.
        process.start(QStringLiteral(CORVANE_LOCAL_BIN), QStringList { QStringLiteral("--data"), data.path() } + args);
        QVERIFY(process.waitForFinished(5000));
        // Exit code 2 marks refused settings. The check below also wants some explanation on
        // standard error, whatever its wording.
        QCOMPARE(process.exitCode(), 2);
        QVERIFY(!process.readAllStandardError().isEmpty());
    }
};

QTEST_MAIN(TestServiceProcess)
#include "test_service_process.moc"
