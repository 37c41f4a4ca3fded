// The compliance settings screen against the fake service: the six loads and
// the token they carry, what each answer shows, the four changes a user can
// make and their bodies, failures, and a page closed mid-way.
#include "app_fixture.h"
#include "compliance.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The scripted answers and the request checks both key on these strings. Some routes take two
// methods: the limits and minor-protection paths answer GET and POST, and the rank path GET and
// PUT, so a check has to name the method as well.
const QString rulesPath = QStringLiteral("/api/v1/compliance/reward-rules");
const QString negativePath = QStringLiteral("/api/v1/compliance/negative-list");
const QString noticesPath = QStringLiteral("/api/v1/compliance/notices");
const QString limitsPath = QStringLiteral("/api/v1/compliance/reward-limits");
const QString minorPath = QStringLiteral("/api/v1/compliance/minor-protection");
const QString rankPath = QStringLiteral("/api/v1/me/rank-visibility");

Json notices(int n)
{
    // Entries are numbered from 1, so notices(7) ends with 公告7 and a cut or reordered list shows
    // in its titles. With n = 0 the result is an empty array, not null.
    Json list = Json::array();
    for (int i = 1; i <= n; ++i)
        list.push_back(Json { { "title", "公告" + std::to_string(i) }, { "content", "内容" + std::to_string(i) } });
    return list;
}

// One answer per GET route, as the service of a typical user sends them.
struct Answers {
    // The rule list mixes a string, a number and a boolean; the screen has to show all three as
    // text lines.
    Json rules = Json { { "title", "平台打赏规则" }, { "version", "v2.1" }, { "content", "请理性打赏" },
        { "rules", Json::array({ "单次不超过 ¥500", 3, true }) } };
    Json negative = Json { { "items", Json::array({ "诱导未成年人打赏", "虚假宣传" }) } };
    Json noticeList = notices(2);
    // Amounts are in cents. The two limits appear in their fields as the same digits ("20000"),
    // while the threshold is shown in yuan: 30000 becomes ¥300.
    Json limits = Json { { "singleMaxCents", 20000 }, { "dailyMaxCents", 100000 }, { "remindEnabled", true },
        { "remindThresholdCents", 30000 } };
    Json minor = Json { { "ageBand", "teen" }, { "verificationStatus", "verified" } };
    // False differs from what a missing answer gives (public), so a screen that shows the user as
    // hidden has really read this.
    Json rank = Json { { "rankPublic", false } };

    // Sets the answer of all six GET routes again, replacing what was there. A test that wants one
    // route to differ therefore calls this first and overrides that route afterwards. With hold,
    // the answers stay back until releaseHeld().
    void script(FakeService& s, bool hold = false) const
    {
        const auto reply = [hold](const Json& v) {
            FakeReply r = FakeReply::json(v);
            return hold ? r.hold() : r;
        };
        s.set("GET", rulesPath, reply(rules));
        s.set("GET", negativePath, reply(negative));
        s.set("GET", noticesPath, reply(noticeList));
        s.set("GET", limitsPath, reply(limits));
        s.set("GET", minorPath, reply(minor));
        s.set("GET", rankPath, reply(rank));
    }
};

// Must stay below the path constants: globals of one source file are built in order of definition,
// and this list copies them.
const QStringList getPaths { rulesPath, negativePath, noticesPath, limitsPath, minorPath, rankPath };

