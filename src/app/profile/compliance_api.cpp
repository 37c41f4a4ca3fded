/*
 * Talks to the compliance endpoints and turns their JSON into typed records. A read awaits the
 * client and hands the answer to a plain FromJson function, which does no I/O and can be run on a
 * bare Json value. A JsonKindError thrown there passes through the coroutine to whoever awaits it.
 * The writes build a body and ignore the answer, so the service's resulting values are seen only
 * by reading again.
 */
#include "compliance_api.h"

#include "json_read.h"

namespace compliance {

namespace {

// Each element of a list member by its text form, at most maxListEntries;
// none when the member is absent or null.
QStringList textLines(const Json& obj, const char* key)
{
    QStringList lines;
    const Json* list = jr::member(obj, key);
    if (!list)
        return lines;
    if (!list->is_array())
        throw JsonKindError(std::string("key '") + key + "' is not a list");
    for (const Json& element : *list) {
        // The cap is checked before an element is converted, so a longer list is cut off silently.
        if (lines.size() >= maxListEntries)
            break;
        lines << jr::clipText(jsonTextForm(element));
    }
    return lines;
}

// Keeps "no value" apart from zero: an absent or null key gives nullopt, while 0 comes back as 0.
std::optional<qint64> integerOrNone(const Json& obj, const char* key)
{
    if (!jr::member(obj, key))
        return std::nullopt;
    return jr::integer(obj, key);
}

// The reverse of integerOrNone(): no limit becomes an explicit null, so the key stays in the body.
Json limitOrNull(std::optional<qint64> cents)
{
    return cents ? Json(*cents) : Json(nullptr);
}

} // namespace

RewardRules rewardRulesFromJson(const Json& answer)
{
    const Json& obj = jr::object(answer, "reward rules");
    RewardRules rules;
    // The record's own default title serves as the fallback, while the version and content fall
    // back to empty text.
    rules.title = jr::text(obj, "title", rules.title);
    rules.version = jr::text(obj, "version", QString());
    rules.content = jr::text(obj, "content", QString());
    rules.rules = textLines(obj, "rules");
    return rules;
}

QStringList negativeListFromJson(const Json& answer)
{
    return textLines(jr::object(answer, "negative list"), "items");
}

QList<Notice> noticesFromJson(const Json& answer)
{
    QList<Notice> out;
    if (answer.is_null())
        return out;
    if (!answer.is_array())
        throw JsonKindError("expected a list of notices");
    // Only the first few are shown; the rest are not even read.
    for (const Json& element : answer) {
        // Leaving here means that a malformed entry past the limit cannot fail the whole answer.
        if (out.size() >= shownNotices)
            break;
        const Json& obj = jr::object(element, "notice");
        out << Notice { jr::text(obj, "title", QString()), jr::text(obj, "content", QString()) };
    }
    return out;
}

RewardLimits rewardLimitsFromJson(const Json& answer)
{
    const Json& obj = jr::object(answer, "reward limits");
    RewardLimits limits;
    limits.singleMaxCents = integerOrNone(obj, "singleMaxCents");
    limits.dailyMaxCents = integerOrNone(obj, "dailyMaxCents");
    // An absent key leaves the optional unset, so callers can tell "not given" from false. A value
    // of another type is an error and is not converted.
    if (const Json* remind = jr::member(obj, "remindEnabled")) {
        if (!remind->is_boolean())
            throw JsonKindError("key 'remindEnabled' is not a boolean");
        limits.remindEnabled = remind->get<bool>();
    }
    // Without a threshold in the answer the record keeps its own default.
    limits.remindThresholdCents = integerOrNone(obj, "remindThresholdCents").value_or(limits.remindThresholdCents);
    return limits;
}

MinorProtection minorProtectionFromJson(const Json& answer)
{
    const Json& obj = jr::object(answer, "minor protection");
    MinorProtection minor;
    minor.ageBand = jr::text(obj, "ageBand", minor.ageBand);
    minor.verificationStatus = jr::text(obj, "verificationStatus", minor.verificationStatus);
    return minor;
}

// Public unless the service says a plain false. {"rankPublic": false} gives false; {}, null and
// {"rankPublic": "false"} all give true.
bool rankPublicFromJson(const Json& answer)
{
    if (!answer.is_object())
        return true;
    const auto it = answer.find("rankPublic");
    return !(it != answer.end() && it->is_boolean() && !it->get<bool>());
}

// The client is taken by value, so the coroutine's frame holds its own copy while it waits and
// does not depend on the caller's.
QCoro::Task<RewardRules> rewardRules(ApiClient api)
{
    const Json answer
        = co_await api.get(QStringLiteral("/api/v1/compliance/reward-rules"), Json::object(), /*auth=*/false);
    co_return rewardRulesFromJson(answer);
}

QCoro::Task<QStringList> negativeList(ApiClient api)
{
    const Json answer
        = co_await api.get(QStringLiteral("/api/v1/compliance/negative-list"), Json::object(), /*auth=*/false);
    co_return negativeListFromJson(answer);
}

QCoro::Task<QList<Notice>> notices(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/compliance/notices"), Json::object(), /*auth=*/false);
    co_return noticesFromJson(answer);
}

QCoro::Task<RewardLimits> rewardLimits(ApiClient api)
{
    // This read and the next two leave the auth argument at its default, unlike the three above,
    // which turn it off.
    const Json answer = co_await api.get(QStringLiteral("/api/v1/compliance/reward-limits"));
    co_return rewardLimitsFromJson(answer);
}

QCoro::Task<MinorProtection> minorProtection(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/compliance/minor-protection"));
    co_return minorProtectionFromJson(answer);
}

QCoro::Task<bool> rankPublic(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/me/rank-visibility"));
    co_return rankPublicFromJson(answer);
}

QCoro::Task<> saveLimits(
    ApiClient api, std::optional<qint64> singleMaxCents, std::optional<qint64> dailyMaxCents, bool remindEnabled)
{
    Json body = Json::object();
    body["singleMaxCents"] = limitOrNull(singleMaxCents);
    body["dailyMaxCents"] = limitOrNull(dailyMaxCents);
    body["remindEnabled"] = remindEnabled;
    body["confirm"] = true;
    co_await api.post(QStringLiteral("/api/v1/compliance/reward-limits"), body);
}

// Posts to the same path as saveLimits() but without the limit keys, whereas saveLimits() always
// sends them, as null when unset.
QCoro::Task<> setReminder(ApiClient api, bool remindEnabled)
{
    Json body = Json::object();
    body["remindEnabled"] = remindEnabled;
    body["confirm"] = true;
    co_await api.post(QStringLiteral("/api/v1/compliance/reward-limits"), body);
}

QCoro::Task<> declareAgeBand(ApiClient api, QString ageBand)
{
    // What each band declares with it: a guardian's consent for 8-16, a
    // proof of income for 16-18, nothing otherwise.
    Json body = Json::object();
    body["ageBand"] = ss(ageBand);
    // Both flags go out with every band: "teen" sends false and true, "adult" sends false for
    // both.
    body["guardianConsent"] = ageBand == QStringLiteral("minor");
    body["incomeVerified"] = ageBand == QStringLiteral("teen");
    co_await api.post(QStringLiteral("/api/v1/compliance/minor-protection"), body);
}

QCoro::Task<> setRankPublic(ApiClient api, bool rankPublic)
{
    Json body = Json::object();
    body["rankPublic"] = rankPublic;
    co_await api.put(QStringLiteral("/api/v1/me/rank-visibility"), body);
}

} // namespace compliance
