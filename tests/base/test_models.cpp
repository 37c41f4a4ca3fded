// Reading the service's records: defaults, kinds, derived values.
#include "json_read.h"
#include "local_store.h"
#include "models.h"
#include "user.h"

#include <QTest>

namespace {
// Malformed text throws here, before a record's own reader runs.
Json parse(const char* text) { return Json::parse(text); }
} // namespace

// The tests pass small JSON texts to the fromJson readers and check either the resulting fields or
// the JsonKindError. Which fields are lenient and which are strict differs by record, and these
// cases pin down that difference.
class TestModels : public QObject {
    Q_OBJECT
private slots:
    void userLenientIntegers_data()
    {
        // The value column holds raw JSON, so a text value brings its own quotes: "1999" in quotes
        // is a JSON string, while a bare 19.99 is a number.
        QTest::addColumn<QString>("value");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("text integer") << R"("1999")" << qint64(1999);
        QTest::newRow("signed text") << R"("-5")" << qint64(-5);
        QTest::newRow("plus sign") << R"("+7")" << qint64(7);
        QTest::newRow("number truncated") << "19.99" << qint64(19);
        // Numbers are cut toward zero; rounding down would give -20 here.
        QTest::newRow("negative truncated") << "-19.99" << qint64(-19);
        // Text must be a whole integer from end to end. The number 19.99 gives 19, but the same
        // digits as text give 0, with no error.
        QTest::newRow("decimal text") << R"("19.99")" << qint64(0);
        QTest::newRow("junk text") << R"("12a")" << qint64(0);
        QTest::newRow("empty text") << R"("")" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("bool") << "true" << qint64(0);
        QTest::newRow("list") << "[1]" << qint64(0);
    }
    void userLenientIntegers()
    {
        QFETCH(QString, value);
        QFETCH(qint64, expected);
        // The same value goes into both fields, so each row checks that the two follow one rule.
        const Json o = Json::parse("{\"balanceCents\":" + value.toStdString() + ",\"starCoinBalance\":"
                                   + value.toStdString() + "}");
        const User u = User::fromJson(o);
        QCOMPARE(u.balanceCents, expected);
        QCOMPARE(u.starCoinBalance, expected);
    }

    void userDefaultsAndKinds()
    {
        // An explicit null counts as a missing field and gets the default, just as the fields that
        // are not there at all do.
        const User u = User::fromJson(parse(R"({"realNameStatus":null})"));
        QCOMPARE(u.nickname, QStringLiteral("用户"));
        QCOMPARE(u.role, QStringLiteral("user"));
        QCOMPARE(u.realNameStatus, QStringLiteral("unverified"));
        QVERIFY(!u.avatarUrl);
        QVERIFY(User::fromJson(parse(R"({"realNameStatus":"verified"})")).isRealNameVerified());
        // This field turns a number into text, while a number in id or avatarUrl is an error that
        // fails the whole user.
        QCOMPARE(User::fromJson(parse(R"({"realNameStatus":3})")).realNameStatus, QStringLiteral("3"));
        QVERIFY_THROWS_EXCEPTION(JsonKindError, User::fromJson(parse(R"({"id":42})")));
        QVERIFY_THROWS_EXCEPTION(JsonKindError, User::fromJson(parse(R"({"avatarUrl":1})")));
        QVERIFY_THROWS_EXCEPTION(JsonKindError, User::fromJson(parse("[]")));
    }

