// Real-name verification: the user's own status and submission, and the
// administrators' review. Clear names and numbers never leave this file's
// handlers: they are sealed before storage and only masks are answered.
#include "api_routes.h"
#include "profile_rules.h"
#include "store.h"

namespace localsvc {

namespace {

constexpr int kReviewListLimit = 100;
constexpr int kRejectReasonMaxLength = 100;

// Text bound to a sealed value, such as "user:7:name" for user 7. submit() seals with it and
// masks() opens with it, so both must build the same string; a change to the format would leave
// rows already stored unable to open, and their masks would turn null.
QString sealContext(qint64 userId, const char* field)
{
    return QStringLiteral("user:%1:%2").arg(userId).arg(QLatin1String(field));
}

// Handlers for both sides of the process. The status is kept twice, in users.real_name_status and
// in the submission row, and submit() and decide() are the two places that write it, each updating
// both tables in one transaction. Their answers, and that of mine(), come from statusJson(), which
// reads the stored rows again.
class RealNameApi {
public:
    explicit RealNameApi(ApiContext context) : s(context.store) { }
    Store& s;
    Database& db() { return s.db(); }

    // At most one row per user: the upsert in submit() conflicts on user_id and replaces the
    // earlier submission instead of adding another.
    std::optional<Row> submission(qint64 userId)
    {
        return db().one(QStringLiteral("SELECT * FROM real_name_submissions WHERE user_id = ?"), { userId });
    }

    // Masks come from opening the sealed values; a value that no longer
    // opens (another key file) shows as unknown rather than failing.
    void masks(qint64 userId, const std::optional<Row>& row, Json& into)
    {
        // Set to null first, so both keys are present in the answer even without a row or when a
        // value does not open.
        into["realNameMask"] = nullptr;
        into["idNumberMask"] = nullptr;
        if (!row)
            return;
        if (const auto name
            = s.vault().unseal(row->value(QStringLiteral("name_sealed")).toString(), sealContext(userId, "name")))
            into["realNameMask"] = ss(RealNameVault::maskName(*name));
        // Opened separately from the name, so one mask can be filled while the other stays null.
        if (const auto number
            = s.vault().unseal(row->value(QStringLiteral("number_sealed")).toString(), sealContext(userId, "number")))
            into["idNumberMask"] = ss(RealNameVault::maskNumber(*number));
    }

    // The user's record holds the status (seeded users are verified without
    // a submission); the submission adds masks and a rejection's reason.
    Json statusJson(qint64 userId)
    {
        const Row user = s.requireUser(userId);
        const QString status = user.value(QStringLiteral("real_name_status")).toString();
        const auto row = submission(userId);
        Json out { { "status", ss(status) }, { "requiredForStreaming", true } };
        masks(userId, row, out);
        // A reason is answered only while the user's status is "rejected" and a submission exists;
        // in other states the key is present but null.
        out["rejectReason"] = status == QLatin1String("rejected") && row
            ? Store::textOrNull(row->value(QStringLiteral("reject_reason")))
            : Json(nullptr);
        out["autoApprove"] = s.config().realNameAutoApprove;
        return out;
    }

    Json mine(HttpCall& call) { return statusJson(call.user()); }

    // Validates the input, then refuses users who are pending or verified; a rejected user gets
    // through and may submit again. With auto-approval the submission is stored as verified at
    // once, otherwise it waits for decide().
    Json submit(HttpCall& call)
    {
        const qint64 userId = call.user();
        // A missing field becomes empty text and so meets the same length rule as a name that is
        // too short.
        const QString name = checkedRealName(call.text("realName").value_or(QString()));
        const QString number = checkedIdNumber(call.text("idNumber").value_or(QString()));
        const QString status = s.requireUser(userId).value(QStringLiteral("real_name_status")).toString();
        if (status == QLatin1String("pending"))
            throw conflict(QStringLiteral("资料审核中，请耐心等待"));
        if (status == QLatin1String("verified"))
            throw conflict(QStringLiteral("已完成实名认证，无需重复提交"));

        // Sealing the same number twice gives different text, so equality can only be searched
        // through this digest.
        const QString digest = s.vault().numberDigest(number);
        const QString next = s.config().realNameAutoApprove ? QStringLiteral("verified") : QStringLiteral("pending");
        // One timestamp serves both columns: an auto-approved row has equal submitted_at and
        // reviewed_at, a pending one has a null reviewed_at.
        const QString now = Store::timestamp();
        const QVariant reviewedAt
            = s.config().realNameAutoApprove ? QVariant(now) : QVariant(QMetaType::fromType<QString>());
        // The check for the number and both writes share a transaction, so the number is not
        // claimed between them and the two statuses change together.
        db().transaction([&] {
            // Only pending and verified rows hold a number. If user 7 was rejected with it, user 9
            // may submit the same number; the user's own row is left out so that a resubmission
            // does not collide with itself.
            const bool held = db().one(QStringLiteral("SELECT 1 FROM real_name_submissions WHERE number_digest = ? "
                                                      "AND user_id <> ? AND status IN ('pending', 'verified')"),
                                      { digest, userId })
                                  .has_value();
            if (held)
                throw conflict(QStringLiteral("该身份证号已被其他账号使用"));
            // A resubmission overwrites the old row completely, clearing the earlier reason and
            // reviewer so they don't appear beside the new data.
            db().exec(QStringLiteral("INSERT INTO real_name_submissions(user_id, status, name_sealed, number_sealed, "
                                     "number_digest, reject_reason, submitted_at, reviewed_at, reviewer_id) "
                                     "VALUES(?, ?, ?, ?, ?, NULL, ?, ?, NULL) ON CONFLICT(user_id) DO UPDATE SET "
                                     "status = excluded.status, name_sealed = excluded.name_sealed, "
                                     "number_sealed = excluded.number_sealed, number_digest = excluded.number_digest, "
                                     "reject_reason = NULL, submitted_at = excluded.submitted_at, "
                                     "reviewed_at = excluded.reviewed_at, reviewer_id = NULL"),
                { userId, next, s.vault().seal(name, sealContext(userId, "name")),
                    s.vault().seal(number, sealContext(userId, "number")), digest, now, reviewedAt });
            db().exec(QStringLiteral("UPDATE users SET real_name_status = ? WHERE id = ?"), { next, userId });
        });
        return statusJson(userId);
    }

