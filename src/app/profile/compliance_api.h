#pragma once
// The compliance area of the service: the public gifting rules, the
// forbidden practices, the governance notices, and the signed-in user's
// reward limits, age band and rank visibility. Paths and reply shapes live
// here. Calls throw ApiException for a service failure and JsonKindError for
// an answer of the wrong shape.
#include "api.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace compliance {

// Lists from the service are cut to this many entries: the page lays every
// entry out, and nothing real comes near it.
inline constexpr qsizetype maxListEntries = 100;
// Only the newest notices are shown.
inline constexpr qsizetype shownNotices = 5;

struct RewardRules {
    QString title = QStringLiteral("打赏规则");
    QString version;
    QString content;
    QStringList rules; // each element by its text form
};

struct Notice {
    Q_GADGET
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString content MEMBER content CONSTANT)
public:
    QString title;
    QString content;
};

struct RewardLimits {
    std::optional<qint64> singleMaxCents;
    std::optional<qint64> dailyMaxCents;
    // Absent and false are told apart: saving treats absent as on.
    std::optional<bool> remindEnabled;
    qint64 remindThresholdCents = 50000;
};

struct MinorProtection {
    QString ageBand = QStringLiteral("unknown");
    QString verificationStatus = QStringLiteral("pending");
};

// Readers of the reply bodies, for the calls below and the tests.
RewardRules rewardRulesFromJson(const Json& answer);
QStringList negativeListFromJson(const Json& answer);
QList<Notice> noticesFromJson(const Json& answer);
RewardLimits rewardLimitsFromJson(const Json& answer);
MinorProtection minorProtectionFromJson(const Json& answer);
// False only for the boolean false; any other value, or none, is public.
bool rankPublicFromJson(const Json& answer);

// GET /api/v1/compliance/reward-rules (public).
QCoro::Task<RewardRules> rewardRules(ApiClient api);
// GET /api/v1/compliance/negative-list (public): its `items`.
QCoro::Task<QStringList> negativeList(ApiClient api);
// GET /api/v1/compliance/notices (public): the first `shownNotices`, in the
// order received; a null answer is none.
QCoro::Task<QList<Notice>> notices(ApiClient api);
// GET /api/v1/compliance/reward-limits.
QCoro::Task<RewardLimits> rewardLimits(ApiClient api);
// GET /api/v1/compliance/minor-protection.
QCoro::Task<MinorProtection> minorProtection(ApiClient api);
// GET /api/v1/me/rank-visibility.
QCoro::Task<bool> rankPublic(ApiClient api);

// POST /api/v1/compliance/reward-limits with both limits (none goes as null).
QCoro::Task<> saveLimits(
    ApiClient api, std::optional<qint64> singleMaxCents, std::optional<qint64> dailyMaxCents, bool remindEnabled);
// POST /api/v1/compliance/reward-limits with the reminder alone.
QCoro::Task<> setReminder(ApiClient api, bool remindEnabled);
// POST /api/v1/compliance/minor-protection: the band and the declarations
// that go with it.
QCoro::Task<> declareAgeBand(ApiClient api, QString ageBand);
// PUT /api/v1/me/rank-visibility.
QCoro::Task<> setRankPublic(ApiClient api, bool rankPublic);

} // namespace compliance
