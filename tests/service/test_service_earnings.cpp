// A host's income end to end: how a gift is shared, the earnings pages,
// settlement statements and withdrawals. After every test each balance still
// equals the sum of its ledger lines.
#include "app_fixture.h"
#include "service_harness.h"
#include "store.h"

#include <QTest>

namespace {
// Throws when the key is absent, so a field dropped from a reply fails the test instead of reading
// as zero.
qint64 field(const Json& object, const char* key)
{
    return object.at(key).get<qint64>();
}
// Falls back to an empty string when the reply has no message, so a comparison then shows a text
// mismatch rather than an exception.
QString messageOf(const ServiceHarness::Raw& reply)
{
    return QString::fromStdString(reply.json().value("message", std::string()));
}
} // namespace

// QTest runs init() and cleanup() around each data row as well as each plain test. Balances
// written here as plain numbers, such as the 36800 cents of account host, hold only while every
// test starts from untouched demo data: one test withdraws that balance down to zero, and another
// expects it whole.
class TestServiceEarnings : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // Drops the HTTP status and returns whatever body came back. Tests that check a status call
    // h->raw() themselves.
    Json get(const QString& path, const QByteArray& token) { return h->raw("GET", path, {}, token).json(); }

    // A gift of the given price, sent once by 夜猫子 into the room.
    void sendGift(const QByteArray& sender, const char* room, qint64 priceCents)
    {
        // The price makes the id, so 99 cents gives "t99". A second call with the same price finds
        // its row already there, and INSERT OR IGNORE keeps it.
        const QString id = QStringLiteral("t%1").arg(priceCents);
        // The row goes straight into the service's own database. Every such gift costs one star
        // coin whatever its price in cents, so the sender's coin balance does not limit the prices
        // a test can use.
        h->service().store().db().exec(
            QStringLiteral("INSERT OR IGNORE INTO gifts(id, name, category, price_cents, price_star_coins, icon_url, "
                           "position) VALUES(?, '测试礼物', '热门', ?, 1, '/static/gifts/g01.png', 99)"),
            { id, priceCents });
        // remindAck is set for every price, so that the reminder for large amounts cannot refuse
        // the send.
        const auto sent = h->raw("POST", QStringLiteral("/api/v1/gifts/send"),
            QByteArray::fromStdString(Json { { "roomId", room }, { "giftId", id.toStdString() }, { "count", 1 },
                { "remindAck", true } }.dump()),
            sender);
        // A failed QCOMPARE returns from this helper only; the calling test carries on with its
        // next line.
        QCOMPARE(sent.status, 200);
    }

