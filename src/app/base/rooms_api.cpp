/*
 * Builds the requests for rooms and for following users, and converts the answers into records.
 * The calls on rooms read without the token; the two on users leave auth at its default. How
 * strictly an answer's shape is checked varies by call: categories and history insist on a list,
 * while hostId accepts anything and may yield none.
 */
#include "rooms_api.h"

#include "chat_message.h"
#include "json_read.h"

namespace rooms {

QCoro::Task<QList<Room>> list(ApiClient api, QString sort, std::optional<QString> category, int limit)
{
    Json query = Json::object();
    query["sort"] = ss(sort);
    query["limit"] = limit;
    // No category leaves the key out of the query, so no empty filter is sent.
    if (category)
        query["category"] = ss(*category);
    const Json answer = co_await api.get(QStringLiteral("/api/v1/rooms"), std::move(query), /*auth=*/false);
    const Json& body = jr::object(answer, "rooms answer");
    // A missing or null `items` is an empty list.
    const Json* items = jr::member(body, "items");
    // The limit sent in the query is applied again while reading, so the bound does not depend on
    // the service honouring it.
    co_return items ? recordsFromJson<Room>(*items, limit) : QList<Room>();
}

QCoro::Task<QList<Room>> search(ApiClient api, QString keyword, int limit)
{
    // Uses the same path as list, told apart by the keyword; neither sort nor category is sent.
    Json query = Json::object();
    query["keyword"] = ss(keyword);
    query["limit"] = limit;
    const Json answer = co_await api.get(QStringLiteral("/api/v1/rooms"), std::move(query), /*auth=*/false);
    const Json& body = jr::object(answer, "rooms answer");
    const Json* items = jr::member(body, "items");
    co_return items ? recordsFromJson<Room>(*items, limit) : QList<Room>();
}

QCoro::Task<Room> get(ApiClient api, QString roomId)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/rooms/%1").arg(ApiClient::segment(roomId)),
                                         Json::object(), /*auth=*/false);
    co_return Room::fromJson(jr::object(answer, "room"));
}

QCoro::Task<Json> categories(ApiClient api)
{
    // Not const, so that co_return can move the whole document out instead of copying it.
    Json answer = co_await api.get(QStringLiteral("/api/v1/rooms/categories"), Json::object(), /*auth=*/false);
    if (!answer.is_array())
        throw JsonKindError("expected a list of categories");
    co_return answer;
}

QCoro::Task<std::optional<QString>> hostId(ApiClient api, QString roomId)
{
    const Json answer
        = co_await api.get(QStringLiteral("/api/v1/rooms/%1").arg(roomId), Json::object(), /*auth=*/false);
    // An answer that is no object gives none here, whereas get, which requests the same path,
    // treats it as an error.
    co_return answer.is_object() ? Room::hostIdOf(answer) : std::nullopt;
}

QCoro::Task<QList<RankItem>> rank(ApiClient api, QString roomId)
{
    const Json answer
        = co_await api.get(QStringLiteral("/api/v1/rooms/%1/rank").arg(roomId), Json::object(), /*auth=*/false);
    co_return recordsFromJson<RankItem>(answer);
}

QCoro::Task<QList<ChatMessage>> history(ApiClient api, QString roomId, int limit)
{
    Json query = Json::object();
    query["limit"] = limit;
    const Json answer = co_await api.get(QStringLiteral("/api/v1/rooms/%1/messages").arg(roomId), query,
        /*auth=*/false);
    if (!answer.is_array())
        throw JsonKindError("expected a list of messages");
    QList<ChatMessage> lines;
    for (const auto& element : answer) {
        // Tested before converting, so a limit of 0 gives an empty list and surplus entries are
        // not converted.
        if (lines.size() >= limit)
            break;
        lines << ChatMessage::fromHistory(element);
    }
    co_return lines;
}

} // namespace rooms

namespace users {

QCoro::Task<bool> isFollowing(ApiClient api, QString userId)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/users/%1/following").arg(userId));
    co_return jr::flag(answer, "following");
}

QCoro::Task<> setFollowing(ApiClient api, QString userId, bool follow)
{
    // Both directions share this path and differ only in the HTTP method. Each request is awaited,
    // so its failure reaches the caller.
    const QString path = QStringLiteral("/api/v1/users/%1/follow").arg(userId);
    if (follow)
        co_await api.post(path);
    else
        co_await api.del(path);
}

} // namespace users
