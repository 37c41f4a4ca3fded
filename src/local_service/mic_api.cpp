// Co-host (连麦): the host opens a session of seats, viewers ask for one, the
// host lets them on; the seated switch their microphone and camera and leave.
// Every change of the seats goes out to the room as `mic_seats`.
#include "api_routes.h"
#include "co_host.h"
#include "realtime.h"
#include "store.h"

namespace localsvc {

namespace {

const QString kNotOpen = QStringLiteral("连麦未开启");
const QString kNotSeated = QStringLiteral("你不在麦上");

// Handlers follow one pattern: find the room, check the caller's right, change the state through
// CoHost, then tell the room through the hub. The answer is read from CoHost after the change.
class MicApi {
public:
    explicit MicApi(ApiContext context) : s(context.store), hub(context.hub), coHost(context.store) { }
    Store& s;
    RealtimeHub& hub;
    CoHost coHost;

    // Gives the id back so that the checks can be nested: requireRoom inside pathRoom, pathRoom
    // inside hostedRoom.
    qint64 requireRoom(qint64 id)
    {
        if (!s.roomRow(id))
            throw notFound(QStringLiteral("直播间不存在"));
        return id;
    }

    qint64 pathRoom(HttpCall& call)
    {
        return requireRoom(call.idParam(QStringLiteral("roomId"), QStringLiteral("直播间不存在")));
    }

    // The row is dereferenced without a test, so the room must already have passed requireRoom.
    static qint64 hostOf(Store& store, qint64 roomId)
    {
        return store.roomRow(roomId)->value(QStringLiteral("host_id")).toLongLong();
    }

    // The room, which only its host may run a session in.
    qint64 hostedRoom(HttpCall& call, qint64 roomId)
    {
        // Expects a room known to exist, so an unknown room is a 404 before the question of the
        // host's 403 comes up.
        if (hostOf(s, roomId) != call.user())
            throw ApiError(403, QStringLiteral("只有房主可以操作连麦"));
        return roomId;
    }

    Json seats(HttpCall& call) { return coHost.seats(pathRoom(call)); }

    // The list of those asking is for the host alone, unlike the seats.
    Json requests(HttpCall& call) { return coHost.requests(hostedRoom(call, pathRoom(call))); }

    // The body's roomId, as text (how clients hold ids) or as a number.
    qint64 bodyRoom(HttpCall& call)
    {
        const auto it = call.body.find("roomId");
        // A missing field and an explicit null are treated alike.
        if (it == call.body.end() || it->is_null())
            throw badRequest(QStringLiteral("缺少直播间"));
        qint64 id = 0;
        // " 12 " is read as 12. Text that is no number becomes 0 and ends as a 404 below, like any
        // id that names no room.
        if (it->is_string()) {
            bool ok = false;
            id = qs(it->get<std::string>()).trimmed().toLongLong(&ok);
            if (!ok)
                id = 0;
        } else if (it->is_number_integer()) {
            id = it->get<qint64>();
        } else {
            // Other types, such as true or 1.5, are a 400 because they cannot be an id at all.
            throw badRequest(QStringLiteral("参数 roomId 格式不正确"));
        }
        if (id <= 0)
            throw notFound(QStringLiteral("直播间不存在"));
        return requireRoom(id);
    }

    Json openSession(HttpCall& call)
    {
        const qint64 roomId = hostedRoom(call, bodyRoom(call));
        const auto maxSeats = call.integer("maxSeats");
        // The value is checked as received, before it is narrowed to int, so a huge number is
        // refused and not wrapped into the range.
        if (!maxSeats || *maxSeats < 1 || *maxSeats > CoHost::kMaxSeats)
            throw badRequest(QStringLiteral("麦位数量应为 1 到 %1 个").arg(CoHost::kMaxSeats));
        // Opening an open session answers it as it is.
        if (coHost.open(roomId, call.user(), int(*maxSeats)))
            hub.pushSeats(roomId);
        // Read after open(), so the caller gets the stored seats whether the session is new or was
        // already running.
        return coHost.seats(roomId);
    }

