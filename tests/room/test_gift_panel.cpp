// The gift panel against the fake service.
#include "app_fixture.h"
#include "gift_panel.h"

#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

// Stands in for the room that opened the panel. It notes each call as text such as "火箭 x5", so one
// comparison covers the name, the count and the number of calls.
class SentReceiver : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void onSent(const QString& giftName, int count) { calls << giftName + " x" + QString::number(count); }
};

namespace {

// The first gift has no star coin price, so 520 cents become 52 coins. The second one states 1200,
// which differs from 10000 / 10 = 1000, so a test can tell that the stated price is the one used.
const Json gifts = Json::array({
    {{"id", "g1"}, {"name", "玫瑰"}, {"priceCents", 520}},
    {{"id", "g2"}, {"name", "火箭"}, {"priceCents", 10000}, {"priceStarCoins", 1200}},
});

// Sets up a service that lets a send go through and answers each dialog as it is requested. A test
// changes one part by setting the same path or title again, before the step that needs it.
struct GiftFixture {
    AppFixture f;
    SentReceiver receiver;
    // Dialog answers by title; a title without an answer is dismissed (-1).
    QHash<QString, int> answers{{GiftPanel::rulesTitle(), 1}};

    // Without a sign-in there is no user to take a balance from, which categoryRowNeedsTwo relies
    // on.
    explicit GiftFixture(bool signedIn = true)
    {
        // These amounts come back in the tests: 12345 cents is shown as ¥123.45, and the 300 star
        // coins fill the reminder when the precheck leaves its balance out.
        if (signedIn)
            f.signIn(Json{{"id", "u1"}, {"balanceCents", 12345}, {"starCoinBalance", 300}});
        f.service.setJson("GET", "/api/v1/gift-categories", Json::array({"全部", "热门", "豪华"}));
        f.service.setJson("GET", "/api/v1/gifts", gifts);
        f.service.setJson("POST", "/api/v1/gifts/precheck", Json{{"needConfirm", false}});
        f.service.setJson("POST", "/api/v1/gifts/send", Json{{"ok", true}});
        // The lambda holds this, so the fixture has to stay where it was built for as long as
        // dialogs can be requested.
        QObject::connect(f.navigator(), &Navigator::dialogRequested, &f.owner,
                         [this](int id, const QString& title, const QString&, const QStringList&) {
                             // The answer is looked up when the dialog appears, not when the
                             // fixture is built. A test can therefore refuse the first dialog and
                             // accept the next by changing the map in between.
                             f.navigator()->finish(id, answers.value(title, -1));
                         });
    }
    // Opens the panel for room r1 and returns once both the gifts and the categories are in, so
    // that tests start from a settled state.
    void open(GiftPanel& panel)
    {
        panel.open(QStringLiteral("r1"), &receiver);
        // This loop waits up to 5 seconds in steps of 10 ms and reports no failure itself; a
        // timeout shows in the caller's checks. It expects three categories, so a test with
        // another number has to call the panel's open directly.
        QTRY_LOOP_IMPL(!panel.loading() && panel.categories().size() == 3, 5000, 10);
    }
    QStringList dialogTitles() const
    {
        QStringList t;
        for (const auto& d : f.dialogs)
            t << d.title;
        return t;
    }
};

} // namespace

