#pragma once
// The wallet's calls: top-up packages, payment channels, recharge orders and
// their payment, the exchange into star coins and the star-coin ledger. Each
// call throws ApiException for a service failure and JsonKindError for an
// answer of the wrong shape.
#include "api.h"
#include "models.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace wallet {

// How many entries of a list from outside are read at most.
inline constexpr qsizetype maxEntries = 500;

// A recharge order as the history lists it.
struct Order {
    Q_GADGET
    Q_PROPERTY(qint64 amountCents MEMBER amountCents CONSTANT)
    Q_PROPERTY(QString status MEMBER status CONSTANT)
    Q_PROPERTY(QString orderNo MEMBER orderNo CONSTANT)
public:
    qint64 amountCents = 0;
    QString status;
    QString orderNo = QStringLiteral("-");

    // `amountCents`, else `amount_cents`: a number or a numeric text read as
    // a whole number; anything else (a fraction included) is 0. Never throws
    // for a member's kind: an odd order still shows.
    static Order fromJson(const Json& json);
};

// A payment channel offered for recharges.
struct PayChannel {
    Q_GADGET
    Q_PROPERTY(QString channel MEMBER channel CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(bool live MEMBER live CONSTANT)
public:
    QString channel = QStringLiteral("sandbox");
    QString label; // the code when absent
    bool live = false;
    static PayChannel fromJson(const Json& json);
};

// GET /api/v1/wallet/packages (no token).
QCoro::Task<QList<RechargePackage>> packages(ApiClient api);
// GET /api/v1/wallet/recharges: the user's orders, in the order received.
QCoro::Task<QList<Order>> recharges(ApiClient api);
// GET /api/v1/pay/channels (no token).
QCoro::Task<QList<PayChannel>> channels(ApiClient api);
// POST /api/v1/wallet/recharge: creates an order; yields its `orderNo`.
QCoro::Task<QString> createOrder(ApiClient api, QString packageId, QString channel);
// POST /api/v1/wallet/recharge/{orderNo}/pay with an empty object.
QCoro::Task<> payOrder(ApiClient api, QString orderNo);
// POST /api/v1/wallet/exchange-star-coins: yields the star coins credited
// (`coins`, 0 when missing).
QCoro::Task<qint64> exchange(ApiClient api, qint64 cents);
// GET /api/v1/wallet/star-coin-transactions (a null answer is none).
QCoro::Task<QList<StarCoinTxn>> starCoinTransactions(ApiClient api);

} // namespace wallet

namespace earnings {

inline constexpr qsizetype maxEntries = 500;

struct WithdrawConfig {
    qint64 minCents = 1000;
    QStringList channels { QStringLiteral("alipay"), QStringLiteral("wechat"), QStringLiteral("bank") };
};

// GET /api/v1/earnings/summary.
QCoro::Task<EarningsSummary> summary(ApiClient api);
// GET /api/v1/earnings (a null answer is none).
QCoro::Task<QList<EarningItem>> items(ApiClient api);
// GET /api/v1/settlements (a null answer is none).
QCoro::Task<QList<Settlement>> settlements(ApiClient api);
// POST /api/v1/settlements without a body.
QCoro::Task<> createSettlement(ApiClient api);
// GET /api/v1/withdraw-config: `minCents` truncated (1000 when absent) and
// the text form of each of `channels` (the three defaults when absent).
QCoro::Task<WithdrawConfig> withdrawConfig(ApiClient api);
// GET /api/v1/withdrawals (a null answer is none).
QCoro::Task<QList<Withdrawal>> withdrawals(ApiClient api);
// POST /api/v1/withdrawals.
QCoro::Task<> requestWithdrawal(ApiClient api, qint64 amountCents, QString payChannel, QString payAccount);

} // namespace earnings

namespace guilds {

inline constexpr qsizetype maxEntries = 500;

// GET /api/v1/guilds/mine: none for any answer that is not an object.
QCoro::Task<std::optional<Guild>> mine(ApiClient api);
// GET /api/v1/guilds (a null answer is none).
QCoro::Task<QList<Guild>> list(ApiClient api);
// POST /api/v1/guilds with the name.
QCoro::Task<> create(ApiClient api, QString name);
// POST /api/v1/guilds/{guildId}/join without a body.
QCoro::Task<> join(ApiClient api, QString guildId);
// POST /api/v1/guilds/leave without a body.
QCoro::Task<> leave(ApiClient api);

} // namespace guilds
