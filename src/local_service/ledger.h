#pragma once
// The only way the service changes a user's money or star coins: each change
// updates the users row and writes its ledger line in the caller's
// transaction, so balance_cents, withdrawable_cents and star_coins always
// equal the sums of their ledger lines.
#include "database.h"
#include "http_call.h"

#include <optional>

namespace localsvc {

enum class Account {
    Balance, // users.balance_cents, the money a user paid in
    Withdrawable, // users.withdrawable_cents, a host's income
};

struct LedgerEntry {
    QString kind;
    QString refType;
    QString refId;
    QString remark;
    QString at; // empty: now
};

// Adds `amount` (signed cents) to the account. A debit goes through only
// when the account covers it, checked by the UPDATE itself so that two
// debits racing each other cannot overdraw. Yields the balance after, or
// nothing when the account did not cover the debit (then nothing changed).
// Must run inside a transaction.
std::optional<qint64> moveMoney(Database& db, qint64 userId, Account account, qint64 amount, const LedgerEntry& entry);

// The same for star coins, recorded in star_coin_txns.
std::optional<qint64> moveStarCoins(Database& db, qint64 userId, qint64 amount, const LedgerEntry& entry);

// How a gift's value is shared: the host 60 % and, when the host belongs to
// a guild, the guild 10 % (both rounded down); the platform keeps the rest,
// so the three always add up to the gift's value.
struct GiftSplit {
    qint64 hostCents = 0;
    qint64 guildCents = 0;
    qint64 platformCents = 0;
};
GiftSplit splitGift(qint64 grossCents, bool hostInGuild);

// An amount of money in a request body: a JSON integer from 1 to `cap`.
// Anything else (missing, a string, a fraction or a float such as 1000.0,
// zero, negative, above the cap) is a 400 whose message starts with `what`.
qint64 requireCents(const HttpCall& call, const char* key, const QString& what, qint64 cap);

} // namespace localsvc
