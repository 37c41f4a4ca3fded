// The gift catalogue, the precheck and sending gifts, end to end.
#include "app_fixture.h"
#include "auth_state.h"
#include "service_harness.h"

#include <QTest>

namespace {

// The nested pairs become a JSON object. With ack false, a gift that reaches the reminder
// threshold is refused.
Json sendBody(const char* room, const char* gift, int count, bool ack)
{
    return Json { { "roomId", room }, { "giftId", gift }, { "count", count }, { "remindAck", ack } };
}
} // namespace

// The tests count on exact demo balances, such as the viewer's 8800 star coins, which several of
// them spend. Each test therefore has to start from fresh data and not from what the one before
// left.
class TestServiceGifts : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

private slots:
    void init() { h.prepare(); }
    // Sent or refused, a gift leaves every balance equal to its ledger.
    void cleanup()
    {
        // Runs after every data row too, so each refused send is checked on its own.
        const QStringList mismatches = ledgerMismatches(h->dataDir());
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
    }
    void cleanupTestCase() { h.reset(); }

    void catalogueByCategory()
    {
        ApiClient api;
        const Json categories = await(api.get(QStringLiteral("/api/v1/gift-categories"), Json::object(), false));
        // Five plain strings make a JSON array, so the order of the categories is compared as
        // well.
        QCOMPARE_JSON(categories, Json({ "全部", "热门", "浪漫", "趣味", "豪华" }));
        const Json all = await(api.get(QStringLiteral("/api/v1/gifts"), Json::object(), false));
        QCOMPARE(all.size(), std::size_t(12));
        // "全部" is listed like a category but filters nothing: it must give the same list as no
        // category at all.
        QCOMPARE_JSON(await(api.get(QStringLiteral("/api/v1/gifts"), Json { { "category", "全部" } }, false)), all);
        const Json luxury = await(api.get(QStringLiteral("/api/v1/gifts"), Json { { "category", "豪华" } }, false));
        QCOMPARE(luxury.size(), std::size_t(3));
        for (const Json& gift : luxury) {
            QCOMPARE(gift.at("category").get<std::string>(), std::string("豪华"));
            // 1 yuan = 10 star coins.
            QCOMPARE(gift.at("priceStarCoins").get<qint64>() * 10, gift.at("priceCents").get<qint64>());
        }
    }

    void precheckAsksToConfirmFromTheThreshold_data()
    {
        QTest::addColumn<int>("amountCents");
        QTest::addColumn<bool>("needConfirm");
        // One cent below the threshold. The next row shows that the threshold itself already asks
        // for confirmation.
        QTest::newRow("below") << 49999 << false;
        QTest::newRow("at the threshold") << 50000 << true;
        QTest::newRow("above") << 52000 << true;
    }

    void precheckAsksToConfirmFromTheThreshold()
    {
        QFETCH(int, amountCents);
        QFETCH(bool, needConfirm);
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        const Json reply
            = await(viewer.post(QStringLiteral("/api/v1/gifts/precheck"), Json { { "amountCents", amountCents } }));
        QCOMPARE(reply.at("needConfirm").get<bool>(), needConfirm);
        QCOMPARE(reply.at("remindThresholdCents").get<int>(), 50000);
        // Coins and money are separate balances: 8800 coins would be 88000 cents, not the 20000
        // compared next.
        QCOMPARE(reply.at("balanceStarCoins").get<int>(), 8800);
        QCOMPARE(reply.at("balanceCents").get<int>(), 20000);
        // Cents turn into coins rounded to the nearest, halves up: 49999 gives 50004 / 10 = 5000
        // in integer division.
        QCOMPARE(reply.at("amountStarCoins").get<int>(), (amountCents + 5) / 10);
    }

    void sendingDeductsCoinsAndAnnouncesTheGift()
    {
        ApiClient api;
        // Works on the same ApiClient, so after the login below the requests made through api are
        // the viewer's.
        AuthState auth(api, nullptr);
        QVERIFY(await(auth.login(QStringLiteral("viewer"), ServiceHarness::demoPassword())));
        // The watcher has to be connected before the gift is sent, or it would miss the live line.
        WsPeer watcher;
        QVERIFY(watcher.open(h->wsUrl(QString(), QStringLiteral("1002"))));

        // Ten at 52 coins make 520 coins or 5200 cents, far below the threshold of 50000, so the
        // send passes without remindAck.
        const Json reply = await(api.post(QStringLiteral("/api/v1/gifts/send"), sendBody("1002", "g04", 10, false)));
        QCOMPARE_JSON(reply.at("compliance").at("remind"), false);
        // Fetches the user again, so that the balance compared next is the one after the gift.
        await(auth.refreshUser());
        QCOMPARE(auth.user()->starCoinBalance, 8800 - 520);

        // Everyone in the room sees the gift line.
        const Json line = watcher.takeType(QStringLiteral("gift"));
        // Checked first because at() throws on anything but an object.
        QVERIFY(line.is_object());
        QCOMPARE(line.at("gift").at("name").get<std::string>(), std::string("玫瑰"));
        QCOMPARE(line.at("gift").at("count").get<int>(), 10);
        QCOMPARE(line.at("user").at("nickname").get<std::string>(), std::string("小鹿爱看播"));
        QVERIFY(line.at("messageId").is_string());
        QVERIFY(line.at("createdAt").is_string());

        // It is kept in the history, counts for the ranking and reaches the host.
        const Json history
            = await(api.get(QStringLiteral("/api/v1/rooms/1002/messages"), Json { { "limit", 1 } }, false));
        // With a limit of 1 the history returns its newest line. Its fields are flat, gift_count
        // here, where the live line nests the count under gift.
        QCOMPARE(history[0].at("kind").get<std::string>(), std::string("gift"));
        QCOMPARE(history[0].at("gift_count").get<int>(), 10);
        const Json rank = await(api.get(QStringLiteral("/api/v1/rooms/1002/rank"), Json::object(), false));
        // Stays false if the viewer is not in the ranking at all, so a missing entry fails like a
        // wrong sum. The total must be exactly this gift's 520 coins.
        bool ranked = false;
        for (const Json& r : rank)
            if (r.at("userId") == "10001")
                ranked = r.at("starCoins").get<int>() == 520;
        QVERIFY(ranked);
        ApiClient host = h->signIn(QStringLiteral("ajie"));
        // The newest notification comes first.
        QCOMPARE(await(host.get(QStringLiteral("/api/v1/notifications")))[0].at("title").get<std::string>(),
            std::string("小鹿爱看播 送出 玫瑰 x10"));
        // The host's share is 60 % of ¥52.00; 阿杰 belongs to no guild.
        QCOMPARE(await(host.get(QStringLiteral("/api/v1/users/me"))).at("withdrawableCents").get<int>(), 51200 + 3120);
    }

    void aLargeGiftNeedsTheConfirmedReminder()
    {
        ApiClient viewer = h->signIn(QStringLiteral("viewer"));
        // One g11 costs 5200 coins, or 52000 cents, which is over the threshold, and the body says
        // the reminder was not confirmed.
        QVERIFY(apiError(viewer.post(QStringLiteral("/api/v1/gifts/send"), sendBody("1002", "g11", 1, false)))
                    .startsWith(QStringLiteral("本次打赏金额已达提醒阈值")));
        // The refusal must come before any coins are taken.
        QCOMPARE(await(viewer.get(QStringLiteral("/api/v1/users/me"))).at("starCoinBalance").get<int>(), 8800);

        // The same gift, now confirmed. The reply still reports that the reminder applied.
        const Json reply = await(viewer.post(QStringLiteral("/api/v1/gifts/send"), sendBody("1002", "g11", 1, true)));
        QCOMPARE_JSON(reply.at("compliance").at("remind"), true);
        QCOMPARE(await(viewer.get(QStringLiteral("/api/v1/users/me"))).at("starCoinBalance").get<int>(), 8800 - 5200);
    }

    void refusedSendsChangeNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("room");
        QTest::addColumn<QString>("gift");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("message");
        // 13140 coins are also far over the reminder threshold. The test confirms the reminder in
        // every body, so this row gets as far as the balance check.
        QTest::newRow("not enough coins")
            << "viewer"
            << "1002"
            << "g12" << 1 << "星币余额不足：本次需要 13140 星币，当前余额 8800 星币，请先充值";
        QTest::newRow("offline room") << "viewer"
                                      << "1001"
                                      << "g01" << 1 << "主播暂未开播，开播后再来送礼吧";
        // 阿杰 hosts room 1002, so sender and receiver would be the same account.
        QTest::newRow("own room") << "ajie"
                                  << "1002"
                                  << "g01" << 1 << "不能给自己的直播间送礼物";
        QTest::newRow("unknown gift") << "viewer"
                                      << "1002"
                                      << "g99" << 1 << "礼物不存在或已下架";
        QTest::newRow("unknown room") << "viewer"
                                      << "4242"
                                      << "g01" << 1 << "直播间不存在";
        // Zero lies just under the allowed range of 1 to 9999.
        QTest::newRow("zero gifts") << "viewer"
                                    << "1002"
                                    << "g01" << 0 << "礼物数量需在 1 到 9999 之间";
    }

    void refusedSendsChangeNothing()
    {
        QFETCH(QString, account);
        QFETCH(QString, room);
        QFETCH(QString, gift);
        QFETCH(int, count);
        QFETCH(QString, message);
        ApiClient client = h->signIn(account);
        const qint64 before = await(client.get(QStringLiteral("/api/v1/users/me"))).at("starCoinBalance").get<qint64>();
        // Counts the lines in the room to show that no gift was announced. The room must hold
        // fewer than 200 messages, since at the limit an added line would not change the size.
        const qint64 lines
            = await(ApiClient().get(QStringLiteral("/api/v1/rooms/1002/messages"), Json { { "limit", 200 } }, false))
                  .size();
        // The reminder is confirmed so that it cannot hide the refusal a row is about.
        const Json body { { "roomId", ss(room) }, { "giftId", ss(gift) }, { "count", count }, { "remindAck", true } };
        QCOMPARE(apiError(client.post(QStringLiteral("/api/v1/gifts/send"), body)), message);
        // The balance is fetched again from the service; a refused send must not have taken any
        // coins.
        QCOMPARE(await(client.get(QStringLiteral("/api/v1/users/me"))).at("starCoinBalance").get<qint64>(), before);
        QCOMPARE(qint64(await(
                     ApiClient().get(QStringLiteral("/api/v1/rooms/1002/messages"), Json { { "limit", 200 } }, false))
                            .size()),
            lines);
    }

    void giftingNeedsASignedInUser()
    {
        // A new client that never signs in. Both bodies below are otherwise valid, so the missing
        // login is the only reason to refuse.
        ApiClient anonymous;
        QCOMPARE(apiError(anonymous.post(QStringLiteral("/api/v1/gifts/send"), sendBody("1002", "g01", 1, false))),
            QStringLiteral("请先登录"));
        // The precheck sends nothing, but it answers with the caller's balances and so needs a
        // user as well.
        QCOMPARE(apiError(anonymous.post(QStringLiteral("/api/v1/gifts/precheck"), Json { { "amountCents", 100 } })),
            QStringLiteral("请先登录"));
    }
};

QTEST_MAIN(TestServiceGifts)
#include "test_service_gifts.moc"
