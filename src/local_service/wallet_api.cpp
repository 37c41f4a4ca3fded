// The wallet: recharge packages, sandbox recharge orders, exchanging money
// for star coins and the star-coin ledger.
#include "api_routes.h"
#include "gifting_rules.h"
#include "ledger.h"
#include "store.h"

#include <QRandomGenerator>

namespace localsvc {

namespace {

// Bounds both the recharge-order and the star-coin lists. Their queries sort newest first, so a
// user with 250 entries gets the latest 100, and the reply does not say that older ones exist.
constexpr int kListLimit = 100;
// 1 yuan = 10 star coins: one coin per 10 cents.
constexpr qint64 kCentsPerCoin = 10;
// The largest single exchange (¥100,000.00); a larger amount is a mistake or an attack.
constexpr qint64 kExchangeMaxCents = 10000000;

// The one channel value that recharge accepts. It is also stored with each order, so changing it
// changes what clients must send, while existing rows keep the old text.
const QString kSandbox = QStringLiteral("sandbox");

// The handlers keep no state between calls except what they write to the database. The Store is
// held by reference and has to outlive this object.
class WalletApi {
public:
    explicit WalletApi(ApiContext context) : s(context.store) { }
    Store& s;
    Database& db() { return s.db(); }

    Json packages(HttpCall&)
    {
        // Starting from an explicit array makes an empty table come back as [] rather than null.
        Json out = Json::array();
        for (const Row& row : db().all(QStringLiteral("SELECT * FROM recharge_packages ORDER BY position, id")))
            out.push_back(Json {
                { "id", ss(row.value(QStringLiteral("id")).toString()) },
                { "amountCents", row.value(QStringLiteral("amount_cents")).toLongLong() },
                { "label", ss(row.value(QStringLiteral("label")).toString()) },
                { "bonusCents", row.value(QStringLiteral("bonus_cents")).toLongLong() },
            });
        return out;
    }

    // There is no payment provider behind this service: the one channel is a
    // sandbox that completes an order when asked to.
    Json channels(HttpCall&)
    {
        return Json::array(
            { Json { { "channel", ss(kSandbox) }, { "label", "沙盒支付（模拟）" }, { "live", false } } });
    }

    // Shapes one recharge_orders row for the client. An order that has not been paid has no
    // paid_at, hence textOrNull. The bonus is not part of this shape: an order of 10000 cents with
    // a 500 cent bonus shows amountCents 10000, although paying it credits 10500.
    static Json orderJson(const Row& order)
    {
        return Json {
            { "orderNo", ss(order.value(QStringLiteral("order_no")).toString()) },
            { "amountCents", order.value(QStringLiteral("amount_cents")).toLongLong() },
            { "status", ss(order.value(QStringLiteral("status")).toString()) },
            { "channel", ss(order.value(QStringLiteral("channel")).toString()) },
            { "createdAt", ss(order.value(QStringLiteral("created_at")).toString()) },
            { "paidAt", Store::textOrNull(order.value(QStringLiteral("paid_at"))) },
        };
    }

    // "R", the time to the second and 10 random digits: unique in practice,
    // and not guessable from a neighbouring order.
    QString newOrderNo()
    {
        // The time leads the number, so two orders can only clash within the same second; on a
        // clash the loop draws again with a fresh time. The random part is padded with zeros, so
        // 42 becomes 0000000042 and each number is 1 + 14 + 10 = 25 characters long.
        for (;;) {
            const QString number
                = QStringLiteral("R%1%2")
                      .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss")))
                      .arg(QRandomGenerator::system()->bounded(Q_INT64_C(10000000000)), 10, 10, QLatin1Char('0'));
            if (!db().one(QStringLiteral("SELECT 1 FROM recharge_orders WHERE order_no = ?"), { number }))
                return number;
        }
    }

