// Gifting compliance: the platform's published rules and notices, and each
// user's limits, spending reminder, minor protection and rank visibility.
#include "api_routes.h"
#include "gifting_rules.h"
#include "store.h"

namespace localsvc {

namespace {

const char* const kRulesTitle = "Velmora文化打赏规则";
// The last entry of kNotices repeats this version in its title, so change both together.
const char* const kRulesVersion = "2026.1";
const char* const kRulesContent = "为倡导理性消费、保护未成年人合法权益，平台依据网络直播打赏相关管理规定制定本规则。"
                                  "打赏是用户自愿的赠与行为，请根据自身经济状况量力而行。";
// Sent to clients in this order. The ages and the ¥500 threshold are plain text here, so a change
// to the enforced values must be repeated by hand.
const char* const kRules[] = {
    "虚拟礼物一经送出即为自愿赠与，不支持退回，也不能反向兑换为现金",
    "8 岁以下用户禁止打赏；8-16 岁需监护人同意；16-18 岁需监护人同意或收入证明",
    "你可以设置单次和单日打赏上限，超出上限的打赏会被直接拒绝",
    "单笔打赏达到提醒阈值（默认 ¥500）时，需要你再次确认后才会送出",
    "修改打赏限额需二次确认，确认后立即生效",
    "未经你本人同意，平台不公开展示你的消费数据，你可随时在贡献榜中匿名",
    "主播不得以任何方式诱导、暗示或强迫用户打赏",
};

const char* const kNegativeList[] = {
    "以虚构身份、虚假宣传或感情欺骗等方式诱导用户打赏",
    "把打赏金额作为连麦、PK、排名等互动的唯一或主要条件",
    "设置「打赏返现」「打赏抽奖」等以小博大的营销玩法",
    "组织或雇用人员虚假打赏、刷榜，制造虚假热度",
    "向未成年人推销打赏，或诱导其使用他人账号打赏",
    "以低俗、色情或危险行为换取打赏",
    "承诺打赏后提供线下见面、私下联系等额外服务",
    "通过代充、折扣币等非官方渠道买卖星币",
};

struct Notice {
    const char* title;
    const char* content;
};

// Newest first.
const Notice kNotices[] = {
    { "关于打赏限额功能上线的公告",
        "即日起，所有用户均可在「打赏合规设置」中设置单次与单日打赏上限，超出上限的打赏将被自动拦截。" },
    { "未成年人保护专项行动",
        "平台持续开展未成年人保护专项行动：8 岁以下用户禁止打赏，8-18 岁用户打赏须满足监护人同意等条件。" },
    { "贡献榜匿名展示说明",
        "未经本人同意，平台不再公开展示用户的消费数据。关闭公开展示后，你在榜单中将以「匿名用户」出现。" },
    { "整治诱导打赏行为的通报", "本月共处理诱导打赏的直播间 23 个，已对相关主播分别予以警告、限流或封禁处理。" },
    { "深夜时段理性消费提醒", "夜间 22 点至次日 6 点请注意休息、理性消费；如发现异常消费，可联系客服申请核查。" },
    { "星币充值安全提示", "请仅通过官方渠道充值星币。代充、折扣币均存在账号被盗和资金损失的风险，平台不予认可。" },
    { "打赏规则修订说明（2026.1）",
        "本次修订新增单日打赏上限、大额打赏二次确认和修改限额二次确认等条款，自发布之日起施行。" },
};

// The values saveMinorProtection accepts, matched exactly. The list is built on the first call and
// shared by reference afterwards.
const QStringList& ageBands()
{
    static const QStringList bands { QStringLiteral("adult"), QStringLiteral("teen"), QStringLiteral("minor"),
        QStringLiteral("child") };
    return bands;
}

Json centsOrNull(const std::optional<qint64>& cents)
{
    // Tests whether a limit is present, not its value: a limit of 0 goes out as 0, and null means
    // no limit.
    return cents ? Json(*cents) : Json(nullptr);
}

// A single object serves all the routes in the table below, so it holds just the store reference;
// anything belonging to one request stays in the HttpCall or in locals.
class ComplianceApi {
public:
    explicit ComplianceApi(ApiContext context) : s(context.store) { }
    Store& s;
    Database& db() { return s.db(); }