// A signed-in user in front of a screen whose first load has ended.
struct Page {
    // Members are destroyed in reverse order: the tester goes first, then the screen whose model
    // it watches, and the fixture with the service last. Reordering them would leave one of them
    // pointing at something already gone.
    AppFixture f;
    std::unique_ptr<ComplianceScreen> screen;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Signs in, scripts the answers, then starts the screen and waits for the load to end. The
    // answers must be in place before start(), which sends the requests.
    explicit Page(const Answers& answers = {})
    {
        // No token is named here, so the fixture's own is used; the tests expect it as "Bearer
        // tok-123".
        f.signIn(Json { { "id", "u1" }, { "nickname", "我" } });
        answers.script(f.service);
        f.service.clearLog();
        screen = std::make_unique<ComplianceScreen>();
        // Attached before start(), so the rows that the first load brings are checked too. A
        // broken model rule is reported as a failure of the running test.
        tester = std::make_unique<QAbstractItemModelTester>(
            screen->noticeModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        screen->start();
        waitLoaded();
        // Requests of the first load are dropped from the log. In the tests, request 1 is thus the
        // first one the test itself causes, and a GET count of 0 means that nothing was reloaded.
        f.service.clearLog();
    }
    // Polls every 10 ms for up to 5 seconds and returns the final state. QTRY_VERIFY can't be used
    // here, because on failure it returns without a value and this method gives a bool. The
    // constructor ignores the result, so a load that hangs shows up in the checks that follow.
    bool waitLoaded()
    {
        QTRY_LOOP_IMPL(!screen->loading(), 5000, 10);
        return !screen->loading();
    }
    // Waits for the n-th request of a route and gives its body.
    Json body(const QByteArray& method, const QString& path, int n = 1)
    {
        // n counts from 1, the log from 0. If the request never comes, the caller gets the JSON
        // text "no request", so a comparison of bodies fails with a readable value instead of
        // reading past the end of the log.
        if (!f.service.waitForRequests(method, path, n))
            return Json("no request");
        return f.service.requestsTo(method, path).at(n - 1).json();
    }
};

QStringList noticeTitles(const ComplianceScreen& s)
{
    // Titles in list order, so that one comparison checks the number, the order and the content
    // together.
    QStringList out;
    for (const auto& n : s.notices())
        out << n.title;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test. A slot whose name ends in _data fills a table for the
// slot of the same name, which then runs once per row and reads its values with QFETCH. Tests that
// need a screen build their own fixture, so no state passes from one to the next.
class TestCompliance : public QObject {
    Q_OBJECT
private slots:
    // Works without Page, whose constructor waits for the load to end; with held answers that wait
    // would run into its time limit.
    void loadsAllSixAtOnceWithTheTokenOnlyForOwnSettings()
    {
        AppFixture f;
        f.signIn(Json { { "id", "u1" } }, QStringLiteral("tok-9"));
        Answers answers;
        // Two more than the screen shows.
        answers.noticeList = notices(7);
        answers.script(f.service, /*hold=*/true);
        ComplianceScreen screen;
        // A new screen counts as loading even before start().
        QVERIFY(screen.loading());
        screen.start();
        // Every request is out before any answer has come.
        for (const QString& path : getPaths)
            QVERIFY2(f.service.waitForRequests("GET", path), qPrintable(path));
        // A screen that sent its requests one after another would not get this far: with the first
        // answer held, the wait for the second route would fail.
        QVERIFY(screen.loading());
        f.service.releaseHeld();
        QTRY_VERIFY(!screen.loading());

        // These three are the same for everybody and go out without a token, although a user is
        // signed in. The other three describe the user and carry it.
        for (const QString& path : { rulesPath, negativePath, noticesPath })
            QVERIFY2(!f.service.requestsTo("GET", path).at(0).hasHeader("Authorization"), qPrintable(path));
        for (const QString& path : { limitsPath, minorPath, rankPath })
            QCOMPARE(f.service.requestsTo("GET", path).at(0).header("Authorization"), QByteArray("Bearer tok-9"));

        QCOMPARE(screen.rulesTitle(), QStringLiteral("平台打赏规则"));
        QCOMPARE(screen.rulesVersion(), QStringLiteral("v2.1"));
        QCOMPARE(screen.rulesContent(), QStringLiteral("请理性打赏"));
        // The number 3 and the boolean true from the answer arrive as the texts "3" and "true".
        QCOMPARE(screen.ruleLines(), (QStringList { "单次不超过 ¥500", "3", "true" }));
        QCOMPARE(screen.negativeItems(), (QStringList { "诱导未成年人打赏", "虚假宣传" }));
        // Seven notices: the first five, in the order received.
        QCOMPARE(noticeTitles(screen), (QStringList { "公告1", "公告2", "公告3", "公告4", "公告5" }));
        QCOMPARE(screen.notices().at(4).content, QStringLiteral("内容5"));
        QCOMPARE(screen.singleLimitText(), QStringLiteral("20000"));
        QCOMPARE(screen.dailyLimitText(), QStringLiteral("100000"));
        QVERIFY(screen.remindEnabled());
        // 30000 cents divided by 100 gives ¥300.
        QCOMPARE(screen.reminderSubtitle(), QStringLiteral("达到 ¥300 时提醒"));
        QVERIFY(!screen.rankPublic());
        QCOMPARE(screen.rankSubtitle(), QStringLiteral("当前：匿名"));
        QCOMPARE(screen.ageBand(), QStringLiteral("teen"));
        // The codes are turned into words: teen becomes 16-18 岁 and verified becomes 已核验.
        QCOMPARE(screen.minorStatusLine(), QStringLiteral("当前：16-18 岁 · 状态：已核验"));
        QVERIFY(f.noticeTexts.isEmpty());

        // The page keeps the token it was opened with.
        f.api().setAccessToken(QStringLiteral("someone-else"));
        // Without this, at(0) below would find the request of the first load, which carried the
        // right token anyway.
        f.service.clearLog();
        // Scripted again without hold, otherwise the refresh would wait for a release that never
        // comes.
        answers.script(f.service);
        screen.refresh();
        QTRY_VERIFY(!screen.loading());
        QVERIFY(f.service.waitForRequests("GET", rankPath));
        QCOMPARE(f.service.requestsTo("GET", rankPath).at(0).header("Authorization"), QByteArray("Bearer tok-9"));
    }

    void emptyAnswersShowTheDefaults()
    {
        Answers answers;
        // Five routes answer with an empty object, and the notices below with JSON null, so both
        // kinds of empty answer are covered.
        answers.rules = answers.negative = answers.limits = answers.minor = answers.rank = Json::object();
        answers.noticeList = nullptr;
        Page p(answers);
        ComplianceScreen& s = *p.screen;
        QCOMPARE(s.rulesTitle(), QStringLiteral("打赏规则"));
        QCOMPARE(s.rulesVersion(), QString());
        QCOMPARE(s.rulesContent(), QString());
        QVERIFY(s.ruleLines().isEmpty());
        QVERIFY(s.negativeItems().isEmpty());
        QCOMPARE(s.notices().size(), 0);
        QCOMPARE(s.singleLimitText(), QString());
        QCOMPARE(s.dailyLimitText(), QString());
        // A missing reminder flag shows as off, whereas missing rank visibility, checked below,
        // shows as public.
        QVERIFY(!s.remindEnabled());
        // Without a threshold the text falls back to ¥500.
        QCOMPARE(s.reminderSubtitle(), QStringLiteral("达到 ¥500 时提醒"));
        QVERIFY(s.rankPublic());
        QCOMPARE(s.rankSubtitle(), QStringLiteral("当前：公开"));
        QCOMPARE(s.minorStatusLine(), QStringLiteral("当前：未设置 · 状态：待核验"));
        QVERIFY(p.f.noticeTexts.isEmpty());
    }

    // An answer of the wrong shape empties its own card, silently; the other
    // cards show their answers.
    void wrongShapeEmptiesOnlyItsCard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bad");
        QTest::newRow("rules as a list") << rulesPath << R"([{"title":"x"}])";
        // One bad field costs the whole card: the version "v9" is well formed, yet the test
        // expects an empty version as well.
        QTest::newRow("rules with a numeric title") << rulesPath << R"({"title":7,"version":"v9"})";
        QTest::newRow("negative list as text") << negativePath << R"("诱导打赏")";
        QTest::newRow("negative items as an object") << negativePath << R"({"items":{"a":1}})";
        // The negative list comes wrapped in "items", but the notices must be a bare array; the
        // wrapped form counts as a wrong shape.
        QTest::newRow("notices as an object") << noticesPath << R"({"items":[]})";
        // A single bad entry empties the list; it is not just skipped.
        QTest::newRow("a notice that is text") << noticesPath << R"(["公告"])";
        QTest::newRow("limits as a list") << limitsPath << R"([20000])";
        // Text is not converted to a number, even when it holds only digits.
        QTest::newRow("limits as text") << limitsPath << R"({"singleMaxCents":"200"})";
        // The valid limit of 1 is dropped along with the flag, because 1 is not a boolean.
        QTest::newRow("reminder as a number") << limitsPath << R"({"singleMaxCents":1,"remindEnabled":1})";
        QTest::newRow("minor protection as a list") << minorPath << R"(["adult"])";
        QTest::newRow("rank visibility as a list") << rankPath << R"([false])";
        QTest::newRow("rank visibility as text") << rankPath << R"({"rankPublic":"false"})";
    }

    void wrongShapeEmptiesOnlyItsCard()
    {
        QFETCH(QString, path);
        QFETCH(QString, bad);
        Answers answers;
        answers.noticeList = notices(3);
        // The first load gets good answers. The empty card after the refresh therefore shows that
        // old values were cleared, not that they never arrived.
        Page p(answers);
        answers.script(p.f.service);
        // Comes after script(), which would otherwise put the good answer back on this route.
        p.f.service.setJson("GET", path, Json::parse(bad.toStdString()));
        p.screen->refresh();
        QVERIFY(p.waitLoaded());
        const ComplianceScreen& s = *p.screen;
        // A wrong shape is not a failed request, so nothing is told. If a notice does appear, its
        // text is printed with the failure.
        QVERIFY2(p.f.noticeTexts.isEmpty(), qPrintable(p.f.noticeTexts.join('|')));

        // Exactly one of the six is true in each row; the checks below expect defaults for that
        // card and the scripted values for the rest.
        const bool rules = path == rulesPath, negative = path == negativePath, list = path == noticesPath;
        const bool limits = path == limitsPath, minor = path == minorPath, rank = path == rankPath;
        QCOMPARE(s.rulesTitle(), rules ? QStringLiteral("打赏规则") : QStringLiteral("平台打赏规则"));
        QCOMPARE(s.rulesVersion(), rules ? QString() : QStringLiteral("v2.1"));
        QCOMPARE(s.ruleLines().size(), rules ? 0 : 3);
        QCOMPARE(s.negativeItems().size(), negative ? 0 : 2);
        QCOMPARE(s.notices().size(), list ? 0 : 3);
        QCOMPARE(s.singleLimitText(), limits ? QString() : QStringLiteral("20000"));
        // The scripted flag is true, so off can only come from an emptied limits card.
        QCOMPARE(s.remindEnabled(), !limits);
        QCOMPARE(s.ageBand(), minor ? QStringLiteral("unknown") : QStringLiteral("teen"));
        // Only the boolean false hides the user; a broken answer counts as public.
        QCOMPARE(s.rankPublic(), rank);
    }

    // Rows give the raw limits answer and the text it must lead to. Cents are divided by 100 and
    // rounded to whole yuan, with halves going up.
    void reminderThreshold_data()
    {
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("absent") << "{}"
                                << "达到 ¥500 时提醒";
        QTest::newRow("null") << R"({"remindThresholdCents":null})"
                              << "达到 ¥500 时提醒";
        // 12345 cents are 123.45 yuan, which rounds to 123; with 12350 in the next row, 123.50
        // goes up to 124.
        QTest::newRow("123.45 down") << R"({"remindThresholdCents":12345})"
                                     << "达到 ¥123 时提醒";
        QTest::newRow("123.50 half up") << R"({"remindThresholdCents":12350})"
                                        << "达到 ¥124 时提醒";
        QTest::newRow("123.49") << R"({"remindThresholdCents":12349})"
                                << "达到 ¥123 时提醒";
        QTest::newRow("zero") << R"({"remindThresholdCents":0})"
                              << "达到 ¥0 时提醒";
        // Half up means towards the larger number, also below zero: -1.50 becomes -1. Rounding
        // away from zero would give -2.
        QTest::newRow("-1.50 half up") << R"({"remindThresholdCents":-150})"
                                       << "达到 ¥-1 时提醒";
        QTest::newRow("-1.51") << R"({"remindThresholdCents":-151})"
                               << "达到 ¥-2 时提醒";
        // 149.9 cents are 1.499 yuan and give ¥1. Rounding to whole cents first would make 150,
        // which is 1.50 and would show ¥2.
        QTest::newRow("fraction of a cent") << R"({"remindThresholdCents":149.9})"
                                            << "达到 ¥1 时提醒";
        // Such a value fits no integer type, and converting it directly is undefined in C++. The
        // shown amount stops at a ceiling instead.
        QTest::newRow("beyond any amount") << R"({"remindThresholdCents":1e300})"
                                           << "达到 ¥10000000000000 时提醒";
        // This is 2^64 - 1, which does not fit a signed 64-bit integer. Wrapped round it would be
        // -1 cent and show ¥0; it has to reach the same ceiling as the row above.
        QTest::newRow("largest unsigned") << R"({"remindThresholdCents":18446744073709551615})"
                                          << "达到 ¥10000000000000 时提醒";
    }

    void reminderThreshold()
    {
        QFETCH(QString, limits);
        QFETCH(QString, subtitle);
        const auto read = compliance::rewardLimitsFromJson(Json::parse(limits.toStdString()));
        // Reads and formats without a page, so these rows test only the conversion and its
        // rounding.
        QCOMPARE(ComplianceScreen::reminderSubtitleFor(read.remindThresholdCents), subtitle);
    }

    void saveLimitsBody_data()
    {
        QTest::addColumn<QString>("limits");
        QTest::addColumn<QString>("single");
        QTest::addColumn<QString>("daily");
        QTest::addColumn<QString>("body");
        // The loaded limits for most rows. The 1 and 2 are replaced by what is typed, so either of
        // them in a sent body would mean that the old value was used.
        const char* on = R"({"singleMaxCents":1,"dailyMaxCents":2,"remindEnabled":true})";
        QTest::newRow("both numbers")
            << on << "1000"
            << "5000"
            << R"({"singleMaxCents":1000,"dailyMaxCents":5000,"remindEnabled":true,"confirm":true})";
        // Spaces alone count as empty, and an empty field is sent as null, not left out and not
        // sent as 0.
        QTest::newRow("empty fields go as null")
            << on << ""
            << "  "
            << R"({"singleMaxCents":null,"dailyMaxCents":null,"remindEnabled":true,"confirm":true})";
        // Neither is read in part or as a decimal: "20.5" does not become 20, nor "1e3" 1000.
        QTest::newRow("only whole numbers")
            << on << "20.5"
            << "1e3"
            << R"({"singleMaxCents":null,"dailyMaxCents":null,"remindEnabled":true,"confirm":true})";
        QTest::newRow("trimmed, signed")
            << on << " 300 "
            << "-5"
            << R"({"singleMaxCents":300,"dailyMaxCents":-5,"remindEnabled":true,"confirm":true})";
        // "12a" is refused as a whole; the leading 12 is not used.
        QTest::newRow("not a number")
            << on << "十元"
            << "12a"
            << R"({"singleMaxCents":null,"dailyMaxCents":null,"remindEnabled":true,"confirm":true})";
        // The first number is beyond the signed 64-bit maximum of 9223372036854775807 and goes as
        // null instead of being cut to the maximum. A leading plus is accepted, so "+7" is sent as
        // 7.
        QTest::newRow("too large for an integer")
            << on << "99999999999999999999"
            << "+7"
            << R"({"singleMaxCents":null,"dailyMaxCents":7,"remindEnabled":true,"confirm":true})";
        // The switch shows a missing flag as off, but a save sends true for it. Only an explicit
        // false, as in the next row, is sent as false.
        QTest::newRow("reminder absent is on")
            << R"({"singleMaxCents":1})"
            << "1"
            << "2"
            << R"({"singleMaxCents":1,"dailyMaxCents":2,"remindEnabled":true,"confirm":true})";
        QTest::newRow("reminder off stays off")
            << R"({"remindEnabled":false})"
            << "1"
            << ""
            << R"({"singleMaxCents":1,"dailyMaxCents":null,"remindEnabled":false,"confirm":true})";
    }

    void saveLimitsBody()
    {
        QFETCH(QString, limits);
        QFETCH(QString, single);
        QFETCH(QString, daily);
        QFETCH(QString, body);
        Answers answers;
        answers.limits = Json::parse(limits.toStdString());
        Page p(answers);
        p.f.service.setJson("POST", limitsPath, Json { { "ok", true } });
        // The index of the button the fixture presses by itself: 0 is 取消 and 1 is 确认修改. It has to
        // be set before saveLimits(), which opens the dialog.
        p.f.autoAnswerDialog = 1;
        p.screen->setSingleLimitText(single);
        p.screen->setDailyLimitText(daily);
        p.screen->saveLimits();

        QCOMPARE(p.f.dialogs.size(), 1);
        QCOMPARE(p.f.dialogs[0].title, QStringLiteral("确认修改打赏限额"));
        QCOMPARE(
            p.f.dialogs[0].text, QStringLiteral("依据打赏新规，修改打赏限额需要你二次确认。确认后新限额立即生效。"));
        QCOMPARE(p.f.dialogs[0].buttons, (QStringList { "取消", "确认修改" }));
        // Compared as text, so the order of the keys counts too. The expected order is not
        // alphabetical: a Json type that sorts its keys would fail every row.
        QCOMPARE(qs(p.body("POST", limitsPath).dump()), body);
        QCOMPARE(
            p.f.service.requestsTo("POST", limitsPath).at(0).header("Authorization"), QByteArray("Bearer tok-123"));
        // Told, and everything is read again.
        QVERIFY(p.f.waitForNotice(QStringLiteral("打赏限额已更新")));
        // The log was emptied after the first load, so any GET seen here belongs to the reload
        // that follows a successful save.
        QVERIFY(p.f.service.waitForRequests("GET", limitsPath));
        QVERIFY(p.f.service.waitForRequests("GET", rulesPath));
    }

    void saveNeedsTheConfirmingButton_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("取消") << 0;
        // -1 stands for a dialog closed without pressing a button; it must have the same effect as
        // 取消.
        QTest::newRow("dismissed") << -1;
    }

