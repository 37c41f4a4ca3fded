// Profiles: a user's public card, editing one's own, the avatars on offer
// and the global ranking of givers.
#include "api_routes.h"
#include "images.h"
#include "profile_rules.h"
#include "store.h"

namespace localsvc {

namespace {

// Upper bound of rows in the ranking, bound to the query's LIMIT.
constexpr int kGlobalRankSize = 100;

class ProfileApi {
public:
    explicit ProfileApi(ApiContext context) : s(context.store) { }
    Store& s;
    Database& db() { return s.db(); }

    Json user(HttpCall& call)
    {
        const qint64 id = call.idParam(QStringLiteral("userId"), QStringLiteral("用户不存在"));
        return s.publicUserJson(s.requireUser(id));
    }

    // The same list that update() checks a new avatar against, so what is offered here is accepted
    // there.
    Json avatars(HttpCall&)
    {
        Json list = Json::array();
        for (const QString& url : Images::avatarUrls())
            list.push_back(Json { { "url", ss(url) } });
        return Json { { "avatars", list } };
    }

    // Everyone who has given gifts, by the star coins given in all.
    Json globalRank(HttpCall&)
    {
        // Gifts are added up per sender, so users who gave nothing do not appear. Among equal
        // totals the earlier first gift wins: of two users with 500 coins, the one who began
        // giving sooner stands higher.
        const QList<Row> rows
            = db().all(QStringLiteral("SELECT g.sender_id, SUM(g.star_coins) AS coins, SUM(g.amount_cents) AS cents, "
                                      "MIN(g.created_at) AS first_at, u.nickname, u.avatar_url, u.rank_visible "
                                      "FROM gift_records g JOIN users u ON u.id = g.sender_id "
                                      "GROUP BY g.sender_id ORDER BY coins DESC, first_at ASC LIMIT ?"),
                { kGlobalRankSize });
        Json out = Json::array();
        // Raised before use, so the first row is 1. Equal totals still get different, consecutive
        // positions.
        int position = 0;
        for (const Row& row : rows)
            out.push_back(Store::rankEntry(++position, row));
        return out;
    }

    // Each field is optional; nothing is written unless all of them pass.
    Json update(HttpCall& call)
    {
        // Read up front because the avatar check needs the current value.
        const Row current = s.requireUser(call.user());
        const auto nickname = call.text("nickname");
        const auto bio = call.text("bio");
        const auto avatar = call.text("avatarUrl");

        // `sets` and `binds` grow in step, so the nth placeholder gets the nth value. A nickname
        // and an avatar give "nickname = ?, avatar_url = ?" with name, url and then the id. Only
        // these fixed texts enter the SQL; what the user typed is always bound.
        QStringList sets;
        QVariantList binds;
        if (nickname) {
            sets << QStringLiteral("nickname = ?");
            binds << checkedNickname(*nickname);
        }
        if (bio) {
            const QString text = checkedBio(*bio);
            sets << QStringLiteral("bio = ?");
            // An emptied bio is stored as NULL, so there is one form of "no bio" and not two.
            binds << (text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
        }
        if (avatar) {
            const QString url = avatar->trimmed();
            // The current avatar passes even if it is not on offer, so a client may send the whole
            // profile back unchanged.
            if (url != current.value(QStringLiteral("avatar_url")).toString() && !Images::avatarUrls().contains(url))
                throw badRequest(QStringLiteral("请从提供的头像中选择"));
            sets << QStringLiteral("avatar_url = ?");
            binds << url;
        }
        // With no field given the UPDATE is skipped, since an empty SET list is not valid SQL. The
        // caller still gets the profile.
        if (!sets.isEmpty()) {
            // The id is added last because the WHERE placeholder follows all those of the SET
            // list.
            binds << call.user();
            db().exec(QStringLiteral("UPDATE users SET %1 WHERE id = ?").arg(sets.join(QStringLiteral(", "))), binds);
        }
        return s.selfUserJson(call.user());
    }
};

} // namespace

// Only the edit needs a signed-in user; it works on call.user(), so nobody can name another user's
// profile.
void addProfileRoutes(Router& router, ApiContext context)
{
    addApiRoutes<ProfileApi>(router, context,
        {
            { "GET", "/api/v1/users/{userId}", Access::Public, &ProfileApi::user },
            { "PATCH", "/api/v1/users/me", Access::Signed, &ProfileApi::update },
            { "GET", "/api/v1/avatars", Access::Public, &ProfileApi::avatars },
            { "GET", "/api/v1/ranks/global", Access::Public, &ProfileApi::globalRank },
        });
}

} // namespace localsvc