    Json rewardRules(HttpCall&)
    {
        Json rules = Json::array();
        for (const char* rule : kRules)
            rules.push_back(rule);
        return Json { { "title", kRulesTitle }, { "version", kRulesVersion }, { "content", kRulesContent },
            { "rules", rules } };
    }

    Json negativeList(HttpCall&)
    {
        Json items = Json::array();
        for (const char* item : kNegativeList)
            items.push_back(item);
        return Json { { "items", items } };
    }

    Json notices(HttpCall&)
    {
        Json out = Json::array();
        for (const Notice& n : kNotices)
            out.push_back(Json { { "title", n.title }, { "content", n.content } });
        return out;
    }

    Json limitsJson(qint64 userId)
    {
        // Used for both reading and saving, so a save answers with what is now stored. The day's
        // total comes from a separate query, not from the settings.
        const GiftingSettings settings = GiftingSettings::of(s.requireUser(userId));
        return Json {
            { "singleMaxCents", centsOrNull(settings.singleMaxCents) },
            { "dailyMaxCents", centsOrNull(settings.dailyMaxCents) },
            { "remindEnabled", settings.remindEnabled },
            { "remindThresholdCents", settings.remindThresholdCents },
            { "todayCents", giftedTodayCents(db(), userId) },
        };
    }

    Json rewardLimits(HttpCall& call) { return limitsJson(call.user()); }

    // A limit key that is present sets the limit (null: none); an absent one
    // leaves it as it is. Changing a limit needs `confirm`.
    std::optional<std::optional<qint64>> limitField(HttpCall& call, const char* key, const QString& label)
    {
        // The outer optional says whether the key was sent, the inner one whether there is a
        // limit. An absent key gives an empty outer value, null gives a set outer value with an
        // empty inner one, and 5000 gives a limit of 5000 cents (¥50).
        const auto it = call.body.find(key);
        if (it == call.body.end())
            return std::nullopt;
        // The inner type is spelled out because returning std::nullopt here would mean "key
        // absent" and leave the old limit in place.
        if (it->is_null())
            return std::optional<qint64>();
        const QString wrong = QStringLiteral("%1需为不小于 0 的整数（单位：分），留空表示不限").arg(label);
        std::optional<qint64> value;
        try {
            value = call.integer(key);
        } catch (const ApiError&) {
            // Replaces the general parsing error with one that names the limit, so a wrong type
            // and a negative number read the same to the user.
            throw badRequest(wrong);
        }
        // 0 passes and is a real limit, distinct from null.
        if (!value || *value < 0)
            throw badRequest(wrong);
        return value;
    }

    Json saveRewardLimits(HttpCall& call)
    {
        // The fields are parsed and checked before the transaction starts, so a malformed one is
        // refused before anything is written.
        const auto single = limitField(call, "singleMaxCents", QStringLiteral("单次打赏上限"));
        const auto daily = limitField(call, "dailyMaxCents", QStringLiteral("单日打赏上限"));
        const auto remind = call.flag("remindEnabled");
        const auto threshold = call.integer("remindThresholdCents");
        const bool confirmed = call.flag("confirm").value_or(false);
        if (threshold && *threshold < 1)
            throw badRequest(QStringLiteral("提醒金额需大于 0"));

        db().transaction([&] {
            // The current limits are read in the same transaction as the updates, so the
            // confirmation check compares against the values about to be replaced.
            const GiftingSettings current = GiftingSettings::of(s.requireUser(call.user()));
            // Compares values, not the presence of keys. With 5000 stored, sending 5000 again
            // needs no confirmation, while 6000 or null does. The reminder settings don't count as
            // limits here.
            const bool changesLimit
                = (single && *single != current.singleMaxCents) || (daily && *daily != current.dailyMaxCents);
            // Thrown ahead of the first update, so an unconfirmed request leaves the reminder
            // settings unchanged too.
            if (changesLimit && !confirmed)
                throw badRequest(QStringLiteral("修改打赏限额需要二次确认"));
            const auto bindCents = [](const std::optional<qint64>& cents) {
                // An empty limit is bound as a typed null, which stores NULL in the column rather
                // than 0.
                return cents ? QVariant(*cents) : QVariant(QMetaType::fromType<qint64>());
            };
            // Tests the outer optional, so an explicit null gets in here and clears the limit.
            if (single)
                db().exec(QStringLiteral("UPDATE users SET single_max_cents = ? WHERE id = ?"),
                    { bindCents(*single), call.user() });
            if (daily)
                db().exec(QStringLiteral("UPDATE users SET daily_max_cents = ? WHERE id = ?"),
                    { bindCents(*daily), call.user() });
            if (remind)
                db().exec(QStringLiteral("UPDATE users SET remind_enabled = ? WHERE id = ?"),
                    { *remind ? 1 : 0, call.user() });
            if (threshold)
                db().exec(QStringLiteral("UPDATE users SET remind_threshold_cents = ? WHERE id = ?"),
                    { *threshold, call.user() });
        });
        return limitsJson(call.user());
    }

