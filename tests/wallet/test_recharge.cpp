// The wallet page against the fake service: the three loads and what each
// answer shows, the selection across reloads, the recharge chain (order, pay,
// balance, reload) and where it stops, the exchange with its preview and
// amount rules, and the profile's two ways in.
#include "app_fixture.h"
#include "profile.h"
#include "recharge.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {

// The tests use these strings both to script the fake service and to count what the page sent. A
// path that no longer matches the page's own leaves its request unscripted and its count at zero.
const QString packagesPath = QStringLiteral("/api/v1/wallet/packages");
const QString ordersPath = QStringLiteral("/api/v1/wallet/recharges");
const QString channelsPath = QStringLiteral("/api/v1/pay/channels");
const QString rechargePath = QStringLiteral("/api/v1/wallet/recharge");
const QString exchangePath = QStringLiteral("/api/v1/wallet/exchange-star-coins");
const QString mePath = QStringLiteral("/api/v1/users/me");

// Order and values matter to the tests: p6 comes first and is the selection a fresh page starts
// with, p30 has no bonusCents, and p7 costs 650 cents so that rounding to whole yuan shows. Its
// label carries markup characters as plain data.
Json packages()
{
    return Json::array({
        { { "id", "p6" }, { "amountCents", 600 }, { "label", "可兑 60 星币" }, { "bonusCents", 0 } },
        { { "id", "p30" }, { "amountCents", 3000 }, { "label", "可兑 300 星币" } },
        { { "id", "p7" }, { "amountCents", 650 }, { "label", "<b>特惠</b>" } },
    });
}

// The sandbox entry comes first and is the channel selected after a first load. One entry of each
// live value lets a test tell the two apart.
Json channels()
{
    return Json::array({ { { "channel", "sandbox" }, { "label", "沙盒支付（模拟）" }, { "live", false } },
        { { "channel", "alipay" }, { "label", "支付宝" }, { "live", true } } });
}

// The two entries spell the amount differently, a number under amountCents and text under
// amount_cents, so each load of this list exercises both readings.
Json orders()
{
    return Json::array({ { { "orderNo", "R1" }, { "amountCents", 3000 }, { "status", "paid" } },
        { { "orderNo", "R2" }, { "amount_cents", "1500" }, { "status", "pending" } } });
}

// Builds the user that signIn() takes and that GET on mePath answers. The balance is in cents and
// the coins are whole, so me(20000, 300) shows as ¥200.00 and 300 coins.
Json me(qint64 balanceCents, qint64 coins)
{
    return Json { { "id", "u1" }, { "nickname", "我" }, { "balanceCents", balanceCents },
        { "starCoinBalance", coins } };
}

// Scripts good answers for the three loads. A later call or a later setJson() for the same path
// replaces the answer, which is how tests swap in a failure and then put the good lists back. With
// hold, the answers stay back until releaseHeld(), so a test can look at the page while its
// requests are in flight.
void script(FakeService& s, bool hold = false)
{
    const auto reply = [hold](const Json& v) {
        FakeReply r = FakeReply::json(v);
        return hold ? r.hold() : r;
    };
    s.set("GET", packagesPath, reply(packages()));
    s.set("GET", ordersPath, reply(orders()));
    s.set("GET", channelsPath, reply(channels()));
}

// A signed-in user in front of a page whose first load has ended.
struct Page {
    // Members are destroyed in reverse order: the model tester first, then the screen whose model
    // it watches, and last the fixture with the service and the signed-in user. Keep the fixture
    // declared first.
    AppFixture f;
    std::unique_ptr<RechargeScreen> screen;
    std::unique_ptr<QAbstractItemModelTester> tester;