    void saveNeedsTheConfirmingButton()
    {
        QFETCH(int, answer);
        Page p;
        p.f.service.setJson("POST", limitsPath, Json::object());
        p.f.autoAnswerDialog = answer;
        p.screen->saveLimits();
        QCOMPARE(p.f.dialogs.size(), 1);
        // A later change is the first and only thing sent.
        p.screen->setReminder(false);
        // The body tells the two senders apart: a save would also carry singleMaxCents and
        // dailyMaxCents. If the refused save had been sent, it would be request 1 and this
        // comparison would fail.
        QCOMPARE(qs(p.body("POST", limitsPath).dump()), QStringLiteral(R"({"remindEnabled":false,"confirm":true})"));
        // Gives a request that is still queued the chance to go out before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(p.f.service.countOf("POST", limitsPath), 1);
        // Neither the refused save nor the reminder change reads the limits again.
        QCOMPARE(p.f.service.countOf("GET", limitsPath), 0);
    }

    void saveFailureIsToldAndNothingReloads()
    {
        Page p;
        // The message in the error answer is what the user is told, word for word.
        p.f.service.setJson("POST", limitsPath, Json { { "message", "单日上限不能小于单次上限" } }, 400);
        p.f.autoAnswerDialog = 1;
        p.screen->setSingleLimitText(QStringLiteral("900"));
        p.screen->saveLimits();
        QVERIFY(p.f.waitForNotice(QStringLiteral("单日上限不能小于单次上限")));
        QCOMPARE(p.f.service.countOf("GET", limitsPath), 0);
        // The typed value survives the failure, so the user can correct it. A reload would have
        // put the loaded 20000 back.
        QCOMPARE(p.screen->singleLimitText(), QStringLiteral("900"));
        QVERIFY(!p.f.noticeTexts.contains(QStringLiteral("打赏限额已更新")));
    }