    Json endSession(HttpCall& call)
    {
        const qint64 roomId = hostedRoom(call, pathRoom(call));
        // The room is told only when a session really ended. Ending twice is no error: the answer
        // is an empty seat list both times.
        if (coHost.end(roomId))
            hub.announceCoHostEnded(roomId);
        return Json::array();
    }

    // The message is checked first (400), then the state of the session and the seat (409).
    // Nothing is stored until all of it has passed.
    Json fileRequest(HttpCall& call)
    {
        const qint64 roomId = pathRoom(call);
        // simplified() also folds inner line breaks and runs of spaces, so "a \n b" becomes "a b".
        // A message of nothing but spaces gets the default text.
        QString message = call.text("message").value_or(QString()).simplified();
        if (message.isEmpty())
            message = QStringLiteral("申请连麦");
        if (message.size() > CoHost::kMaxRequestMessage)
            throw badRequest(QStringLiteral("申请留言最多 %1 字").arg(CoHost::kMaxRequestMessage));
        if (!coHost.isOpen(roomId))
            throw conflict(kNotOpen);
        // This stops the host too, who holds seat 0 of the open session.
        if (coHost.seatOf(roomId, call.user()))
            throw conflict(QStringLiteral("你已在麦上"));
        const Json request = coHost.fileRequest(roomId, call.user(), message);
        // A copy, so that `type` and `roomId` go to the host's push but not into the caller's HTTP
        // answer.
        Json note = request;
        note["type"] = "mic_request";
        note["roomId"] = ss(QString::number(roomId));
        hub.pushToUserInRoom(roomId, hostOf(s, roomId), note);
        return request;
    }

    // A pending request of the host's room named in the path.
    Row hostedRequest(HttpCall& call, qint64 roomId)
    {
        const qint64 id = call.idParam(QStringLiteral("requestId"), QStringLiteral("申请不存在"));
        // The lookup takes the room as well as the id, so a host cannot act on a request filed in
        // someone else's room.
        auto request = coHost.request(hostedRoom(call, roomId), id);
        if (!request)
            throw notFound(QStringLiteral("申请不存在"));
        return *request;
    }

    // When no seat is free the request is kept, so the host can approve it again after someone has
    // left.
    Json approve(HttpCall& call)
    {
        const qint64 roomId = pathRoom(call);
        const Row request = hostedRequest(call, roomId);
        const qint64 requester = request.value(QStringLiteral("user_id")).toLongLong();
        const qint64 requestId = request.value(QStringLiteral("id")).toLongLong();
        // Taking the seat and dropping the request share one transaction, so a failure between
        // them cannot leave a seated user with a request still pending.
        const auto seat = s.db().transaction([&]() -> std::optional<int> {
            // Seated since asking (the host cannot be: seat 0 is theirs).
            if (const auto held = coHost.seatOf(roomId, requester)) {
                coHost.dropRequest(requestId);
                return held;
            }
            const auto taken = coHost.takeFreeSeat(roomId, requester);
            if (taken)
                coHost.dropRequest(requestId);
            return taken;
        });
        if (!seat)
            throw conflict(QStringLiteral("麦位已满"));
        const QString room = QString::number(roomId);
        // Pushed after the transaction, so that clients hear only of what has been stored. The
        // requester learns the seat number first, then the whole room gets the new seats.
        hub.pushToUserInRoom(roomId, requester,
            Json { { "type", "mic_approved" }, { "roomId", ss(room) }, { "requestId", ss(QString::number(requestId)) },
                { "seatNo", *seat } });
        hub.pushSeats(roomId);
        return coHost.seats(roomId);
    }

