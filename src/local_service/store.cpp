/*
 * Ties the database, the key vault and the configuration together, and holds the shared queries
 * and JSON shapes for users, sessions, rooms, chat lines and notifications. open() must come
 * first: it makes the data folder, opens vault and database, and seeds a new database through this
 * same object. Lookups hand out rows, and the JSON methods turn such rows into replies, some of
 * them with extra count queries. Times are stored as UTC text in one format, which lets them be
 * compared as strings.
 */
#include "store.h"

#include "credentials.h"
#include "seed.h"

#include <QDir>

namespace localsvc {

namespace {
// Counted from the creation of the session. userForToken does not extend it, so regular use does
// not keep a session alive.
constexpr int kSessionDays = 30;
}

Store::Store(const ServiceConfig& config) : m_config(config)
{
}

void Store::open()
{
    // The folder has to exist before the database is opened in it; by default the key file lies
    // there as well.
    QDir().mkpath(m_config.dataDir);
    m_vault.open(m_config.realNameKeyPath());
    m_db.open(QDir(m_config.dataDir).filePath(QStringLiteral("corvane-local.db")));
    // The marker is written last and in the same transaction as the content, so a seeding that
    // breaks off leaves no marker and the next start tries again.
    if (m_db.meta(QStringLiteral("seeded")).isEmpty()) {
        m_db.transaction([&] {
            seedDemoContent(*this);
            m_db.setMeta(QStringLiteral("seeded"), timestamp());
        });
    }
}

QString Store::timestamp(const QDateTime& when)
{
    // Converting to UTC and always writing milliseconds gives texts of equal length whose
    // alphabetical order is their time order. The expiry test in userForToken relies on this.
    return when.toUTC().toString(Qt::ISODateWithMs);
}

QString Store::createSession(qint64 userId)
{
    const QString token = newAccessToken();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The table gets only the token's digest, so the token cannot be read back later and the
    // return value is the one chance to pass it on.
    m_db.exec(QStringLiteral("INSERT INTO sessions(token_digest, user_id, created_at, expires_at) VALUES(?, ?, ?, ?)"),
        { tokenDigest(token), userId, timestamp(now), timestamp(now.addDays(kSessionDays)) });
    return token;
}

std::optional<qint64> Store::userForToken(const QString& token)
{
    // An empty token means no user and costs no query.
    if (token.isEmpty())
        return std::nullopt;
    const auto row = m_db.one(
        QStringLiteral("SELECT user_id, expires_at FROM sessions WHERE token_digest = ?"), { tokenDigest(token) });
    if (!row)
        return std::nullopt;
    // An expired session is deleted when its token is next used. The comparison is strict, so the
    // token still works in the very millisecond of expiry.
    if (row->value(QStringLiteral("expires_at")).toString() < timestamp()) {
        dropSession(token);
        return std::nullopt;
    }
    return row->value(QStringLiteral("user_id")).toLongLong();
}

void Store::dropSession(const QString& token)
{
    // Finds the row by the same digest that createSession stored. An unknown token matches no row,
    // and nothing changes.
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE token_digest = ?"), { tokenDigest(token) });
}

void Store::dropAllSessions(qint64 userId)
{
    m_db.exec(QStringLiteral("DELETE FROM sessions WHERE user_id = ?"), { userId });
}

std::optional<Row> Store::userRow(qint64 id)
{
    return m_db.one(QStringLiteral("SELECT * FROM users WHERE id = ?"), { id });
}

Row Store::requireUser(qint64 id)
{
    auto row = userRow(id);
    // For callers that cannot go on without the user: a missing row becomes an exception, so the
    // returned row is always a real one.
    if (!row)
        throw notFound(QStringLiteral("用户不存在"));
    return *row;
}

Json Store::textOrNull(const QVariant& value)
{
    // A database NULL becomes JSON null, while an empty string stays an empty string.
    if (value.isNull() || !value.isValid())
        return nullptr;
    return ss(value.toString());
}

namespace {
QString maskPhone(const QString& phone)
{
    // The mask is cut for 11 characters, keeping the first three and the last four: 13800000001
    // becomes 138****0001.
    if (phone.size() != 11)
        return phone;
    return phone.left(3) + QStringLiteral("****") + phone.right(4);
}
} // namespace

qint64 Store::followerCount(qint64 userId)
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM follows WHERE followee_id = ?"), { userId }).toLongLong();
}

