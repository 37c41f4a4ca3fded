// A host's income: earnings from gifts, settlement statements and
// withdrawals of the withdrawable balance.
#include "api_routes.h"
#include "gifting_rules.h"
#include "ledger.h"
#include "store.h"

namespace localsvc {

namespace {

constexpr int kListLimit = 100;
constexpr int kMaxPayAccountLength = 64;

// withdrawConfig() offers this list and withdraw() checks against it, so a channel added here is
// both shown and accepted.
const QStringList kPayChannels { QStringLiteral("alipay"), QStringLiteral("wechat"), QStringLiteral("bank") };

// Request handlers for the routes registered at the end. They keep no state between calls: each
// works on the rows of call.user(), so a host reaches only their own records. Amounts are whole
// cents throughout.
class EarningsApi {
public:
    explicit EarningsApi(ApiContext context) : s(context.store) { }
    Store& s;
    Database& db() { return s.db(); }

    // Adds up the host's gift records, settled or not. The withdrawable amount comes from the user
    // row instead, because withdrawals lower that balance while the gift records stay as they are.
    Json summary(HttpCall& call)
    {
        // An aggregate without GROUP BY yields one row even when nothing matches, so the optional
        // can be dereferenced unchecked. SUM over no rows is NULL, which COALESCE turns into 0.
        const Row totals = *db().one(
            QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) AS gross, COALESCE(SUM(host_cents), 0) AS host, "
                           "COALESCE(SUM(platform_cents), 0) AS platform, COALESCE(SUM(guild_cents), 0) AS guild, "
                           "COUNT(*) AS orders FROM gift_records WHERE host_id = ?"),
            { call.user() });
        return Json {
            { "grossCents", totals.value(QStringLiteral("gross")).toLongLong() },
            { "hostCents", totals.value(QStringLiteral("host")).toLongLong() },
            { "platformCents", totals.value(QStringLiteral("platform")).toLongLong() },
            { "guildCents", totals.value(QStringLiteral("guild")).toLongLong() },
            { "orderCount", totals.value(QStringLiteral("orders")).toLongLong() },
            { "withdrawableCents",
                s.requireUser(call.user()).value(QStringLiteral("withdrawable_cents")).toLongLong() },
        };
    }