    void reminderSwitchIsOptimistic()
    {
        Answers answers;
        answers.limits = Json { { "singleMaxCents", 100 } }; // reminder absent: shown off
        Page p(answers);
        QVERIFY(!p.screen->remindEnabled());
        // Created after the first load, so it counts only what the switch causes.
        QSignalSpy changed(p.screen.get(), &ComplianceScreen::remindChanged);
        // Held, so that the state between the tap and the answer can be looked at; when released,
        // it is a failure.
        p.f.service.set("POST", limitsPath, FakeReply::json(Json { { "message", "提醒设置失败" } }, 500).hold());
        p.screen->setReminder(true);
        // On at once, before the service has answered.
        QVERIFY(p.screen->remindEnabled());
        QCOMPARE(changed.size(), 1);
        QCOMPARE(qs(p.body("POST", limitsPath).dump()), QStringLiteral(R"({"remindEnabled":true,"confirm":true})"));
        QCOMPARE(
            p.f.service.requestsTo("POST", limitsPath).at(0).header("Authorization"), QByteArray("Bearer tok-123"));
        p.f.service.releaseHeld();
        QVERIFY(p.f.waitForNotice(QStringLiteral("提醒设置失败")));
        // The switch keeps the new position, and a save sends it.
        QVERIFY(p.screen->remindEnabled());
        p.f.service.setJson("POST", limitsPath, Json::object());
        p.f.autoAnswerDialog = 1;
        p.screen->saveLimits();
        // Request 2 on this route, after the one the switch sent.
        QCOMPARE(p.body("POST", limitsPath, 2).value("remindEnabled", false), true);

        // The notice and the reload both have to be over before the list of notices is cleared, or
        // a late one would be counted at the end.
        QVERIFY(p.f.waitForNotice(QStringLiteral("打赏限额已更新")));
        QVERIFY(p.waitLoaded());

        // No notice when it goes through: the next thing told is another change's.
        p.f.noticeTexts.clear();
        p.f.service.setJson("PUT", rankPath, Json::object());
        p.screen->setReminder(false);
        // Request 3: the first switch, the save, then this one.
        QCOMPARE(qs(p.body("POST", limitsPath, 3).dump()), QStringLiteral(R"({"remindEnabled":false,"confirm":true})"));
        p.screen->setRankPublic(true);
        QVERIFY(p.f.waitForNotice(QStringLiteral("已在贡献榜公开展示你的贡献")));
        QCOMPARE(p.f.noticeTexts.size(), 1);
        QVERIFY(!p.screen->remindEnabled());
    }

