#pragma once
// The user's own gifting settings (limits, reminder, minor protection) and
// the rules the service applies with them whenever a gift is sent.
#include "database.h"

#include <optional>

namespace localsvc {

struct GiftingSettings {
    std::optional<qint64> singleMaxCents; // none: no limit
    std::optional<qint64> dailyMaxCents;
    bool remindEnabled = true;
    qint64 remindThresholdCents = 50000;
    QString ageBand = QStringLiteral("unknown");
    bool guardianConsent = false;
    bool incomeVerified = false;
    QString verificationStatus = QStringLiteral("pending");

    static GiftingSettings of(const Row& user);
};

// The status that follows from what the user declared about their age.
QString verificationStatusFor(const QString& ageBand, bool guardianConsent, bool incomeVerified);

// Cents the user has given in gifts since the start of today, local time.
qint64 giftedTodayCents(Database& db, qint64 userId);

// Throws a 403 with the reason shown to the user when the gift may not go.
void requireGiftAllowed(const GiftingSettings& settings, qint64 amountCents, qint64 todayCents);

// Whether the amount needs the user to confirm the spending reminder.
bool needsReminder(const GiftingSettings& settings, qint64 amountCents);

QString yuanText(qint64 cents); // "10.00"

} // namespace localsvc