class TestGiftPanel : public QObject {
    Q_OBJECT
private slots:
    // Two categories picked quickly: whichever list comes last, the gifts are
    // those of the chip that stays selected, and loading ends with its list.
    void latestCategoryWins_data()
    {
        QTest::addColumn<int>("olderMs");
        QTest::addColumn<int>("newerMs");
        // The two delays fix the order of arrival whatever the order of the requests: 400 against
        // 0 brings the older list in last.
        QTest::newRow("older list arrives last") << 400 << 0;
        QTest::newRow("newer list arrives last") << 0 << 400;
    }
    // Starts two loads back to back and looks at the panel after each reply, so that a stale list
    // is caught both when it comes first and when it comes last.
    void latestCategoryWins()
    {
        QFETCH(int, olderMs);
        QFETCH(int, newerMs);
        GiftFixture t;
        GiftPanel panel;
        t.open(panel);
        // Set after the panel is open, so the delays apply to the two picks and not to the first
        // load. The category in the query decides which list and which delay a request gets.
        t.f.service.onCall("GET", "/api/v1/gifts", [=](const FakeRequest& r) {
            const bool newer = r.queryValue("category") == QStringLiteral("豪华");
            const Json list = newer ? Json::array({{{"id", "g9"}, {"name", "城堡"}, {"priceCents", 50000}}}) : gifts;
            return FakeReply::json(list).after(newer ? newerMs : olderMs);
        });
        // Created after the opening requests have finished, so it counts the replies to the two
        // picks alone.
        QSignalSpy replies(sharedNetworkManager(), &QNetworkAccessManager::finished);
        panel._pickCategory(QStringLiteral("热门"));
        panel._pickCategory(QStringLiteral("豪华"));
        // One request came from opening the panel and two from the picks, which makes three.
        QVERIFY(t.f.service.waitForRequests("GET", "/api/v1/gifts", 3));

        QTRY_COMPARE(replies.size(), 1);
        // After the first reply, loading may end only if that reply belongs to the newer pick.
        // With 0 and 400 the older list came first, so the panel is still loading; with 400 and 0
        // it is done.
        QCOMPARE(panel.loading(), newerMs > olderMs);
        QTRY_COMPARE(replies.size(), 2);
        QVERIFY(!panel.loading());
        QCOMPARE(panel.category(), std::optional<QString>(QStringLiteral("豪华")));
        // The newer list has one gift and the older one two, so a stale list that overwrote it
        // would show in the size as well as in the name.
        QCOMPARE(panel.gifts().size(), 1);
        QCOMPARE(panel.selectedGift()->name, QStringLiteral("城堡"));
    }

    // Follows one panel through a chain of loads and picks. The steps depend on each other: each
    // one starts from the list, the count and the selection the previous one left.
    void loadsAndPicks()
    {
        GiftFixture gf;
        GiftPanel panel;
        // A panel counts as loading before it is opened, and its label shows a price of 0 because
        // there is no gift yet.
        QVERIFY(panel.loading());
        QCOMPARE(panel.sendLabel(), QStringLiteral("赠送  💎0"));
        gf.open(panel);
        QVERIFY(panel.showsCategories());
        QVERIFY(!panel.category());
        QCOMPARE(panel.gifts().size(), 2);
        QCOMPARE(panel.selectedIndex(), 0);
        QCOMPARE(panel.balanceText(), QStringLiteral("¥123.45"));
        const auto lists = gf.f.service.requestsTo("GET", "/api/v1/gifts");
        QCOMPARE(lists.size(), 1);
        // With no category chosen the request carries no query at all, rather than an empty
        // category.
        QCOMPARE(lists[0].rawQuery, QByteArray());
        // The user is signed in here, yet both lists are requested without the token.
        QVERIFY(!lists[0].hasHeader("Authorization"));
        QVERIFY(!gf.f.service.requestsTo("GET", "/api/v1/gift-categories")[0].hasHeader("Authorization"));

        // 52 star coins (520 cents / 10) × 10.
        panel._pickCount(10);
        QCOMPARE(panel.sendLabel(), QStringLiteral("赠送  💎520"));
        panel._pickGift(1);
        // 1200 × 10, from the gift's own star coin price; going by cents would give 10000.
        QCOMPARE(panel.sendLabel(), QStringLiteral("赠送  💎12000"));
        panel._pickCount(7); // not one of the offered counts
        QCOMPARE(panel.count(), 10);

        // A category narrows the list and resets the selection to its first gift.
        gf.f.service.setJson("GET", "/api/v1/gifts", Json::array({gifts[1], gifts[0]}));
        panel._pickCategory(QStringLiteral("热门"));
        // Loading has to turn true inside the pick itself. If it came later, the wait below could
        // pass at once on the old state.
        QVERIFY(panel.loading());
        QTRY_VERIFY(!panel.loading());
        QCOMPARE(gf.f.service.requestsTo("GET", "/api/v1/gifts").last().queryValue("category"), QStringLiteral("热门"));
        QCOMPARE(panel.selectedIndex(), 0);
        QCOMPARE(panel.selectedGift()->id, QStringLiteral("g2"));

        // "全部" asks for everything.
        panel._pickCategory(QStringLiteral("全部"));
        QTRY_VERIFY(!panel.loading());
        // The label "全部" is not sent as a category: the query is empty again, as on the first
        // load.
        QCOMPARE(gf.f.service.requestsTo("GET", "/api/v1/gifts").last().rawQuery, QByteArray());

        // A failed load keeps the list and the selection.
        panel._pickGift(1);
        // The 503 carries a message, but a failed list load is expected to stay quiet: no notice
        // appears.
        gf.f.service.setJson("GET", "/api/v1/gifts", Json{{"message", "维护中"}}, 503);
        panel._pickCategory(QStringLiteral("豪华"));
        QTRY_VERIFY(!panel.loading());
        QCOMPARE(panel.gifts().size(), 2);
        QCOMPARE(panel.selectedIndex(), 1);
        QVERIFY(gf.f.noticeTexts.isEmpty());

        // An empty list leaves nothing selected.
        gf.f.service.setJson("GET", "/api/v1/gifts", Json::array());
        panel._pickCategory(QStringLiteral("热门"));
        QTRY_VERIFY(!panel.loading());
        QVERIFY(!panel.hasSelection());
        QCOMPARE(panel.sendLabel(), QStringLiteral("赠送  💎0"));
    }

