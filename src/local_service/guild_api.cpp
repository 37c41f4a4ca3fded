// Guilds of hosts: one guild per user, the owner manages it and takes the
// guild's share of its members' gifts.
#include "api_routes.h"
#include "store.h"

namespace localsvc {

namespace {

constexpr int kListLimit = 100;
constexpr int kMinNameLength = 2;
constexpr int kMaxNameLength = 20;
constexpr int kMaxDescriptionLength = 200;

// Characters as people count them: a character outside the BMP is one.
qsizetype characterCount(const QString& text)
{
    // Code points are counted, so a letter followed by a combining mark still makes two.
    return text.toUcs4().size();
}

// Refuses invisible characters as well as control codes, since the format category holds
// zero-width joiners and direction marks. An emoji built with a joiner is therefore refused. With
// line breaks allowed only the line feed passes; a tab or carriage return does not.
bool hasControl(const QString& text, bool allowLineBreaks)
{
    for (const QChar c : text) {
        if (allowLineBreaks && c == QLatin1Char('\n'))
            continue;
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return true;
    }
    return false;
}

// Membership lives in guild_members and ownership in guilds.owner_id. The handlers keep two rules
// between them: a user has at most one membership row, and the owner is also a member of the
// guild.
class GuildApi {
public:
    explicit GuildApi(ApiContext context) : s(context.store) { }
    Store& s;
    Database& db() { return s.db(); }

    // Ends after the join so that callers can append WHERE or ORDER BY. The count is taken afresh
    // from the membership rows and includes the owner. The inner join leaves out a guild whose
    // owner has no user row.
    static QString select()
    {
        return QStringLiteral("SELECT g.*, u.nickname AS owner_name, "
                              "(SELECT COUNT(*) FROM guild_members m WHERE m.guild_id = g.id) AS member_count "
                              "FROM guilds g JOIN users u ON u.id = g.owner_id");
    }