    Json earnings(HttpCall& call)
    {
        Json out = Json::array();
        // The id breaks ties between gifts with the same timestamp, which keeps the order stable.
        // The alias viewer_name is the key under which the row map holds the sender's nickname.
        const auto rows = db().all(QStringLiteral("SELECT g.*, u.nickname AS viewer_name FROM gift_records g "
                                                  "LEFT JOIN users u ON u.id = g.sender_id WHERE g.host_id = ? "
                                                  "ORDER BY g.created_at DESC, g.id DESC LIMIT ?"),
            { call.user(), kListLimit });
        for (const Row& row : rows)
            out.push_back(Json {
                { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
                { "giftName", ss(row.value(QStringLiteral("gift_name")).toString()) },
                { "viewerName", Store::textOrNull(row.value(QStringLiteral("viewer_name"))) },
                { "grossCents", row.value(QStringLiteral("amount_cents")).toLongLong() },
                { "hostCents", row.value(QStringLiteral("host_cents")).toLongLong() },
                { "platformCents", row.value(QStringLiteral("platform_cents")).toLongLong() },
                { "guildCents", row.value(QStringLiteral("guild_cents")).toLongLong() },
                { "createdAt", ss(row.value(QStringLiteral("created_at")).toString()) },
            });
        return out;
    }

    // Shared by settlements() and settle(), so a new statement looks the same in the reply as it
    // does later in the list.
    static Json settlementJson(const Row& row)
    {
        return Json {
            { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
            { "status", ss(row.value(QStringLiteral("status")).toString()) },
            { "totalCents", row.value(QStringLiteral("total_cents")).toLongLong() },
            { "periodStart", ss(row.value(QStringLiteral("period_start")).toString()) },
            { "periodEnd", ss(row.value(QStringLiteral("period_end")).toString()) },
            { "createdAt", ss(row.value(QStringLiteral("created_at")).toString()) },
        };
    }

    Json settlements(HttpCall& call)
    {
        Json out = Json::array();
        for (const Row& row :
            db().all(QStringLiteral("SELECT * FROM settlements WHERE user_id = ? ORDER BY id DESC LIMIT ?"),
                { call.user(), kListLimit }))
            out.push_back(settlementJson(row));
        return out;
    }

    // A statement of the gift income no statement covers yet. It moves no
    // money: the income reached the withdrawable balance when each gift came.
    Json settle(HttpCall& call)
    {
        // The sum and the UPDATE must see the same gifts. The transaction holds the write lock
        // from its start, so no gift from another connection can slip in between and be marked as
        // settled without being in the total. Two open gifts with host shares of 300 and 500 give
        // one statement of 800, and a second call finds nothing open.
        const Row row = db().transaction([&] {
            const Row open = *db().one(
                QStringLiteral("SELECT COUNT(*) AS n, COALESCE(SUM(host_cents), 0) AS total, MIN(created_at) AS first, "
                               "MAX(created_at) AS last FROM gift_records WHERE host_id = ? AND settlement_id IS NULL"),
                { call.user() });
            // Tests the number of gifts, not the total, so gifts with a host share of 0 can still
            // be settled. It also comes before the INSERT because MIN and MAX are NULL without
            // rows, and the period columns are NOT NULL.
            if (open.value(QStringLiteral("n")).toLongLong() == 0)
                throw badRequest(QStringLiteral("暂无可结算的收益"));
            const qint64 id = db().insert(
                QStringLiteral("INSERT INTO settlements(user_id, status, total_cents, period_start, period_end, "
                               "created_at) VALUES(?, 'pending', ?, ?, ?, ?)"),
                { call.user(), open.value(QStringLiteral("total")), open.value(QStringLiteral("first")),
                    open.value(QStringLiteral("last")), Store::timestamp() });
            // The condition has to match that of the SELECT above; a gift marked here drops out of
            // the next statement.
            db().exec(
                QStringLiteral("UPDATE gift_records SET settlement_id = ? WHERE host_id = ? AND settlement_id IS NULL"),
                { id, call.user() });
            return *db().one(QStringLiteral("SELECT * FROM settlements WHERE id = ?"), { id });
        });
        call.status = 201;
        return settlementJson(row);
    }

    // Reports the limits and channels from the same sources withdraw() checks. The fee is the
    // exception: the 0 here and the 0 in the INSERT of withdraw() are separate literals and must
    // be changed together.
    Json withdrawConfig(HttpCall&)
    {
        Json channels = Json::array();
        for (const QString& channel : kPayChannels)
            channels.push_back(ss(channel));
        return Json {
            { "minCents", s.config().withdrawMinCents },
            { "maxCents", kWithdrawMaxCents },
            { "channels", channels },
            { "feeCents", 0 },
        };
    }

    static Json withdrawalJson(const Row& row)
    {
        return Json {
            { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
            { "amountCents", row.value(QStringLiteral("amount_cents")).toLongLong() },
            { "feeCents", row.value(QStringLiteral("fee_cents")).toLongLong() },
            { "payChannel", ss(row.value(QStringLiteral("pay_channel")).toString()) },
            { "payAccount", ss(row.value(QStringLiteral("pay_account")).toString()) },
            { "status", ss(row.value(QStringLiteral("status")).toString()) },
            { "remark", Store::textOrNull(row.value(QStringLiteral("remark"))) },
            { "createdAt", ss(row.value(QStringLiteral("created_at")).toString()) },
        };
    }

    Json withdrawals(HttpCall& call)
    {
        Json out = Json::array();
        for (const Row& row :
            db().all(QStringLiteral("SELECT * FROM withdrawals WHERE user_id = ? ORDER BY id DESC LIMIT ?"),
                { call.user(), kListLimit }))
            out.push_back(withdrawalJson(row));
        return out;
    }

    // Finds control characters, such as line breaks and tabs, and invisible format characters,
    // such as the zero-width space or the marks that reverse text direction. Either could make an
    // account number read differently from what is stored.
    static bool hasControl(const QString& text)
    {
        for (const QChar c : text)
            if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
                return true;
        return false;
    }

    // Checks the input first, then the real-name status, and opens the transaction last, so a
    // refused request writes nothing and takes no lock.
    Json withdraw(HttpCall& call)
    {
        const qint64 cents = requireCents(call, "amountCents", QStringLiteral("提现金额"), kWithdrawMaxCents);
        const qint64 minCents = s.config().withdrawMinCents;
        // The minimum itself is allowed: with a minimum of 1000 cents, 999 is refused and 1000
        // passes.
        if (cents < minCents)
            throw badRequest(QStringLiteral("单笔提现金额不能低于 ¥%1").arg(yuanText(minCents)));
        const QString channel = call.requireText("payChannel", QStringLiteral("请选择提现方式"));
        if (!kPayChannels.contains(channel))
            throw badRequest(QStringLiteral("不支持的提现方式"));
        const QString account = call.requireText("payAccount", QStringLiteral("请填写收款账号"));
        // size() counts UTF-16 units, so 64 pass and 65 are refused.
        if (account.size() > kMaxPayAccountLength || hasControl(account))
            throw badRequest(QStringLiteral("收款账号格式不正确（最多 %1 个字符）").arg(kMaxPayAccountLength));
        if (s.requireUser(call.user()).value(QStringLiteral("real_name_status")).toString()
            != QLatin1String("verified"))
            throw ApiError(403, QStringLiteral("请先完成实名认证后再提现"));

        // The withdrawal row and the change of balance are committed together or not at all.
        const Row row = db().transaction([&] {
            const QString at = Store::timestamp();
            // The row comes before the money because the ledger entry refers to it by this id.
            const qint64 id = db().insert(
                QStringLiteral("INSERT INTO withdrawals(user_id, amount_cents, fee_cents, pay_channel, pay_account, "
                               "status, remark, created_at) VALUES(?, ?, 0, ?, ?, 'pending', NULL, ?)"),
                { call.user(), cents, channel, account, at });
            // The amount is negated because money leaves the account: a request for 5000 moves
            // -5000. The entry takes the same timestamp as the withdrawal row.
            const auto after = moveMoney(db(), call.user(), Account::Withdrawable, -cents,
                { QStringLiteral("withdraw"), QStringLiteral("withdrawal"), QString::number(id),
                    QStringLiteral("提现申请 ¥%1").arg(yuanText(cents)), at });
            // An empty result is answered as too small a balance, and the throw rolls back the
            // withdrawal row inserted above. The balance is read again inside the transaction, so
            // the message shows the amount that fell short.
            if (!after) {
                const qint64 has = s.requireUser(call.user()).value(QStringLiteral("withdrawable_cents")).toLongLong();
                throw ApiError(402, QStringLiteral("可提现余额不足：当前可提现 ¥%1").arg(yuanText(has)));
            }
            return *db().one(QStringLiteral("SELECT * FROM withdrawals WHERE id = ?"), { id });
        });
        // Set after the transaction has returned, so 201 stands for a withdrawal that is
        // committed.
        call.status = 201;
        return withdrawalJson(row);
    }
};

} // namespace

void addEarningsRoutes(Router& router, ApiContext context)
{
    // Each route asks for Access::Signed, since the handlers use call.user() without a check of
    // their own. Settlements and withdrawals share one path between listing and creating, told
    // apart by the method.
    addApiRoutes<EarningsApi>(router, context,
        {
            { "GET", "/api/v1/earnings/summary", Access::Signed, &EarningsApi::summary },
            { "GET", "/api/v1/earnings", Access::Signed, &EarningsApi::earnings },
            { "GET", "/api/v1/settlements", Access::Signed, &EarningsApi::settlements },
            { "POST", "/api/v1/settlements", Access::Signed, &EarningsApi::settle },
            { "GET", "/api/v1/withdraw-config", Access::Signed, &EarningsApi::withdrawConfig },
            { "GET", "/api/v1/withdrawals", Access::Signed, &EarningsApi::withdrawals },
            { "POST", "/api/v1/withdrawals", Access::Signed, &EarningsApi::withdraw },
        });
}

} // namespace localsvc