qint64 Store::followingCount(qint64 userId)
{
    return m_db.scalar(QStringLiteral("SELECT COUNT(*) FROM follows WHERE follower_id = ?"), { userId }).toLongLong();
}

// Leaves out the phone, email and balances that selfUserJson includes. Each call runs two count
// queries, which adds up when it is used for a list.
Json Store::publicUserJson(const Row& user)
{
    const qint64 id = user.value(QStringLiteral("id")).toLongLong();
    return Json {
        { "id", ss(idText(id)) },
        { "nickname", ss(user.value(QStringLiteral("nickname")).toString()) },
        { "avatarUrl", textOrNull(user.value(QStringLiteral("avatar_url"))) },
        { "bio", textOrNull(user.value(QStringLiteral("bio"))) },
        { "role", ss(user.value(QStringLiteral("role")).toString()) },
        { "followerCount", followerCount(id) },
        { "followingCount", followingCount(id) },
    };
}

// The row must supply rank_visible, sender_id, nickname, avatar_url, coins and cents. A sender who
// is not visible keeps the rank and the totals, but the id, nickname and picture keys are absent
// and not null.
Json Store::rankEntry(int rank, const Row& row)
{
    Json entry { { "rank", rank } };
    const bool anonymous = !row.value(QStringLiteral("rank_visible")).toBool();
    if (!anonymous) {
        entry["userId"] = ss(idText(row.value(QStringLiteral("sender_id"))));
        entry["nickname"] = textOrNull(row.value(QStringLiteral("nickname")));
        entry["avatarUrl"] = textOrNull(row.value(QStringLiteral("avatar_url")));
    }
    entry["starCoins"] = row.value(QStringLiteral("coins")).toLongLong();
    entry["amountCents"] = row.value(QStringLiteral("cents")).toLongLong();
    entry["anonymous"] = anonymous;
    return entry;
}

Json Store::selfUserJson(const Row& user)
{
    const qint64 id = user.value(QStringLiteral("id")).toLongLong();
    const qint64 following = followingCount(id);
    const qint64 followers = followerCount(id);
    // Kept as a variant so that an account without a phone gives JSON null and not an empty masked
    // text.
    const QVariant phone = user.value(QStringLiteral("phone"));
    return Json {
        { "id", ss(idText(user.value(QStringLiteral("id")))) },
        { "nickname", ss(user.value(QStringLiteral("nickname")).toString()) },
        { "avatarUrl", textOrNull(user.value(QStringLiteral("avatar_url"))) },
        { "role", ss(user.value(QStringLiteral("role")).toString()) },
        { "balanceCents", user.value(QStringLiteral("balance_cents")).toLongLong() },
        { "starCoinBalance", user.value(QStringLiteral("star_coins")).toLongLong() },
        { "withdrawableCents", user.value(QStringLiteral("withdrawable_cents")).toLongLong() },
        { "bio", textOrNull(user.value(QStringLiteral("bio"))) },
        { "realNameStatus", ss(user.value(QStringLiteral("real_name_status")).toString()) },
        { "username", textOrNull(user.value(QStringLiteral("username"))) },
        { "phone", phone.isNull() ? Json(nullptr) : Json(ss(maskPhone(phone.toString()))) },
        { "email", textOrNull(user.value(QStringLiteral("email"))) },
        { "remindThresholdCents", user.value(QStringLiteral("remind_threshold_cents")).toLongLong() },
        { "followingCount", following },
        { "followerCount", followers },
        { "createdAt", ss(user.value(QStringLiteral("created_at")).toString()) },
    };
}

// Built from the given row alone, without the count queries of publicUserJson.
Json Store::userRef(const Row& user)
{
    return Json {
        { "id", ss(idText(user.value(QStringLiteral("id")))) },
        { "nickname", ss(user.value(QStringLiteral("nickname")).toString()) },
        { "avatarUrl", textOrNull(user.value(QStringLiteral("avatar_url"))) },
    };
}

QString Store::roomSelect()
{
    // Callers append their own WHERE. The inner join drops a room whose host is missing, and the
    // aliases supply the host columns that roomJson reads, so rows for roomJson should come from
    // this query.
    return QStringLiteral("SELECT r.*, u.nickname AS host_nickname, u.avatar_url AS host_avatar_url "
                          "FROM rooms r JOIN users u ON u.id = r.host_id");
}