    void room()
    {
        // Both a nested host and a flat name are given, and the nested one wins. The host's
        // numeric id becomes text, and 12.9 viewers are cut to 12.
        Room r = Room::fromJson(parse(R"({"id":"r1","host":{"nickname":"甲","avatarUrl":"/a.png","id":7},
                                          "hostNickname":"乙","status":"live","viewerCount":12.9})"));
        // value_or keeps the comparison defined when the optional is empty, so a missing name
        // shows up as a plain mismatch.
        QCOMPARE(r.hostNickname.value_or(""), QStringLiteral("甲"));
        QCOMPARE(r.hostId.value_or(""), QStringLiteral("7"));
        QCOMPARE(r.hostAvatarUrl.value_or(""), QStringLiteral("/a.png"));
        QCOMPARE(r.viewerCount, 12);
        QVERIFY(r.isLive());
        QCOMPARE(r.category, QStringLiteral("综合"));

        // Here the nested host has no nickname, so the flat one is used. For the id the order is
        // the other way round: the flat hostId 42 wins over the nested "x".
        r = Room::fromJson(parse(R"({"hostNickname":"乙","hostId":42,"host":{"id":"x"},"status":"LIVE"})"));
        QCOMPARE(r.hostNickname.value_or(""), QStringLiteral("乙"));
        QCOMPARE(r.hostId.value_or(""), QStringLiteral("42"));
        // The status is kept as it was sent and compared with case, so "LIVE" does not count as
        // live.
        QVERIFY(!r.isLive());
        QCOMPARE(r.status, QStringLiteral("LIVE"));

        const Room empty = Room::fromJson(parse("{}"));
        // Optional fields stay empty rather than becoming empty text, so callers can tell missing
        // from blank.
        QVERIFY(!empty.hostId && !empty.hostNickname && !empty.playUrlFlv);
        QCOMPARE(empty.status, QStringLiteral("offline"));
    }

    void kindErrorsFailTheRecord_data()
    {
        // The number picks the reader in the switch below: 0 is Room, 1 Gift, 2 DirectMessage, and
        // anything else RankItem. A new record type needs its own case there, or its rows would be
        // read as RankItem.
        QTest::addColumn<int>("record");
        QTest::addColumn<QString>("json");
        // Unlike the user's balances, a room's count given as text is refused, even though "42" is
        // a readable number.
        QTest::newRow("room viewerCount text") << 0 << R"({"viewerCount":"42"})";
        QTest::newRow("room host not object") << 0 << R"({"host":"甲"})";
        QTest::newRow("room likeCount text") << 0 << R"({"likeCount":"1"})";
        QTest::newRow("room startedAt number") << 0 << R"({"startedAt":1})";
        QTest::newRow("room title number") << 0 << R"({"title":1})";
        QTest::newRow("gift price text") << 1 << R"({"priceCents":"5"})";
        QTest::newRow("gift iconUrl number") << 1 << R"({"iconUrl":5})";
        QTest::newRow("message content number") << 2 << R"({"content":5})";
        QTest::newRow("message receiverId number") << 2 << R"({"receiverId":5})";
        QTest::newRow("rank userId number") << 3 << R"({"userId":5})";
        QTest::newRow("not an object") << 3 << R"([])";
    }
    void kindErrorsFailTheRecord()
    {
        QFETCH(int, record);
        QFETCH(QString, json);
        // Parsing happens outside the checks, so a typing mistake in a row's JSON cannot pass for
        // the expected error.
        const Json o = Json::parse(json.toStdString());
        switch (record) {
        case 0: QVERIFY_THROWS_EXCEPTION(JsonKindError, Room::fromJson(o)); break;
        case 1: QVERIFY_THROWS_EXCEPTION(JsonKindError, Gift::fromJson(o)); break;
        case 2: QVERIFY_THROWS_EXCEPTION(JsonKindError, DirectMessage::fromJson(o)); break;
        default: QVERIFY_THROWS_EXCEPTION(JsonKindError, RankItem::fromJson(o)); break;
        }
    }