    // The two flags follow from the band: guardianConsent is true only for minor, and
    // incomeVerified only for teen. Choosing the band that is already selected still sends a
    // request.
    void ageBandBody_data()
    {
        QTest::addColumn<QString>("band");
        QTest::addColumn<QString>("body");
        QTest::newRow("adult") << "adult"
                               << R"({"ageBand":"adult","guardianConsent":false,"incomeVerified":false})";
        QTest::newRow("teen, the selected one")
            << "teen"
            << R"({"ageBand":"teen","guardianConsent":false,"incomeVerified":true})";
        QTest::newRow("minor") << "minor"
                               << R"({"ageBand":"minor","guardianConsent":true,"incomeVerified":false})";
        QTest::newRow("child") << "child"
                               << R"({"ageBand":"child","guardianConsent":false,"incomeVerified":false})";
    }

    void ageBandBody()
    {
        QFETCH(QString, band);
        QFETCH(QString, body);
        Page p; // the service says "teen"
        QCOMPARE(p.screen->ageBand(), QStringLiteral("teen"));
        // Only the POST is answered with the new band; the GET keeps saying teen.
        p.f.service.setJson("POST", minorPath, Json { { "ageBand", ss(band) } });
        p.screen->selectAgeBand(band);
        QCOMPARE(qs(p.body("POST", minorPath).dump()), body);
        QCOMPARE(p.f.service.requestsTo("POST", minorPath).at(0).header("Authorization"), QByteArray("Bearer tok-123"));
        QVERIFY(p.f.waitForNotice(QStringLiteral("年龄信息已更新")));
        // A successful change is followed by reading the setting again.
        QVERIFY(p.f.service.waitForRequests("GET", minorPath));
    }

