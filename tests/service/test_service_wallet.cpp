// The wallet end to end: packages and channels, sandbox recharge orders,
// exchanging money for star coins and the star-coin ledger. After every test
// each balance still equals the sum of its ledger lines.
#include "app_fixture.h"
#include "service_harness.h"

#include <QTest>

namespace {
// Throws when the key is missing, so a dropped field fails the test instead of reading as zero.
qint64 field(const Json& object, const char* key)
{
    return object.at(key).get<qint64>();
}
} // namespace

// Each test takes a token for a prepared user, sends HTTP requests through the harness and checks
// both the reply and what later reads return. Money is in cents and ten cents buy one star coin.
// The expected numbers rest on the prepared data: viewer starts with 20000 cents and 8800 coins,
// yemaozi with 88000 cents.
class TestServiceWallet : public QObject {
    Q_OBJECT
    HarnessPerFunction h;

    // Callers pass an empty token to check that a request without a sign-in gets 401.
    ServiceHarness::Raw post(const QString& path, const QByteArray& body, const QByteArray& token)
    {
        return h->raw("POST", path, body, token);
    }

    // Returns the raw reply, so that a caller can check the status before reading the order. The
    // default package costs 3000 cents.
    ServiceHarness::Raw newOrder(const QByteArray& token, const char* package = "p3000")
    {
        return post(QStringLiteral("/api/v1/wallet/recharge"),
            QByteArray::fromStdString(Json { { "packageId", package }, { "channel", "sandbox" } }.dump()), token);
    }

