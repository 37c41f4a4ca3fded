// Rooms, their categories, chat history and contribution ranking, and
// following hosts; a host's own room: creating, editing, going live and its
// stream key.
#include "api_routes.h"
#include "co_host.h"
#include "credentials.h"
#include "profile_rules.h"
#include "realtime.h"
#include "store.h"

namespace localsvc {

namespace {

// Builds the LIKE pattern that finds the keyword anywhere in a column, with its wildcards made
// literal. The keyword 50%_a becomes %50\%\_a%, where only the outer percent signs still act as
// wildcards. It works only in queries that name the backslash in an ESCAPE clause, as rooms()
// does.
QString likePattern(const QString& keyword)
{
    QString escaped = keyword;
    // Backslashes go first. Done last, this step would double the ones added below: % would become
    // \% and then \\%, a literal backslash followed by a live wildcard.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The handlers behind the room and follow routes. The object holds only two references, so the
// store and the hub must outlive it, and whatever lasts between requests is in the database. A
// handler answers by returning Json and refuses by throwing.
class RoomApi {
public:
    explicit RoomApi(ApiContext context) : s(context.store), hub(context.hub) { }
    Store& s;
    RealtimeHub& hub;
    Database& db() { return s.db(); }

    // Gives back the room as it was when read. The row doesn't follow later writes, which is why
    // the handlers that change a room fetch it again with roomRow before answering.
    Row requireRoom(HttpCall& call)
    {
        const qint64 id = call.idParam(QStringLiteral("roomId"), QStringLiteral("直播间不存在"));
        auto room = s.roomRow(id);
        if (!room)
            throw notFound(QStringLiteral("直播间不存在"));
        return *room;
    }

    // Without a keyword: the rooms live now. With one: every room whose
    // title, category or host matches, live ones first.
    Json rooms(HttpCall& call)
    {
        // Only the value "new" is ever tested, so any other sort text ranks by viewers just as
        // "hot" does.
        const QString sort = call.query(QStringLiteral("sort")).value_or(QStringLiteral("hot"));
        const int limit = call.queryInt(QStringLiteral("limit"), 20, 1, 100);
        const auto category = call.query(QStringLiteral("category"));
        const QString keyword = call.query(QStringLiteral("keyword")).value_or(QString()).trimmed();

        // The condition that is always true lets each later one begin with AND, whichever of them
        // apply.
        QString sql = Store::roomSelect() + QStringLiteral(" WHERE 1 = 1");
        QVariantList binds;
        if (keyword.isEmpty()) {
            sql += QStringLiteral(" AND r.status = 'live'");
        } else {
            // SQLite's LIKE has no escape character unless the clause names one, so each of the
            // three comparisons repeats it. The placeholders are filled by position: three
            // patterns here, then the category if there is one.
            sql += QStringLiteral(" AND (r.title LIKE ? ESCAPE '\\' OR r.category LIKE ? ESCAPE '\\' "
                                  "OR u.nickname LIKE ? ESCAPE '\\')");
            const QString pattern = likePattern(keyword);
            binds << pattern << pattern << pattern;
        }
        // The category "全部" stands for all of them and filters nothing, the same as a blank or
        // absent one.
        if (category && !category->trimmed().isEmpty() && category->trimmed() != QStringLiteral("全部")) {
            sql += QStringLiteral(" AND r.category = ?");
            binds << category->trimmed();
        }
        // The query has no LIMIT because the order depends on viewerCount, which is worked out per
        // row outside SQL. Cutting the rows here could drop the most watched rooms before they are
        // ranked.
        QList<Row> rows = db().all(sql, binds);
        const bool newest = sort == QLatin1String("new");
        // Each viewer count is taken once and kept beside its row. Asking for it inside the
        // comparison could give different answers during one sort, and std::stable_sort needs a
        // consistent order.
        QList<QPair<Row, int>> ranked;
        for (const Row& row : rows)
            ranked.append({ row, s.viewerCount(row) });
        // Orders by live state, then by the chosen key, then by lower id. Under "hot", a live room
        // 9 with 5 viewers, a live room 3 with 5 and an offline room 1 with 40 come out as 3, 9,
        // 1.
        std::stable_sort(ranked.begin(), ranked.end(), [newest](const auto& a, const auto& b) {
            const bool liveA = a.first.value(QStringLiteral("status")).toString() == QLatin1String("live");
            const bool liveB = b.first.value(QStringLiteral("status")).toString() == QLatin1String("live");
            if (liveA != liveB)
                return liveA;
            if (newest) {
                // Start times are compared as text, so newest first holds only while the stored
                // format sorts in time order. A room without a start time gives an empty string
                // and falls behind those that have one.
                const QString ta = a.first.value(QStringLiteral("started_at")).toString();
                const QString tb = b.first.value(QStringLiteral("started_at")).toString();
                if (ta != tb)
                    return ta > tb;
            } else if (a.second != b.second) {
                return a.second > b.second;
            }
            return a.first.value(QStringLiteral("id")).toLongLong() < b.first.value(QStringLiteral("id")).toLongLong();
        });
        Json items = Json::array();
        for (const auto& entry : ranked) {
            if (int(items.size()) >= limit)
                break;
            items.push_back(s.roomJson(entry.first));
        }
        // The total counts every match, not just those returned: 35 matches with a limit of 20
        // give 20 items and a total of 35.
        return Json { { "items", items }, { "total", ranked.size() } };
    }

    // Every category that has rooms, with how many of them are live now.
    Json categories(HttpCall&)
    {
        // The sum counts only live rooms, so a category whose rooms are all offline still appears,
        // with a count of 0. The number of all rooms merely breaks ties and is not sent.
        const QList<Row> rows = db().all(QStringLiteral(
            "SELECT category AS name, SUM(CASE WHEN status = 'live' THEN 1 ELSE 0 END) AS live, COUNT(*) AS rooms "
            "FROM rooms GROUP BY category ORDER BY live DESC, rooms DESC, category"));
        Json out = Json::array();
        for (const Row& row : rows)
            out.push_back(Json { { "name", ss(row.value(QStringLiteral("name")).toString()) },
                { "count", row.value(QStringLiteral("live")).toLongLong() } });
        return out;
    }

    Json room(HttpCall& call) { return s.roomJson(requireRoom(call)); }

    // The last lines, oldest first, in the snake-case shape of history rows.
    Json messages(HttpCall& call)
    {
        const Row room = requireRoom(call);
        const int limit = call.queryInt(QStringLiteral("limit"), 50, 1, 200);
        // The inner query takes the newest lines by id and the outer one turns them back round.
        // With ids 1 to 80 and a limit of 50, the inner yields 80 down to 31 and the outer 31 up
        // to 80. A single ascending query with a LIMIT would return the oldest lines instead.
        const QList<Row> rows = db().all(
            QStringLiteral("SELECT * FROM (SELECT * FROM chat_lines WHERE room_id = ? ORDER BY id DESC LIMIT ?) "
                           "ORDER BY id ASC"),
            { room.value(QStringLiteral("id")), limit });
        Json out = Json::array();
        for (const Row& row : rows) {
            // Kept as a QVariant so that a line without a gift count is sent as null rather than
            // as 0.
            const QVariant count = row.value(QStringLiteral("gift_count"));
            out.push_back(Json {
                { "id", row.value(QStringLiteral("id")).toLongLong() },
                { "kind", ss(row.value(QStringLiteral("kind")).toString()) },
                { "user_id",
                    row.value(QStringLiteral("user_id")).isNull()
                        ? Json(nullptr)
                        : Json(ss(Store::idText(row.value(QStringLiteral("user_id"))))) },
                { "nickname", Store::textOrNull(row.value(QStringLiteral("nickname"))) },
                { "content", ss(row.value(QStringLiteral("content")).toString()) },
                { "gift_name", Store::textOrNull(row.value(QStringLiteral("gift_name"))) },
                { "gift_count", count.isNull() ? Json(nullptr) : Json(count.toLongLong()) },
                { "created_at", ss(row.value(QStringLiteral("created_at")).toString()) },
            });
        }
        return out;
    }

    // Contributions of the current show (since the room last went live).
    Json rank(HttpCall& call)
    {
        const Row room = requireRoom(call);
        // Stopping a room leaves started_at alone, so the ranking of a finished show stays
        // readable until the next start moves this time forward.
        const QString since = room.value(QStringLiteral("started_at")).toString();
        // One row per sender. On equal coins the sender whose first gift came earlier ranks
        // higher, and the two still get different positions, since the counter below rises with
        // every row.
        const QList<Row> rows
            = db().all(QStringLiteral("SELECT g.sender_id, SUM(g.star_coins) AS coins, SUM(g.amount_cents) AS cents, "
                                      "MIN(g.created_at) AS first_at, u.nickname, u.avatar_url, u.rank_visible "
                                      "FROM gift_records g JOIN users u ON u.id = g.sender_id "
                                      "WHERE g.room_id = ? AND g.created_at >= ? "
                                      "GROUP BY g.sender_id ORDER BY coins DESC, first_at ASC LIMIT 50"),
                { room.value(QStringLiteral("id")), since });
        Json out = Json::array();
        int position = 0;
        for (const Row& row : rows)
            out.push_back(Store::rankEntry(++position, row));
        return out;
    }

    // Reads the user named in the path, not the caller. requireUser is called only for its check,
    // and the row it returns is dropped.
    qint64 targetUser(HttpCall& call)
    {
        const qint64 id = call.idParam(QStringLiteral("userId"), QStringLiteral("用户不存在"));
        s.requireUser(id);
        return id;
    }

    Json following(HttpCall& call)
    {
        const qint64 target = targetUser(call);
        // Only the presence of a row matters. The caller is the follower and the user in the path
        // is the followee; swapping the two would answer the opposite question.
        const bool follows = db().one(QStringLiteral("SELECT 1 FROM follows WHERE follower_id = ? AND followee_id = ?"),
                                     { call.user(), target })
                                 .has_value();
        return Json { { "following", follows } };
    }

    // Following someone twice is harmless: the second call adds nothing, sends no second notice
    // and returns the same kind of answer.
    Json follow(HttpCall& call)
    {
        const qint64 target = targetUser(call);
        if (target == call.user())
            throw badRequest(QStringLiteral("不能关注自己"));
        db().transaction([&] {
            // OR IGNORE skips a row that would break a uniqueness rule, so the returned count
            // tells a new follow from a repeated one. Without such a rule on the pair, every call
            // would count as new and notify again.
            const int added = db().exec(QStringLiteral("INSERT OR IGNORE INTO follows(follower_id, followee_id, "
                                                       "created_at) VALUES(?, ?, ?)"),
                { call.user(), target, Store::timestamp() });
            if (added > 0) {
                const Row me = s.requireUser(call.user());
                s.notify(target, QStringLiteral("follow"),
                    me.value(QStringLiteral("nickname")).toString() + QStringLiteral(" 关注了你"), QString(),
                    std::nullopt, call.user());
            }
        });
        // The count is read after the transaction, so it already includes this follow.
        return Json { { "following", true }, { "followerCount", followerCount(target) } };
    }

    // Removing a follow that doesn't exist deletes no row and gets the same answer as a real
    // removal. The followed user is not notified.
    Json unfollow(HttpCall& call)
    {
        const qint64 target = targetUser(call);
        db().exec(
            QStringLiteral("DELETE FROM follows WHERE follower_id = ? AND followee_id = ?"), { call.user(), target });
        return Json { { "following", false }, { "followerCount", followerCount(target) } };
    }

    qint64 followerCount(qint64 user) { return s.followerCount(user); }

    // A host's rooms, oldest first. Public, like every room record; an
    // unknown user is a 404 as for the user's profile.
    Json userRooms(HttpCall& call)
    {
        const qint64 host = targetUser(call);
        const QList<Row> rows = db().all(
            Store::roomSelect() + QStringLiteral(" WHERE r.host_id = ? ORDER BY r.created_at, r.id LIMIT 50"),
            { host });
        Json out = Json::array();
        for (const Row& row : rows)
            out.push_back(s.roomJson(row));
        return out;
    }

    // The push key: long, URL-safe, and never beginning with "-", so it can
    // sit in a URL path and on a command line as it is.
    static QString newStreamKey() { return QStringLiteral("sk_") + randomKey(18); }

    Json createRoom(HttpCall& call)
    {
        const Row me = s.requireUser(call.user());
        const QString role = me.value(QStringLiteral("role")).toString();
        if (role != QLatin1String("streamer") && role != QLatin1String("admin"))
            throw ApiError(403, QStringLiteral("请先升级为主播"));
        // A missing field is passed on as empty text, so it goes through the same rule as one that
        // was sent.
        const QString title = checkedRoomTitle(call.text("title").value_or(QString()));
        const QString category = checkedRoomCategory(call.text("category").value_or(QString()));
        // The search for an existing room and the insert share one transaction, keeping the
        // one-room rule and the write that depends on it together. The exception for a second room
        // leaves from inside it.
        const qint64 id = db().transaction([&] {
            if (db().one(QStringLiteral("SELECT 1 FROM rooms WHERE host_id = ?"), { call.user() }))
                throw conflict(QStringLiteral("每个账号只能创建一个直播间"));
            const QString now = Store::timestamp();
            // A room starts offline and without a start time, but it has its stream key from the
            // beginning, so the host can fetch the key before the first show.
            return db().insert(QStringLiteral("INSERT INTO rooms(host_id, title, category, status, stream_key, "
                                              "has_stream, created_at) VALUES(?, ?, ?, 'offline', ?, 1, ?)"),
                { call.user(), title, category, newStreamKey(), now });
        });
        // Set only once the insert has succeeded; a refusal above leaves by exception and never
        // reaches this line.
        call.status = 201;
        return s.roomJson(*s.roomRow(id));
    }

    // The room named in the path, which only its host may manage.
    Row ownedRoom(HttpCall& call)
    {
        // The room is looked up before its owner is compared, so an unknown room is reported as
        // missing and someone else's as 403. Roles play no part here: an admin who isn't the host
        // is refused too.
        const Row room = requireRoom(call);
        if (room.value(QStringLiteral("host_id")).toLongLong() != call.user())
            throw ApiError(403, QStringLiteral("只有房主可以操作该直播间"));
        return room;
    }

    // Changes only the fields that were sent. A request with just a title validates that title and
    // writes the stored category back unchanged.
    Json updateRoom(HttpCall& call)
    {
        const Row room = ownedRoom(call);
        const qint64 id = room.value(QStringLiteral("id")).toLongLong();
        const auto title = call.text("title");
        const auto category = call.text("category");
        const QString newTitle = title ? checkedRoomTitle(*title) : room.value(QStringLiteral("title")).toString();
        const QString newCategory
            = category ? checkedRoomCategory(*category) : room.value(QStringLiteral("category")).toString();
        db().exec(
            QStringLiteral("UPDATE rooms SET title = ?, category = ? WHERE id = ?"), { newTitle, newCategory, id });
        return s.roomJson(*s.roomRow(id));
    }

    Json startRoom(HttpCall& call)
    {
        const Row room = ownedRoom(call);
        const qint64 id = room.value(QStringLiteral("id")).toLongLong();
        // Read from the store on every call, so a change of verification status counts from the
        // next start. It also applies to a room that is already live.
        if (s.requireUser(call.user()).value(QStringLiteral("real_name_status")).toString()
            != QLatin1String("verified"))
            throw ApiError(403, QStringLiteral("请先完成实名认证后再开播"));
        // Starting a live room again keeps its show (and the show's ranking),
        // and tells the followers only once per show.
        db().transaction([&] {
            // The status condition makes the row count the test for a new show: 1 when the room
            // was offline, 0 when it was already live. Without it, a repeated start would move
            // started_at, empty the ranking and notify the followers again.
            const int started = db().exec(
                QStringLiteral("UPDATE rooms SET status = 'live', started_at = ? WHERE id = ? AND status <> 'live'"),
                { Store::timestamp(), id });
            if (started > 0)
                notifyFollowersOfShow(call.user(), id, room.value(QStringLiteral("title")).toString());
        });
        return s.roomJson(*s.roomRow(id));
    }

    // Sends one notice to each follower, with the host's nickname read once up front. It runs
    // inside startRoom's transaction, which therefore stays open longer the more followers there
    // are.
    void notifyFollowersOfShow(qint64 hostId, qint64 roomId, const QString& roomTitle)
    {
        const QString nickname = s.requireUser(hostId).value(QStringLiteral("nickname")).toString();
        const QList<Row> followers
            = db().all(QStringLiteral("SELECT follower_id FROM follows WHERE followee_id = ?"), { hostId });
        for (const Row& f : followers)
            s.notify(f.value(QStringLiteral("follower_id")).toLongLong(), QStringLiteral("live"),
                nickname + QStringLiteral(" 开播了"), roomTitle, roomId, hostId);
    }

    Json stopRoom(HttpCall& call)
    {
        const Row room = ownedRoom(call);
        const qint64 id = room.value(QStringLiteral("id")).toLongLong();
        // Unlike the start, this has no status condition, so stopping an offline room is accepted.
        // The offline status is written before the co-host session ends, and connected clients are
        // told only if there was one to end.
        db().exec(QStringLiteral("UPDATE rooms SET status = 'offline' WHERE id = ?"), { id });
        // The show is over, and so is its co-host session.
        if (CoHost(s).end(id))
            hub.announceCoHostEnded(id);
        return s.roomJson(*s.roomRow(id));
    }

    // Gives streamKey and regenerateStreamKey the same answer shape, so a client can read either
    // reply alike.
    Json pushAddress(const QString& key)
    {
        return Json { { "pushUrl", ss(s.config().pushBase()) }, { "streamKey", ss(key) } };
    }

    Json streamKey(HttpCall& call)
    {
        // The key goes out only past ownedRoom's check; reading the room with requireRoom instead
        // would hand it to any signed-in user.
        return pushAddress(ownedRoom(call).value(QStringLiteral("stream_key")).toString());
    }

    Json regenerateStreamKey(HttpCall& call)
    {
        const Row room = ownedRoom(call);
        // A live room must be stopped before its key can change. The new key overwrites the stored
        // one, and the old one is not kept.
        if (room.value(QStringLiteral("status")).toString() == QLatin1String("live"))
            throw conflict(QStringLiteral("直播中无法更换推流密钥"));
        const QString key = newStreamKey();
        db().exec(
            QStringLiteral("UPDATE rooms SET stream_key = ? WHERE id = ?"), { key, room.value(QStringLiteral("id")) });
        return pushAddress(key);
    }

    // The hosts the user follows, live ones first, each with its room.
    Json myFollowing(HttpCall& call)
    {
        // The subquery picks one room per host. In SQLite a comparison yields 1 or 0, so sorting
        // it in descending order puts a live room first, then the lowest id: with room 4 offline
        // and room 7 live it picks 7. A host without a room gets null.
        const QList<Row> rows = db().all(
            QStringLiteral("SELECT u.id, u.nickname, u.avatar_url, f.created_at AS followed_at, "
                           "(SELECT r.id FROM rooms r WHERE r.host_id = u.id ORDER BY r.status = 'live' DESC, r.id "
                           "LIMIT 1) AS room_id FROM follows f JOIN users u ON u.id = f.followee_id "
                           "WHERE f.follower_id = ? ORDER BY f.created_at DESC"),
            { call.user() });
        // Two lists rather than a sort: each keeps the query's order, so the most recent follows
        // come first within the live hosts and again within the offline ones.
        Json live = Json::array();
        Json offline = Json::array();
        for (const Row& row : rows) {
            // Starts with the values for a host without a room, so every entry carries the same
            // keys. They also stand if the room lookup below finds nothing.
            Json entry { { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
                { "nickname", ss(row.value(QStringLiteral("nickname")).toString()) },
                { "avatarUrl", Store::textOrNull(row.value(QStringLiteral("avatar_url"))) }, { "isLive", false },
                { "roomId", nullptr }, { "roomTitle", nullptr }, { "roomCategory", nullptr }, { "viewerCount", 0 } };
            if (!row.value(QStringLiteral("room_id")).isNull()) {
                if (const auto room = s.roomRow(row.value(QStringLiteral("room_id")).toLongLong())) {
                    entry["isLive"] = room->value(QStringLiteral("status")).toString() == QLatin1String("live");
                    entry["roomId"] = ss(Store::idText(room->value(QStringLiteral("id"))));
                    entry["roomTitle"] = ss(room->value(QStringLiteral("title")).toString());
                    entry["roomCategory"] = ss(room->value(QStringLiteral("category")).toString());
                    entry["viewerCount"] = s.viewerCount(*room);
                }
            }
            (entry["isLive"].get<bool>() ? live : offline).push_back(std::move(entry));
        }
        for (auto& e : offline)
            live.push_back(std::move(e));
        return live;
    }
};

} // namespace

// Ties each path to its handler. Signed handlers count on call.user() being there, so public ones
// must not use it. Being signed in is all that the table asks for; whether the caller owns the
// room is checked inside the handlers, through ownedRoom.
void addRoomRoutes(Router& router, ApiContext context)
{
    addApiRoutes<RoomApi>(router, context,
        {
            { "GET", "/api/v1/rooms", Access::Public, &RoomApi::rooms },
            { "GET", "/api/v1/rooms/categories", Access::Public, &RoomApi::categories },
            { "GET", "/api/v1/rooms/{roomId}", Access::Public, &RoomApi::room },
            { "GET", "/api/v1/rooms/{roomId}/messages", Access::Public, &RoomApi::messages },
            { "GET", "/api/v1/rooms/{roomId}/rank", Access::Public, &RoomApi::rank },
            { "GET", "/api/v1/users/{userId}/following", Access::Signed, &RoomApi::following },
            { "POST", "/api/v1/users/{userId}/follow", Access::Signed, &RoomApi::follow },
            { "DELETE", "/api/v1/users/{userId}/follow", Access::Signed, &RoomApi::unfollow },
            { "GET", "/api/v1/me/following", Access::Signed, &RoomApi::myFollowing },
            { "GET", "/api/v1/users/{userId}/rooms", Access::Public, &RoomApi::userRooms },
            { "POST", "/api/v1/rooms", Access::Signed, &RoomApi::createRoom },
            { "PATCH", "/api/v1/rooms/{roomId}", Access::Signed, &RoomApi::updateRoom },
            { "POST", "/api/v1/rooms/{roomId}/start", Access::Signed, &RoomApi::startRoom },
            { "POST", "/api/v1/rooms/{roomId}/stop", Access::Signed, &RoomApi::stopRoom },
            { "GET", "/api/v1/rooms/{roomId}/stream-key", Access::Signed, &RoomApi::streamKey },
            { "POST", "/api/v1/rooms/{roomId}/stream-key/regenerate", Access::Signed, &RoomApi::regenerateStreamKey },
        });
}

} // namespace localsvc