    void ageBandFailureIsTold()
    {
        Page p;
        p.f.service.setJson("POST", minorPath, Json { { "message", "请先完成实名认证" } }, 403);
        p.screen->selectAgeBand(QStringLiteral("adult"));
        QVERIFY(p.f.waitForNotice(QStringLiteral("请先完成实名认证")));
        // Unlike the reminder switch, the band on the screen does not run ahead of the service:
        // after a refusal it is still the loaded one.
        QCOMPARE(p.screen->ageBand(), QStringLiteral("teen"));
        QCOMPARE(p.f.service.countOf("GET", minorPath), 0);
        // A band that has no chip is not sent.
        p.screen->selectAgeBand(QStringLiteral("unknown"));
        // Serves as a marker. Had "unknown" been sent, it would be request 2 and the band read
        // from at(1) would not be "adult".
        p.screen->selectAgeBand(QStringLiteral("adult"));
        QVERIFY(p.f.service.waitForRequests("POST", minorPath, 2));
        QCOMPARE(
            qs(p.f.service.requestsTo("POST", minorPath).at(1).json().value("ageBand", "")), QStringLiteral("adult"));
    }

    // "before" is what the load gives and "status" is the answer to the change. In the refused
    // rows "after" equals "before".
    void rankVisibility_data()
    {
        QTest::addColumn<bool>("before");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("after");
        QTest::addColumn<QString>("notice");
        QTest::newRow("hide") << true << 200 << false << "已关闭公开展示，你在榜单中将匿名";
        QTest::newRow("show") << false << 200 << true << "已在贡献榜公开展示你的贡献";
        QTest::newRow("hide refused") << true << 500 << true << "排行设置失败";
        QTest::newRow("show refused") << false << 409 << false << "排行设置失败";
    }