std::optional<Row> Store::roomRow(qint64 id)
{
    return m_db.one(roomSelect() + QStringLiteral(" WHERE r.id = ?"), { id });
}

int Store::viewerCount(const Row& room)
{
    // A live room counts its standing audience plus who is connected now.
    const int present = m_audience ? m_audience(room.value(QStringLiteral("id")).toLongLong()) : 0;
    const bool live = room.value(QStringLiteral("status")).toString() == QLatin1String("live");
    // With 3 viewers connected, the seeded room 1002 shows 5321 + 3 = 5324, while an offline room
    // shows just its connections. Without an audience callback present is 0.
    return present + (live ? room.value(QStringLiteral("audience_base")).toInt() : 0);
}

QString Store::playName(const Row& room) const
{
    // The public name of the room's stream; the push key stays secret.
    return QStringLiteral("room-%1").arg(room.value(QStringLiteral("id")).toLongLong());
}

Json Store::roomJson(const Row& room)
{
    const bool live = room.value(QStringLiteral("status")).toString() == QLatin1String("live");
    Json hls = nullptr;
    // All three conditions must hold, otherwise the address stays JSON null. For room 1002 it ends
    // in /live/room-1002.m3u8.
    if (live && room.value(QStringLiteral("has_stream")).toBool() && !m_config.hlsDir.isEmpty())
        hls = ss(m_publicBase + QStringLiteral("/live/") + playName(room) + QStringLiteral(".m3u8"));
    const QString hostId = idText(room.value(QStringLiteral("host_id")));
    return Json {
        { "id", ss(idText(room.value(QStringLiteral("id")))) },
        { "title", ss(room.value(QStringLiteral("title")).toString()) },
        { "coverUrl", textOrNull(room.value(QStringLiteral("cover_url"))) },
        { "category", ss(room.value(QStringLiteral("category")).toString()) },
        { "status", live ? "live" : "offline" },
        { "viewerCount", viewerCount(room) },
        { "playUrlHls", hls },
        // The local ingest only produces HLS.
        { "playUrlFlv", nullptr },
        { "host",
            Json { { "id", ss(hostId) }, { "nickname", ss(room.value(QStringLiteral("host_nickname")).toString()) },
                { "avatarUrl", textOrNull(room.value(QStringLiteral("host_avatar_url"))) } } },
        { "hostId", ss(hostId) },
        { "hostNickname", ss(room.value(QStringLiteral("host_nickname")).toString()) },
        { "likeCount", room.value(QStringLiteral("like_count")).toLongLong() },
        { "startedAt", textOrNull(room.value(QStringLiteral("started_at"))) },
    };
}

qint64 Store::storeChatLine(qint64 roomId, std::optional<qint64> userId, const QString& nickname, const QString& kind,
    const QString& content, const QString& giftName, int giftCount, const QString& createdAt)
{
    // Missing optional values become NULL: no user, an empty nickname or gift name, or a gift
    // count that is not above 0. An empty createdAt means now, while seeding passes times in the
    // past. The result is the new row's id.
    return m_db.insert(QStringLiteral("INSERT INTO chat_lines(room_id, user_id, nickname, kind, content, gift_name, "
                                      "gift_count, created_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
        { roomId, userId ? QVariant(*userId) : QVariant(QMetaType::fromType<qint64>()),
            nickname.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(nickname), kind, content,
            giftName.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(giftName),
            giftCount > 0 ? QVariant(giftCount) : QVariant(QMetaType::fromType<int>()),
            createdAt.isEmpty() ? timestamp() : createdAt });
}

void Store::notify(qint64 userId, const QString& kind, const QString& title, const QString& body,
    std::optional<qint64> roomId, std::optional<qint64> actorId, const QString& createdAt)
{
    // An empty body and absent room or actor ids are stored as NULL. read_at is not set here, and
    // an empty createdAt means now, as in storeChatLine.
    m_db.insert(QStringLiteral("INSERT INTO notifications(user_id, kind, title, body, room_id, actor_id, created_at) "
                               "VALUES(?, ?, ?, ?, ?, ?, ?)"),
        { userId, kind, title, body.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(body),
            roomId ? QVariant(*roomId) : QVariant(QMetaType::fromType<qint64>()),
            actorId ? QVariant(*actorId) : QVariant(QMetaType::fromType<qint64>()),
            createdAt.isEmpty() ? timestamp() : createdAt });
}

} // namespace localsvc