    // The admin routes ask only for a signed-in user, so each admin handler must call this first.
    // The role is read from the store on each call, not taken from the session.
    void requireAdmin(HttpCall& call)
    {
        if (s.requireUser(call.user()).value(QStringLiteral("role")).toString() != QLatin1String("admin"))
            throw ApiError(403, QStringLiteral("无权限执行此操作"));
    }

    Json review(HttpCall& call)
    {
        requireAdmin(call);
        // Without a status parameter the list shows what is waiting for a decision.
        const QString status = call.query(QStringLiteral("status")).value_or(QStringLiteral("pending")).trimmed();
        if (status != QLatin1String("pending") && status != QLatin1String("verified")
            && status != QLatin1String("rejected"))
            throw badRequest(QStringLiteral("不支持的审核状态"));
        // Newest first, with the user id settling equal timestamps so the order is stable. Rows
        // past the limit are cut off, which drops the oldest.
        const QList<Row> rows = db().all(
            QStringLiteral("SELECT r.*, u.nickname FROM real_name_submissions r JOIN users u ON u.id = r.user_id "
                           "WHERE r.status = ? ORDER BY r.submitted_at DESC, r.user_id DESC LIMIT ?"),
            { status, kReviewListLimit });
        Json items = Json::array();
        for (const Row& row : rows) {
            const qint64 userId = row.value(QStringLiteral("user_id")).toLongLong();
            Json item { { "userId", ss(Store::idText(userId)) },
                { "nickname", ss(row.value(QStringLiteral("nickname")).toString()) },
                { "status", ss(row.value(QStringLiteral("status")).toString()) } };
            masks(userId, row, item);
            item["submittedAt"] = ss(row.value(QStringLiteral("submitted_at")).toString());
            items.push_back(std::move(item));
        }
        return Json { { "items", items } };
    }

    // Moves a pending submission to `status`; anything else is a conflict.
    Json decide(HttpCall& call, const QString& status, const QVariant& reason)
    {
        const qint64 userId = call.idParam(QStringLiteral("userId"), QStringLiteral("用户不存在"));
        s.requireUser(userId);
        db().transaction([&] {
            // The condition on 'pending' is the guard against two administrators deciding at once:
            // the second update matches no row, changed is 0, and the first decision stands.
            const int changed = db().exec(QStringLiteral("UPDATE real_name_submissions SET status = ?, "
                                                         "reject_reason = ?, reviewed_at = ?, reviewer_id = ? "
                                                         "WHERE user_id = ? AND status = 'pending'"),
                { status, reason, Store::timestamp(), call.user(), userId });
            // Thrown before the users table is touched, so a refused decision does not alter the
            // user's status.
            if (changed == 0)
                throw conflict(QStringLiteral("该用户没有待审核的实名申请"));
            db().exec(QStringLiteral("UPDATE users SET real_name_status = ? WHERE id = ?"), { status, userId });
        });
        return statusJson(userId);
    }

    Json approve(HttpCall& call)
    {
        requireAdmin(call);
        // An approval passes a null text as the reason.
        return decide(call, QStringLiteral("verified"), QVariant(QMetaType::fromType<QString>()));
    }

    Json reject(HttpCall& call)
    {
        requireAdmin(call);
        const QString reason = call.text("reason").value_or(QString()).trimmed();
        if (reason.isEmpty())
            throw badRequest(QStringLiteral("请填写驳回原因"));
        // Counted in code points, so a character that takes two UTF-16 units, such as an emoji,
        // counts once.
        if (reason.toUcs4().size() > kRejectReasonMaxLength)
            throw badRequest(QStringLiteral("驳回原因最长 %1 个字符").arg(kRejectReasonMaxLength));
        return decide(call, QStringLiteral("rejected"), reason);
    }
};

} // namespace

// Registers the two user routes and the three administrator routes. All use Access::Signed; the
// admin role is checked inside the handlers.
void addRealNameRoutes(Router& router, ApiContext context)
{
    addApiRoutes<RealNameApi>(router, context,
        {
            { "GET", "/api/v1/me/real-name", Access::Signed, &RealNameApi::mine },
            { "POST", "/api/v1/me/real-name", Access::Signed, &RealNameApi::submit },
            { "GET", "/api/v1/admin/real-name", Access::Signed, &RealNameApi::review },
            { "POST", "/api/v1/admin/real-name/{userId}/approve", Access::Signed, &RealNameApi::approve },
            { "POST", "/api/v1/admin/real-name/{userId}/reject", Access::Signed, &RealNameApi::reject },
        });
}

} // namespace localsvc
