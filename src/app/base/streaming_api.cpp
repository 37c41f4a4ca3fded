/*
 * Carries a host from real-name verification through creating a room to starting and stopping the
 * stream. status and submit share one path and one parser, so both give the caller the same kind
 * of record. create and update likewise share one request body. Apart from roomsOf, the calls
 * leave auth at its default.
 */
#include "streaming_api.h"

#include "json_read.h"

RealNameStatus RealNameStatus::fromJson(const Json& json)
{
    const Json& obj = jr::object(json, "real-name status");
    RealNameStatus s;
    s.status = jr::textForm(obj, "status", QStringLiteral("unverified"));
    s.requiredForStreaming = jr::flag(obj, "requiredForStreaming");
    // The masks and the reason stay optional, so an absent one can be told from an empty text.
    s.realNameMask = jr::textFormOrNone(obj, "realNameMask");
    s.idNumberMask = jr::textFormOrNone(obj, "idNumberMask");
    s.rejectReason = jr::textFormOrNone(obj, "rejectReason");
    s.autoApprove = jr::flag(obj, "autoApprove");
    return s;
}

namespace realname {

QCoro::Task<RealNameStatus> status(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/me/real-name"));
    co_return RealNameStatus::fromJson(answer);
}

QCoro::Task<RealNameStatus> submit(ApiClient api, QString realName, QString idNumber)
{
    Json body = Json::object();
    body["realName"] = ss(realName);
    body["idNumber"] = ss(idNumber);
    // The answer to a submission is read as the new status, so the caller needs no second request
    // to learn it.
    const Json answer = co_await api.post(QStringLiteral("/api/v1/me/real-name"), std::move(body));
    co_return RealNameStatus::fromJson(answer);
}

} // namespace realname

namespace hosting {

namespace {
// Always writes both keys, so a caller of update that changes only the title must still pass the
// current category.
Json roomBody(const QString& title, const QString& category)
{
    Json body = Json::object();
    body["title"] = ss(title);
    body["category"] = ss(category);
    return body;
}
} // namespace

QCoro::Task<QList<Room>> roomsOf(ApiClient api, QString userId)
{
    const QString path = QStringLiteral("/api/v1/users/%1/rooms").arg(userId);
    const Json answer = co_await api.get(path, Json::object(), /*auth=*/false);
    if (!answer.is_array())
        throw JsonKindError("expected a list of rooms");
    co_return recordsFromJson<Room>(answer);
}

QCoro::Task<Room> create(ApiClient api, QString title, QString category)
{
    const Json answer = co_await api.post(QStringLiteral("/api/v1/rooms"), roomBody(title, category));
    // The room is built from the answer, not from the title and category passed in.
    co_return Room::fromJson(answer);
}

QCoro::Task<> update(ApiClient api, QString roomId, QString title, QString category)
{
    co_await api.patch(QStringLiteral("/api/v1/rooms/%1").arg(roomId), roomBody(title, category));
}

QCoro::Task<StreamKey> streamKey(ApiClient api, QString roomId)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/rooms/%1/stream-key").arg(roomId));
    const Json& obj = jr::object(answer, "stream key");
    // Both fields have the same type and are filled by position, so this order must follow the
    // declaration in StreamKey; swapping them would still compile.
    co_return StreamKey { jr::textOrNone(obj, "pushUrl"), jr::textOrNone(obj, "streamKey") };
}

QCoro::Task<> start(ApiClient api, QString roomId)
{
    // Sent without a body. Returning normally is the only sign of success the caller gets, as in
    // stop.
    co_await api.post(QStringLiteral("/api/v1/rooms/%1/start").arg(roomId));
}

QCoro::Task<> stop(ApiClient api, QString roomId)
{
    co_await api.post(QStringLiteral("/api/v1/rooms/%1/stop").arg(roomId));
}

} // namespace hosting
