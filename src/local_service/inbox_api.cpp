// Notifications and direct messages.
#include "api_routes.h"
#include "realtime.h"
#include "store.h"

namespace localsvc {

namespace {

// Used by both the check and the error text in sendMessage, so the two can't drift apart.
constexpr int kMaxMessageLength = 500;

// Handlers for a user's notifications and direct messages, bound to paths in addInboxRoutes. They
// read call.user(), which dereferences userId without a check, so a route added here must use
// Access::Signed. The store and the hub are held by reference and must outlive the object. An item
// counts as unread while its read_at is null, and the lists, counters and mark-as-read calls all
// share that rule.
class InboxApi {
public:
    explicit InboxApi(ApiContext context) : s(context.store), hub(context.hub) { }
    Store& s;
    RealtimeHub& hub;
    Database& db() { return s.db(); }

    // Ids go out as JSON strings; this keeps an absent one as null rather than turning it into
    // text.
    static Json idOrNull(const QVariant& v) { return v.isNull() ? Json(nullptr) : Json(ss(Store::idText(v))); }

    Json notifications(HttpCall& call)
    {
        // A limit of 500 becomes 200, 0 becomes 1, and an absent or non-numeric one gives 50.
        const int limit = call.queryInt(QStringLiteral("limit"), 50, 1, 200);
        // The LEFT JOIN keeps notifications that have no actor, whose nickname and avatar are then
        // null. Sorting by id as well gives a fixed order to rows with the same created_at.
        const QList<Row> rows
            = db().all(QStringLiteral("SELECT n.*, a.nickname AS actor_nickname, a.avatar_url AS actor_avatar_url "
                                      "FROM notifications n LEFT JOIN users a ON a.id = n.actor_id "
                                      "WHERE n.user_id = ? ORDER BY n.created_at DESC, n.id DESC LIMIT ?"),
                { call.user(), limit });
        // Starts as an array so that an empty inbox is sent as [] and not as null.
        Json out = Json::array();
        for (const Row& row : rows)
            out.push_back(Json {
                { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
                { "kind", ss(row.value(QStringLiteral("kind")).toString()) },
                { "title", ss(row.value(QStringLiteral("title")).toString()) },
                { "body", Store::textOrNull(row.value(QStringLiteral("body"))) },
                { "roomId", idOrNull(row.value(QStringLiteral("room_id"))) },
                { "actorId", idOrNull(row.value(QStringLiteral("actor_id"))) },
                { "actorNickname", Store::textOrNull(row.value(QStringLiteral("actor_nickname"))) },
                { "actorAvatarUrl", Store::textOrNull(row.value(QStringLiteral("actor_avatar_url"))) },
                { "readAt", Store::textOrNull(row.value(QStringLiteral("read_at"))) },
                { "createdAt", ss(row.value(QStringLiteral("created_at")).toString()) },
            });
        return out;
    }

    Json notificationsUnread(HttpCall& call)
    {
        return Json { { "count",
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM notifications WHERE user_id = ? AND "
                                       "read_at IS NULL"),
                    { call.user() })
                .toLongLong() } };
    }

    Json readNotification(HttpCall& call)
    {
        const qint64 id = call.idParam(QStringLiteral("notificationId"), QStringLiteral("通知不存在"));
        // Someone else's notification reads as missing.
        if (!db().one(QStringLiteral("SELECT id FROM notifications WHERE id = ? AND user_id = ?"), { id, call.user() }))
            throw notFound(QStringLiteral("通知不存在"));
        // Ownership was settled by the query above, so the id is enough here. The read_at test
        // keeps the first reading time when the call is repeated, and the reply is ok either way.
        db().exec(QStringLiteral("UPDATE notifications SET read_at = ? WHERE id = ? AND read_at IS NULL"),
            { Store::timestamp(), id });
        return Json { { "ok", true } };
    }

    Json readAllNotifications(HttpCall& call)
    {
        // The result is the number of rows that were still unread, so a second call straight after
        // reports 0.
        const int changed
            = db().exec(QStringLiteral("UPDATE notifications SET read_at = ? WHERE user_id = ? AND read_at IS NULL"),
                { Store::timestamp(), call.user() });
        return Json { { "ok", true }, { "updated", changed } };
    }