    void rankVisibility()
    {
        QFETCH(bool, before);
        QFETCH(int, status);
        QFETCH(bool, after);
        QFETCH(QString, notice);
        Answers answers;
        answers.rank = Json { { "rankPublic", before } };
        Page p(answers);
        QCOMPARE(p.screen->rankPublic(), before);
        // A success echoes the new value, a failure carries only a message. The success notices in
        // the table are not in any answer, so they are the screen's own texts.
        const Json reply = status == 200 ? Json { { "rankPublic", !before } } : Json { { "message", "排行设置失败" } };
        p.f.service.set("PUT", rankPath, FakeReply::json(reply, status).hold());
        p.screen->setRankPublic(!before);
        QCOMPARE(qs(p.body("PUT", rankPath).dump()),
            QStringLiteral(R"({"rankPublic":%1})").arg(!before ? QLatin1String("true") : QLatin1String("false")));
        QCOMPARE(p.f.service.requestsTo("PUT", rankPath).at(0).header("Authorization"), QByteArray("Bearer tok-123"));
        // Nothing moves before the service has answered.
        QCOMPARE(p.screen->rankPublic(), before);
        p.f.service.releaseHeld();
        QVERIFY(p.f.waitForNotice(notice));
        QCOMPARE(p.screen->rankPublic(), after);
        QCOMPARE(p.screen->rankSubtitle(), after ? QStringLiteral("当前：公开") : QStringLiteral("当前：匿名"));
        // One change makes one notice, whether it went through or not.
        QCOMPARE(p.f.noticeTexts.size(), 1);
    }