    Json protectionJson(qint64 userId)
    {
        const GiftingSettings settings = GiftingSettings::of(s.requireUser(userId));
        return Json {
            { "ageBand", ss(settings.ageBand) },
            { "verificationStatus", ss(settings.verificationStatus) },
            { "guardianConsent", settings.guardianConsent },
            { "incomeVerified", settings.incomeVerified },
        };
    }

    Json minorProtection(HttpCall& call) { return protectionJson(call.user()); }

    Json saveMinorProtection(HttpCall& call)
    {
        // A missing band becomes an empty string, which is not in the list, so it is refused like
        // an unknown one.
        const QString band = call.text("ageBand").value_or(QString()).trimmed();
        if (!ageBands().contains(band))
            throw badRequest(QStringLiteral("请选择年龄段"));
        // An absent flag counts as false, so a save replaces the whole declaration: sending just
        // ageBand withdraws an earlier guardian consent. This differs from saveRewardLimits, where
        // absent keys keep their values.
        const bool consent = call.flag("guardianConsent").value_or(false);
        const bool income = call.flag("incomeVerified").value_or(false);
        // The status is derived from the other three values and written in the same statement,
        // which keeps the four in step. Code that changes one of them elsewhere must recompute it.
        db().exec(QStringLiteral("UPDATE users SET age_band = ?, guardian_consent = ?, income_verified = ?, "
                                 "verification_status = ? WHERE id = ?"),
            { band, consent ? 1 : 0, income ? 1 : 0, verificationStatusFor(band, consent, income), call.user() });
        return protectionJson(call.user());
    }

    Json rankVisibility(HttpCall& call)
    {
        return Json { { "rankPublic", s.requireUser(call.user()).value(QStringLiteral("rank_visible")).toBool() } };
    }

    Json saveRankVisibility(HttpCall& call)
    {
        const auto visible = call.flag("rankPublic");
        // There is no default here: a missing flag is refused rather than taken as a choice to
        // hide or show the user.
        if (!visible)
            throw badRequest(QStringLiteral("请选择是否在贡献榜公开展示"));
        db().exec(QStringLiteral("UPDATE users SET rank_visible = ? WHERE id = ?"), { *visible ? 1 : 0, call.user() });
        // Answers through the GET handler, which ignores the body and reads the stored value
        // again.
        return rankVisibility(call);
    }
};

} // namespace

void addComplianceRoutes(Router& router, ApiContext context)
{
    // The Signed handlers rely on call.user(), so they can't be made Public as they stand; the
    // three Public ones don't use the call. ComplianceApi is named explicitly because it can't be
    // deduced from a braced list.
    addApiRoutes<ComplianceApi>(router, context,
        {
            { "GET", "/api/v1/compliance/reward-rules", Access::Public, &ComplianceApi::rewardRules },
            { "GET", "/api/v1/compliance/negative-list", Access::Public, &ComplianceApi::negativeList },
            { "GET", "/api/v1/compliance/notices", Access::Public, &ComplianceApi::notices },
            { "GET", "/api/v1/compliance/reward-limits", Access::Signed, &ComplianceApi::rewardLimits },
            { "POST", "/api/v1/compliance/reward-limits", Access::Signed, &ComplianceApi::saveRewardLimits },
            { "GET", "/api/v1/compliance/minor-protection", Access::Signed, &ComplianceApi::minorProtection },
            { "POST", "/api/v1/compliance/minor-protection", Access::Signed, &ComplianceApi::saveMinorProtection },
            { "GET", "/api/v1/me/rank-visibility", Access::Signed, &ComplianceApi::rankVisibility },
            { "PUT", "/api/v1/me/rank-visibility", Access::Signed, &ComplianceApi::saveRankVisibility },
        });
}

} // namespace localsvc
