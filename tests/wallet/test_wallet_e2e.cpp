// End to end with the local service (corvane-local): the viewer tops up ¥30
// through the simulated channel and exchanges ¥10 into 100 star coins on the
// wallet page, then sends a gift in the host's live room; every step shows in
// the balances and the star-coin ledger. The host sees the gift in the
// earnings, settles, withdraws and finds the withdrawal listed; a guild
// founded by the host is joined by another host.
#include "app_fixture.h"
#include "config.h"
#include "gifts_api.h"
#include "local_service_process.h"
#include "recharge.h"
#include "streaming_api.h"
#include "wallet_api.h"

#include <QTest>

namespace {
const QString kPassword = QStringLiteral("Velmora@2026");
const QString kHostRoom = QStringLiteral("1001");
} // namespace

class TestWalletE2e : public QObject {
    Q_OBJECT

    LocalServiceProcess service;

private slots:
    void initTestCase()
    {
        QVERIFY2(service.start(QStringLiteral(CORVANE_LOCAL_BIN)), qPrintable(service.output()));
    }
    void cleanupTestCase() { service.stop(); }

    void viewerPaysHostEarnsGuildsGather()
    {
        AppFixture f;
        AppConfig::setApiBase(service.base());
        QTRY_VERIFY(!f.auth()->loading());
        QVERIFY(await(f.auth()->login(QStringLiteral("viewer"), kPassword)));
        const qint64 balance0 = f.auth()->user()->balanceCents;
        const qint64 coins0 = f.auth()->user()->starCoinBalance;

        // The wallet page offers the packages and only the simulated channel.
        RechargeScreen wallet;
        wallet.start();
        QTRY_VERIFY(!wallet.loading());
        QVERIFY(!wallet.packages().isEmpty());
        QVERIFY(!wallet.channels().isEmpty());
        for (const wallet::PayChannel& c : wallet.channels())
            QVERIFY2(!c.live, qPrintable(c.channel));
        QString thirty;
        for (const RechargePackage& p : wallet.packages())
            if (p.amountCents == 3000)
                thirty = p.id;
        QVERIFY(!thirty.isEmpty());

        // ¥30 through the sandbox.
        wallet.selectPackage(thirty);
        QCOMPARE(wallet.rechargeLabel(), QStringLiteral("确认充值  ¥30"));
        await(wallet._recharge());
        QVERIFY2(f.noticeTexts.contains(QStringLiteral("充值成功，余额已更新")), qPrintable(f.noticeTexts.join('|')));
        QCOMPARE(f.auth()->user()->balanceCents, balance0 + 3000);
        QVERIFY(!wallet.orders().isEmpty());
        QCOMPARE(wallet.orders().first().amountCents, 3000);
        QCOMPARE(wallet.orders().first().status, QStringLiteral("paid"));
        // Paying the same order again credits nothing.
        await(wallet::payOrder(f.api(), wallet.orders().first().orderNo));
        await(f.auth()->refreshUser());
        QCOMPARE(f.auth()->user()->balanceCents, balance0 + 3000);

        // ¥10 into 100 star coins.
        wallet.setExchangeAmount(QStringLiteral("10"));
        await(wallet._exchange());
        QVERIFY2(f.noticeTexts.contains(QStringLiteral("已兑换 100 星币")), qPrintable(f.noticeTexts.join('|')));
        QCOMPARE(f.auth()->user()->balanceCents, balance0 + 2000);
        QCOMPARE(f.auth()->user()->starCoinBalance, coins0 + 100);
        QCOMPARE(wallet.exchangeAmount(), QString());
        // More than the balance is refused by the service, with its reason.
        f.noticeTexts.clear();
        wallet.setExchangeAmount(QStringLiteral("1000"));
        await(wallet._exchange());
        QCOMPARE(f.noticeTexts.size(), 1);
        QVERIFY2(f.noticeTexts.first().contains(QStringLiteral("余额不足")), qPrintable(f.noticeTexts.first()));
        QCOMPARE(f.auth()->user()->balanceCents, balance0 + 2000);

        // The host goes live; the viewer sends the cheapest gift.
        ApiClient host;
        await(auth::login(host, QStringLiteral("host"), kPassword));
        QVERIFY(host.accessToken());
        await(hosting::start(host, kHostRoom));
        const EarningsSummary before = await(earnings::summary(host));
        const QList<Gift> gifts = await(gifts::list(f.api(), std::nullopt));
        QVERIFY(!gifts.isEmpty());
        Gift cheapest = gifts.first();
        for (const Gift& g : gifts)
            if (g.starCoins() < cheapest.starCoins())
                cheapest = g;
        await(gifts::send(f.api(), kHostRoom, cheapest.id, 1, true));
        await(f.auth()->refreshUser());
        QCOMPARE(f.auth()->user()->starCoinBalance, coins0 + 100 - cheapest.starCoins());

        // The viewer's ledger: the gift, then the exchange, newest first,
        // each with the balance after it.
        const QList<StarCoinTxn> ledger = await(wallet::starCoinTransactions(f.api()));
        QVERIFY(ledger.size() >= 2);
        QCOMPARE(ledger.at(0).kind, QStringLiteral("gift_send"));
        QCOMPARE(ledger.at(0).kindLabel(), QStringLiteral("送礼消耗"));
        QCOMPARE(ledger.at(0).amount, -cheapest.starCoins());
        QCOMPARE(ledger.at(0).balanceAfter, coins0 + 100 - cheapest.starCoins());
        QCOMPARE(ledger.at(1).kind, QStringLiteral("recharge"));
        QCOMPARE(ledger.at(1).amount, 100);
        QCOMPARE(ledger.at(1).balanceAfter, coins0 + 100);

        // The host: the gift in the earnings, split to the cent.
        const EarningsSummary after = await(earnings::summary(host));
        QCOMPARE(after.orderCount, before.orderCount + 1);
        const qint64 gross = after.grossCents - before.grossCents;
        QVERIFY(gross > 0);
        QCOMPARE(after.hostCents - before.hostCents + after.platformCents - before.platformCents + after.guildCents
                - before.guildCents,
            gross);
        const QList<EarningItem> items = await(earnings::items(host));
        QVERIFY(!items.isEmpty());
        QCOMPARE(items.first().giftName, cheapest.name);
        QCOMPARE(items.first().viewerName, f.auth()->user()->nickname);

        // Settle, then withdraw the minimum.
        await(earnings::createSettlement(host));
        const QList<Settlement> settlements = await(earnings::settlements(host));
        QVERIFY(!settlements.isEmpty());
        QVERIFY(settlements.first().totalCents > 0);
        const earnings::WithdrawConfig config = await(earnings::withdrawConfig(host));
        QVERIFY(config.channels.contains(QStringLiteral("alipay")));
        await(earnings::requestWithdrawal(
            host, config.minCents, QStringLiteral("alipay"), QStringLiteral("13800000002")));
        const QList<Withdrawal> withdrawals = await(earnings::withdrawals(host));
        QVERIFY(!withdrawals.isEmpty());
        QCOMPARE(withdrawals.first().amountCents, config.minCents);
        QCOMPARE(withdrawals.first().status, QStringLiteral("pending"));
        QCOMPARE(withdrawals.first().payAccount, QStringLiteral("13800000002"));
        const EarningsSummary paidOut = await(earnings::summary(host));
        QCOMPARE(paidOut.withdrawableCents, after.withdrawableCents - config.minCents);
        // A viewer without a verified real name cannot withdraw.
        bool refused = false;
        try {
            await(earnings::requestWithdrawal(f.api(), config.minCents, QStringLiteral("alipay"), QStringLiteral("x")));
        } catch (const ApiException&) {
            refused = true;
        }
        QVERIFY(refused);

        // A guild founded by the host, joined by another host.
        await(guilds::create(host, QStringLiteral("晚风公会")));
        const std::optional<Guild> founded = await(guilds::mine(host));
        QVERIFY(founded);
        QCOMPARE(founded->name, QStringLiteral("晚风公会"));
        ApiClient other;
        await(auth::login(other, QStringLiteral("ajie"), kPassword));
        QVERIFY(other.accessToken());
        await(guilds::join(other, founded->id));
        const std::optional<Guild> joined = await(guilds::mine(other));
        QVERIFY(joined);
        QCOMPARE(joined->id, founded->id);
        QCOMPARE(joined->memberCount, 2);
        bool listed = false;
        for (const Guild& g : await(guilds::list(other)))
            listed = listed || (g.id == founded->id && g.memberCount == 2);
        QVERIFY(listed);
    }
};

QTEST_MAIN(TestWalletE2e)
#include "test_wallet_e2e.moc"