private slots:
    void init() { h.prepare(); }
    void cleanup()
    {
        // Needs the harness still in place, as it takes the data directory from it.
        const QStringList mismatches = ledgerMismatches(h->dataDir());
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
    }
    void cleanupTestCase() { h.reset(); }

    // 阿杰 (room 1002) belongs to no guild; 大厨老周 (room 1004) belongs to
    // the guild of 苏苏爱唱歌.
    void aGiftIsSharedToTheCent_data()
    {
        QTest::addColumn<QString>("room");
        QTest::addColumn<qint64>("price");
        QTest::addColumn<qint64>("host");
        QTest::addColumn<qint64>("guild");
        // Both shares are rounded down, 60 % for the host and 10 % for the guild, and the platform
        // keeps the rest. Of one cent they would be 0.6 and 0.1, so both get 0 and the platform
        // takes the whole cent.
        QTest::newRow("one cent, in a guild") << "1004" << qint64(1) << qint64(0) << qint64(0);
        QTest::newRow("9 cents, in a guild") << "1004" << qint64(9) << qint64(5) << qint64(0);
        // 60 % of 19 is 11.4 and 10 % is 1.9, giving 11 and 1; the platform keeps 7.
        QTest::newRow("19 cents, in a guild") << "1004" << qint64(19) << qint64(11) << qint64(1);
        QTest::newRow("99 cents, in a guild") << "1004" << qint64(99) << qint64(59) << qint64(9);
        QTest::newRow("1005 cents, in a guild") << "1004" << qint64(1005) << qint64(603) << qint64(100);
        // Without a guild its tenth stays with the platform: 99 - 59 leaves 40, against 31 for the
        // same price in a guild.
        QTest::newRow("99 cents, no guild") << "1002" << qint64(99) << qint64(59) << qint64(0);
        QTest::newRow("131399 cents, no guild") << "1002" << qint64(131399) << qint64(78839) << qint64(0);
    }

    void aGiftIsSharedToTheCent()
    {
        QFETCH(QString, room);
        QFETCH(qint64, price);
        QFETCH(qint64, host);
        QFETCH(qint64, guild);
        const QByteArray hostToken = h->tokenOf(room == QLatin1String("1004") ? "laozhou" : "ajie");
        const QByteArray ownerToken = h->tokenOf(QStringLiteral("susu"));
        // The accounts already hold income and balances, so totals are read before and after the
        // gift and only the difference is compared.
        const Json before = get(QStringLiteral("/api/v1/earnings/summary"), hostToken);
        const qint64 ownerBefore = field(get(QStringLiteral("/api/v1/users/me"), ownerToken), "withdrawableCents");

        sendGift(h->tokenOf(QStringLiteral("yemaozi")), room.toUtf8().constData(), price);

        // Index 0 has to be the gift just sent, which means the earnings list runs newest first.
        const Json item = get(QStringLiteral("/api/v1/earnings"), hostToken)[0];
        QCOMPARE(item.at("giftName").get<std::string>(), std::string("测试礼物"));
        QCOMPARE(item.at("viewerName").get<std::string>(), std::string("夜猫子"));
        QCOMPARE(field(item, "grossCents"), price);
        QCOMPARE(field(item, "hostCents"), host);
        QCOMPARE(field(item, "guildCents"), guild);
        // Rounding must neither lose nor create a cent: for a price of 9 the parts are 5, 0 and 4.
        QCOMPARE(field(item, "hostCents") + field(item, "guildCents") + field(item, "platformCents"), price);

        const Json after = get(QStringLiteral("/api/v1/earnings/summary"), hostToken);
        QCOMPARE(field(after, "grossCents") - field(before, "grossCents"), price);
        QCOMPARE(field(after, "hostCents") - field(before, "hostCents"), host);
        QCOMPARE(field(after, "guildCents") - field(before, "guildCents"), guild);
        QCOMPARE(field(after, "platformCents") - field(before, "platformCents"), price - host - guild);
        QCOMPARE(field(after, "orderCount") - field(before, "orderCount"), 1);
        // The host's share can be withdrawn as soon as the gift is sent, with no settlement in
        // between.
        QCOMPARE(field(after, "withdrawableCents") - field(before, "withdrawableCents"), host);
        // The guild's share reaches its owner.
        QCOMPARE(field(get(QStringLiteral("/api/v1/users/me"), ownerToken), "withdrawableCents") - ownerBefore, guild);
    }

    void aSettlementCoversWhatNoneCoveredYet()
    {
        const QByteArray host = h->tokenOf(QStringLiteral("ajie"));
        const qint64 withdrawable = field(get(QStringLiteral("/api/v1/users/me"), host), "withdrawableCents");
        const qint64 income = field(get(QStringLiteral("/api/v1/earnings/summary"), host), "hostCents");
        // Without earlier income the first request below would be refused as having nothing to
        // settle.
        QVERIFY(income > 0);

        const auto first = h->raw("POST", QStringLiteral("/api/v1/settlements"), {}, host);
        QCOMPARE(first.status, 201);
        QCOMPARE(first.json().at("status").get<std::string>(), std::string("pending"));
        // The first statement takes in all the host income so far, which requires that the demo
        // data holds no settlement for this host.
        QCOMPARE(field(first.json(), "totalCents"), income);
        // The two ends are compared as text, which matches their order in time only if both share
        // one format with the largest unit first.
        QVERIFY(first.json().at("periodStart").get<std::string>() <= first.json().at("periodEnd").get<std::string>());

        // With nothing earned since the first statement the request is refused; no empty statement
        // is made.
        const auto nothing = h->raw("POST", QStringLiteral("/api/v1/settlements"), {}, host);
        QCOMPARE(nothing.status, 400);
        QCOMPARE(messageOf(nothing), QStringLiteral("暂无可结算的收益"));

        sendGift(h->tokenOf(QStringLiteral("yemaozi")), "1002", 1000);
        const auto second = h->raw("POST", QStringLiteral("/api/v1/settlements"), {}, host);
        // Only the new gift counts, at 60 % of 1000 cents. Had the earlier income been settled
        // twice, the total would be income + 600.
        QCOMPARE(field(second.json(), "totalCents"), 600);

        const Json list = get(QStringLiteral("/api/v1/settlements"), host);
        // Two entries for three requests: the refused one left no record. The newest comes first.
        QCOMPARE(list.size(), std::size_t(2));
        QCOMPARE_JSON(list[0].at("id"), second.json().at("id"));
        // A statement moves no money.
        QCOMPARE(field(get(QStringLiteral("/api/v1/users/me"), host), "withdrawableCents"), withdrawable + 600);
        // An account without host income gets the same answer as a host whose income is already
        // settled.
        QCOMPARE(messageOf(h->raw("POST", QStringLiteral("/api/v1/settlements"), {}, h->tokenOf("viewer"))),
            QStringLiteral("暂无可结算的收益"));
    }

    void aWithdrawalTakesFromTheWithdrawableBalance()
    {
        const QByteArray host = h->tokenOf(QStringLiteral("host"));
        QCOMPARE_JSON(get(QStringLiteral("/api/v1/withdraw-config"), host),
            Json::parse(R"({"minCents":1000,"maxCents":5000000,"channels":["alipay","wechat","bank"],"feeCents":0})"));
        // The blanks around the account are sent on purpose; the stored value is expected back
        // without them.
        const auto reply = h->raw("POST", QStringLiteral("/api/v1/withdrawals"),
            R"({"amountCents":10000,"payChannel":"alipay","payAccount":"  lin@example.com "})", host);
        QCOMPARE(reply.status, 201);
        const Json withdrawal = reply.json();
        QCOMPARE(field(withdrawal, "amountCents"), 10000);
        QCOMPARE(field(withdrawal, "feeCents"), 0);
        QCOMPARE(withdrawal.at("payAccount").get<std::string>(), std::string("lin@example.com"));
        QCOMPARE(withdrawal.at("status").get<std::string>(), std::string("pending"));
        // The amount leaves the balance at the request, while the withdrawal is still pending, so
        // the same money cannot be requested twice.
        QCOMPARE(field(get(QStringLiteral("/api/v1/users/me"), host), "withdrawableCents"), 36800 - 10000);
        // The rest, to the cent, can go too.
        QCOMPARE(h->raw("POST", QStringLiteral("/api/v1/withdrawals"),
                      R"({"amountCents":26800,"payChannel":"bank","payAccount":"6222000011112222"})", host)
                     .status,
            201);
        const Json list = get(QStringLiteral("/api/v1/withdrawals"), host);
        QCOMPARE(list.size(), std::size_t(2));
        // Newest first again, so the earlier withdrawal is second.
        QCOMPARE_JSON(list[1].at("id"), withdrawal.at("id"));
        QCOMPARE(field(get(QStringLiteral("/api/v1/users/me"), host), "withdrawableCents"), 0);
    }

    void refusedWithdrawalsChangeNothing_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // Joins raw JSON text instead of building a Json, so that a row can control how a number
        // is written, such as 5000.0. String arguments therefore bring their own quotes. The
        // defaults are valid, which leaves one thing wrong per row.
        const auto body = [](const char* amount, const char* channel = "\"wechat\"", const char* to = "\"lin\"") {
            return QByteArray(R"({"amountCents":)") + amount + R"(,"payChannel":)" + channel + R"(,"payAccount":)" + to
                + "}";
        };
        QTest::newRow("zero") << "host" << body("0") << 400 << "提现金额必须大于 0";
        QTest::newRow("negative") << "host" << body("-5000") << 400 << "提现金额必须大于 0";
        // A whole value is not enough: 5000.0 is a JSON float and is refused. A quoted number gets
        // a different message.
        QTest::newRow("whole float") << "host" << body("5000.0") << 400 << "提现金额需为整数（单位：分）";
        QTest::newRow("string") << "host" << body("\"5000\"") << 400 << "提现金额格式不正确";
        QTest::newRow("below the minimum") << "host" << body("999") << 400 << "单笔提现金额不能低于 ¥10.00";
        // One cent over maxCents. It also exceeds the host's 36800, so the 400 shows that the cap
        // is checked ahead of the balance, which would answer 402.
        QTest::newRow("above the cap") << "host" << body("5000001") << 400 << "提现金额不能超过 ¥50000.00";
        QTest::newRow("unknown channel") << "host" << body("5000", "\"paypal\"") << 400 << "不支持的提现方式";
        QTest::newRow("blank account") << "host" << body("5000", "\"bank\"", "\"   \"") << 400 << "请填写收款账号";
        // 65 characters, one over the limit. The temporary std::string lives until the end of the
        // statement, so c_str() stays valid while the body is built.
        QTest::newRow("long account") << "host"
                                      << body("5000", "\"bank\"", ("\"" + std::string(65, '8') + "\"").c_str()) << 400
                                      << "收款账号格式不正确（最多 64 个字符）";
        // One cent more than the 36800 available.
        QTest::newRow("more than withdrawable")
            << "host" << body("36801") << 402 << "可提现余额不足：当前可提现 ¥368.00";
        // The body is valid, so the refusal comes from the account and not from the request.
        QTest::newRow("no verified real name") << "viewer" << body("5000") << 403 << "请先完成实名认证后再提现";
    }

    void refusedWithdrawalsChangeNothing()
    {
        QFETCH(QString, account);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QByteArray token = h->tokenOf(account);
        const qint64 before = field(get(QStringLiteral("/api/v1/users/me"), token), "withdrawableCents");
        const auto reply = h->raw("POST", QStringLiteral("/api/v1/withdrawals"), body, token);
        QCOMPARE(reply.status, status);
        QCOMPARE(messageOf(reply), message);
        QCOMPARE(field(get(QStringLiteral("/api/v1/users/me"), token), "withdrawableCents"), before);
        // A refusal must not leave even a failed record behind. This relies on both accounts
        // starting without withdrawals.
        QVERIFY(get(QStringLiteral("/api/v1/withdrawals"), token).empty());
    }

    void theMinimumIsASetting()
    {
        // This test runs a second service with its own data next to the one in h. cleanup() looks
        // at h only, so the ledger check for this one is made at the end of the test.
        ServiceHarness custom([](localsvc::ServiceConfig& config) { config.withdrawMinCents = 5000; });
        const QByteArray host = custom.tokenOf(QStringLiteral("host"));
        QCOMPARE(
            field(custom.raw("GET", QStringLiteral("/api/v1/withdraw-config"), {}, host).json(), "minCents"), 5000);
        // One cent under the changed minimum, yet well above the default of 1000, so the refusal
        // proves that the setting is used. The message is built from it too: 5000 cents reads
        // ¥50.00.
        const auto low = custom.raw("POST", QStringLiteral("/api/v1/withdrawals"),
            R"({"amountCents":4999,"payChannel":"bank","payAccount":"6222"})", host);
        QCOMPARE(low.status, 400);
        QCOMPARE(messageOf(low), QStringLiteral("单笔提现金额不能低于 ¥50.00"));
        // The minimum itself is accepted.
        QCOMPARE(custom
                     .raw("POST", QStringLiteral("/api/v1/withdrawals"),
                         R"({"amountCents":5000,"payChannel":"bank","payAccount":"6222"})", host)
                     .status,
            201);
        QVERIFY(ledgerMismatches(custom.dataDir()).isEmpty());
    }
};

QTEST_MAIN(TestServiceEarnings)
#include "test_service_earnings.moc"