    // Asks the service again rather than relying on the balance echoed in a pay reply, so a reply
    // that differs from the stored balance is noticed.
    qint64 balanceOf(const QByteArray& token)
    {
        return field(h->raw("GET", QStringLiteral("/api/v1/users/me"), {}, token).json(), "balanceCents");
    }

private slots:
    // Qt Test calls this before each test function and again before each data row, so a balance
    // spent in one row does not reach the next.
    void init() { h.prepare(); }
    void cleanup()
    {
        // Runs after each test and data row while the harness still exists, since the ledger is
        // read from its data directory. Every mismatch becomes one line of the failure message.
        const QStringList mismatches = ledgerMismatches(h->dataDir());
        QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(QLatin1Char('\n'))));
    }
    void cleanupTestCase() { h.reset(); }

    void packagesAndTheSandboxChannelArePublic()
    {
        // No token is sent here or for the channels below, which is what makes these checks of
        // public access.
        const auto packages = h->raw("GET", QStringLiteral("/api/v1/wallet/packages"));
        QCOMPARE(packages.status, 200);
        const Json list = packages.json();
        // A lower bound lets packages be added, but the cheapest one checked below has to stay
        // first in the list.
        QVERIFY(list.size() >= 6);
        QCOMPARE(list[0].at("id").get<std::string>(), std::string("p600"));
        QCOMPARE(field(list[0], "amountCents"), 600);
        QCOMPARE(list[0].at("label").get<std::string>(), std::string("可兑 60 星币"));
        QCOMPARE(field(list[0], "bonusCents"), 0);
        const Json channels = h->raw("GET", QStringLiteral("/api/v1/pay/channels")).json();
        // Compares the whole array, so an additional channel or a sandbox marked live fails the
        // test.
        QCOMPARE_JSON(channels, Json::parse(R"([{"channel":"sandbox","label":"沙盒支付（模拟）","live":false}])"));
    }

    void aPaidOrderCreditsTheBalanceOnce()
    {
        const QByteArray token = h->tokenOf(QStringLiteral("viewer"));
        const auto created = newOrder(token);
        QCOMPARE(created.status, 201);
        const Json order = created.json();
        QCOMPARE(order.at("status").get<std::string>(), std::string("pending"));
        QCOMPARE(field(order, "amountCents"), 3000);
        const QString orderNo = QString::fromStdString(order.at("orderNo").get<std::string>());
        QVERIFY(orderNo.startsWith(QLatin1Char('R')) && orderNo.size() >= 20);
        // Two orders in the same second still get different numbers.
        QVERIFY(newOrder(token).json().at("orderNo") != order.at("orderNo"));
        // Two orders are pending by now and neither has moved any money.
        QCOMPARE(balanceOf(token), 20000);

        const QString payPath = QStringLiteral("/api/v1/wallet/recharge/%1/pay").arg(orderNo);
        const Json paid = post(payPath, "{}", token).json();
        QCOMPARE(paid.at("status").get<std::string>(), std::string("paid"));
        QCOMPARE_JSON(paid.at("simulated"), true);
        QCOMPARE_JSON(paid.at("alreadyPaid"), false);
        QCOMPARE(paid.at("channel").get<std::string>(), std::string("sandbox"));
        // 20000 cents plus the order's 3000.
        QCOMPARE(field(paid, "balanceCents"), 23000);

        // Paying a paid order succeeds instead of failing, so a client can repeat the call after a
        // lost reply. The balance stays at 23000; a second credit would make it 26000.
        const auto again = post(payPath, "{}", token);
        QCOMPARE(again.status, 200);
        QCOMPARE_JSON(again.json().at("alreadyPaid"), true);
        QCOMPARE(field(again.json(), "balanceCents"), 23000);
        QCOMPARE(balanceOf(token), 23000);

        // Newest first, with the paid one's time.
        const Json orders = h->raw("GET", QStringLiteral("/api/v1/wallet/recharges"), {}, token).json();
        // The second order, made only to compare numbers, was never paid. Being newer it is
        // orders[0], and the paid one is orders[1].
        QCOMPARE(orders.size(), std::size_t(2));
        QCOMPARE_JSON(orders[1].at("orderNo"), order.at("orderNo"));
        QCOMPARE(orders[1].at("status").get<std::string>(), std::string("paid"));
        QVERIFY(orders[1].at("paidAt").is_string());
        QVERIFY(orders[0].at("paidAt").is_null());
    }

    void someoneElsesOrderIsNotFound()
    {
        const QByteArray owner = h->tokenOf(QStringLiteral("viewer"));
        const QByteArray other = h->tokenOf(QStringLiteral("yemaozi"));
        const QString orderNo = QString::fromStdString(newOrder(owner).json().at("orderNo").get<std::string>());
        // The status is the same 404 that the made-up number R000 gets below, so it does not tell
        // the other user that the order exists.
        const auto stolen = post(QStringLiteral("/api/v1/wallet/recharge/%1/pay").arg(orderNo), "{}", other);
        QCOMPARE(stolen.status, 404);
        QCOMPARE(stolen.json().at("message").get<std::string>(), std::string("订单不存在"));
        QCOMPARE(post(QStringLiteral("/api/v1/wallet/recharge/R000/pay"), "{}", owner).status, 404);
        QCOMPARE(balanceOf(other), 88000);
        QVERIFY(h->raw("GET", QStringLiteral("/api/v1/wallet/recharges"), {}, other).json().empty());
        QCOMPARE(balanceOf(owner), 20000);
    }

    // Qt Test runs refusedOrders once for each row. The column names and types here must match its
    // QFETCH lines.
    void refusedOrders_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        // The body is wrapped because Qt Test turns a bare string literal into a QString, which
        // would not fit a QByteArray column. The message column relies on that same conversion.
        QTest::newRow("unknown package") << QByteArray(R"({"packageId":"p1","channel":"sandbox"})") << 404
                                         << "充值档位不存在";
        QTest::newRow("unknown channel") << QByteArray(R"({"packageId":"p600","channel":"alipay"})") << 400
                                         << "不支持的支付方式";
        QTest::newRow("no package") << QByteArray(R"({"channel":"sandbox"})") << 400 << "请选择充值档位";
    }

    void refusedOrders()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QByteArray token = h->tokenOf(QStringLiteral("viewer"));
        const auto reply = post(QStringLiteral("/api/v1/wallet/recharge"), body, token);
        QCOMPARE(reply.status, status);
        QCOMPARE(QString::fromStdString(reply.json().at("message").get<std::string>()), message);
        // A refusal must not leave a pending order behind.
        QVERIFY(h->raw("GET", QStringLiteral("/api/v1/wallet/recharges"), {}, token).json().empty());
        // Without a token the same bad body gives 401 rather than its own 400 or 404, so the
        // sign-in is checked ahead of the body.
        QCOMPARE(post(QStringLiteral("/api/v1/wallet/recharge"), body, {}).status, 401);
    }

    void exchangeTurnsMoneyIntoCoins()
    {
        const QByteArray token = h->tokenOf(QStringLiteral("viewer"));
        // 1230 cents make 123 coins, leaving 20000 - 1230 = 18770 cents and 8800 + 123 = 8923
        // coins.
        const auto reply = post(QStringLiteral("/api/v1/wallet/exchange-star-coins"), R"({"cents":1230})", token);
        QCOMPARE(reply.status, 200);
        QCOMPARE_JSON(reply.json(), Json::parse(R"({"coins":123,"balanceCents":18770,"starCoinBalance":8923})"));
        // The ledger is newest first, so entry 0 is the exchange just made.
        const Json line = h->raw("GET", QStringLiteral("/api/v1/wallet/star-coin-transactions"), {}, token).json()[0];
        QCOMPARE(line.at("kind").get<std::string>(), std::string("recharge"));
        QCOMPARE(field(line, "amount"), 123);
        QCOMPARE(field(line, "balanceAfter"), 8923);
        QCOMPARE(line.at("remark").get<std::string>(), std::string("余额兑换 ¥12.30"));

        // The whole balance can go, and then nothing more.
        QCOMPARE(post(QStringLiteral("/api/v1/wallet/exchange-star-coins"), R"({"cents":18770})", token).status, 200);
        // Ten cents is the smallest amount that makes a whole coin, so only the empty balance can
        // be the reason for this refusal.
        const auto broke = post(QStringLiteral("/api/v1/wallet/exchange-star-coins"), R"({"cents":10})", token);
        QCOMPARE(broke.status, 402);
        QCOMPARE(broke.json().at("message").get<std::string>(), std::string("余额不足：当前余额 ¥0.00"));
    }

    void refusedExchangesChangeNothing_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << QByteArray(R"({"cents":0})") << 400 << "兑换金额必须大于 0";
        QTest::newRow("negative") << QByteArray(R"({"cents":-1000})") << 400 << "兑换金额必须大于 0";
        QTest::newRow("fraction") << QByteArray(R"({"cents":99.5})") << 400 << "兑换金额需为整数（单位：分）";
        // The JSON type decides, not the value: 1000.0 is whole but is written as a float, so it
        // is refused like 99.5.
        QTest::newRow("whole float") << QByteArray(R"({"cents":1000.0})") << 400 << "兑换金额需为整数（单位：分）";
        QTest::newRow("string") << QByteArray(R"({"cents":"1000"})") << 400 << "兑换金额格式不正确";
        QTest::newRow("boolean") << QByteArray(R"({"cents":true})") << 400 << "兑换金额格式不正确";
        QTest::newRow("missing") << QByteArray("{}") << 400 << "请填写兑换金额";
        // 1005 cents would make 100 coins and leave 5 cents over.
        QTest::newRow("not whole coins") << QByteArray(R"({"cents":1005})") << 400 << "兑换金额需为 0.1 元的整数倍";
        // The cap is 10000000 cents and this is the next whole-coin amount above it. It also
        // exceeds the balance, yet the answer is 400 and not 402, so the cap is checked first.
        QTest::newRow("above the cap") << QByteArray(R"({"cents":10000010})") << 400 << "兑换金额不能超过 ¥100000.00";
        // This is 2^64 - 6. It fits an unsigned 64-bit integer, but forced into a signed one it
        // would become -6 and get the "must be greater than 0" message instead of the cap's.
        QTest::newRow("beyond 64 bits") << QByteArray(R"({"cents":18446744073709551610})") << 400
                                        << "兑换金额不能超过 ¥100000.00";
        // The balance of 20000 plus the smallest exchangeable step, so every earlier check passes
        // and only the balance refuses it.
        QTest::newRow("more than the balance")
            << QByteArray(R"({"cents":20010})") << 402 << "余额不足：当前余额 ¥200.00";
    }

    void refusedExchangesChangeNothing()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, message);
        const QByteArray token = h->tokenOf(QStringLiteral("viewer"));
        // Both balances are read before and after, since a half-done exchange could change just
        // one of them.
        const Json before = h->raw("GET", QStringLiteral("/api/v1/users/me"), {}, token).json();
        const auto reply = post(QStringLiteral("/api/v1/wallet/exchange-star-coins"), body, token);
        QCOMPARE(reply.status, status);
        QCOMPARE(QString::fromStdString(reply.json().at("message").get<std::string>()), message);
        const Json after = h->raw("GET", QStringLiteral("/api/v1/users/me"), {}, token).json();
        QCOMPARE(field(after, "balanceCents"), field(before, "balanceCents"));
        QCOMPARE(field(after, "starCoinBalance"), field(before, "starCoinBalance"));
    }

    void theStarCoinLedgerIsTheUsersOwnNewestFirst()
    {
        const QByteArray token = h->tokenOf(QStringLiteral("viewer"));
        const Json lines = h->raw("GET", QStringLiteral("/api/v1/wallet/star-coin-transactions"), {}, token).json();
        // With fewer than two lines the loop below would compare nothing and still pass. A line of
        // amount 123 that ends at 8923 must sit on an older line that ends at 8800.
        QVERIFY(lines.size() >= 2);
        // Each line's balance follows from the one before it.
        for (std::size_t i = 0; i + 1 < lines.size(); ++i)
            QCOMPARE(field(lines[i], "balanceAfter") - field(lines[i], "amount"), field(lines[i + 1], "balanceAfter"));
        QCOMPARE(field(lines[0], "balanceAfter"), 8800);
        for (const char* key : { "id", "kind", "remark", "createdAt" })
            QVERIFY2(lines[0].at(key).is_string(), key);
        QCOMPARE(h->raw("GET", QStringLiteral("/api/v1/wallet/star-coin-transactions")).status, 401);
    }
};

// Supplies main(). The class with Q_OBJECT lives in this .cpp, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestServiceWallet)
#include "test_service_wallet.moc"