    // Creates a pending order and moves no money; that is left to pay. The package and the channel
    // are both checked before anything is written, so a refused request leaves no order behind.
    Json recharge(HttpCall& call)
    {
        const QString packageId = call.requireText("packageId", QStringLiteral("请选择充值档位"));
        const QString channel = call.requireText("channel", QStringLiteral("请选择支付方式"));
        const auto package = db().one(QStringLiteral("SELECT * FROM recharge_packages WHERE id = ?"), { packageId });
        if (!package)
            throw notFound(QStringLiteral("充值档位不存在"));
        if (channel != kSandbox)
            throw badRequest(QStringLiteral("不支持的支付方式"));
        const QString orderNo = newOrderNo();
        // Amount and bonus are copied from the package into the order. pay credits from these
        // copies, so a later change to the package does not alter an order already placed.
        db().exec(QStringLiteral("INSERT INTO recharge_orders(order_no, user_id, package_id, amount_cents, "
                                 "bonus_cents, channel, status, created_at) VALUES(?, ?, ?, ?, ?, ?, 'pending', ?)"),
            { orderNo, call.user(), packageId, package->value(QStringLiteral("amount_cents")),
                package->value(QStringLiteral("bonus_cents")), channel, Store::timestamp() });
        const Row order = *db().one(QStringLiteral("SELECT * FROM recharge_orders WHERE order_no = ?"), { orderNo });
        call.status = 201;
        Json out = orderJson(order);
        // A new order is still pending and its paidAt could only be null, so the field is left out
        // here. The list and the pay reply keep it.
        out.erase("paidAt");
        return out;
    }

    Json pay(HttpCall& call)
    {
        const QString orderNo = call.param(QStringLiteral("orderNo"));
        struct Outcome {
            Row order;
            bool alreadyPaid;
        };
        // The ownership check, the status change and the credit share one transaction, so that the
        // order and the balance change together.
        const Outcome outcome = db().transaction([&] {
            // Someone else's order reads as missing: order numbers are not a way to probe.
            const auto order
                = db().one(QStringLiteral("SELECT * FROM recharge_orders WHERE order_no = ? AND user_id = ?"),
                    { orderNo, call.user() });
            if (!order)
                throw notFound(QStringLiteral("订单不存在"));
            // Taken once, so the order's paid_at and the ledger entry carry the same time.
            const QString paidAt = Store::timestamp();
            // Only the call that flips the order credits it: paying twice credits once.
            const int flipped = db().exec(QStringLiteral("UPDATE recharge_orders SET status = 'paid', paid_at = ? "
                                                         "WHERE order_no = ? AND status = 'pending'"),
                { paidAt, orderNo });
            if (flipped == 1) {
                // Amount and bonus go in as a single movement: 10000 + 500 cents is one credit of
                // 10500, and the remark shows that total, not the price paid.
                const qint64 cents = order->value(QStringLiteral("amount_cents")).toLongLong()
                    + order->value(QStringLiteral("bonus_cents")).toLongLong();
                moveMoney(db(), call.user(), Account::Balance, cents,
                    { QStringLiteral("recharge"), QStringLiteral("recharge_order"), orderNo,
                        QStringLiteral("充值 ¥%1（沙盒）").arg(yuanText(cents)), paidAt });
            } else if (order->value(QStringLiteral("status")).toString() != QLatin1String("paid")) {
                // No row was flipped and the order is not paid either, so it is in some state
                // other than pending or paid. Throwing here ends the call before any credit.
                throw conflict(QStringLiteral("订单状态异常，无法支付"));
            }
            // The order has to be read again because the row fetched above still holds the values
            // from before the update. flipped is 0 on a repeated payment, which makes alreadyPaid
            // true.
            return Outcome { *db().one(QStringLiteral("SELECT * FROM recharge_orders WHERE order_no = ?"), { orderNo }),
                flipped != 1 };
        });
        Json out = orderJson(outcome.order);
        out["alreadyPaid"] = outcome.alreadyPaid;
        out["simulated"] = true;
        out["message"] = outcome.alreadyPaid ? "订单已支付，未重复入账" : "沙盒支付成功（模拟，未发生真实扣款）";
        // Read after the transaction, so it includes the credit just made. A repeated payment
        // reports the current balance in the same way.
        out["balanceCents"] = s.requireUser(call.user()).value(QStringLiteral("balance_cents")).toLongLong();
        return out;
    }

    Json recharges(HttpCall& call)
    {
        Json out = Json::array();
        // rowid breaks ties between orders with the same created_at, putting the one inserted
        // later first.
        for (const Row& row : db().all(QStringLiteral("SELECT * FROM recharge_orders WHERE user_id = ? "
                                                      "ORDER BY created_at DESC, rowid DESC LIMIT ?"),
                 { call.user(), kListLimit }))
            out.push_back(orderJson(row));
        return out;
    }

