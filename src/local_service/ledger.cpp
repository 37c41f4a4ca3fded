/*
 * Changes user balances, splits gift income and reads money amounts from request bodies, all in
 * whole cents or coins with no floating point. Each balance change updates the users row and
 * writes a history row with the resulting balance inside one transaction, so the two stay in step.
 * Code that changed these columns directly would leave the history without a matching row.
 */
#include "ledger.h"

#include "gifting_rules.h"
#include "store.h"

#include <cstdint>

namespace localsvc {

namespace {
// An empty text becomes a typed null variant, so the column holds NULL instead of an empty string.
QVariant textOrNull(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}
} // namespace

std::optional<qint64> moveMoney(Database& db, qint64 userId, Account account, qint64 amount, const LedgerEntry& entry)
{
    // The column name is one of two constants, never caller text.
    const QString column
        = account == Account::Balance ? QStringLiteral("balance_cents") : QStringLiteral("withdrawable_cents");
    return db.transaction([&]() -> std::optional<qint64> {
        // The amount is signed, and the test sits in the UPDATE itself, so no other change can
        // slip in between check and write. From 500, -500 leaves 0 and -700 changes nothing. An
        // unknown user also changes no row, so the empty result covers both cases.
        const int changed
            = db.exec(QStringLiteral("UPDATE users SET %1 = %1 + ? WHERE id = ? AND %1 + ? >= 0").arg(column),
                { amount, userId, amount });
        if (changed != 1)
            return std::nullopt;
        const qint64 after
            = db.scalar(QStringLiteral("SELECT %1 FROM users WHERE id = ?").arg(column), { userId }).toLongLong();
        db.insert(QStringLiteral("INSERT INTO wallet_ledger(user_id, account, amount, balance_after, kind, ref_type, "
                                 "ref_id, remark, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
            { userId, account == Account::Balance ? QStringLiteral("balance") : QStringLiteral("withdrawable"), amount,
                after, entry.kind, textOrNull(entry.refType), textOrNull(entry.refId), entry.remark,
                entry.at.isEmpty() ? Store::timestamp() : entry.at });
        return after;
    });
}

// Follows the same steps as moveMoney, but on star_coins and with its own history table.
std::optional<qint64> moveStarCoins(Database& db, qint64 userId, qint64 amount, const LedgerEntry& entry)
{
    return db.transaction([&]() -> std::optional<qint64> {
        const int changed = db.exec(
            QStringLiteral("UPDATE users SET star_coins = star_coins + ? WHERE id = ? AND star_coins + ? >= 0"),
            { amount, userId, amount });
        if (changed != 1)
            return std::nullopt;
        const qint64 after
            = db.scalar(QStringLiteral("SELECT star_coins FROM users WHERE id = ?"), { userId }).toLongLong();
        db.insert(QStringLiteral("INSERT INTO star_coin_txns(user_id, kind, amount, balance_after, remark, ref_type, "
                                 "ref_id, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
            { userId, entry.kind, amount, after, entry.remark, textOrNull(entry.refType), textOrNull(entry.refId),
                entry.at.isEmpty() ? Store::timestamp() : entry.at });
        return after;
    });
}

GiftSplit splitGift(qint64 grossCents, bool hostInGuild)
{
    GiftSplit split;
    split.hostCents = grossCents * 60 / 100;
    split.guildCents = hostInGuild ? grossCents * 10 / 100 : 0;
    // The platform takes the remainder, so cents lost to rounding down aren't dropped. For 99 with
    // a guild the parts are 59, 9 and 31; without one they are 59, 0 and 40.
    split.platformCents = grossCents - split.hostCents - split.guildCents;
    return split;
}

qint64 requireCents(const HttpCall& call, const char* key, const QString& what, qint64 cap)
{
    const auto it = call.body.find(key);
    if (it == call.body.end() || it->is_null())
        throw badRequest(QStringLiteral("请填写%1").arg(what));
    // A float is refused even when it is whole (1000.0): amounts travel as
    // integer cents, and a float on the wire means the sender computed in
    // floating point.
    if (it->is_number_float())
        throw badRequest(QStringLiteral("%1需为整数（单位：分）").arg(what));
    if (!it->is_number_integer())
        throw badRequest(QStringLiteral("%1格式不正确").arg(what));
    // Compared as unsigned first: a value above the qint64 maximum would turn negative below and
    // be reported as not positive. The cast needs a cap that isn't negative.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(cap))
        throw badRequest(QStringLiteral("%1不能超过 ¥%2").arg(what, yuanText(cap)));
    const qint64 cents = it->get<qint64>();
    if (cents <= 0)
        throw badRequest(QStringLiteral("%1必须大于 0").arg(what));
    if (cents > cap)
        throw badRequest(QStringLiteral("%1不能超过 ¥%2").arg(what, yuanText(cap)));
    return cents;
}

} // namespace localsvc