    void derivedValues()
    {
        // A star price of 0 counts as not set, so the price comes from the cents at ten to the
        // coin: 15 cents are 1.5 coins, rounded to 2.
        QCOMPARE(Gift::fromJson(parse(R"({"priceStarCoins":0,"priceCents":15})")).starCoins(), 2);
        // A positive star price wins; the cents alone would have given 1500.
        QCOMPARE(Gift::fromJson(parse(R"({"priceStarCoins":3,"priceCents":15000})")).starCoins(), 3);
        QCOMPARE(Gift::fromJson(parse(R"({"priceCents":14})")).starCoins(), 1);
        // Ranks cut where gifts round: 99 cents are 9.9 coins and give 9.
        QCOMPARE(RankItem::fromJson(parse(R"({"amountCents":99})")).starCoins, 9);
        // A null starCoins falls back to the cents, but a given 4 is taken as it is.
        QCOMPARE(RankItem::fromJson(parse(R"({"amountCents":99,"starCoins":null})")).starCoins, 9);
        QCOMPARE(RankItem::fromJson(parse(R"({"amountCents":99,"starCoins":4})")).starCoins, 4);
        // The read flag is derived from whether readAt holds a time.
        QVERIFY(!AppNotification::fromJson(parse(R"({"readAt":null})")).read);
        QVERIFY(AppNotification::fromJson(parse(R"({"readAt":"2026-01-01T00:00:00Z"})")).read);
        QCOMPARE(AppNotification::fromJson(parse("{}")).title, QStringLiteral("通知"));
        // An occupied status is not enough; the seat also needs a user id, and a numeric one will
        // do.
        QVERIFY(!MicSeat::fromJson(parse(R"({"status":"occupied"})")).occupied());
        QVERIFY(MicSeat::fromJson(parse(R"({"status":"occupied","userId":5})")).occupied());
        QCOMPARE(RechargePackage::fromJson(parse(R"({"amountCents":600})")).price(), QStringLiteral("¥6"));
        // The price is shown in whole yuan, rounded: 19.99 gives 20, and so does the exact half
        // 19.50 below.
        QCOMPARE(RechargePackage::fromJson(parse(R"({"amountCents":1999})")).price(), QStringLiteral("¥20"));
        QCOMPARE(RechargePackage::fromJson(parse(R"({"amountCents":1950})")).price(), QStringLiteral("¥20"));
        QCOMPARE(StarCoinTxn::fromJson(parse(R"({"kind":"gift_send"})")).kindLabel(), QStringLiteral("送礼消耗"));
        // A kind without a label of its own is shown by its raw name.
        QCOMPARE(StarCoinTxn::fromJson(parse(R"({"kind":"bonus"})")).kindLabel(), QStringLiteral("bonus"));
        QCOMPARE(StarCoinTxn::fromJson(parse(R"({"amount":-30})")).amount, -30);
        QCOMPARE(Guild::fromJson(parse(R"({"id":9})")).id, QStringLiteral("9"));
        QCOMPARE(EarningItem::fromJson(parse("{}")).giftName, QStringLiteral("礼物"));
    }

    void times()
    {
        // Taken before the parsing, because a missing or unreadable time is replaced by the
        // current one and must not lie earlier than this, give or take a second.
        const QDateTime before = QDateTime::currentDateTime();
        const Conversation missing = Conversation::fromJson(parse("{}"));
        const Conversation bad = Conversation::fromJson(parse(R"({"lastCreatedAt":"yesterday"})"));
        QVERIFY(missing.lastCreatedAt >= before.addSecs(-1) && bad.lastCreatedAt >= before.addSecs(-1));
        const Conversation zoned = Conversation::fromJson(parse(R"({"lastCreatedAt":"2026-03-07T10:00:00+08:00"})"));
        // 10:00 at eight hours ahead of UTC is 02:00 UTC on the same day.
        QCOMPARE(zoned.lastCreatedAt.toUTC(), QDateTime(QDate(2026, 3, 7), QTime(2, 0), Qt::UTC));
        // A space may stand in place of the T, and microseconds are cut to the milliseconds QTime
        // can hold: .123456 becomes .123.
        QCOMPARE(parseIsoDateTime("2026-03-07 10:00:00.123456Z")->toUTC(),
                 QDateTime(QDate(2026, 3, 7), QTime(10, 0, 0, 123), Qt::UTC));
        // Month 13 gives an empty optional, not an invalid date.
        QVERIFY(!parseIsoDateTime("2026-13-07T10:00:00"));
    }

    void recordLists()
    {
        QCOMPARE(recordsFromJson<Room>(parse(R"([{"id":"a"},{"id":"b"}])")).size(), 2);
        // One bad record fails the whole list; the good one before it is not returned.
        QVERIFY_THROWS_EXCEPTION(JsonKindError, recordsFromJson<Room>(parse(R"([{"id":"a"},{"id":1}])")));
        // The list must be the top-level value; an object wrapped around it is refused, not
        // unwrapped.
        QVERIFY_THROWS_EXCEPTION(JsonKindError, recordsFromJson<Room>(parse(R"({"items":[]})")));
    }
};

QTEST_MAIN(TestModels)
#include "test_models.moc"
