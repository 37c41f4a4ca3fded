// The four money tabs against the fake service: what each load shows and
// the token it carries, the money texts, the withdrawal form's checks and
// its request, the channel choice, guild create/join/leave, the star-coin
// ledger, failures that keep what was on view, and answers that arrive after
// a tab has gone.
#include "app_fixture.h"
#include "commerce.h"
#include "commerce_tabs.h"
#include "money.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// Settlements, withdrawals and guilds use one path for both loading and creating. Answers and
// request counts are kept by method and path together, so the same constant serves both.
const QString summaryPath = QStringLiteral("/api/v1/earnings/summary");
const QString earningsPath = QStringLiteral("/api/v1/earnings");
const QString settlementsPath = QStringLiteral("/api/v1/settlements");
const QString configPath = QStringLiteral("/api/v1/withdraw-config");
const QString withdrawalsPath = QStringLiteral("/api/v1/withdrawals");
const QString minePath = QStringLiteral("/api/v1/guilds/mine");
const QString guildsPath = QStringLiteral("/api/v1/guilds");
const QString leavePath = QStringLiteral("/api/v1/guilds/leave");
const QString txnPath = QStringLiteral("/api/v1/wallet/star-coin-transactions");
const QString mePath = QStringLiteral("/api/v1/users/me");

// The user record the tests sign in with. Its star-coin balance of 70 is what the star-coin tab
// shows before any refresh.
const Json me { { "id", "u1" }, { "nickname", "小鹿" }, { "withdrawableCents", 12345 }, { "starCoinBalance", 70 } };

// The message is the very text the tabs are expected to show, so a test can compare a notice with
// the string it passed in. It must come through unchanged whatever the status is.
FakeReply failure(const char* message, int status = 500)
{
    return FakeReply::json(Json { { "message", message } }, status);
}

// Every route of the four tabs answered as for a host with some history.
void scriptAll(FakeService& s)
{
    // The shares add up to the gross, 655 + 300 + 45 = 1000, but as rounded percentages they come
    // to 66 + 30 + 5 = 101.
    s.setJson("GET", summaryPath,
        Json { { "grossCents", 1000 }, { "hostCents", 655 }, { "platformCents", 300 }, { "guildCents", 45 },
            { "orderCount", 3 }, { "withdrawableCents", 65550 } });
    s.setJson("GET", earningsPath,
        Json::array(
            { Json { { "viewerName", "阿茶" }, { "giftName", "火箭" }, { "grossCents", 1000 }, { "hostCents", 655 } },
                Json { { "viewerName", "<b>x</b>" } } }));
    // The second settlement has no status and is expected to read pending. Its 650 cents are
    // exactly 6.5 yuan, so its chip also pins the rounding up to 7.
    s.setJson("GET", settlementsPath,
        Json::array({ Json { { "totalCents", 12850 }, { "status", "pending" } }, Json { { "totalCents", 650 } } }));
    // There is no channels key, so the withdrawal tab uses its own three channels, with alipay
    // first and selected.
    s.setJson("GET", configPath, Json { { "minCents", 1000 } });
    s.setJson("GET", withdrawalsPath,
        Json::array({ Json { { "amountCents", 5000 }, { "payChannel", "bank" }, { "payAccount", "6222***1234" },
            { "status", "paid" } } }));
    // A JSON null says that the user has no guild.
    s.setJson("GET", minePath, nullptr);
    s.setJson("GET", guildsPath,
        Json::array({ Json { { "id", "g1" }, { "name", "星河" }, { "ownerName", "老王" }, { "memberCount", 12 } } }));
    s.setJson("GET", txnPath,
        Json::array(
            { Json { { "kind", "gift_send" }, { "amount", -30 }, { "balanceAfter", 70 }, { "remark", "送出玫瑰" } } }));
    s.setJson("POST", settlementsPath, Json { { "ok", true } });
    s.setJson("POST", withdrawalsPath, Json { { "ok", true } });
    s.setJson("POST", guildsPath, Json { { "ok", true } });
    s.setJson("POST", leavePath, Json { { "ok", true } });
    s.setJson("POST", "/api/v1/guilds/g1/join", Json { { "ok", true } });
}

// A signed-in host with every route answered.
struct Fixture {
    AppFixture f;
    // Build this before any tab: a tab starts its first load in its constructor, so the sign-in
    // and the scripted answers must already be there. Declared first in a test, it is also
    // destroyed last, after the tab that uses its service.
    explicit Fixture(const QString& token = QStringLiteral("tok-A"))
    {
        f.signIn(me, token);
        scriptAll(f.service);
        // Clearing comes last, so that whatever signing in asked for is not counted and the exact
        // request counts in the tests start at zero.
        f.service.clearLog();
    }
    FakeService& s() { return f.service; }
};

// Turns the event loop until the load is over, for up to five seconds, and reports the outcome to
// the caller. QTRY_VERIFY cannot be used here, since it leaves with a bare return and this
// function returns a bool. True means that loading has ended, well or badly, so callers still
// check the contents.
template <typename Tab> bool waitLoaded(const Tab& tab)
{
    QTRY_LOOP_IMPL(!tab.loading(), 5000, 10);
    return !tab.loading();
}

QStringList rowTitles(const EarningsTab& tab)
{
    QStringList out;
    for (const EarningRow& r : tab.rows()->items())
        out << r.title;
    return out;
}

// A tab of the kind: 0 earnings, 1 withdrawal, 2 guilds, 3 star coins.
std::unique_ptr<CommerceTab> makeTab(int kind)
{
    // Creating the tab starts its load, so answers meant for a first load must be scripted before
    // this is called. A number other than 0, 1 or 2 gives the star-coin tab.
    switch (kind) {
    case 0:
        return std::make_unique<EarningsTab>();
    case 1:
        return std::make_unique<WithdrawTab>();
    case 2:
        return std::make_unique<GuildTab>();
    default:
        return std::make_unique<StarCoinTab>();
    }
}

// Waits until the route has been asked `n` times.
bool asked(FakeService& s, const QByteArray& method, const QString& path, int n = 1)
{
    // The number is a total since the log was cleared, not a count of further requests: after a
    // first load, 2 waits for the reload. A request seen here may still be unanswered, so a test
    // that goes on to read the tab has to wait for the load too.
    return s.waitForRequests(method, path, n);
}

} // namespace

// Tests that need the service build a Fixture of their own, so sign-in, scripted answers and
// request counts do not pass from one slot to the next. They then follow one pattern: change an
// answer, act on the tab, wait for the request or notice, and compare what the tab shows.
class TestCommerce : public QObject {
    Q_OBJECT
private slots:
    // ---------------------------------------------------------- formats