    // Needs a row from select(), because owner_name and member_count are not columns of guilds.
    static Json guildJson(const Row& row)
    {
        return Json {
            { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
            { "name", ss(row.value(QStringLiteral("name")).toString()) },
            { "ownerId", ss(Store::idText(row.value(QStringLiteral("owner_id")))) },
            { "ownerName", ss(row.value(QStringLiteral("owner_name")).toString()) },
            { "description", ss(row.value(QStringLiteral("description")).toString()) },
            { "memberCount", row.value(QStringLiteral("member_count")).toLongLong() },
            { "iconUrl", Store::textOrNull(row.value(QStringLiteral("icon_url"))) },
            { "status", ss(row.value(QStringLiteral("status")).toString()) },
        };
    }

    std::optional<Row> guildRow(qint64 id) { return db().one(select() + QStringLiteral(" WHERE g.id = ?"), { id }); }

    // An invalid variant means that no membership row was found, and becomes nullopt.
    std::optional<qint64> guildOf(qint64 userId)
    {
        const QVariant id
            = db().scalar(QStringLiteral("SELECT guild_id FROM guild_members WHERE user_id = ?"), { userId });
        return id.isValid() ? std::optional<qint64>(id.toLongLong()) : std::nullopt;
    }

    // The role is read from the store on each call, so a changed role counts at once.
    void requireHost(HttpCall& call, const QString& message)
    {
        const QString role = s.requireUser(call.user()).value(QStringLiteral("role")).toString();
        if (role != QLatin1String("streamer") && role != QLatin1String("admin"))
            throw ApiError(403, message);
    }

    // Call it inside the transaction that inserts the membership; otherwise two requests at once
    // could both pass.
    void requireNoGuild(qint64 userId)
    {
        if (guildOf(userId))
            throw conflict(QStringLiteral("你已加入公会，请先退出当前公会"));
    }

    // Having no guild is a normal answer here, JSON null and not an error.
    Json mine(HttpCall& call)
    {
        const auto id = guildOf(call.user());
        if (!id)
            return nullptr;
        // Dereferenced without a test, which relies on a membership row never outliving its guild;
        // leave keeps to that by deleting both.
        return guildJson(*guildRow(*id));
    }

    Json list(HttpCall&)
    {
        Json out = Json::array();
        // The id breaks ties between guilds of equal size, so the order is the same from call to
        // call.
        for (const Row& row :
            db().all(select() + QStringLiteral(" ORDER BY member_count DESC, g.id LIMIT ?"), { kListLimit }))
            out.push_back(guildJson(row));
        return out;
    }

    Json create(HttpCall& call)
    {
        requireHost(call, QStringLiteral("只有主播可以创建公会"));
        const QString name = call.requireText("name", QStringLiteral("请填写公会名称"));
        const qsizetype length = characterCount(name);
        // Both ends are allowed, so names of 2 and of 20 characters pass. Line breaks are refused
        // in a name.
        if (length < kMinNameLength || length > kMaxNameLength || hasControl(name, false))
            throw badRequest(QStringLiteral("公会名称需为 %1-%2 个字符").arg(kMinNameLength).arg(kMaxNameLength));
        // The checks share the transaction with the inserts, so neither the name nor the user's
        // free state can change in between.
        const qint64 id = db().transaction([&] {
            requireNoGuild(call.user());
            if (db().one(QStringLiteral("SELECT 1 FROM guilds WHERE name = ?"), { name }))
                throw conflict(QStringLiteral("公会名称已被使用"));
            const QString at = Store::timestamp();
            const qint64 guildId
                = db().insert(QStringLiteral("INSERT INTO guilds(name, owner_id, description, status, created_at) "
                                             "VALUES(?, ?, '', 'active', ?)"),
                    { name, call.user(), at });
            // The founder must be a member too: leave counts these rows, and a gift to the founder
            // finds its guild through them.
            db().exec(QStringLiteral("INSERT INTO guild_members(user_id, guild_id, joined_at) VALUES(?, ?, ?)"),
                { call.user(), guildId, at });
            return guildId;
        });
        call.status = 201;
        return guildJson(*guildRow(id));
    }

    Json join(HttpCall& call)
    {
        requireHost(call, QStringLiteral("只有主播可以加入公会"));
        const qint64 id = call.idParam(QStringLiteral("guildId"), QStringLiteral("公会不存在"));
        // The guild is looked up inside the transaction, so it cannot be dissolved between the
        // check and the insert.
        db().transaction([&] {
            if (!guildRow(id))
                throw notFound(QStringLiteral("公会不存在"));
            requireNoGuild(call.user());
            db().exec(QStringLiteral("INSERT INTO guild_members(user_id, guild_id, joined_at) VALUES(?, ?, ?)"),
                { call.user(), id, Store::timestamp() });
        });
        return guildJson(*guildRow(id));
    }

    // A plain member just loses the membership row. An owner may go only as the last member, and
    // the guild goes with them.
    Json leave(HttpCall& call)
    {
        return db().transaction([&] {
            const auto id = guildOf(call.user());
            if (!id)
                throw badRequest(QStringLiteral("你还没有加入公会"));
            const Row guild = *guildRow(*id);
            const bool owner = guild.value(QStringLiteral("owner_id")).toLongLong() == call.user();
            // The count includes the owner, so 2 means one other member and a refusal, while 1
            // means the owner is alone.
            if (owner && guild.value(QStringLiteral("member_count")).toLongLong() > 1)
                throw conflict(QStringLiteral("公会还有其他成员，会长暂不能退出"));
            // Must come before the guild is deleted, so that no membership row points to a guild
            // that is gone.
            db().exec(QStringLiteral("DELETE FROM guild_members WHERE user_id = ?"), { call.user() });
            // The owner leaving alone dissolves the guild.
            if (owner)
                db().exec(QStringLiteral("DELETE FROM guilds WHERE id = ?"), { *id });
            return Json { { "ok", true }, { "dissolved", owner } };
        });
    }

    // Changes the description and nothing else.
    Json update(HttpCall& call)
    {
        const qint64 id = call.idParam(QStringLiteral("guildId"), QStringLiteral("公会不存在"));
        const auto guild = guildRow(id);
        if (!guild)
            throw notFound(QStringLiteral("公会不存在"));
        // Only the owner's id counts here; the admin role, which is enough for requireHost, gives
        // no right to edit another's guild.
        if (guild->value(QStringLiteral("owner_id")).toLongLong() != call.user())
            throw ApiError(403, QStringLiteral("只有会长可以修改公会资料"));
        // A missing or blank description becomes an empty string, so leaving the field out clears
        // the stored text.
        const QString description = call.text("description").value_or(QString()).trimmed();
        if (characterCount(description) > kMaxDescriptionLength || hasControl(description, true))
            throw badRequest(QStringLiteral("公会简介最多 %1 个字符").arg(kMaxDescriptionLength));
        db().exec(QStringLiteral("UPDATE guilds SET description = ? WHERE id = ?"), { description, id });
        return guildJson(*guildRow(id));
    }
};

} // namespace

// Every handler but list depends on call.user(), so those routes must stay signed.
void addGuildRoutes(Router& router, ApiContext context)
{
    addApiRoutes<GuildApi>(router, context,
        {
            { "GET", "/api/v1/guilds/mine", Access::Signed, &GuildApi::mine },
            { "GET", "/api/v1/guilds", Access::Signed, &GuildApi::list },
            { "POST", "/api/v1/guilds", Access::Signed, &GuildApi::create },
            { "POST", "/api/v1/guilds/leave", Access::Signed, &GuildApi::leave },
            { "POST", "/api/v1/guilds/{guildId}/join", Access::Signed, &GuildApi::join },
            { "PATCH", "/api/v1/guilds/{guildId}", Access::Signed, &GuildApi::update },
        });
}

} // namespace localsvc