    void rankPublicReading_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("shown");
        QTest::newRow("{}") << "{}" << true;
        QTest::newRow("false") << R"({"rankPublic":false})" << false;
        QTest::newRow("true") << R"({"rankPublic":true})" << true;
        QTest::newRow("null") << R"({"rankPublic":null})" << true;
        // A number is not a boolean: 0 must not be taken for false.
        QTest::newRow("0") << R"({"rankPublic":0})" << true;
        // The text "null" parses to a JSON null, so here the whole answer is empty, while the row
        // named "null" has only the field empty.
        QTest::newRow("empty answer") << "null" << true;
    }

    void rankPublicReading()
    {
        QFETCH(QString, answer);
        QFETCH(bool, shown);
        QCOMPARE(compliance::rankPublicFromJson(Json::parse(answer.toStdString())), shown);
    }

    void ageBandAndVerificationTexts_data()
    {
        QTest::addColumn<QString>("minor");
        QTest::addColumn<QString>("line");
        QTest::newRow("adult verified") << R"({"ageBand":"adult","verificationStatus":"verified"})"
                                        << "当前：成年人 · 状态：已核验";
        QTest::newRow("minor restricted") << R"({"ageBand":"minor","verificationStatus":"restricted"})"
                                          << "当前：8-16 岁 · 状态：受限";
        QTest::newRow("child blocked") << R"({"ageBand":"child","verificationStatus":"blocked"})"
                                       << "当前：8 岁以下 · 状态：禁止打赏";
        // Both codes lead to the same words as an unrecognised code, so this line alone does not
        // tell them apart.
        QTest::newRow("unknown pending") << R"({"ageBand":"unknown","verificationStatus":"pending"})"
                                         << "当前：未设置 · 状态：待核验";
        // Codes are compared exactly. "Adult" and "VERIFIED" match nothing and fall back to 未设置
        // and 待核验.
        QTest::newRow("case matters") << R"({"ageBand":"Adult","verificationStatus":"VERIFIED"})"
                                      << "当前：未设置 · 状态：待核验";
    }

    void ageBandAndVerificationTexts()
    {
        QFETCH(QString, minor);
        QFETCH(QString, line);
        Answers answers;
        answers.minor = Json::parse(minor.toStdString());
        Page p(answers);
        QCOMPARE(p.screen->minorStatusLine(), line);
    }

    void loadFailureKeepsEarlierData()
    {
        Page p;
        Answers changed;
        // The new title arrives with a good answer in the same load in which the limits fail, and
        // so shows whether a load is applied in part.
        changed.rules["title"] = "新规则";
        changed.script(p.f.service);
        p.f.service.setJson("GET", limitsPath, Json { { "message", "服务维护中" } }, 503);
        // Typed but not saved. A load that was applied would replace it with 20000.
        p.screen->setSingleLimitText(QStringLiteral("777"));
        p.screen->refresh();
        QVERIFY(p.screen->loading());
        QVERIFY(p.f.waitForNotice(QStringLiteral("服务维护中")));
        QVERIFY(p.waitLoaded());
        QCOMPARE(p.f.noticeTexts, QStringList { QStringLiteral("服务维护中") });
        // Nothing of that load is applied, the answers that came through included.
        QCOMPARE(p.screen->rulesTitle(), QStringLiteral("平台打赏规则"));
        QCOMPARE(p.screen->singleLimitText(), QStringLiteral("777"));
        QCOMPARE(p.screen->notices().size(), 2);
        // Still the loaded value; a card that had been cleared would read as public.
        QVERIFY(!p.screen->rankPublic());

        // Several failures make one notice.
        p.f.noticeTexts.clear();
        // An error without a message, and below it one whose body is not JSON, offer no text to
        // show, so the general 请求失败 is told.
        p.f.service.setJson("GET", rulesPath, Json::object(), 500);
        p.f.service.set("GET", noticesPath, FakeReply::raw(502, "<html>bad gateway</html>", "text/html"));
        p.screen->refresh();
        QVERIFY(p.f.waitForNotice(QStringLiteral("请求失败")));
        QVERIFY(p.waitLoaded());
        QCOMPARE(p.f.noticeTexts.size(), 1);
    }

    void closedPageDoesNothingAfterwards()
    {
        AppFixture f;
        f.signIn(Json { { "id", "u1" } });
        Answers answers;
        answers.script(f.service, /*hold=*/true);
        // One of the late answers is a failure. If the closed page were still listening, its
        // message would appear as a notice.
        f.service.set("GET", limitsPath, FakeReply::json(Json { { "message", "迟到的失败" } }, 500).hold());
        auto screen = std::make_unique<ComplianceScreen>();
        QSignalSpy data(screen.get(), &ComplianceScreen::dataChanged);
        // Created before start() and still empty at the end: neither starting, closing nor the
        // late answers change the load state of this page.
        QSignalSpy loading(screen->load(), &LoadState::statusChanged);
        screen->start();
        for (const QString& path : getPaths)
            QVERIFY(f.service.waitForRequests("GET", path));
        // Has to come before releaseHeld(), so that every answer reaches a page that is already
        // closed.
        screen->close();
        f.service.releaseHeld();

        // A second page loads after the first one's answers were sent.
        answers.script(f.service);
        ComplianceScreen second;
        second.start();
        QTRY_VERIFY(!second.loading());
        QVERIFY(f.noticeTexts.isEmpty());
        QVERIFY(data.isEmpty());
        QVERIFY(loading.isEmpty());
        // Still the default title, although the answer with 平台打赏规则 was released.
        QCOMPARE(screen->rulesTitle(), QStringLiteral("打赏规则"));

        // Gone altogether while a change is on its way: no notice, no crash.
        f.service.set("PUT", rankPath, FakeReply::json(Json { { "message", "也迟到了" } }, 500).hold());
        second.setRankPublic(true);
        screen->setRankPublic(true);
        // Both changes must have been sent before the first screen is destroyed; otherwise there
        // would be no request on its way to outlive it.
        QVERIFY(f.service.waitForRequests("PUT", rankPath, 2));
        screen.reset();
        f.service.releaseHeld();
        // Comes from the second page, which is still open. Waiting for it also gives the answer to
        // the destroyed page time to arrive.
        QVERIFY(f.waitForNotice(QStringLiteral("也迟到了")));
        QCOMPARE(f.noticeTexts, QStringList { QStringLiteral("也迟到了") }); // the open page's only
    }

    void hostileListsAreBounded()
    {
        Answers answers;
        Json many = Json::array();
        // The same 5000 entries serve as the rule lines and the negative list.
        for (int i = 0; i < 5000; ++i)
            many.push_back("条目" + std::to_string(i));
        answers.rules["rules"] = many;
        answers.negative = Json { { "items", many } };
        answers.rules["title"] = std::string(100000, 'x');
        Page p(answers);
        QCOMPARE(p.screen->ruleLines().size(), compliance::maxListEntries);
        QCOMPARE(p.screen->negativeItems().size(), compliance::maxListEntries);
        // The list is cut at the end, so the first entry stays the first.
        QCOMPARE(p.screen->negativeItems().first(), QStringLiteral("条目0"));
        // The title has 100000 characters on arrival, and texts are bounded just as lists are.
        QVERIFY(p.screen->rulesTitle().size() <= 4097);
    }
};

// Supplies main() and runs the slots. The generated file included below is needed because a class
// with Q_OBJECT is defined in this source file, not in a header.
QTEST_MAIN(TestCompliance)
#include "test_compliance.moc"