    // A single category leaves nothing to choose between, so the row stays hidden. The test opens
    // the panel itself because the fixture's helper waits for three categories.
    void categoryRowNeedsTwo()
    {
        GiftFixture gf(false);
        gf.f.service.setJson("GET", "/api/v1/gift-categories", Json::array({"全部"}));
        GiftPanel panel;
        // A null receiver is accepted; the panel then has nobody to tell about a sent gift.
        panel.open(QStringLiteral("r1"), nullptr);
        QVERIFY(gf.f.service.waitForRequests("GET", "/api/v1/gift-categories"));
        QTRY_VERIFY(!panel.loading());
        // Loading follows the gift list, while the categories arrive by a request of their own, so
        // they need a separate wait.
        QTRY_COMPARE(panel.categories().size(), 1);
        QVERIFY(!panel.showsCategories());
        QCOMPARE(panel.balanceText(), QStringLiteral("¥0.00")); // nobody signed in
    }

    void precheckDecidesTheAck_data()
    {
        QTest::addColumn<QString>("precheck");
        QTest::addColumn<int>("reminderAnswer");
        QTest::addColumn<QString>("sent"); // the remindAck sent, or "" when nothing is sent
        // The reminder appears only for the JSON value true. A missing field, the text "true" and
        // an answer that is not an object all go straight to the send with remindAck false.
        QTest::newRow("no needConfirm") << "{}" << -1 << "false";
        QTest::newRow("needConfirm false") << R"({"needConfirm":false})" << -1 << "false";
        QTest::newRow("needConfirm not a boolean") << R"({"needConfirm":"true"})" << -1 << "false";
        QTest::newRow("answer not an object") << R"("ok")" << -1 << "false";
        QTest::newRow("confirmed") << R"({"needConfirm":true})" << 1 << "true";
        // 0 is the index of the first button, "再想想", and -1 means that the dialog was closed
        // without a button. Both stop the send.
        QTest::newRow("thought again") << R"({"needConfirm":true})" << 0 << "";
        QTest::newRow("dismissed") << R"({"needConfirm":true})" << -1 << "";
    }