    void moneyTexts_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("whole");
        QTest::addColumn<QString>("twoDecimal");
        QTest::newRow("half up") << qint64(650) << "¥7"
                                 << "¥6.50";
        QTest::newRow("just under half") << qint64(649) << "¥6"
                                         << "¥6.49";
        QTest::newRow("zero") << qint64(0) << "¥0"
                              << "¥0.00";
        QTest::newRow("cents only") << qint64(5) << "¥0"
                                    << "¥0.05";
        QTest::newRow("settlement") << qint64(12850) << "¥129"
                                    << "¥128.50";
        // -6.5 goes up to -6, not away from zero to -7. The percentage split rounds a negative
        // half the other way, so the two cannot share one rounding routine. In both texts the
        // minus follows the currency sign.
        QTest::newRow("negative half goes up") << qint64(-650) << "¥-6"
                                               << "¥-6.50";
        // Amounts of this size must still print digit for digit, with no exponent and no lost
        // cents.
        QTest::newRow("largest record") << qint64(1'000'000'000'000'000) << "¥10000000000000"
                                        << "¥10000000000000.00";
    }
    void moneyTexts()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, whole);
        QFETCH(QString, twoDecimal);
        QCOMPARE(money::wholeLabel(cents), whole);
        QCOMPARE(money::label(cents), twoDecimal);
    }

    void splitRatios_data()
    {
        QTest::addColumn<QVariant>("summary"); // a QVariantList {gross, host, platform, guild}, or none
        QTest::addColumn<int>("host");
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("guild");
        const auto s = [](qint64 g, qint64 h, qint64 p, qint64 u) { return QVariant(QVariantList { g, h, p, u }); };
        // Each share is rounded by itself: 65.5 to 66, 30 stays, 4.5 to 5. The sum of 101 is
        // accepted, so no share is adjusted to force a total of 100.
        QTest::newRow("halves round up") << s(1000, 655, 300, 45) << 66 << 30 << 5;
        // With no summary, or a gross of zero or less, there is nothing sensible to divide by and
        // the default split of 60, 30 and 10 applies. The row with a gross of -100 shows that the
        // shares are then ignored even if they hold amounts.
        QTest::newRow("no summary") << QVariant() << 60 << 30 << 10;
        QTest::newRow("no income") << s(0, 0, 0, 0) << 60 << 30 << 10;
        QTest::newRow("negative gross") << s(-100, 50, 30, 20) << 60 << 30 << 10;
        QTest::newRow("thirds need not add up") << s(3, 1, 1, 1) << 33 << 33 << 33;
        QTest::newRow("just under half") << s(1000, 654, 304, 42) << 65 << 30 << 4;
        // -5 of 1000 is -0.5 percent and becomes -1; 1005 is 100.5 percent and becomes 101. Shares
        // are not held to the range 0 to 100.
        QTest::newRow("negative half away from zero") << s(1000, -5, 1005, 0) << -1 << 101 << 0;
        // The largest share times 100 is 6 * 10^16, well under the signed 64-bit limit of about
        // 9.2 * 10^18.
        QTest::newRow("huge amounts") << s(
            1'000'000'000'000'000, 600'000'000'000'000, 300'000'000'000'000, 100'000'000'000'000)
                                      << 60 << 30 << 10;
    }
    void splitRatios()
    {
        QFETCH(QVariant, summary);
        QFETCH(int, host);
        QFETCH(int, platform);
        QFETCH(int, guild);
        // Stays empty for the row without a summary, so ratiosFor gets no value at all there. A
        // summary full of zeros is a separate row.
        std::optional<EarningsSummary> s;
        if (summary.isValid()) {
            const QVariantList v = summary.toList();
            s = EarningsSummary {};
            s->grossCents = v[0].toLongLong();
            s->hostCents = v[1].toLongLong();
            s->platformCents = v[2].toLongLong();
            s->guildCents = v[3].toLongLong();
        }
        QCOMPARE(EarningsTab::ratiosFor(s), (EarningsTab::Ratios { host, platform, guild }));
    }

    // --------------------------------------------------------- earnings

    void earningsLoadAsksAllThreeAtOnceAndShowsThem()
    {
        Fixture x;
        // Answers the test releases: every request is out before any comes back.
        x.s().set("GET", summaryPath, FakeReply::json(Json::object()).hold());
        x.s().set("GET", earningsPath, FakeReply::json(Json::array()).hold());
        x.s().set("GET", settlementsPath, FakeReply::json(nullptr).hold());
        EarningsTab tab;
        // The load begins in the constructor, so the tab is already loading although the event
        // loop has not run yet.
        QVERIFY(tab.loading());
        // With every answer held, a tab that waited for one reply before asking the next route
        // would stop at the first, and this wait would time out. Seeing all three requests proves
        // that they go out side by side.
        for (const QString& path : { summaryPath, earningsPath, settlementsPath })
            QVERIFY2(asked(x.s(), "GET", path), qPrintable(path));
        QVERIFY(tab.loading());
        x.s().releaseHeld();
        QVERIFY(waitLoaded(tab));
        // A new host: nothing earned yet.
        QCOMPARE(tab.splitRows().at(0).toMap().value("label").toString(), QStringLiteral("主播 60%"));
        QCOMPARE(tab.splitRows().at(2).toMap().value("amount").toString(), QStringLiteral("¥0.00"));
        QCOMPARE(tab.rows()->count(), 0);

        // Replaces the three held answers, so the reload below completes without a release.
        scriptAll(x.s());
        // Attached before the reload so that it watches the model go from no rows to two. A wrong
        // insert or reset signal then counts as a test failure.
        QAbstractItemModelTester tester(tab.itemModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        tab.reload();
        // reload() must switch to loading before it returns. The tests call waitLoaded right after
        // it, which would otherwise find the earlier load finished and come back at once with the
        // old contents.
        QVERIFY(tab.loading());
        QVERIFY(waitLoaded(tab));
        QCOMPARE(tab.withdrawableText(), QStringLiteral("¥655.50"));
        QCOMPARE(tab.grossText(), QStringLiteral("¥10"));
        // The totals are in whole yuan, so 655 cents read as 7, while the split and the list below
        // keep two decimals.
        QCOMPARE(tab.hostText(), QStringLiteral("¥7"));
        QCOMPARE(tab.orderCountText(), QStringLiteral("3"));
        QStringList split;
        for (const QVariant& row : tab.splitRows())
            split << row.toMap().value("label").toString() + " " + row.toMap().value("amount").toString();
        QCOMPARE(split, (QStringList { "主播 66% ¥6.55", "平台 30% ¥3.00", "公会 5% ¥0.45" }));
        QCOMPARE(tab.settlementChips(), (QStringList { "结算 ¥129 · pending", "结算 ¥7 · pending" }));
        // Names from the service stay as written; a missing gift name reads 礼物.
        QCOMPARE(rowTitles(tab), (QStringList { "阿茶 送出 火箭", "<b>x</b> 送出 礼物" }));
        const EarningRow& first = tab.rows()->at(0);
        QCOMPARE(first.subtitle, QStringLiteral("总额 ¥10.00 · 我的分成 ¥6.55"));
        QCOMPARE(first.amountText, QStringLiteral("+¥6.55"));
        QVERIFY(x.f.noticeTexts.isEmpty());
    }

    // A failed reload tells the service's message once, keeps what was on
    // view and leaves the spinner; a reply of the wrong shape does the same
    // silently.
    void earningsFailureKeepsWhatWasShown_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bad"); // "" for a service failure
        QTest::addColumn<QString>("notice");
        QTest::newRow("summary refused") << summaryPath << ""
                                         << "服务繁忙";
        QTest::newRow("items refused") << earningsPath << ""
                                       << "服务繁忙";
        QTest::newRow("settlements refused") << settlementsPath << ""
                                             << "服务繁忙";
        QTest::newRow("items of the wrong shape") << earningsPath << R"({"items":[]})"
                                                  << "";
        QTest::newRow("summary with text cents") << summaryPath << R"({"grossCents":"9"})"
                                                 << "";
    }
    void earningsFailureKeepsWhatWasShown()
    {
        QFETCH(QString, path);
        QFETCH(QString, bad);
        QFETCH(QString, notice);
        Fixture x;
        EarningsTab tab;
        // The first load has to succeed, as there must be something on view to keep. A first load
        // that fails behaves differently and has its own test.
        QVERIFY(waitLoaded(tab));
        // Every route refused at once still tells one notice.
        if (bad.isEmpty()) {
            x.s().set("GET", path, failure("服务繁忙"));
        } else {
            // The service did answer here, with status 200, so there is no error message to pass
            // on and the tab is expected to stay silent.
            x.s().set("GET", path, FakeReply::raw(200, bad.toUtf8(), "application/json"));
        }
        tab.reload();
        QVERIFY(waitLoaded(tab));
        // The whole list is compared as soon as loading ends, so the notice must be out by then,
        // and out just once.
        QCOMPARE(x.f.noticeTexts, notice.isEmpty() ? QStringList() : QStringList { notice });
        // All three parts are checked whichever route failed, since the failure of one must not
        // empty what the others filled.
        QCOMPARE(rowTitles(tab).size(), 2);
        QCOMPARE(tab.withdrawableText(), QStringLiteral("¥655.50"));
        QCOMPARE(tab.settlementChips().size(), 2);
    }

    void createSettlement()
    {
        Fixture x;
        EarningsTab tab;
        QVERIFY(waitLoaded(tab));
        tab.createSettlement();
        QVERIFY(x.f.waitForNotice(QStringLiteral("结算单已生成")));
        QVERIFY(x.s().requestsTo("POST", settlementsPath).at(0).body.isEmpty());
        // The tab loads again afterwards.
        QVERIFY(asked(x.s(), "GET", summaryPath, 2));
        QVERIFY(waitLoaded(tab));

        x.s().set("POST", settlementsPath, failure("本周期已结算", 409));
        tab.createSettlement();
        QVERIFY(x.f.waitForNotice(QStringLiteral("本周期已结算")));
        // Still two, from the constructor and from the settlement that succeeded. A refused one
        // gives its message and does not load the tab again.
        QCOMPARE(x.s().countOf("GET", summaryPath), 2);
    }

    // ------------------------------------------------------- withdrawal

    void withdrawalLoadRefreshesTheUserFirst()
    {
        Fixture x;
        // 98765 differs from the 12345 the host signed in with, so the amount shown later can come
        // only from the refreshed record. Holding the answer stops the load at its first step.
        x.s().set("GET", mePath, FakeReply::json(Json { { "id", "u1" }, { "withdrawableCents", 98765 } }).hold());
        WithdrawTab tab;
        QVERIFY(asked(x.s(), "GET", mePath));
        // Nothing else goes out until the user record is back.
        QCOMPARE(x.s().countOf("GET", configPath), 0);
        QCOMPARE(x.s().countOf("GET", withdrawalsPath), 0);
        x.s().releaseHeld();
        QVERIFY(waitLoaded(tab));
        QCOMPARE(x.s().countOf("GET", configPath), 1);
        QCOMPARE(x.s().countOf("GET", withdrawalsPath), 1);
        // The refreshed record's amount, shared with the rest of the client.
        QCOMPARE(tab.withdrawableText(), QStringLiteral("¥987.65"));
        QCOMPARE(x.f.auth()->user()->withdrawableCents, qint64(98765));
        QCOMPARE(tab.minimumText(), QStringLiteral("最低提现 ¥10"));
        const WithdrawalRow& row = tab.rows()->at(0);
        QCOMPARE(row.title, QStringLiteral("¥50.00 · 银行卡"));
        QCOMPARE(row.subtitle, QStringLiteral("银行卡 6222***1234"));
        QCOMPARE(row.statusText, QStringLiteral("已打款"));
        QVERIFY(row.paid);
    }

    void withdrawalRows_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("statusText");
        QTest::addColumn<bool>("paid");
        QTest::newRow("alipay pending") << "alipay"
                                        << "pending"
                                        << "¥12.34 · 支付宝"
                                        << "account_balance_wallet"
                                        << "待审核" << false;
        QTest::newRow("wechat approved") << "wechat"
                                         << "approved"
                                         << "¥12.34 · 微信"
                                         << "chat"
                                         << "待打款" << false;
        QTest::newRow("bank paid") << "bank"
                                   << "paid"
                                   << "¥12.34 · 银行卡"
                                   << "account_balance"
                                   << "已打款" << true;
        QTest::newRow("rejected") << "bank"
                                  << "rejected"
                                  << "¥12.34 · 银行卡"
                                  << "account_balance"
                                  << "已驳回" << false;
        QTest::newRow("unknown status") << "alipay"
                                        << "processing"
                                        << "¥12.34 · 支付宝"
                                        << "account_balance_wallet"
                                        << "processing" << false;
        // Codes are matched by their exact text: Paid with a capital is not paid, so it is shown
        // as it came and the row does not count as paid. An unknown channel shows its code and
        // takes the general payment icon.
        QTest::newRow("unknown channel") << "paypal"
                                         << "Paid"
                                         << "¥12.34 · paypal"
                                         << "payment"
                                         << "Paid" << false;
    }
    void withdrawalRows()
    {
        QFETCH(QString, channel);
        QFETCH(QString, status);
        QFETCH(QString, title);
        QFETCH(QString, icon);
        QFETCH(QString, statusText);
        QFETCH(bool, paid);
        Withdrawal w;
        w.amountCents = 1234;
        w.payChannel = channel;
        w.payAccount = QStringLiteral("acc");
        w.status = status;
        const WithdrawalRow row = WithdrawalRow::of(w);
        QCOMPARE(row.title, title);
        // The expected subtitle uses the channel name helper itself, so this line checks how the
        // row is put together. The names are pinned by the title column.
        QCOMPARE(row.subtitle, commerce::channelName(channel) + " acc");
        QCOMPARE(row.channelIcon, icon);
        QCOMPARE(row.statusText, statusText);
        QCOMPARE(row.paid, paid);
    }

    void channelConfig_data()
    {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("selected");
        // A missing key and an empty list differ: the first gives the three default channels, the
        // second gives none and leaves nothing selected. With no earlier choice, the first code
        // offered is selected.
        QTest::newRow("absent: the three defaults") << R"({})" << QStringList { "alipay", "wechat", "bank" }
                                                    << QStringList { "支付宝", "微信", "银行卡" } << "alipay";
        QTest::newRow("bank only") << R"({"channels":["bank"]})" << QStringList { "bank" } << QStringList { "银行卡" }
                                   << "bank";
        QTest::newRow("unknown code shows itself")
            << R"({"channels":["paypal","wechat"]})" << QStringList { "paypal", "wechat" }
            << QStringList { "paypal", "微信" } << "paypal";
        // The number 7 becomes the text 7 and is not dropped, so it can be shown and selected like
        // any other code.
        QTest::newRow("numbers in their text form")
            << R"({"channels":[7]})" << QStringList { "7" } << QStringList { "7" } << "7";
        QTest::newRow("none offered") << R"({"channels":[]})" << QStringList {} << QStringList {} << "";
    }
    void channelConfig()
    {
        QFETCH(QString, config);
        QFETCH(QStringList, codes);
        QFETCH(QStringList, names);
        QFETCH(QString, selected);
        Fixture x;
        // Raw text lets each row say exactly which keys the service sends. These bodies leave out
        // minCents as well, and the load must still complete.
        x.s().set("GET", configPath, FakeReply::raw(200, config.toUtf8(), "application/json"));
        WithdrawTab tab;
        QVERIFY(waitLoaded(tab));
        QCOMPARE(tab.channelCodes(), codes);
        QStringList shown;
        for (const QVariant& chip : tab.channelChips())
            shown << chip.toMap().value("name").toString();
        QCOMPARE(shown, names);
        QCOMPARE(tab.selectedChannel(), selected);
        // Only an offered code can be chosen.
        tab.selectChannel(QStringLiteral("cash"));
        QCOMPARE(tab.selectedChannel(), selected);
    }

    // The choice survives a reload while its channel is still offered.
    void selectedChannelKeptWhileOffered()
    {
        Fixture x;
        WithdrawTab tab;
        QVERIFY(waitLoaded(tab));
        // wechat is not first in the list, so finding it after a reload shows that the choice was
        // kept and not reset to the default.
        tab.selectChannel(QStringLiteral("wechat"));
        QCOMPARE(tab.selectedChannel(), QStringLiteral("wechat"));
        tab.reload();
        QVERIFY(waitLoaded(tab));
        QCOMPARE(tab.selectedChannel(), QStringLiteral("wechat"));
        // The new list drops wechat and starts with bank. Ending on bank, with alipay also
        // offered, shows that the fallback is the first code of the new list and not a fixed
        // channel.
        x.s().setJson("GET", configPath, Json { { "channels", Json::array({ "bank", "alipay" }) } });
        tab.reload();
        QVERIFY(waitLoaded(tab));
        QCOMPARE(tab.selectedChannel(), QStringLiteral("bank"));
    }

    void withdrawalChecks_data()
    {
        QTest::addColumn<int>("minCents");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("notice"); // "" when sent
        QTest::addColumn<qint64>("sentCents");
        // An amount that is too small and one that cannot be read as a whole number give the same
        // notice.
        const QString low = QStringLiteral("提现金额不得低于 ¥10");
        const QString noAccount = QStringLiteral("请填写收款账号");
        QTest::newRow("below the minimum") << 1000 << "9"
                                           << "acc" << low << qint64(0);
        QTest::newRow("at the minimum") << 1000 << "10"
                                        << "acc"
                                        << "" << qint64(1000);
        QTest::newRow("spaces around") << 1000 << " 12 "
                                       << " acc "
                                       << "" << qint64(1200);
        // Amounts are whole yuan. 12.5 is refused and not cut to 12, which would have passed.
        QTest::newRow("decimals") << 1000 << "12.5"
                                  << "acc" << low << qint64(0);
        QTest::newRow("letters") << 1000 << "abc"
                                 << "acc" << low << qint64(0);
        QTest::newRow("blank") << 1000 << "  "
                               << "acc" << low << qint64(0);
        // Read as digits this would be 12 and pass the minimum, so the row shows that full-width
        // forms are not accepted as a number.
        QTest::newRow("full-width digits") << 1000 << "１２"
                                           << "acc" << low << qint64(0);
        QTest::newRow("negative") << 1000 << "-20"
                                  << "acc" << low << qint64(0);
        // The number does not fit in 64 bits. It must be refused, not wrapped to some other amount
        // that is then sent.
        QTest::newRow("beyond any record") << 1000 << "99999999999999999999"
                                           << "acc" << low << qint64(0);
        QTest::newRow("amount checked before account") << 1000 << "5"
                                                       << "" << low << qint64(0);
        QTest::newRow("blank account") << 1000 << "10"
                                       << "   " << noAccount << qint64(0);
        // The check works in cents and the notice in rounded yuan: 10 yuan are 1000 cents, below
        // 1050, and 1050 cents are 10.5 yuan, shown as 11. The next row enters 11, which is 1100
        // cents and passes.
        QTest::newRow("minimum shown in whole yuan") << 1050 << "10"
                                                     << "acc"
                                                     << "提现金额不得低于 ¥11" << qint64(0);
        QTest::newRow("minimum with cents reached") << 1050 << "11"
                                                    << "acc"
                                                    << "" << qint64(1100);
        QTest::newRow("large amount") << 1000 << "1000000"
                                      << "acc"
                                      << "" << qint64(100000000);
    }
    void withdrawalChecks()
    {
        QFETCH(int, minCents);
        QFETCH(QString, amount);
        QFETCH(QString, account);
        QFETCH(QString, notice);
        QFETCH(qint64, sentCents);
        Fixture x;
        // This config has a minimum but no channels, so the default list applies and the request
        // is expected to name alipay.
        x.s().setJson("GET", configPath, Json { { "minCents", minCents } });
        WithdrawTab tab;
        QVERIFY(waitLoaded(tab));
        tab.setAmountText(amount);
        tab.setAccountText(account);
        tab.submit();
        if (!notice.isEmpty()) {
            // Nothing is waited for here, so submit() must run its checks and give the notice
            // before it returns. One notice is given even if two fields are wrong: with an amount
            // of 5 and no account, the amount alone is reported.
            QCOMPARE(x.f.noticeTexts, QStringList { notice });
            QVERIFY(!tab.submitting());
            QCOMPARE(x.s().countOf("POST", withdrawalsPath), 0);
            return;
        }
        QVERIFY(asked(x.s(), "POST", withdrawalsPath));
        const Json body = x.s().requestsTo("POST", withdrawalsPath).at(0).json();
        // The amount goes out in cents, so 12 becomes 1200. A missing key would yield -1 or an
        // empty text, and neither is ever an expected value, so it fails the comparison.
        QCOMPARE(body.value("amountCents", qint64(-1)), sentCents);
        QCOMPARE(body.value("payChannel", std::string()), std::string("alipay"));
        QCOMPARE(body.value("payAccount", std::string()), std::string("acc"));
        QVERIFY(x.f.waitForNotice(WithdrawTab::submittedText()));
    }

    void submitSuccessClearsTheFormAndReloads()
    {
        Fixture x;
        WithdrawTab tab;
        QVERIFY(waitLoaded(tab));
        // bank replaces the preselected alipay, so the request body can show that the user's
        // choice is what gets sent.
        tab.selectChannel(QStringLiteral("bank"));
        // Holding the answer keeps the first submission running, so the repeated calls below
        // really meet one in progress.
        x.s().set("POST", withdrawalsPath, FakeReply::json(Json { { "ok", true } }).hold());
        tab.setAmountText(QStringLiteral("20"));
        tab.setAccountText(QStringLiteral("6222"));
        tab.submit();
        QVERIFY(asked(x.s(), "POST", withdrawalsPath));
        QVERIFY(tab.submitting());
        // A second press (button, Enter) while the first runs sends nothing.
        tab.submit();
        tab.submit();
        // Taken before the release, because a success starts a reload and that asks for the user
        // record again.
        const int meBefore = x.s().countOf("GET", mePath);
        x.s().releaseHeld();
        QVERIFY(x.f.waitForNotice(WithdrawTab::submittedText()));
        QCOMPARE(x.s().countOf("POST", withdrawalsPath), 1);
        QCOMPARE(x.s().requestsTo("POST", withdrawalsPath).at(0).json().value("payChannel", std::string()),
            std::string("bank"));
        QCOMPARE(tab.amountText(), QString());
        QCOMPARE(tab.accountText(), QString());
        // The flag is waited for and not read at once, as the notice may come out before it falls.
        QTRY_VERIFY(!tab.submitting());
        // The withdrawal load again, the user record first.
        QVERIFY(asked(x.s(), "GET", withdrawalsPath, 2));
        // The load asks for the user record before the withdrawals. Once the second withdrawals
        // request has been seen this count is settled, and it must have grown by exactly one.
        QCOMPARE(x.s().countOf("GET", mePath), meBefore + 1);
        QVERIFY(waitLoaded(tab));
    }

    void submitFailureKeepsTheTexts()
    {
        Fixture x;
        WithdrawTab tab;
        QVERIFY(waitLoaded(tab));
        // The amount and account below pass the form's own checks, so this refusal comes after
        // sending. The texts then stay for another try, whereas a success clears both.
        x.s().set("POST", withdrawalsPath, failure("可提现余额不足", 400));
        tab.setAmountText(QStringLiteral("500"));
        tab.setAccountText(QStringLiteral("me@example.com"));
        tab.submit();
        QVERIFY(x.f.waitForNotice(QStringLiteral("可提现余额不足")));
        QTRY_VERIFY(!tab.submitting());
        QCOMPARE(tab.amountText(), QStringLiteral("500"));
        QCOMPARE(tab.accountText(), QStringLiteral("me@example.com"));
        // One request, from the constructor: a refused withdrawal does not load the tab again.
        QCOMPARE(x.s().countOf("GET", withdrawalsPath), 1);
    }

    // With no channel offered the request cannot name one: it is refused
    // with a notice rather than sent with a code the service never offered.
    void noChannelNoRequest()
    {
        Fixture x;
        // An empty array, unlike a missing key, leaves the tab without a channel. The amount and
        // account below are valid, so the channel is the only thing left to object to.
        x.s().setJson("GET", configPath, Json { { "channels", Json::array() } });
        WithdrawTab tab;
        QVERIFY(waitLoaded(tab));
        tab.setAmountText(QStringLiteral("20"));
        tab.setAccountText(QStringLiteral("acc"));
        tab.submit();
        QCOMPARE(x.f.noticeTexts, QStringList { WithdrawTab::noChannelText() });
        QCOMPARE(x.s().countOf("POST", withdrawalsPath), 0);
    }

    void withdrawalLoadFailure()
    {
        Fixture x;
        WithdrawTab tab;
        QVERIFY(waitLoaded(tab));
        x.s().set("GET", withdrawalsPath, failure("请求失败 (502)", 502));
        // This answer is good and carries new values while the list beside it fails. A tab that
        // applied each answer as it came would show a minimum of 5000 and bank alone; the checks
        // below expect the old 1000 and three channels.
        x.s().setJson("GET", configPath, Json { { "minCents", 5000 }, { "channels", Json::array({ "bank" }) } });
        tab.reload();
        QVERIFY(x.f.waitForNotice(QStringLiteral("请求失败 (502)")));
        QVERIFY(waitLoaded(tab));
        // Nothing of the failed load is applied.
        QCOMPARE(tab.minCents(), 1000);
        QCOMPARE(tab.channelCodes().size(), 3);
        QCOMPARE(tab.rows()->count(), 1);
    }

    // ------------------------------------------------------ load states

    // A first load that fails has nothing to keep: instead of zeros the tab
    // shows the failure (the service's message, told there and not as a
    // notice; none for a reply of the wrong shape) and its retry loads again.
    // Its list empty, the tab is empty; a failure after that keeps the tab.
    void firstLoadFailureAndRetry_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("bad"); // "" for a service failure
        // The list whose rows decide whether the tab counts as empty. For the first earnings row
        // it is not the route that gets broken.
        QTest::addColumn<QString>("listPath");
        QTest::newRow("earnings refused") << 0 << summaryPath << "" << earningsPath;
        QTest::newRow("earnings of the wrong shape") << 0 << earningsPath << R"({"items":[]})" << earningsPath;
        QTest::newRow("withdrawals refused") << 1 << withdrawalsPath << "" << withdrawalsPath;
        QTest::newRow("guilds refused") << 2 << guildsPath << "" << guildsPath;
        QTest::newRow("ledger refused") << 3 << txnPath << "" << txnPath;
    }
    void firstLoadFailureAndRetry()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        QFETCH(QString, bad);
        QFETCH(QString, listPath);
        Fixture x;
        // Used for the first load and again for the last reload, so the same fault is met once
        // with nothing on view and once with something.
        const auto breakRoute = [&] {
            x.s().set("GET", path,
                bad.isEmpty() ? failure("服务繁忙") : FakeReply::raw(200, bad.toUtf8(), "application/json"));
        };
        breakRoute();
        std::unique_ptr<CommerceTab> tab = makeTab(kind);
        QTRY_VERIFY(tab->load()->failed());
        QCOMPARE(tab->load()->message(), bad.isEmpty() ? QStringLiteral("服务繁忙") : QString());
        QVERIFY(!tab->loading());
        // After a first failure the message is held by load() alone. At the end of the test, with
        // contents on view, the same failure comes as a notice and load() stays ready.
        QVERIFY(x.f.noticeTexts.isEmpty());

        scriptAll(x.s());
        // Just the list is emptied. The earnings tab still receives a summary with income and two
        // settlements, yet must report itself empty, so those do not count.
        x.s().setJson("GET", listPath, Json::array());
        tab->load()->retry();
        // retry() has to leave the failed state before it returns, or waitLoaded would take the
        // finished first attempt for the second.
        QVERIFY(tab->loading());
        QVERIFY(waitLoaded(*tab));
        QVERIFY(tab->load()->empty());

        scriptAll(x.s());
        tab->reload();
        QVERIFY(waitLoaded(*tab));
        QVERIFY(tab->load()->ready());
        breakRoute();
        tab->reload();
        QVERIFY(waitLoaded(*tab));
        QVERIFY(tab->load()->ready());
        QCOMPARE(x.f.noticeTexts, bad.isEmpty() ? QStringList { "服务繁忙" } : QStringList());
    }

    // --------------------------------------------------------- private client

    // Each tab keeps the token it was built with; a tab built later takes
    // the token of that moment.
    void tabsKeepTheTokenTheyWereBuiltWith_data()
    {
        QTest::addColumn<int>("kind");
        // The route watched for each kind is asked once per load. The test relies on this when it
        // reads the first request as the constructor's, the second as the reload's and the third
        // as the later tab's.
        QTest::addColumn<QString>("path");
        QTest::newRow("earnings") << 0 << summaryPath;
        QTest::newRow("withdrawal") << 1 << configPath;
        QTest::newRow("guilds") << 2 << minePath;
        QTest::newRow("star coins") << 3 << txnPath;
    }
    void tabsKeepTheTokenTheyWereBuiltWith()
    {
        QFETCH(int, kind);
        QFETCH(QString, path);
        Fixture x(QStringLiteral("tok-first"));
        const auto make = [kind] { return makeTab(kind); };
        std::unique_ptr<CommerceTab> tab = make();
        QTRY_VERIFY(!tab->loading());
        // The shared client gets a new token while the first tab is alive. The reload below must
        // still go out with the old one.
        x.f.api().setAccessToken(QStringLiteral("tok-second"));
        tab->reload();
        QVERIFY(asked(x.s(), "GET", path, 2));
        QTRY_VERIFY(!tab->loading());
        // The first tab still exists at this point, so two tabs of the same kind hold different
        // tokens side by side.
        std::unique_ptr<CommerceTab> later = make();
        QVERIFY(asked(x.s(), "GET", path, 3));
        const auto sent = x.s().requestsTo("GET", path);
        QCOMPARE(sent.at(0).header("Authorization"), QByteArray("Bearer tok-first"));
        QCOMPARE(sent.at(1).header("Authorization"), QByteArray("Bearer tok-first"));
        QCOMPARE(sent.at(2).header("Authorization"), QByteArray("Bearer tok-second"));
    }

    // Answers that come after the tab has gone change nothing and tell
    // nothing, whichever tab it was.
    void lateAnswersAfterTheTabHasGone_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("earnings") << 0;
        QTest::newRow("withdrawal, during the user refresh") << 1;
        QTest::newRow("guilds") << 2;
        QTest::newRow("star coins") << 3;
    }
    void lateAnswersAfterTheTabHasGone()
    {
        QFETCH(int, kind);
        Fixture x;
        // The withdrawal tab's config and list routes are not held, because that tab is to go
        // while it still waits for the user record and so should never reach them.
        for (const QString& path :
            { summaryPath, earningsPath, settlementsPath, minePath, guildsPath, txnPath, mePath })
            x.s().set("GET", path, failure("too late").hold());
        std::unique_ptr<CommerceTab> tab;
        switch (kind) {
        case 0:
            tab = std::make_unique<EarningsTab>();
            break;
        case 1:
            tab = std::make_unique<WithdrawTab>();
            break;
        case 2:
            tab = std::make_unique<GuildTab>();
            break;
        default:
            tab = std::make_unique<StarCoinTab>();
            break;
        }
        // The tab may go only after a request has reached the service; otherwise there would be no
        // late answer to deliver.
        QTRY_VERIFY(x.s().heldCount() > 0);
        tab.reset();
        x.s().releaseHeld();
        // A tab built afterwards loads through the same service; by the time
        // it is done the released answers have been delivered too.
        scriptAll(x.s());
        // scriptAll has no answer for the user record, so the held failure on that route is
        // replaced here.
        x.s().setJson("GET", mePath, me);
        StarCoinTab probe;
        QVERIFY(waitLoaded(probe));
        QVERIFY2(!x.f.noticeTexts.contains(QStringLiteral("too late")), qPrintable(x.f.noticeTexts.join(',')));
        // For the withdrawal tab this shows that the late user record did not carry the load on to
        // its next step. The probe is a star-coin tab and does not ask for the config, so it
        // cannot blur the count.
        QCOMPARE(x.s().countOf("GET", configPath), 0);
    }

    // ------------------------------------------------------------ guilds

    void guildLoad()
    {
        Fixture x;
        // The second guild has a number as its id and lacks a name and a member count. It is
        // expected with the id as text, the general name 公会 and 0 members.
        x.s().setJson("GET", guildsPath,
            Json::array(
                { Json { { "id", "g1" }, { "name", "<b>星河</b>" }, { "ownerName", "老王" }, { "memberCount", 12 } },
                    Json { { "id", 2 }, { "ownerName", "阿花" } } }));
        GuildTab tab;
        QVERIFY(waitLoaded(tab));
        // mine answered null: no guild, so the create button shows.
        QVERIFY(!tab.hasGuild());
        QCOMPARE(tab.rows()->count(), 2);
        QCOMPARE(tab.rows()->at(0).name, QStringLiteral("<b>星河</b>"));
        QCOMPARE(tab.rows()->at(0).subtitle, QStringLiteral("会长 老王 · 12 人"));
        QCOMPARE(tab.rows()->at(1).name, QStringLiteral("公会"));
        QCOMPARE(tab.rows()->at(1).guildId, QStringLiteral("2"));
        QCOMPARE(tab.rows()->at(1).subtitle, QStringLiteral("会长 阿花 · 0 人"));
        QVERIFY(!tab.rows()->at(0).joined && !tab.rows()->at(1).joined);

        // An own guild: its card, and its row marked in the list.
        x.s().setJson("GET", minePath,
            Json { { "id", 2 }, { "name", "夜航" }, { "memberCount", 5 }, { "description", "一起开播" } });
        // Attached before the reload that marks a row, so the tester watches how the model reports
        // a change in which both rows stay.
        QAbstractItemModelTester tester(tab.guildModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        tab.reload();
        QVERIFY(waitLoaded(tab));
        QVERIFY(tab.hasGuild());
        QCOMPARE(tab.myGuildName(), QStringLiteral("夜航"));
        QCOMPARE(tab.myGuildMembers(), QStringLiteral("5 人"));
        QCOMPARE(tab.myGuildDescription(), QStringLiteral("一起开播"));
        QVERIFY(!tab.rows()->at(0).joined);
        // The row is matched by id, 2 in both answers. The names could not match it, as the own
        // guild is called 夜航 and this row came without one.
        QVERIFY(tab.rows()->at(1).joined);

        // Anything but an object means no guild again.
        x.s().setJson("GET", minePath, Json::array());
        tab.reload();
        QVERIFY(waitLoaded(tab));
        QVERIFY(!tab.hasGuild());
        // The list itself is unchanged, so the mark must be worked out again on each load and not
        // only ever be added.
        QVERIFY(!tab.rows()->at(1).joined);
        QVERIFY(x.f.noticeTexts.isEmpty());
    }

    void guildNames_data()
    {
        QTest::addColumn<QVariant>("answer"); // the sheet's result
        QTest::addColumn<QString>("sent"); // "" when nothing is sent
        QTest::addColumn<QString>("notice");
        // What the sheet returns when the form is confirmed. The create flag decides whether
        // anything is sent; a name alone is not enough, as the cancelled row shows.
        const auto made = [](const QString& name) {
            return QVariant(QVariantMap { { "create", true }, { "name", name } });
        };
        const QString tooShort = QStringLiteral("公会名称至少 2 个字");
        // Length is counted after trimming and in UTF-16 units. One Chinese character is 1 and too
        // short, two are 2, and the single emoji below passes because it takes two units.
        QTest::newRow("one Chinese character") << made("星") << "" << tooShort;
        QTest::newRow("two Chinese characters") << made("星河") << "星河"
                                                << "公会创建成功";
        QTest::newRow("spaces do not count") << made("  星  ") << "" << tooShort;
        QTest::newRow("spaces trimmed") << made("  星河 ") << "星河"
                                        << "公会创建成功";
        QTest::newRow("one emoji is two units") << made("🚀") << "🚀"
                                                << "公会创建成功";
        QTest::newRow("blank") << made("") << "" << tooShort;
        // Cancelling with a name typed in and dismissing without a result both end silently,
        // unlike a confirmed name that is too short.
        QTest::newRow("cancelled") << QVariant(QVariantMap { { "create", false }, { "name", "星河" } }) << ""
                                   << "";
        QTest::newRow("dismissed") << QVariant() << ""
                                   << "";
    }
    void guildNames()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, sent);
        QFETCH(QString, notice);
        Fixture x;
        GuildTab tab;
        QVERIFY(waitLoaded(tab));
        tab.createGuild();
        QTRY_COMPARE(x.f.sheets.size(), 1);
        QCOMPARE(x.f.sheets[0].name, QStringLiteral("GuildCreateSheet"));
        // Hands the result to the sheet by its id, as if the user had closed it, and createGuild()
        // goes on from there.
        x.f.navigator()->finish(x.f.sheets[0].id, answer);
        if (sent.isEmpty()) {
            // Lets work queued by finish() run first, so that finding no request is not just the
            // result of looking too early.
            QCoreApplication::processEvents();
            QCOMPARE(x.f.noticeTexts, notice.isEmpty() ? QStringList() : QStringList { notice });
            QCOMPARE(x.s().countOf("POST", guildsPath), 0);
            return;
        }
        QVERIFY(x.f.waitForNotice(notice));
        const auto posts = x.s().requestsTo("POST", guildsPath);
        QCOMPARE(posts.size(), 1);
        QCOMPARE(QString::fromStdString(posts[0].json().value("name", std::string())), sent);
        // And the tab loads again.
        QVERIFY(asked(x.s(), "GET", minePath, 2));
    }

    void joinLeaveAndTheirFailures_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("done");
        QTest::newRow("join") << "join"
                              << "/api/v1/guilds/g1/join"
                              << "已加入公会";
        QTest::newRow("leave") << "leave" << leavePath << "已退出公会";
        QTest::newRow("create") << "create" << guildsPath << "公会创建成功";
    }
    void joinLeaveAndTheirFailures()
    {
        QFETCH(QString, action);
        QFETCH(QString, path);
        QFETCH(QString, done);
        Fixture x;
        GuildTab tab;
        QVERIFY(waitLoaded(tab));
        // Success and refusal go through the same steps by calling this twice. For create that
        // means opening and answering a sheet each time.
        const auto act = [&] {
            // join takes a row index, and row 0 is g1, the id in the expected path. The own guild
            // is null in every load of this test, so leave() posts its request even with no guild
            // on view.
            if (action == "join")
                tab.join(0);
            else if (action == "leave")
                tab.leave();
            else {
                tab.createGuild();
                QTRY_VERIFY(!x.f.sheets.isEmpty());
                // takeLast also removes the sheet from the list. On the second call the wait above
                // is then for the new sheet and cannot pass on the one already answered.
                x.f.navigator()->finish(
                    x.f.sheets.takeLast().id, QVariantMap { { "create", true }, { "name", "星河" } });
            }
        };
        act();
        QVERIFY(x.f.waitForNotice(done));
        QVERIFY(asked(x.s(), "GET", minePath, 2));
        QVERIFY(asked(x.s(), "GET", guildsPath, 2));
        QVERIFY(waitLoaded(tab));
        QVERIFY(x.s().requestsTo("POST", path).at(0).header("Authorization") == QByteArray("Bearer tok-A"));

        // Refused: the message, and no reload.
        x.s().set("POST", path, failure("操作过于频繁", 429));
        act();
        QVERIFY(x.f.waitForNotice(QStringLiteral("操作过于频繁")));
        QCOMPARE(x.s().countOf("POST", path), 2);
        // Two loads, from the constructor and from the first success. The success notice counted
        // next must still be one, so a refusal neither reloads nor reports success.
        QCOMPARE(x.s().countOf("GET", minePath), 2);
        QCOMPARE(x.f.noticeTexts.count(done), 1);
    }

    void guildLoadFailureKeepsTheList()
    {
        Fixture x;
        GuildTab tab;
        QVERIFY(waitLoaded(tab));
        x.s().set("GET", guildsPath, failure("服务繁忙"));
        // The own guild arrives correctly while the list is refused. It must not be applied alone,
        // or its card would appear beside an older list in which its row is not marked.
        x.s().setJson("GET", minePath, Json { { "id", "g1" } });
        tab.reload();
        QVERIFY(x.f.waitForNotice(QStringLiteral("服务繁忙")));
        QVERIFY(waitLoaded(tab));
        QVERIFY(!tab.hasGuild());
        QCOMPARE(tab.rows()->count(), 1);
    }

    // ------------------------------------------------------- star coins

    void ledgerRows_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("amountText");
        QTest::addColumn<bool>("negative");
        QTest::newRow("gift sent") << "gift_send" << qint64(-30) << "送礼消耗"
                                   << "-30" << true;
        // Zero counts as not negative and gets a plus, so only amounts below zero are marked.
        QTest::newRow("zero is a plus") << "adjust" << qint64(0) << "系统调整"
                                        << "+0" << false;
        QTest::newRow("recharge") << "recharge" << qint64(100) << "充值兑换"
                                  << "+100" << false;
        QTest::newRow("gift received") << "gift_recv" << qint64(5) << "礼物收入"
                                       << "+5" << false;
        QTest::newRow("refund") << "refund" << qint64(8) << "退款退回"
                                << "+8" << false;
        QTest::newRow("unknown kind as itself") << "bonus" << qint64(100) << "bonus"
                                                << "+100" << false;
    }
    void ledgerRows()
    {
        QFETCH(QString, kind);
        QFETCH(qint64, amount);
        QFETCH(QString, label);
        QFETCH(QString, amountText);
        QFETCH(bool, negative);
        StarCoinTxn t;
        t.kind = kind;
        t.amount = amount;
        t.balanceAfter = 70;
        // Markup in a remark must come through as written; the row neither strips nor escapes it.
        t.remark = QStringLiteral("<img src=x>");
        const StarCoinRow row = StarCoinRow::of(t);
        QCOMPARE(row.kindLabel, label);
        QCOMPARE(row.amountText, amountText);
        QCOMPARE(row.negative, negative);
        QCOMPARE(row.balanceText, QStringLiteral("余额 70"));
        QCOMPARE(row.remark, QStringLiteral("<img src=x>"));
    }

    void ledgerLoadAndTheLiveBalance()
    {
        Fixture x;
        x.s().setJson("GET", txnPath,
            Json::array({ Json { { "kind", "gift_send" }, { "amount", -30 }, { "balanceAfter", 70 } },
                Json { { "kind", "bonus" }, { "amount", 0 }, { "balanceAfter", 100 } } }));
        StarCoinTab tab;
        QVERIFY(waitLoaded(tab));
        QCOMPARE(tab.rows()->count(), 2);
        QCOMPARE(tab.rows()->at(0).amountText, QStringLiteral("-30"));
        QCOMPARE(tab.rows()->at(1).kindLabel, QStringLiteral("bonus"));
        // This is the signed-in user's balance. The first ledger row happens to end on 70 too, so
        // the steps below change the user record alone to show which of the two is followed.
        QCOMPARE(tab.balanceText(), QStringLiteral("70"));

        // The balance follows the session, without a load of the tab.
        QSignalSpy changed(&tab, &StarCoinTab::balanceChanged);
        x.s().setJson("GET", mePath, Json { { "id", "u1" }, { "starCoinBalance", 1234 } });
        await(x.f.auth()->refreshUser());
        QVERIFY(!changed.isEmpty());
        QCOMPARE(tab.balanceText(), QStringLiteral("1234"));
        // One request, from the constructor: the balance changed without the ledger being loaded
        // again.
        QCOMPARE(x.s().countOf("GET", txnPath), 1);

        // A failed reload keeps the rows; a null answer empties them.
        x.s().set("GET", txnPath, failure("服务繁忙"));
        tab.reload();
        QVERIFY(x.f.waitForNotice(QStringLiteral("服务繁忙")));
        QVERIFY(waitLoaded(tab));
        QCOMPARE(tab.rows()->count(), 2);
        // null is a valid answer that means no entries, so it replaces the rows, while the failure
        // above left both in place.
        x.s().setJson("GET", txnPath, nullptr);
        tab.reload();
        // The third request, after the first load and the refused one. It may not have been
        // answered yet, so the row count is waited for.
        QVERIFY(asked(x.s(), "GET", txnPath, 3));
        QTRY_COMPARE(tab.rows()->count(), 0);
    }

    // -------------------------------------------------------- page shell

    void firstTabFromArgs_data()
    {
        QTest::addColumn<QVariant>("args");
        QTest::addColumn<int>("tab");
        QTest::newRow("none") << QVariant() << 0;
        QTest::newRow("earnings") << QVariant(QVariantMap { { "tab", 0 } }) << 0;
        QTest::newRow("guilds") << QVariant(QVariantMap { { "tab", 2 } }) << 2;
        // The index is held to the range 0 to 3: 9 becomes 3 and -1 becomes 0. Text that is not a
        // number gives 0, as does no argument.
        QTest::newRow("above the last") << QVariant(QVariantMap { { "tab", 9 } }) << 3;
        QTest::newRow("negative") << QVariant(QVariantMap { { "tab", -1 } }) << 0;
        QTest::newRow("not a number") << QVariant(QVariantMap { { "tab", "公会" } }) << 0;
    }
    void firstTabFromArgs()
    {
        QFETCH(QVariant, args);
        QFETCH(int, tab);
        // No Fixture is set up here, since the current tab follows from start() and stepTab()
        // without any answer from the service.
        CommerceScreen screen;
        screen.start(args);
        QCOMPARE(screen.currentTab(), tab);
        screen.stepTab(1);
        QCOMPARE(screen.currentTab(), (tab + 1) % 4);
        screen.stepTab(-2);
        // Stepping wraps at both ends. From tab 3, one step forward gives (3 + 1) % 4 = 0, and two
        // back from there pass the start and end on 2, which is (3 + 3) % 4.
        QCOMPARE(screen.currentTab(), (tab + 3) % 4);
    }
};

// Creates the application object whose event loop the waits in these tests depend on, then runs
// the slots.
QTEST_MAIN(TestCommerce)
#include "test_commerce.moc"
