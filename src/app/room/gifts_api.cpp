/*
 * Turns each gift request into a coroutine that builds the query or body, awaits the ApiClient and
 * either shapes the reply or hands it back raw. Parameters are taken by value so they survive
 * suspension.
 */
#include "gifts_api.h"

namespace gifts {

QCoro::Task<QStringList> categories(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/gift-categories"), Json::object(), /*auth=*/false);
    // An empty array gives an empty list, while an object or null throws instead of passing for
    // "no categories".
    if (!answer.is_array())
        throw JsonKindError("expected a list of gift categories");
    QStringList names;
    for (const auto& element : answer)
        names << jsonTextForm(element);
    co_return names;
}

QCoro::Task<QList<Gift>> list(ApiClient api, std::optional<QString> category)
{
    Json query = Json::object();
    // "全部" is never sent: it leaves the query an empty object, just as no category does.
    if (category && *category != QStringLiteral("全部"))
        query["category"] = ss(*category);
    const Json answer = co_await api.get(QStringLiteral("/api/v1/gifts"), std::move(query), /*auth=*/false);
    co_return recordsFromJson<Gift>(answer);
}

QCoro::Task<Json> precheck(ApiClient api, qint64 amountCents)
{
    Json body;
    body["amountCents"] = amountCents;
    co_return co_await api.post(QStringLiteral("/api/v1/gifts/precheck"), body);
}

QCoro::Task<Json> send(ApiClient api, QString roomId, QString giftId, int count, bool remindAck)
{
    Json body;
    body["roomId"] = ss(roomId);
    body["giftId"] = ss(giftId);
    body["count"] = count;
    body["remindAck"] = remindAck;
    co_return co_await api.post(QStringLiteral("/api/v1/gifts/send"), body);
}

} // namespace gifts