    // Runs one send for each precheck answer and follows it either to the body that was posted or
    // to the point where it stopped.
    void precheckDecidesTheAck()
    {
        QFETCH(QString, precheck);
        QFETCH(int, reminderAnswer);
        QFETCH(QString, sent);
        GiftFixture gf;
        gf.answers.insert(GiftPanel::reminderTitle(), reminderAnswer);
        // Set as raw bytes so that answers of the wrong kind reach the panel exactly as written in
        // the row.
        gf.f.service.set("POST", "/api/v1/gifts/precheck", FakeReply::raw(200, precheck.toUtf8(), "application/json"));
        GiftPanel panel;
        gf.open(panel);
        panel._pickCount(10);
        QSignalSpy closes(gf.f.navigator(), &Navigator::closeRequested);
        panel._send();
        QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/precheck"));
        // The precheck gets the total in cents, 520 × 10, not the price of one gift.
        QCOMPARE(gf.f.service.requestsTo("POST", "/api/v1/gifts/precheck")[0].body, QByteArray(R"({"amountCents":5200})"));
        if (sent.isEmpty()) {
            // A request that must not happen cannot be waited for, so this leaves time for a wrong
            // one to show up before counting.
            QTest::qWait(100);
            QCOMPARE(gf.f.service.countOf("POST", "/api/v1/gifts/send"), 0);
            QVERIFY(closes.isEmpty());
            return;
        }
        // If no send arrives, the message lists the dialogs that were shown, which tells at which
        // question the flow stopped.
        QVERIFY2(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send"), qPrintable(gf.dialogTitles().join('/')));
        const FakeRequest send = gf.f.service.requestsTo("POST", "/api/v1/gifts/send")[0];
        // Compared byte for byte, so the order of the keys matters too. The acknowledgement is
        // added without quotes because it has to be a JSON boolean.
        QCOMPARE(send.body, QByteArray(R"({"roomId":"r1","giftId":"g1","count":10,"remindAck":)") + sent.toLatin1() + "}");
        QCOMPARE(send.header("Authorization"), QByteArray("Bearer tok-123"));
        QTRY_COMPARE(closes.size(), 1);
    }

    // Holds the reply to the send so that the state in between can be checked, then releases it
    // and checks what a success sets off.
    void successfulSend()
    {
        GiftFixture gf;
        GiftPanel panel;
        gf.open(panel);
        panel._pickGift(1);
        panel._pickCount(5);
        // Taken as a baseline, so the later check counts the reads caused by the send and not
        // those made before it.
        const int userReads = gf.f.service.countOf("GET", "/api/v1/users/me");
        // Changed before the send: the balance can become ¥23.45 only if the user is read again
        // afterwards.
        gf.f.service.setJson("GET", "/api/v1/users/me", Json{{"id", "u1"}, {"balanceCents", 2345}});
        // The remind flag in this reply is what brings up the notice about sensible spending after
        // the send.
        gf.f.service.set("POST", "/api/v1/gifts/send", FakeReply::json(Json{{"compliance", {{"remind", true}}}}).hold());
        QSignalSpy balance(&panel, &GiftPanel::balanceChanged);
        QSignalSpy closes(gf.f.navigator(), &Navigator::closeRequested);

        panel._send();
        QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send"));
        QVERIFY(panel.sending());
        QCOMPARE(panel.sendLabel(), QStringLiteral("赠送中…"));
        panel._send(); // ignored while under way
        gf.f.service.releaseHeld();

        QTRY_COMPARE(closes.size(), 1);
        // The close request names the panel as the page to close and passes the gift and the count
        // as its result.
        QCOMPARE(closes[0][0].value<QObject*>(), &panel);
        const QVariantMap result = closes[0][1].toMap();
        QCOMPARE(result.value("giftName").toString(), QStringLiteral("火箭"));
        QCOMPARE(result.value("count").toInt(), 5);
        // From here on the checks are made once, so the receiver's call, the new balance and the
        // notice must all be done by the time the wait for the close has ended.
        QCOMPARE(gf.receiver.calls, QStringList{"火箭 x5"});
        QCOMPARE(gf.f.service.countOf("GET", "/api/v1/users/me"), userReads + 1);
        QVERIFY(!balance.isEmpty());
        QCOMPARE(panel.balanceText(), QStringLiteral("¥23.45"));
        QVERIFY(gf.f.noticeTexts.contains(QStringLiteral("理性消费提示：本次打赏金额较大，请量力而行")));
        QCOMPARE(gf.f.noticeDurations.last(), 4000);
        QVERIFY(!panel.sending());
        // One precheck and one send in total show that the second call during the send started
        // nothing, not even a precheck.
        QCOMPARE(gf.f.service.countOf("POST", "/api/v1/gifts/precheck"), 1);
        QCOMPARE(gf.f.service.countOf("POST", "/api/v1/gifts/send"), 1);
    }

    // The consent belongs to the panel object: a refusal leaves it pending, an agreement holds for
    // later sends, and a new panel starts without it.
    void rulesOncePerOpening()
    {
        GiftFixture gf;
        gf.answers.insert(GiftPanel::rulesTitle(), 0); // "取消"
        {
            // The inner scope destroys the first panel before the second is built, as when the
            // sheet is closed and opened again.
            GiftPanel panel;
            gf.open(panel);
            panel._send();
            QTRY_COMPARE(gf.f.dialogs.size(), 1);
            QTest::qWait(50);
            QVERIFY(panel.rulesPending());
            QCOMPARE(gf.f.service.countOf("POST", "/api/v1/gifts/precheck"), 0);
            // This refers into the fixture's list of dialogs, so it is used up before the next
            // send adds another entry.
            const DialogRequest& rules = gf.f.dialogs[0];
            QCOMPARE(rules.title, QStringLiteral("打赏规则提示"));
            QCOMPARE(rules.text, QStringLiteral("理性消费，量力而行。\n\n• 虚拟礼物为自愿赠与，不支持反向兑换现金\n"
                                                "• 平台不向未成年人提供打赏服务\n• 你可在「打赏合规设置」中设定单次/单日限额\n\n"
                                                "确认已知悉并同意打赏规则？"));
            QCOMPARE(rules.buttons, (QStringList{"取消", "同意并继续"}));

            // Agreed on the second try; the third send asks no more.
            gf.answers.insert(GiftPanel::rulesTitle(), 1);
            panel._send();
            QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send", 1));
            // The third send would be ignored while the second is under way, so the test waits for
            // the panel to be free. A success merely requests a close; the object lives on and can
            // send again.
            QTRY_VERIFY(!panel.sending());
            QVERIFY(!panel.rulesPending());
            panel._send();
            QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send", 2));
            // Three sends gave two dialogs: one refused, one accepted, and none for the last.
            QCOMPARE(gf.dialogTitles(), (QStringList{"打赏规则提示", "打赏规则提示"}));
        }
        // A new opening asks again.
        GiftPanel again;
        gf.open(again);
        again._send();
        // The request counts run on across both panels, so this is the third send in the test and
        // the first of the new panel.
        QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send", 3));
        QCOMPARE(gf.dialogTitles().count("打赏规则提示"), 3);
    }

    void reminderText_data()
    {
        QTest::addColumn<QString>("precheck");
        QTest::addColumn<QString>("expected");
        // Each number comes from the answer: 30000 cents give a threshold of ¥300, without
        // decimals, and 12345 cents give ¥123.45. The amount of ¥52.00 is 520 cents × 10.
        QTest::newRow("all values")
            << R"({"needConfirm":true,"amountStarCoins":520,"balanceStarCoins":80,"balanceCents":12345,"remindThresholdCents":30000})"
            << "你即将送出 玫瑰 ×10\n\n金额：¥52.00  =  520 星币\n星币余额：80 星币（人民币余额 ¥123.45）\n\n"
               "本次金额已达你设置的提醒阈值（¥300），请确认是否继续。";
        // A missing threshold falls back to ¥500. A missing cash balance is shown as ¥0.00 and not
        // as the user's own ¥123.45, whereas missing star coins are filled in from the client:
        // 5200 / 10 = 520 and the user's 300.
        QTest::newRow("threshold and balance absent")
            << R"({"needConfirm":true,"amountStarCoins":520,"balanceStarCoins":80})"
            << "你即将送出 玫瑰 ×10\n\n金额：¥52.00  =  520 星币\n星币余额：80 星币（人民币余额 ¥0.00）\n\n"
               "本次金额已达你设置的提醒阈值（¥500），请确认是否继续。";
        // Star coins left out: the client's preview and the user's own balance.
        QTest::newRow("star coins absent")
            << R"({"needConfirm":true,"balanceCents":99})"
            << "你即将送出 玫瑰 ×10\n\n金额：¥52.00  =  520 星币\n星币余额：300 星币（人民币余额 ¥0.99）\n\n"
               "本次金额已达你设置的提醒阈值（¥500），请确认是否继续。";
    }

    // Checks the whole text of the reminder. No answer is set for its title, so the fixture
    // dismisses it and the flow ends there.
    void reminderText()
    {
        QFETCH(QString, precheck);
        QFETCH(QString, expected);
        GiftFixture gf;
        gf.f.service.setJson("POST", "/api/v1/gifts/precheck", Json::parse(precheck.toStdString()));
        GiftPanel panel;
        gf.open(panel);
        panel._pickCount(10);
        panel._send();
        // The rules dialog comes first, since this panel has not agreed yet, so the reminder is
        // the second entry, at index 1.
        QTRY_COMPARE(gf.f.dialogs.size(), 2);
        QCOMPARE(gf.f.dialogs[1].title, QStringLiteral("确认打赏"));
        QCOMPARE(gf.f.dialogs[1].text, expected);
        QCOMPARE(gf.f.dialogs[1].buttons, (QStringList{"再想想", "确认送出"}));
    }

    // Fails the flow at the precheck, at the send, and at the send with an unreadable body. Each
    // round reuses the same panel, so it also proves that the round before left it usable.
    void failures()
    {
        GiftFixture gf;
        GiftPanel panel;
        gf.open(panel);
        QSignalSpy closes(gf.f.navigator(), &Navigator::closeRequested);
        const int userReads = gf.f.service.countOf("GET", "/api/v1/users/me");

        gf.f.service.setJson("POST", "/api/v1/gifts/precheck", Json{{"message", "已超出单日打赏限额"}}, 403);
        panel._send();
        QVERIFY(gf.f.waitForNotice(QStringLiteral("已超出单日打赏限额")));
        // The notice may come before a wrongly continued send would, so a short wait precedes the
        // count.
        QTest::qWait(50);
        QCOMPARE(gf.f.service.countOf("POST", "/api/v1/gifts/send"), 0);

        gf.f.service.setJson("POST", "/api/v1/gifts/precheck", Json{{"needConfirm", false}});
        gf.f.service.setJson("POST", "/api/v1/gifts/send", Json{{"message", "余额不足"}}, 400);
        panel._send();
        QVERIFY(gf.f.waitForNotice(QStringLiteral("余额不足")));
        QTRY_VERIFY(!panel.sending());
        // A failed send changes no balance, so the user is not read again, and the room hears
        // nothing.
        QCOMPARE(gf.f.service.countOf("GET", "/api/v1/users/me"), userReads);
        QVERIFY(gf.receiver.calls.isEmpty());
        QVERIFY(closes.isEmpty());
        QCOMPARE(panel.selectedIndex(), 0);

        // A failure with no message from the service still frees the button.
        gf.f.service.set("POST", "/api/v1/gifts/send", FakeReply::raw(502, "<html>bad gateway</html>", "text/html"));
        panel._send();
        // The HTML body offers no message to show, so the text is made from the status code
        // instead.
        QVERIFY(gf.f.waitForNotice(QStringLiteral("请求失败 (502)")));
        QTRY_VERIFY(!panel.sending());
    }

    void sendsWhatWasPrechecked_data()
    {
        QTest::addColumn<bool>("needConfirm");
        QTest::addColumn<QString>("remindAck");
        // The acknowledgement sent must match what the user was asked: false when no reminder was
        // due, true after it was confirmed.
        QTest::newRow("no reminder") << false << "false";
        QTest::newRow("confirmed reminder") << true << "true";
    }

    // The pickers stay still while a send is under way: a cheap gift
    // prechecked must not turn into an expensive one sent without the
    // spending reminder.
    void sendsWhatWasPrechecked()
    {
        QFETCH(bool, needConfirm);
        QFETCH(QString, remindAck);
        GiftFixture gf;
        gf.answers.insert(GiftPanel::reminderTitle(), 1);
        // Holding the precheck keeps the flow open between the question and the send, which is
        // when changed pickers would do harm.
        gf.f.service.set(
            "POST", "/api/v1/gifts/precheck", FakeReply::json(Json { { "needConfirm", needConfirm } }).hold());
        GiftPanel panel;
        gf.open(panel);
        QVERIFY(!panel.busy());
        QSignalSpy closes(gf.f.navigator(), &Navigator::closeRequested);

        panel._send();
        QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/precheck"));
        QVERIFY(panel.busy());
        // Both spies start after the send has begun, so whatever they record comes from the three
        // picks below.
        QSignalSpy selection(&panel, &GiftPanel::selectionChanged);
        QSignalSpy category(&panel, &GiftPanel::categoryChanged);
        panel._pickGift(1);
        panel._pickCount(99);
        panel._pickCategory(QStringLiteral("豪华"));
        QCOMPARE(panel.selectedIndex(), 0);
        QCOMPARE(panel.selectedGift()->id, QStringLiteral("g1"));
        QCOMPARE(panel.count(), 1);
        QVERIFY(!panel.category());
        // The ignored category pick must not start a load either; otherwise a new list could
        // replace the gift that is being sent.
        QVERIFY(!panel.loading());
        QVERIFY(selection.isEmpty());
        QVERIFY(category.isEmpty());
        // The panel is busy but still shows the price of one gift: the text "赠送中…" belongs to the
        // send request, not to the precheck.
        QCOMPARE(panel.sendLabel(), QStringLiteral("赠送  💎52"));

        gf.f.service.releaseHeld();
        QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send"));
        QCOMPARE(
            gf.f.service.requestsTo("POST", "/api/v1/gifts/precheck")[0].body, QByteArray(R"({"amountCents":520})"));
        // g1 with a count of 1 is what was prechecked at 520 cents; the picks would have made it
        // g2 × 99.
        QCOMPARE(gf.f.service.requestsTo("POST", "/api/v1/gifts/send")[0].body,
            QByteArray(R"({"roomId":"r1","giftId":"g1","count":1,"remindAck":)") + remindAck.toLatin1() + "}");
        if (needConfirm)
            QVERIFY(gf.f.dialogs.last().text.startsWith(QStringLiteral("你即将送出 玫瑰 ×1\n")));
        QTRY_COMPARE(closes.size(), 1);
        QCOMPARE(gf.receiver.calls, QStringList { "玫瑰 x1" });
        // The one list request is the one made on opening, so the category pick was dropped and
        // not merely put off.
        QCOMPARE(gf.f.service.countOf("GET", "/api/v1/gifts"), 1);
        QTRY_VERIFY(!panel.busy());
    }

    // After a declined dialog or a failure the pickers answer again.
    void pickersFreeAfterTheFlow()
    {
        GiftFixture gf;
        // Answering 0 declines the rules, so the first flow ends before any precheck is posted.
        gf.answers.insert(GiftPanel::rulesTitle(), 0);
        GiftPanel panel;
        gf.open(panel);
        panel._send();
        QTRY_COMPARE(gf.f.dialogs.size(), 1);
        QTRY_VERIFY(!panel.busy());
        // 66 is one of the offered counts, so the pick can fail here only if the panel is still
        // locked.
        panel._pickCount(66);
        QCOMPARE(panel.count(), 66);

        gf.answers.insert(GiftPanel::rulesTitle(), 1);
        gf.f.service.setJson("POST", "/api/v1/gifts/precheck", Json { { "message", "已超出单日打赏限额" } }, 403);
        panel._send();
        QVERIFY(gf.f.waitForNotice(QStringLiteral("已超出单日打赏限额")));
        // The notice can show before the flow has fully ended, so the pick waits for the panel to
        // be free.
        QTRY_VERIFY(!panel.busy());
        panel._pickGift(1);
        QCOMPARE(panel.selectedIndex(), 1);
    }

    // While the spinner stands in for the grid the chosen gift cannot be
    // seen, and the list about to arrive would replace it: no send then.
    void noSendWhileTheListLoads()
    {
        GiftFixture gf;
        GiftPanel panel;
        gf.open(panel);
        // The held list contains g2 alone, while g1 is still selected from the first load, so the
        // gift sent later tells which list it came from.
        gf.f.service.set("GET", "/api/v1/gifts", FakeReply::json(Json::array({ gifts[1] })).hold());
        panel._pickCategory(QStringLiteral("豪华"));
        QVERIFY(gf.f.service.waitForRequests("GET", "/api/v1/gifts", 2));
        panel._send();
        // Checked right after the call: a send that is turned away never makes the panel busy.
        QVERIFY(!panel.busy());
        gf.f.service.releaseHeld();
        QTRY_VERIFY(!panel.loading());
        // No rules dialog has appeared even after the list came in, so the early send was dropped
        // and not kept for later.
        QCOMPARE(gf.f.dialogs.size(), 0);
        panel._send();
        QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send"));
        QVERIFY(gf.f.service.requestsTo("POST", "/api/v1/gifts/send")[0].json()["giftId"] == "g2");
    }

    // The room must hear of a gift that was paid for even when the panel that sent it no longer
    // exists. The completion therefore cannot depend on the panel's lifetime.
    void onSentReachesTheRoomAfterTheSheetIsGone()
    {
        GiftFixture gf;
        // Kept on the heap so that the test can destroy it in the middle of the send.
        auto panel = std::make_unique<GiftPanel>();
        gf.open(*panel);
        gf.f.service.set("POST", "/api/v1/gifts/send", FakeReply::json(Json::object()).hold());
        panel->_send();
        QVERIFY(gf.f.service.waitForRequests("POST", "/api/v1/gifts/send"));
        panel.reset(); // the sheet was dismissed while sending
        gf.f.service.releaseHeld();
        // The receiver belongs to the fixture and outlives the panel, so the call still has a
        // target.
        QTRY_COMPARE(gf.receiver.calls, QStringList{"玫瑰 x1"});
    }
};

QTEST_MAIN(TestGiftPanel)
#include "test_gift_panel.moc"
