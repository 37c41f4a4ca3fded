#pragma once
// Co-host (连麦) sessions of a room: its seats and the pending requests to
// take one. The REST routes and the realtime hub share these rules; neither
// pushes anything from here, the callers announce changes.
#include "database.h"
#include "http_call.h"

#include <QString>
#include <optional>

namespace localsvc {

class Store;

class CoHost {
public:
    static constexpr int kMaxSeats = 9;
    static constexpr int kMaxRequestMessage = 100;

    enum class Media { Mic, Camera };
    // "mic" or "camera"; none for anything else.
    static std::optional<Media> mediaOf(const Json& kind);

    explicit CoHost(Store& store) : m_store(store) { }

    bool isOpen(qint64 roomId);
    // Opens the room's session with the host on seat 0; yields false when one
    // was open already (which is left as it is).
    bool open(qint64 roomId, qint64 hostId, int maxSeats);
    // Drops the session with its seats and requests; false when none was open.
    bool end(qint64 roomId);

    // The seat list as clients read it, in seat order; empty without a session.
    Json seats(qint64 roomId);
    // The user's seat number in the room's open session.
    std::optional<int> seatOf(qint64 roomId, qint64 userId);
    // First free seat, taken by the user with microphone and camera on.
    std::optional<int> takeFreeSeat(qint64 roomId, qint64 userId);
    void freeSeat(qint64 roomId, qint64 userId);
    // False when the user holds no seat in the room.
    bool setMedia(qint64 roomId, qint64 userId, Media media, bool on);

    // Pending requests, oldest first.
    Json requests(qint64 roomId);
    std::optional<Row> request(qint64 roomId, qint64 requestId);
    // Files the user's request, or updates the message of the one pending
    // (keeping its place in the queue). Yields the request as sent to clients.
    Json fileRequest(qint64 roomId, qint64 userId, const QString& message);
    void dropRequest(qint64 requestId);
    static Json requestJson(const Row& row);

private:
    Store& m_store;
};

} // namespace localsvc