    // Expects a row from messageSelect(): a plain direct_messages row lacks sender_nickname and
    // sender_avatar_url.
    static Json messageJson(const Row& row)
    {
        return Json {
            { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
            { "senderId", ss(Store::idText(row.value(QStringLiteral("sender_id")))) },
            { "receiverId", ss(Store::idText(row.value(QStringLiteral("receiver_id")))) },
            { "senderNickname", ss(row.value(QStringLiteral("sender_nickname")).toString()) },
            { "senderAvatarUrl", Store::textOrNull(row.value(QStringLiteral("sender_avatar_url"))) },
            { "content", ss(row.value(QStringLiteral("content")).toString()) },
            { "readAt", Store::textOrNull(row.value(QStringLiteral("read_at"))) },
            { "createdAt", ss(row.value(QStringLiteral("created_at")).toString()) },
        };
    }

    // Ends before any WHERE so that callers can add their own condition, using the aliases m and
    // u. The inner join leaves out a message whose sender has no users row.
    static QString messageSelect()
    {
        return QStringLiteral("SELECT m.*, u.nickname AS sender_nickname, u.avatar_url AS sender_avatar_url "
                              "FROM direct_messages m JOIN users u ON u.id = m.sender_id");
    }

    // Reads {peerId} for the message handlers: text that isn't a positive number is a 404 before
    // requireUser() gets the id. It does not rule out the caller's own id; sendMessage checks that
    // itself.
    qint64 peer(HttpCall& call)
    {
        const qint64 id = call.idParam(QStringLiteral("peerId"), QStringLiteral("用户不存在"));
        s.requireUser(id);
        return id;
    }

    Json conversations(HttpCall& call)
    {
        const qint64 me = call.user();
        // The inner query names the other party of each message, and the outer one groups by that.
        // For user 1 with messages 10 (1 to 2), 11 (2 to 1, unread) and 12 (3 to 1, read), it
        // gives peer 3 with last_id 12 and unread 0, then peer 2 with last_id 11 and unread 1.
        // Messages the caller sent never count as unread. All four placeholders take the caller's
        // id.
        const QList<Row> rows = db().all(
            QStringLiteral(
                "SELECT peer, MAX(id) AS last_id, SUM(CASE WHEN receiver_id = ? AND read_at IS NULL THEN 1 ELSE 0 "
                "END) AS unread FROM (SELECT id, receiver_id, read_at, CASE WHEN sender_id = ? THEN receiver_id "
                "ELSE sender_id END AS peer FROM direct_messages WHERE sender_id = ? OR receiver_id = ?) "
                "GROUP BY peer ORDER BY last_id DESC LIMIT 100"),
            { me, me, me, me });
        Json out = Json::array();
        for (const Row& row : rows) {
            // Two further lookups for each conversation, so a full list of 100 costs 200 queries
            // on top of the first.
            const auto peerRow = s.userRow(row.value(QStringLiteral("peer")).toLongLong());
            const auto last = db().one(
                QStringLiteral("SELECT * FROM direct_messages WHERE id = ?"), { row.value(QStringLiteral("last_id")) });
            // A peer without a users row is left out instead of failing the list, so fewer than
            // 100 entries can come back even when more conversations exist.
            if (!peerRow || !last)
                continue;
            out.push_back(Json {
                { "peerId", ss(Store::idText(peerRow->value(QStringLiteral("id")))) },
                { "nickname", ss(peerRow->value(QStringLiteral("nickname")).toString()) },
                { "avatarUrl", Store::textOrNull(peerRow->value(QStringLiteral("avatar_url"))) },
                { "lastContent", ss(last->value(QStringLiteral("content")).toString()) },
                { "lastSenderId", ss(Store::idText(last->value(QStringLiteral("sender_id")))) },
                { "lastCreatedAt", ss(last->value(QStringLiteral("created_at")).toString()) },
                { "unread", row.value(QStringLiteral("unread")).toLongLong() },
            });
        }
        return out;
    }

    // Counts over every sender, so it can exceed the sum of the unread values in conversations(),
    // which stops at 100 peers.
    Json messagesUnread(HttpCall& call)
    {
        return Json { { "count",
            db().scalar(QStringLiteral("SELECT COUNT(*) FROM direct_messages WHERE receiver_id = ? "
                                       "AND read_at IS NULL"),
                    { call.user() })
                .toLongLong() } };
    }

    // The last messages with one peer, oldest first.
    Json history(HttpCall& call)
    {
        const qint64 other = peer(call);
        const int limit = call.queryInt(QStringLiteral("limit"), 50, 1, 200);
        // The inner query takes the newest rows by descending id, and the outer one turns them
        // round. With messages 1 to 80 and a limit of 50 this gives 31 to 80 in rising order;
        // ascending order inside would give 1 to 50. The ids are bound as caller, peer, peer,
        // caller to cover both directions.
        const QList<Row> rows = db().all(QStringLiteral("SELECT * FROM (") + messageSelect()
                + QStringLiteral(" WHERE (m.sender_id = ? AND m.receiver_id = ?) OR (m.sender_id = ? AND "
                                 "m.receiver_id = ?) ORDER BY m.id DESC LIMIT ?) ORDER BY id ASC"),
            { call.user(), other, other, call.user(), limit });
        Json out = Json::array();
        for (const Row& row : rows)
            out.push_back(messageJson(row));
        return out;
    }

    Json sendMessage(HttpCall& call)
    {
        const qint64 other = peer(call);
        if (other == call.user())
            throw badRequest(QStringLiteral("不能给自己发私信"));
        const QString content = call.requireText("content", QStringLiteral("消息内容不能为空"));
        // The text is already trimmed, so outer spaces don't count. An emoji that takes two UTF-16
        // units counts as one; 500 characters pass and 501 are refused.
        if (content.toUcs4().size() > kMaxMessageLength) // characters, not UTF-16 units
            throw badRequest(QStringLiteral("消息太长了，最多 %1 字").arg(kMaxMessageLength));
        const qint64 id = db().insert(
            QStringLiteral(
                "INSERT INTO direct_messages(sender_id, receiver_id, content, created_at) VALUES(?, ?, ?, ?)"),
            { call.user(), other, content, Store::timestamp() });
        // Reads the message back through the join, because the reply and the push need the
        // sender's nickname and avatar, which the insert doesn't have.
        const auto row = db().one(messageSelect() + QStringLiteral(" WHERE m.id = ?"), { id });
        const Json message = messageJson(*row);
        // Comes after the insert, so the pushed message already has its id. Only the receiver is
        // pushed to; the sender gets the same JSON as the reply, with status 201.
        hub.pushToUser(other, Json { { "type", "dm" }, { "message", message } });
        call.status = 201;
        return message;
    }

    Json readConversation(HttpCall& call)
    {
        const qint64 other = peer(call);
        // Marks one direction only, from the peer to the caller. Messages the caller sent stay
        // unread until the peer opens the conversation.
        const int changed = db().exec(QStringLiteral("UPDATE direct_messages SET read_at = ? WHERE sender_id = ? AND "
                                                     "receiver_id = ? AND read_at IS NULL"),
            { Store::timestamp(), other, call.user() });
        return Json { { "ok", true }, { "updated", changed } };
    }
};

} // namespace

void addInboxRoutes(Router& router, ApiContext context)
{
    // "conversations" and "unread-count" also fit the shape of {peerId}. If such a path reached
    // history(), idParam() would answer 404, so keep these names distinct from the parameter
    // route.
    addApiRoutes<InboxApi>(router, context,
        {
            { "GET", "/api/v1/notifications", Access::Signed, &InboxApi::notifications },
            { "GET", "/api/v1/notifications/unread-count", Access::Signed, &InboxApi::notificationsUnread },
            { "POST", "/api/v1/notifications/read", Access::Signed, &InboxApi::readAllNotifications },
            { "POST", "/api/v1/notifications/{notificationId}/read", Access::Signed, &InboxApi::readNotification },
            { "GET", "/api/v1/messages/conversations", Access::Signed, &InboxApi::conversations },
            { "GET", "/api/v1/messages/unread-count", Access::Signed, &InboxApi::messagesUnread },
            { "GET", "/api/v1/messages/{peerId}", Access::Signed, &InboxApi::history },
            { "POST", "/api/v1/messages/{peerId}", Access::Signed, &InboxApi::sendMessage },
            { "POST", "/api/v1/messages/{peerId}/read", Access::Signed, &InboxApi::readConversation },
        });
}

} // namespace localsvc