    Json exchange(HttpCall& call)
    {
        const qint64 cents = requireCents(call, "cents", QStringLiteral("兑换金额"), kExchangeMaxCents);
        // This must come before the division, which would silently drop the remainder: 1235 cents
        // would cost the full amount but buy only 123 coins. 1230 cents passes and gives exactly
        // 123.
        if (cents % kCentsPerCoin != 0)
            throw badRequest(QStringLiteral("兑换金额需为 0.1 元的整数倍"));
        const qint64 coins = cents / kCentsPerCoin;
        const QString remark = QStringLiteral("余额兑换 ¥%1").arg(yuanText(cents));
        // Both sides of the exchange share this time and the remark, so the money entry and the
        // coin entry can be matched.
        const QString at = Store::timestamp();
        struct Outcome {
            qint64 balance;
            qint64 coins;
        };
        // The debit comes first, and coins are granted only once it has yielded a balance. Both
        // run in one transaction, so that money and coins change together.
        const Outcome outcome = db().transaction([&] {
            const auto balance = moveMoney(db(), call.user(), Account::Balance, -cents,
                { QStringLiteral("exchange"), QStringLiteral("exchange"), QString(), remark, at });
            // An empty result is taken to mean that the balance does not cover the amount. The
            // balance is then read only to name it in the message, and the throw leaves before any
            // coins move.
            if (!balance) {
                const qint64 has = s.requireUser(call.user()).value(QStringLiteral("balance_cents")).toLongLong();
                throw ApiError(402, QStringLiteral("余额不足：当前余额 ¥%1").arg(yuanText(has)));
            }
            // The same exchange is booked as "exchange" on the money side and as "recharge" on the
            // coin side, so the coin ledger shows it as coins coming in.
            const auto after = moveStarCoins(db(), call.user(), coins,
                { QStringLiteral("recharge"), QStringLiteral("exchange"), QString(), remark, at });
            return Outcome { *balance, *after };
        });
        // coins is the number just bought and starCoinBalance the total afterwards: with 7 coins
        // held before, exchanging 1230 cents gives 123 and 130.
        return Json { { "coins", coins }, { "balanceCents", outcome.balance }, { "starCoinBalance", outcome.coins } };
    }

    Json starCoinTransactions(HttpCall& call)
    {
        Json out = Json::array();
        // Sorted by id, so entries made at the same time still have a fixed order. balanceAfter is
        // the figure stored with each entry, not one recomputed from the amounts listed.
        for (const Row& row :
            db().all(QStringLiteral("SELECT * FROM star_coin_txns WHERE user_id = ? ORDER BY id DESC LIMIT ?"),
                { call.user(), kListLimit }))
            out.push_back(Json {
                { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
                { "kind", ss(row.value(QStringLiteral("kind")).toString()) },
                { "amount", row.value(QStringLiteral("amount")).toLongLong() },
                { "balanceAfter", row.value(QStringLiteral("balance_after")).toLongLong() },
                { "remark", ss(row.value(QStringLiteral("remark")).toString()) },
                { "refType", Store::textOrNull(row.value(QStringLiteral("ref_type"))) },
                { "createdAt", ss(row.value(QStringLiteral("created_at")).toString()) },
            });
        return out;
    }
};

} // namespace

void addWalletRoutes(Router& router, ApiContext context)
{
    // The Signed handlers all rely on call.user(), while the two Public ones never ask for it; a
    // handler that starts using the caller needs its access changed too. The name in {orderNo}
    // must match the one pay passes to call.param.
    addApiRoutes<WalletApi>(router, context,
        {
            { "GET", "/api/v1/wallet/packages", Access::Public, &WalletApi::packages },
            { "GET", "/api/v1/pay/channels", Access::Public, &WalletApi::channels },
            { "POST", "/api/v1/wallet/recharge", Access::Signed, &WalletApi::recharge },
            { "POST", "/api/v1/wallet/recharge/{orderNo}/pay", Access::Signed, &WalletApi::pay },
            { "GET", "/api/v1/wallet/recharges", Access::Signed, &WalletApi::recharges },
            { "POST", "/api/v1/wallet/exchange-star-coins", Access::Signed, &WalletApi::exchange },
            { "GET", "/api/v1/wallet/star-coin-transactions", Access::Signed, &WalletApi::starCoinTransactions },
        });
}

} // namespace localsvc