    // No seat changes here, so only the requester is told and no seat list goes out.
    Json reject(HttpCall& call)
    {
        const qint64 roomId = pathRoom(call);
        const Row request = hostedRequest(call, roomId);
        const qint64 requestId = request.value(QStringLiteral("id")).toLongLong();
        coHost.dropRequest(requestId);
        // The user id comes from the row fetched earlier, which is still at hand after the request
        // was dropped.
        hub.pushToUserInRoom(roomId, request.value(QStringLiteral("user_id")).toLongLong(),
            Json { { "type", "mic_rejected" }, { "roomId", ss(QString::number(roomId)) },
                { "requestId", ss(QString::number(requestId)) } });
        return Json { { "ok", true } };
    }

    // The seat the caller holds in the room's open session.
    int callerSeat(HttpCall& call, qint64 roomId)
    {
        // The test is for a seat being there, not for its number: the host's seat 0 counts as
        // seated.
        const auto seat = coHost.seatOf(roomId, call.user());
        if (!seat)
            throw conflict(kNotSeated);
        return *seat;
    }

    Json leave(HttpCall& call)
    {
        const qint64 roomId = pathRoom(call);
        // The host's seat belongs to the session, so it is given up by ending the session, not by
        // leaving.
        if (callerSeat(call, roomId) == 0)
            throw conflict(QStringLiteral("主播请结束连麦"));
        coHost.freeSeat(roomId, call.user());
        hub.pushSeats(roomId);
        return coHost.seats(roomId);
    }

    Json toggle(HttpCall& call)
    {
        const qint64 roomId = pathRoom(call);
        const auto kind = call.body.find("kind");
        // `kind` is dereferenced only when it was found. A missing kind and an unknown one both
        // end in the same 400.
        const auto media = kind != call.body.end() ? CoHost::mediaOf(*kind) : std::nullopt;
        if (!media)
            throw badRequest(QStringLiteral("kind 只能是 mic 或 camera"));
        const auto on = call.flag("on");
        // Tests whether the flag was sent, not its value; an `on` of false is a valid request to
        // switch off.
        if (!on)
            throw badRequest(QStringLiteral("缺少开关状态"));
        // Called for its exception alone: someone without a seat gets a 409 and no media state is
        // written.
        callerSeat(call, roomId);
        coHost.setMedia(roomId, call.user(), *media, *on);
        hub.pushSeats(roomId);
        return coHost.seats(roomId);
    }

    // The local service has no TURN or STUN server: peers on one machine
    // reach each other through their host candidates.
    Json iceServers(HttpCall&) { return Json { { "iceServers", Json::array() } }; }
};

} // namespace

// Guests may read the seats and the ICE servers. The other handlers rely on call.user(), so their
// routes must stay Signed.
void addMicRoutes(Router& router, ApiContext context)
{
    addApiRoutes<MicApi>(router, context,
        {
            { "GET", "/api/v1/sfu/ice-servers", Access::Public, &MicApi::iceServers },
            { "GET", "/api/v1/mic/seats/{roomId}", Access::Public, &MicApi::seats },
            { "GET", "/api/v1/mic/{roomId}/requests", Access::Signed, &MicApi::requests },
            { "POST", "/api/v1/mic/session", Access::Signed, &MicApi::openSession },
            { "POST", "/api/v1/mic/session/{roomId}/end", Access::Signed, &MicApi::endSession },
            { "POST", "/api/v1/mic/{roomId}/request", Access::Signed, &MicApi::fileRequest },
            { "POST", "/api/v1/mic/{roomId}/requests/{requestId}/approve", Access::Signed, &MicApi::approve },
            { "POST", "/api/v1/mic/{roomId}/requests/{requestId}/reject", Access::Signed, &MicApi::reject },
            { "POST", "/api/v1/mic/{roomId}/leave", Access::Signed, &MicApi::leave },
            { "POST", "/api/v1/mic/{roomId}/toggle", Access::Signed, &MicApi::toggle },
        });
}

} // namespace localsvc
