/*
 * Keeps a room's co-host state entirely in the database: a mic_sessions row, its mic_seats rows
 * and the mic_requests waiting for a seat. Opening a session creates the full set of seats; later
 * calls assign, clear or change those rows, and a seat is free while its user_id is NULL. Filing a
 * request, taking a seat and dropping the request are separate steps, so callers combine them and
 * decide who may do what.
 */
#include "co_host.h"

#include "store.h"

namespace localsvc {

// Compares the JSON value itself, so a number, null or object simply yields none instead of
// raising a type error. The match is exact: "Mic" is refused.
std::optional<CoHost::Media> CoHost::mediaOf(const Json& kind)
{
    if (kind == "mic")
        return Media::Mic;
    if (kind == "camera")
        return Media::Camera;
    return std::nullopt;
}

bool CoHost::isOpen(qint64 roomId)
{
    return m_store.db().one(QStringLiteral("SELECT 1 FROM mic_sessions WHERE room_id = ?"), { roomId }).has_value();
}

bool CoHost::open(qint64 roomId, qint64 hostId, int maxSeats)
{
    Database& db = m_store.db();
    // One transaction covers the session and its seats, so no reader finds a session with part of
    // its seats.
    return db.transaction([&] {
        const int opened = db.exec(QStringLiteral("INSERT OR IGNORE INTO mic_sessions(room_id, host_id, max_seats, "
                                                  "created_at) VALUES(?, ?, ?, ?)"),
            { roomId, hostId, maxSeats, Store::timestamp() });
        // No inserted row means the room already had a session; leaving here keeps its seats
        // untouched.
        if (opened == 0)
            return false;
        // With maxSeats 3, seat 0 goes to the host with both devices on, and seats 1 and 2 start
        // with a NULL user and both off. maxSeats must be at least 1, or the host gets no seat.
        for (int seat = 0; seat < maxSeats; ++seat) {
            const bool host = seat == 0;
            db.exec(QStringLiteral(
                        "INSERT INTO mic_seats(room_id, seat_no, user_id, mic_on, camera_on) VALUES(?, ?, ?, ?, ?)"),
                { roomId, seat, host ? QVariant(hostId) : QVariant(), host, host });
        }
        return true;
    });
}

bool CoHost::end(qint64 roomId)
{
    // Seats and requests go with the session (ON DELETE CASCADE).
    return m_store.db().exec(QStringLiteral("DELETE FROM mic_sessions WHERE room_id = ?"), { roomId }) > 0;
}

Json CoHost::seats(qint64 roomId)
{
    // The LEFT JOIN keeps free seats in the list, as they have no user to match.
    const QList<Row> rows = m_store.db().all(
        QStringLiteral("SELECT s.seat_no, s.user_id, s.mic_on, s.camera_on, u.nickname, u.avatar_url "
                       "FROM mic_seats s LEFT JOIN users u ON u.id = s.user_id WHERE s.room_id = ? ORDER BY s.seat_no"),
        { roomId });
    Json out = Json::array();
    for (const Row& row : rows) {
        const bool occupied = !row.value(QStringLiteral("user_id")).isNull();
        out.push_back(Json {
            { "seatNo", row.value(QStringLiteral("seat_no")).toLongLong() },
            { "userId", occupied ? Json(ss(Store::idText(row.value(QStringLiteral("user_id"))))) : Json(nullptr) },
            { "status", occupied ? "occupied" : "empty" },
            { "micOn", occupied && row.value(QStringLiteral("mic_on")).toBool() },
            { "cameraOn", occupied && row.value(QStringLiteral("camera_on")).toBool() },
            { "nickname", occupied ? Store::textOrNull(row.value(QStringLiteral("nickname"))) : Json(nullptr) },
            { "avatarUrl", occupied ? Store::textOrNull(row.value(QStringLiteral("avatar_url"))) : Json(nullptr) },
        });
    }
    return out;
}

std::optional<int> CoHost::seatOf(qint64 roomId, qint64 userId)
{
    const QVariant seat = m_store.db().scalar(
        QStringLiteral("SELECT seat_no FROM mic_seats WHERE room_id = ? AND user_id = ?"), { roomId, userId });
    // Without this test a missing row would convert to 0, which is the host's seat number.
    if (!seat.isValid() || seat.isNull())
        return std::nullopt;
    return seat.toInt();
}

std::optional<int> CoHost::takeFreeSeat(qint64 roomId, qint64 userId)
{
    Database& db = m_store.db();
    return db.transaction([&]() -> std::optional<int> {
        // MIN over no rows gives NULL, so a full room and a room without a session both end in
        // none. With seats 2 and 3 free, seat 2 is taken.
        const QVariant seat = db.scalar(
            QStringLiteral("SELECT MIN(seat_no) FROM mic_seats WHERE room_id = ? AND user_id IS NULL"), { roomId });
        if (!seat.isValid() || seat.isNull())
            return std::nullopt;
        db.exec(QStringLiteral("UPDATE mic_seats SET user_id = ?, mic_on = 1, camera_on = 1 "
                               "WHERE room_id = ? AND seat_no = ? AND user_id IS NULL"),
            { userId, roomId, seat });
        return seat.toInt();
    });
}

void CoHost::freeSeat(qint64 roomId, qint64 userId)
{
    // The row stays and becomes free for takeFreeSeat; nothing happens if the user holds no seat.
    m_store.db().exec(
        QStringLiteral(
            "UPDATE mic_seats SET user_id = NULL, mic_on = 0, camera_on = 0 WHERE room_id = ? AND user_id = ?"),
        { roomId, userId });
}

bool CoHost::setMedia(qint64 roomId, qint64 userId, Media media, bool on)
{
    // A column name can't be a bound parameter, so it is put into the SQL text; it comes from
    // these two literals, not from client input.
    const QString column = media == Media::Mic ? QStringLiteral("mic_on") : QStringLiteral("camera_on");
    return m_store.db().exec(
               QStringLiteral("UPDATE mic_seats SET %1 = ? WHERE room_id = ? AND user_id = ?").arg(column),
               { on, roomId, userId })
        > 0;
}

// Expects a row from requestSelect(), since nickname comes from its join with users.
Json CoHost::requestJson(const Row& row)
{
    return Json {
        { "id", ss(Store::idText(row.value(QStringLiteral("id")))) },
        { "userId", ss(Store::idText(row.value(QStringLiteral("user_id")))) },
        { "nickname", Store::textOrNull(row.value(QStringLiteral("nickname"))) },
        { "message", ss(row.value(QStringLiteral("message")).toString()) },
        { "createdAt", ss(row.value(QStringLiteral("created_at")).toString()) },
    };
}

namespace {
QString requestSelect()
{
    // Callers append their own WHERE, starting with a space.
    return QStringLiteral("SELECT r.id, r.room_id, r.user_id, r.message, r.created_at, u.nickname "
                          "FROM mic_requests r JOIN users u ON u.id = r.user_id");
}
} // namespace

Json CoHost::requests(qint64 roomId)
{
    const QList<Row> rows
        = m_store.db().all(requestSelect() + QStringLiteral(" WHERE r.room_id = ? ORDER BY r.id"), { roomId });
    Json out = Json::array();
    for (const Row& row : rows)
        out.push_back(requestJson(row));
    return out;
}

std::optional<Row> CoHost::request(qint64 roomId, qint64 requestId)
{
    // Matching on both ids means a request of another room is not found.
    return m_store.db().one(
        requestSelect() + QStringLiteral(" WHERE r.room_id = ? AND r.id = ?"), { roomId, requestId });
}

Json CoHost::fileRequest(qint64 roomId, qint64 userId, const QString& message)
{
    Database& db = m_store.db();
    // On a repeat, the id and created_at stay. If A holds request 4 and B request 5, A filing
    // again still has 4, ahead of B.
    db.exec(QStringLiteral("INSERT INTO mic_requests(room_id, user_id, message, created_at) VALUES(?, ?, ?, ?) "
                           "ON CONFLICT(room_id, user_id) DO UPDATE SET message = excluded.message"),
        { roomId, userId, message, Store::timestamp() });
    // Read back by room and user because a repeat inserts no new id. The user must exist in users,
    // or the join finds no row to dereference.
    return requestJson(
        *db.one(requestSelect() + QStringLiteral(" WHERE r.room_id = ? AND r.user_id = ?"), { roomId, userId }));
}

void CoHost::dropRequest(qint64 requestId)
{
    // Matches on the id alone; request() is the lookup that ties an id to its room.
    m_store.db().exec(QStringLiteral("DELETE FROM mic_requests WHERE id = ?"), { requestId });
}

} // namespace localsvc