    // Signs in and scripts the service before the screen exists, so the page finds its user and
    // its answers from the start.
    Page()
    {
        f.signIn(me(20000, 300));
        script(f.service);
        f.service.clearLog();
        screen = std::make_unique<RechargeScreen>();
        // Attached before start(), so the model changes of the first load are checked as well as
        // those of later reloads. In QtTest mode a broken model rule is reported as a failure of
        // the running test.
        tester = std::make_unique<QAbstractItemModelTester>(
            screen->packageModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        screen->start();
        // Runs the event loop in 10 ms steps for up to 5 seconds. It only waits and records no
        // result, so the checks on the loaded page belong to the tests.
        QTRY_LOOP_IMPL(!screen->loading(), 5000, 10);
        // Drops the requests of the first load, so counts in a test start from zero: one GET on
        // ordersPath afterwards means exactly one reload.
        f.service.clearLog();
    }
    bool loaded() const { return !screen->loading(); }
    // Returns once the refresh has ended. The wait works only because refreshing() is already true
    // when pullToRefresh() returns; otherwise the loop would end at once. The request log is not
    // cleared here, so counts add up over several reloads.
    void reload()
    {
        screen->pullToRefresh();
        QTRY_LOOP_IMPL(!screen->refreshing(), 5000, 10);
    }
};

// Flattens each order to "amount status number", so one list comparison checks the order of the
// entries together with all three fields.
QStringList orderTexts(const RechargeScreen& s)
{
    QStringList out;
    for (const wallet::Order& o : s.orders())
        out << RechargeScreen::orderAmountText(o.amountCents) + QLatin1Char(' ') + o.status + QLatin1Char(' ')
                + o.orderNo;
    return out;
}

} // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// slot of the same name. Tests that need the service build their own AppFixture or Page, once per
// row, so no scripted answer or logged request carries over.
class TestRecharge : public QObject {
    Q_OBJECT
private slots:
    void loadsTheThreeAtOnce()
    {
        AppFixture f;
        f.signIn(me(12345, 67), QStringLiteral("tok-7"));
        script(f.service, /*hold=*/true);
        RechargeScreen screen;
        // The page counts as loading even before start(), so there is no moment in which empty
        // lists pass for a finished load.
        QVERIFY(screen.loading());
        screen.start();
        // No answer has been given yet, so all three requests can arrive only if none of the loads
        // waits for another.
        for (const QString& path : { packagesPath, ordersPath, channelsPath })
            QVERIFY2(f.service.waitForRequests("GET", path), qPrintable(path));
        // Still true with every request sent and none answered: loading ends with the answers, not
        // with the sending.
        QVERIFY(screen.loading());
        f.service.releaseHeld();
        QTRY_VERIFY(!screen.loading());

        // Only the user's own orders carry the token.
        QVERIFY(!f.service.requestsTo("GET", packagesPath).at(0).hasHeader("Authorization"));
        QVERIFY(!f.service.requestsTo("GET", channelsPath).at(0).hasHeader("Authorization"));
        QCOMPARE(f.service.requestsTo("GET", ordersPath).at(0).header("Authorization"), QByteArray("Bearer tok-7"));

        QCOMPARE(screen.packages().size(), 3);
        QCOMPARE(screen.packages().at(2).price(), QStringLiteral("¥7")); // 650 cents, whole yuan
        // Nobody has chosen yet, so the first package and the sandbox channel are taken, and the
        // button label follows with the price of p6, 600 cents or ¥6.
        QCOMPARE(screen.selectedPackageId(), QStringLiteral("p6"));
        QCOMPARE(screen.rechargeLabel(), QStringLiteral("确认充值  ¥6"));
        QCOMPARE(screen.selectedChannel(), QStringLiteral("sandbox"));
        QCOMPARE(screen.channels().size(), 2);
        QVERIFY(screen.channels().at(1).live);
        QCOMPARE(orderTexts(screen), (QStringList { "¥30 paid R1", "¥15 pending R2" }));
        // Balances with two decimals, from the signed-in user.
        QCOMPARE(screen.balanceText(), QStringLiteral("¥123.45"));
        QCOMPARE(screen.availableText(), QStringLiteral("可用 ¥123.45"));
        QCOMPARE(screen.starCoinLine(), QStringLiteral("💎 67 星币（1元=10星币）"));
        QVERIFY(f.noticeTexts.isEmpty());
    }

