/*
 * Decides whether a user may give a certain amount and whether they must confirm it first. A user
 * row is turned into GiftingSettings, the day's total is summed from the gift records, and
 * requireGiftAllowed weighs both against the amount, throwing on the first rule broken. The
 * reminder is a separate question that refuses nothing by itself. Amounts are in cents throughout
 * and become yuan only in messages.
 */
#include "gifting_rules.h"

#include "http_call.h"
#include "store.h"

#include <QDate>
#include <algorithm>

namespace localsvc {

namespace {
// Restricted (young) users may give only this much, whatever they set.
constexpr qint64 kRestrictedSingleCents = 5000;
// Counts the new gift too: after 18000 cents today, a gift of 2500 makes 20500 and is refused,
// although it is under the single cap. Reaching exactly 20000 is allowed.
constexpr qint64 kRestrictedDailyCents = 20000;

// Keeps "no limit" apart from a limit of zero: NULL or a missing column gives nullopt, while a
// stored 0 is a real limit that refuses any positive amount.
std::optional<qint64> optionalCents(const QVariant& value)
{
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toLongLong();
}

ApiError refused(const QString& message)
{
    return ApiError(403, message);
}
} // namespace

// The fallbacks repeat the initial values in the struct, so change both together. The status is
// taken as stored, not derived here from the age fields; code that changes those must store the
// result of verificationStatusFor as well, or the rules keep using the old status.
GiftingSettings GiftingSettings::of(const Row& user)
{
    GiftingSettings s;
    s.singleMaxCents = optionalCents(user.value(QStringLiteral("single_max_cents")));
    s.dailyMaxCents = optionalCents(user.value(QStringLiteral("daily_max_cents")));
    s.remindEnabled = user.value(QStringLiteral("remind_enabled"), 1).toBool();
    s.remindThresholdCents = user.value(QStringLiteral("remind_threshold_cents"), 50000).toLongLong();
    s.ageBand = user.value(QStringLiteral("age_band"), QStringLiteral("unknown")).toString();
    s.guardianConsent = user.value(QStringLiteral("guardian_consent")).toBool();
    s.incomeVerified = user.value(QStringLiteral("income_verified")).toBool();
    s.verificationStatus = user.value(QStringLiteral("verification_status"), QStringLiteral("pending")).toString();
    return s;
}

// What a declared age band allows:
//  - adult (18+): verified, gifts as they like within their own limits;
//  - teen (16-18): verified with proof of own income (they support
//    themselves), restricted with a guardian's consent only, blocked
//    with neither;
//  - minor (8-16): restricted with a guardian's consent, blocked without;
//  - child (under 8): blocked whatever is declared;
//  - nothing declared: pending, treated like an adult until declared.
// Restricted users are held to small platform caps on top of their own limits.
QString verificationStatusFor(const QString& ageBand, bool guardianConsent, bool incomeVerified)
{
    if (ageBand == QLatin1String("adult"))
        return QStringLiteral("verified");
    if (ageBand == QLatin1String("teen")) {
        // Tested before consent, so a teen with both is verified and free of the platform caps.
        if (incomeVerified)
            return QStringLiteral("verified");
        return guardianConsent ? QStringLiteral("restricted") : QStringLiteral("blocked");
    }
    if (ageBand == QLatin1String("minor"))
        return guardianConsent ? QStringLiteral("restricted") : QStringLiteral("blocked");
    if (ageBand == QLatin1String("child"))
        return QStringLiteral("blocked");
    // Any unrecognised band ends here too. requireGiftAllowed has no branch for pending, so only
    // the user's own limits apply.
    return QStringLiteral("pending");
}

// Gives 0 when there are no gifts, because COALESCE replaces the NULL that SUM returns. The
// comparison needs midnight in the same format as created_at, hence Store::timestamp on both
// sides.
qint64 giftedTodayCents(Database& db, qint64 userId)
{
    const QDateTime midnight(QDate::currentDate(), QTime(0, 0));
    return db
        .scalar(QStringLiteral("SELECT COALESCE(SUM(amount_cents), 0) FROM gift_records "
                               "WHERE sender_id = ? AND created_at >= ?"),
            { userId, Store::timestamp(midnight) })
        .toLongLong();
}

// todayCents must not include the gift being judged, since it is added here. The order picks the
// message: blocked first, then platform caps, then the user's own limits.
void requireGiftAllowed(const GiftingSettings& settings, qint64 amountCents, qint64 todayCents)
{
    if (settings.verificationStatus == QLatin1String("blocked")) {
        if (settings.ageBand == QLatin1String("child"))
            throw refused(QStringLiteral("依据未成年人保护规定，8 岁以下禁止打赏"));
        if (settings.ageBand == QLatin1String("minor"))
            throw refused(QStringLiteral("8-16 岁用户需监护人同意后才能打赏"));
        if (settings.ageBand == QLatin1String("teen"))
            throw refused(QStringLiteral("16-18 岁用户需监护人同意或收入证明后才能打赏"));
        throw refused(QStringLiteral("你的账号暂不能打赏"));
    }
    if (settings.verificationStatus == QLatin1String("restricted")) {
        if (amountCents > kRestrictedSingleCents)
            throw refused(QStringLiteral("未成年人单次打赏不能超过 ¥%1").arg(yuanText(kRestrictedSingleCents)));
        if (todayCents + amountCents > kRestrictedDailyCents)
            throw refused(QStringLiteral("未成年人单日打赏不能超过 ¥%1，今日已打赏 ¥%2")
                              .arg(yuanText(kRestrictedDailyCents), yuanText(todayCents)));
    }
    // Restricted users reach this as well, so the lower limit wins: with an own limit of 3000, a
    // gift of 4000 passes the platform cap of 5000 and is refused here.
    if (settings.singleMaxCents && amountCents > *settings.singleMaxCents)
        throw refused(QStringLiteral("超出单次打赏上限（¥%1）").arg(yuanText(*settings.singleMaxCents)));
    if (settings.dailyMaxCents && todayCents + amountCents > *settings.dailyMaxCents)
        throw refused(QStringLiteral("超出单日打赏上限（¥%1），今日已打赏 ¥%2")
                          .arg(yuanText(*settings.dailyMaxCents), yuanText(todayCents)));
}

// Looks at this one gift, not the day's total, and reaching the threshold exactly is enough.
bool needsReminder(const GiftingSettings& settings, qint64 amountCents)
{
    return settings.remindEnabled && amountCents >= settings.remindThresholdCents;
}

// The sign is split off first because integer division would lose it: -5 / 100 is 0, yet the
// result is "-0.05". The remainder is padded to two digits, so 1205 gives "12.05".
QString yuanText(qint64 cents)
{
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 abs = cents < 0 ? -cents : cents;
    return sign + QString::number(abs / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

} // namespace localsvc