    // The expected text is amount, status and number joined by single blanks, so an empty status
    // leaves two blanks in a row, as in "¥1  C". A missing order number reads as "-".
    void orderAndChannelReading_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QString>("shown");
        QTest::newRow("cents as a number") << R"({"orderNo":"A","amountCents":650,"status":"paid"})"
                                           << "¥7 paid A";
        QTest::newRow("snake-case key as text") << R"({"orderNo":"B","amount_cents":"1500","status":"pending"})"
                                                << "¥15 pending B";
        // With both keys present amountCents decides: 100 cents give ¥1, where 900 would have
        // given ¥9.
        QTest::newRow("camel-case key wins") << R"({"orderNo":"C","amountCents":100,"amount_cents":900})"
                                             << "¥1  C";
        QTest::newRow("no amount, no status, no number") << R"({})"
                                                         << "¥0  -";
        QTest::newRow("fractional cents count as 0") << R"({"orderNo":"D","amountCents":12.5})"
                                                     << "¥0  D";
        QTest::newRow("text that is not a number") << R"({"orderNo":"E","amountCents":"12元"})"
                                                   << "¥0  E";
        // A numeric status is turned into its text, unlike a numeric order number, which reads as
        // "-". The 49 cents lie just under the rounding border, 0.49 yuan to ¥0, while the 50
        // cents of the "half a yuan" row give ¥1.
        QTest::newRow("status of another kind") << R"({"orderNo":"F","amountCents":49,"status":3})"
                                                << "¥0 3 F";
        QTest::newRow("half a yuan rounds up") << R"({"orderNo":"G","amountCents":"50"})"
                                               << "¥1  G";
        QTest::newRow("order number not text") << R"({"orderNo":42,"amountCents":100})"
                                               << "¥1  -";
    }
    void orderAndChannelReading()
    {
        QFETCH(QString, order);
        QFETCH(QString, shown);
        const wallet::Order o = wallet::Order::fromJson(Json::parse(order.toStdString()));
        QCOMPARE(
            RechargeScreen::orderAmountText(o.amountCents) + QLatin1Char(' ') + o.status + QLatin1Char(' ') + o.orderNo,
            shown);
    }

    // An entry without a channel becomes "sandbox", and an entry without a label shows its channel
    // name, so even an empty object gives something that can be displayed and chosen.
    void channelDefaults()
    {
        const wallet::PayChannel bare = wallet::PayChannel::fromJson(Json::object());
        QCOMPARE(bare.channel, QStringLiteral("sandbox"));
        QCOMPARE(bare.label, QStringLiteral("sandbox"));
        QVERIFY(!bare.live);
        const wallet::PayChannel named
            = wallet::PayChannel::fromJson(Json { { "channel", "wechat" }, { "live", "true" } });
        QCOMPARE(named.label, QStringLiteral("wechat"));
        QVERIFY(!named.live); // only the boolean true
        QCOMPARE(RechargeScreen::channelIcon(QStringLiteral("alipay")), QStringLiteral("account_balance_wallet"));
        QCOMPARE(RechargeScreen::channelIcon(QStringLiteral("wechat")), QStringLiteral("chat_bubble"));
        QCOMPARE(RechargeScreen::channelIcon(QStringLiteral("bankcard")), QStringLiteral("credit_card"));
        QCOMPARE(RechargeScreen::channelIcon(QStringLiteral("sandbox")), QStringLiteral("science"));
    }

    void selectionSurvivesReloads()
    {
        Page p;
        p.screen->selectPackage(QStringLiteral("p30"));
        p.screen->selectChannel(QStringLiteral("alipay"));
        QCOMPARE(p.screen->rechargeLabel(), QStringLiteral("确认充值  ¥30"));
        // The next answer lists neither the chosen channel nor the package
        // first; the choices stay.
        p.f.service.setJson("GET", channelsPath, Json::array({ { { "channel", "sandbox" } } }));
        // After the swap the list runs p30, p6, p7. The selection is held by id, so it neither
        // moves with the position nor falls back to a default.
        Json reordered = packages();
        std::swap(reordered[0], reordered[1]);
        p.f.service.setJson("GET", packagesPath, reordered);
        p.reload();
        QCOMPARE(p.screen->selectedPackageId(), QStringLiteral("p30"));
        QCOMPARE(p.screen->selectedChannel(), QStringLiteral("alipay"));
        // An unknown id selects nothing new.
        p.screen->selectPackage(QStringLiteral("nope"));
        QCOMPARE(p.screen->selectedPackageId(), QStringLiteral("p30"));
    }

    // An empty package list is a valid answer: the load ends normally, but nothing is selected and
    // the label asks for a choice.
    void noPackagesNoRecharge()
    {
        AppFixture f;
        f.signIn(me(0, 0));
        script(f.service);
        f.service.setJson("GET", packagesPath, Json::array());
        RechargeScreen screen;
        screen.start();
        QTRY_VERIFY(!screen.loading());
        QVERIFY(!screen.hasPackage());
        QCOMPARE(screen.rechargeLabel(), QStringLiteral("请选择档位"));
        // With no package the call must end before any work starts. That is why the count and
        // recharging() are read at once, without a wait.
        screen.recharge();
        QCOMPARE(f.service.countOf("POST", rechargePath), 0);
        QVERIFY(!screen.recharging());
    }

    // A first load refused has no lists to keep: the page shows the message
    // (not as a notice) with a retry, and the retry loads every list again.
    void firstLoadFailureAndRetry()
    {
        // One refused load out of three fails the whole first load. The other two keep their good
        // answers, so the test can see whether anything is taken from them.
        AppFixture f;
        f.signIn(me(0, 0));
        script(f.service);
        f.service.setJson("GET", ordersPath, Json { { "message", "服务繁忙" } }, 503);
        RechargeScreen screen;
        screen.start();
        QTRY_VERIFY(screen.load()->failed());
        QCOMPARE(screen.load()->message(), QStringLiteral("服务繁忙"));
        QVERIFY(!screen.loading());
        QVERIFY(f.noticeTexts.isEmpty());
        // The packages were answered correctly, yet they are not shown: the page does not put up
        // part of a failed load.
        QVERIFY(screen.packages().isEmpty());

        // Replaces the 503 with the good orders answer; without this the retry would fail in the
        // same way.
        script(f.service);
        screen.load()->retry();
        QVERIFY(screen.loading());
        QTRY_VERIFY(screen.load()->ready());
        QCOMPARE(screen.packages().size(), 3);
        QCOMPARE(screen.orders().size(), 2);
        // One request from the failed load and one from the retry, so the retry repeats also the
        // loads that had succeeded.
        QCOMPARE(f.service.countOf("GET", packagesPath), 2);
        QVERIFY(f.noticeTexts.isEmpty());
    }

    // A service failure keeps every list; an answer of the wrong shape keeps
    // only its own list, silently.
    void failedLoadsKeepWhatIsShown()
    {
        Page p;
        p.f.service.setJson("GET", ordersPath, Json { { "message", "服务繁忙" } }, 503);
        // This answer is good but arrives together with the refused orders. If it were applied,
        // the list below would drop from 3 packages to 0.
        p.f.service.setJson("GET", packagesPath, Json::array());
        p.reload();
        // With lists already on the page a refused reload is told as a notice, unlike the refused
        // first load, whose message stands on the page itself.
        QVERIFY(p.f.waitForNotice(QStringLiteral("服务繁忙")));
        QCOMPARE(p.screen->packages().size(), 3);
        QCOMPARE(p.screen->orders().size(), 2);

        p.f.noticeTexts.clear();
        // The orders are now wrapped in an object where a plain array is expected, so the two
        // shown before stay. The packages are still scripted as an empty array from the first
        // half; that shape is right, so this time the list does become empty.
        p.f.service.setJson("GET", ordersPath, Json { { "orders", orders() } });
        p.f.service.setJson("GET", channelsPath, Json::array());
        p.reload();
        QCOMPARE(p.screen->orders().size(), 2);
        QCOMPARE(p.screen->packages().size(), 0);
        QCOMPARE(p.screen->channels().size(), 0);
        QVERIFY(p.f.noticeTexts.isEmpty());
    }

    void rechargeOrdersPaysRefreshesAndReloads()
    {
        Page p;
        p.screen->selectPackage(QStringLiteral("p30"));
        // The order answer is held so that recharging() and the second call can be checked midway.
        // The slash in the number shows that it must be encoded as a single path segment when the
        // payment address is built.
        p.f.service.set("POST", rechargePath, FakeReply::json(Json { { "orderNo", "R/9" } }).hold());
        p.f.service.setJson("POST", "/api/v1/wallet/recharge/R/9/pay", Json { { "ok", true } });
        // The balance after paying for p30: 20000 cents plus 3000 give 23000, shown as ¥230.00.
        // The page can only get it by asking for the user again.
        p.f.service.setJson("GET", mePath, me(23000, 300));
        const int meCalls = p.f.service.countOf("GET", mePath);
        p.screen->recharge();
        QVERIFY(p.screen->recharging());
        p.screen->recharge(); // one at a time
        QVERIFY(p.f.service.waitForRequests("POST", rechargePath));
        // Only the package id and the channel are sent. The price is left out, so the amount is
        // the service's to decide.
        QVERIFY(p.f.service.requestsTo("POST", rechargePath).at(0).json()
            == (Json { { "packageId", "p30" }, { "channel", "sandbox" } }));
        p.f.service.releaseHeld();
        QVERIFY2(p.f.waitForNotice(QStringLiteral("充值成功，余额已更新")), qPrintable(p.f.noticeTexts.join('|')));
        QTRY_VERIFY(!p.screen->recharging());
        QCOMPARE(p.f.service.countOf("POST", rechargePath), 1);
        // (The fake service sees the path decoded.)
        const auto pays = p.f.service.requestsTo("POST", "/api/v1/wallet/recharge/R/9/pay");
        QCOMPARE(pays.size(), 1);
        QVERIFY(pays.at(0).json() == Json::object());
        QCOMPARE(p.f.service.countOf("GET", mePath), meCalls + 1);
        QCOMPARE(p.screen->balanceText(), QStringLiteral("¥230.00"));
        // Read without a further wait, so the reload must have reached the service by the time
        // recharging() is seen to be false.
        QCOMPARE(p.f.service.countOf("GET", ordersPath), 1); // reloaded
    }

    // The pays column is the number of payment requests expected: 0 when the order step fails and
    // 1 when the payment itself is refused.
    void rechargeStopsAtTheFirstFailure_data()
    {
        QTest::addColumn<int>("createStatus");
        QTest::addColumn<QString>("createBody");
        QTest::addColumn<int>("payStatus");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("pays");
        QTest::newRow("order refused") << 404 << R"({"message":"充值档位不存在"})" << 200 << "充值档位不存在" << 0;
        // The status is 200, but without an orderNo there is nothing to pay, so the chain treats
        // the answer as a failure with its own message.
        QTest::newRow("order without number")
            << 200 << R"({"status":"pending"})" << 200 << "充值失败：服务返回的数据无法识别" << 0;
        QTest::newRow("payment refused") << 200 << R"({"orderNo":"R5"})" << 402 << "支付失败" << 1;
    }
    void rechargeStopsAtTheFirstFailure()
    {
        QFETCH(int, createStatus);
        QFETCH(QString, createBody);
        QFETCH(int, payStatus);
        QFETCH(QString, notice);
        QFETCH(int, pays);
        Page p;
        p.f.service.setJson("POST", rechargePath, Json::parse(createBody.toStdString()), createStatus);
        p.f.service.setJson("POST", "/api/v1/wallet/recharge/R5/pay", Json { { "message", "支付失败" } }, payStatus);
        const int meCalls = p.f.service.countOf("GET", mePath);
        // No selection is made here, so the order is for the default package and channel.
        p.screen->recharge();
        QVERIFY(p.f.waitForNotice(notice));
        QTRY_VERIFY(!p.screen->recharging());
        QCOMPARE(p.f.service.countOf("POST", "/api/v1/wallet/recharge/R5/pay"), pays);
        // Whichever step failed, the user is not read again; that request belongs to a completed
        // payment.
        QCOMPARE(p.f.service.countOf("GET", mePath), meCalls);
        QVERIFY(!p.f.noticeTexts.contains(QStringLiteral("充值成功，余额已更新")));
    }

    // The user asked to pay: leaving the page does not leave the order unpaid.
    void closingThePageMidwayStillPays()
    {
        Page p;
        p.f.service.set("POST", rechargePath, FakeReply::json(Json { { "orderNo", "R8" } }).hold());
        p.f.service.setJson("POST", "/api/v1/wallet/recharge/R8/pay", Json { { "ok", true } });
        p.screen->recharge();
        QVERIFY(p.f.service.waitForRequests("POST", rechargePath));
        // The order request has arrived but its answer is held, so the page closes between the two
        // steps. The screen object itself lives on in the fixture struct; it is closed, not
        // destroyed.
        p.screen->close();
        p.f.service.releaseHeld();
        QVERIFY(p.f.service.waitForRequests("POST", "/api/v1/wallet/recharge/R8/pay"));
        QVERIFY(p.f.waitForNotice(QStringLiteral("充值成功，余额已更新")));
        // Nothing is reloaded for a page that is gone.
        QCOMPARE(p.f.service.countOf("GET", ordersPath), 0);
    }

    // The preview is yuan times 10, rounded to whole coins with halves going away from zero: 2.35
    // gives 23.5 and shows 24, 0.05 gives 0.5 and shows 1, -1.25 gives -12.5 and shows -13. Text
    // that is not a finite number shows 0.
    void preview_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("preview");
        QTest::newRow("empty") << ""
                               << "0 星币";
        QTest::newRow("whole") << " 10 "
                               << "100 星币";
        QTest::newRow("half rounds away from zero") << "2.35"
                                                    << "24 星币";
        QTest::newRow("small") << "0.05"
                               << "1 星币";
        QTest::newRow("tiny") << "0.04"
                              << "0 星币";
        QTest::newRow("letters") << "abc"
                                 << "0 星币";
        QTest::newRow("comma") << "1,5"
                               << "0 星币";
        QTest::newRow("exponent") << "1e2"
                                  << "1000 星币";
        QTest::newRow("negative") << "-1.25"
                                  << "-13 星币";
        QTest::newRow("infinite") << "inf"
                                  << "0 星币";
        // The result, 10 to the 21st, is beyond a 64-bit integer, so the preview has to be
        // formatted without passing through one.
        QTest::newRow("huge") << "1e20"
                              << "1000000000000000000000 星币";
    }
    void preview()
    {
        QFETCH(QString, typed);
        QFETCH(QString, preview);
        Page p;
        QSignalSpy changed(p.screen.get(), &RechargeScreen::exchangeAmountChanged);
        p.screen->setExchangeAmount(typed);
        QCOMPARE(p.screen->exchangePreview(), preview);
        // The field starts out empty, so setting it to empty text is no change and sends no
        // signal. Any other text signals exactly once.
        QCOMPARE(changed.size(), typed.isEmpty() ? 0 : 1);
    }

    // The exchange is stricter than the preview: a negative amount such as -5 still gets a
    // preview, but here everything that is not a finite number above zero is refused.
    void invalidExchangeAmountsSendNothing_data()
    {
        QTest::addColumn<QString>("typed");
        for (const char* typed : { "", "   ", "0", "-5", "abc", "inf", "nan", "0.0" })
            QTest::newRow(typed) << QString::fromLatin1(typed);
    }
    void invalidExchangeAmountsSendNothing()
    {
        QFETCH(QString, typed);
        Page p;
        p.screen->setExchangeAmount(typed);
        p.screen->exchange();
        // Compared at once and as a whole list: the refusal comes before any request, with exactly
        // one notice. The typed text stays in the field for correction.
        QCOMPARE(p.f.noticeTexts, QStringList { QStringLiteral("请输入有效的兑换金额") });
        QCOMPARE(p.f.service.countOf("POST", exchangePath), 0);
        QVERIFY(!p.screen->exchanging());
        QCOMPARE(p.screen->exchangeAmount(), typed);
    }

    // Yuan become cents by rounding to the nearest: 12.345 gives 1234.5 and is sent as 1235.
    void exchangeSendsCentsAndRefreshes_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("notice");
        QTest::newRow("ten yuan") << "10" << qint64(1000) << R"({"coins":100})"
                                  << "已兑换 100 星币";
        QTest::newRow("rounded cents") << " 12.345 " << qint64(1235) << R"({"coins":123})"
                                       << "已兑换 123 星币";
        // The typed amount is above zero and so passes the amount check, although 0.4 cents round
        // to 0. The check looks at what was typed, not at the rounded cents.
        QTest::newRow("below a cent goes as 0") << "0.004" << qint64(0) << R"({"coins":0})"
                                                << "已兑换 0 星币";
        // The notice takes its number from the answer and not from the preview: 1 yuan previews as
        // 10 coins, but an answer without coins is told as 0.
        QTest::newRow("no coins in the answer") << "1" << qint64(100) << R"({})"
                                                << "已兑换 0 星币";
    }
    void exchangeSendsCentsAndRefreshes()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, cents);
        QFETCH(QString, answer);
        QFETCH(QString, notice);
        Page p;
        p.f.service.set("POST", exchangePath, FakeReply::json(Json::parse(answer.toStdString())).hold());
        p.f.service.setJson("GET", mePath, me(19000, 400));
        p.screen->setExchangeAmount(typed);
        p.screen->exchange();
        QVERIFY(p.screen->exchanging());
        p.screen->exchange(); // one at a time
        QVERIFY(p.f.service.waitForRequests("POST", exchangePath));
        QVERIFY(p.f.service.requestsTo("POST", exchangePath).at(0).json() == (Json { { "cents", cents } }));
        p.f.service.releaseHeld();
        QVERIFY(p.f.waitForNotice(notice));
        QTRY_VERIFY(!p.screen->exchanging());
        QCOMPARE(p.f.service.countOf("POST", exchangePath), 1);
        // A completed exchange empties the field, so another press does not repeat the same
        // amount.
        QCOMPARE(p.screen->exchangeAmount(), QString());
        QCOMPARE(p.screen->starCoinLine(), QStringLiteral("💎 400 星币（1元=10星币）"));
        QCOMPARE(p.f.service.countOf("GET", packagesPath), 1); // reloaded
    }

    void refusedExchangeKeepsTheAmount()
    {
        Page p;
        // The request for 500 yuan is sent although the user holds only 200: the page leaves the
        // balance check to the service and shows the service's message.
        p.f.service.setJson("POST", exchangePath, Json { { "message", "余额不足，当前余额 ¥200.00" } }, 402);
        const int meCalls = p.f.service.countOf("GET", mePath);
        p.screen->setExchangeAmount(QStringLiteral("500"));
        p.screen->exchange();
        QVERIFY(p.f.waitForNotice(QStringLiteral("余额不足，当前余额 ¥200.00")));
        QTRY_VERIFY(!p.screen->exchanging());
        QCOMPARE(p.screen->exchangeAmount(), QStringLiteral("500"));
        QCOMPARE(p.f.service.countOf("GET", mePath), meCalls);
    }

    void balancesFollowTheUser()
    {
        Page p;
        QSignalSpy changed(p.screen.get(), &RechargeScreen::userChanged);
        p.f.service.setJson("GET", mePath, me(5, 9));
        // The user is refreshed through the shared auth object and not by the page, so the new
        // texts prove that the page follows the user instead of keeping its own copy of the
        // balance.
        await(p.f.auth()->refreshUser());
        // At least one signal is required; how many a refresh sends is left open.
        QVERIFY(changed.size() >= 1);
        QCOMPARE(p.screen->balanceText(), QStringLiteral("¥0.05"));
        QCOMPARE(p.screen->starCoinLine(), QStringLiteral("💎 9 星币（1元=10星币）"));
    }

    // The wallet card's button reads the balance again after the page; the
    // shortcut does not.
    void profileWaysIn_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("refreshes");
        QTest::newRow("去充值") << "recharge" << 1;
        QTest::newRow("我的钱包") << "wallet" << 0;
    }
    void profileWaysIn()
    {
        QFETCH(QString, key);
        QFETCH(int, refreshes);
        AppFixture f;
        f.signIn(me(100, 1));
        ProfileScreen profile;
        QVERIFY(profile.pageAvailable(QStringLiteral("RechargeScreen")));
        profile.activate(key);
        QTRY_COMPARE(f.pages.size(), 1);
        QCOMPARE(f.pages.at(0).name, QStringLiteral("RechargeScreen"));
        // Taken once the page is open, so only requests caused by finishing it count in the
        // comparisons below.
        const int meCalls = f.service.countOf("GET", mePath);
        f.navigator()->finish(f.pages.at(0).id);
        if (refreshes)
            QTRY_COMPARE(f.service.countOf("GET", mePath), meCalls + refreshes);
        else
            QTest::qWait(50); // nothing to wait for when nothing must happen
        // For the shortcut this is the actual check: any request sent during the short wait above
        // would raise the count past meCalls.
        QCOMPARE(f.service.countOf("GET", mePath), meCalls + refreshes);
    }
};

// Supplies main() for this test program. The .moc include after it is needed because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(TestRecharge)
#include "test_recharge.moc"
