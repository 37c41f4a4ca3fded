/*
 * Sends the profile's requests and turns their JSON answers into typed values. The public reads
 * pass auth as false, while following and update leave it at its default. Parameters are taken by
 * value, so each coroutine keeps its own copies while it is suspended.
 */
#include "profile_api.h"

#include "json_read.h"

namespace profile {

QCoro::Task<Counts> counts(ApiClient api, QString userId)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/users/%1").arg(ApiClient::segment(userId)), Json::object(),
                                         /*auth=*/false);
    const Json& o = jr::object(answer, "user profile");
    co_return Counts{jr::integer(o, "followerCount"), jr::integer(o, "followingCount")};
}

QCoro::Task<qint64> globalStarCoins(ApiClient api, QString userId)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/ranks/global"), Json::object(), /*auth=*/false);
    if (!answer.is_array())
        throw JsonKindError("expected the global ranking as a list");
    for (const Json& entry : answer) {
        // One malformed entry is passed over instead of failing the whole ranking.
        if (!entry.is_object())
            continue;
        const Json* id = jr::member(entry, "userId");
        // The kind is tested before get_ref, which throws on a mismatch; a numeric userId
        // therefore never matches.
        if (id && id->is_string() && qs(id->get_ref<const std::string&>()) == userId)
            co_return jr::integer(entry, "starCoins");
    }
    co_return 0;
}

QCoro::Task<QList<FollowingUser>> following(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/me/following"));
    co_return recordsFromJson<FollowingUser>(answer, maxEntries);
}

QCoro::Task<QStringList> avatars(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/avatars"), Json::object(), /*auth=*/false);
    QStringList urls;
    // Both a non-object answer and a missing member end up as a null pointer, so one test below
    // covers them.
    const Json* list = answer.is_object() ? jr::member(answer, "avatars") : nullptr;
    if (!list || !list->is_array())
        co_return urls;
    for (const Json& entry : *list) {
        // The cap counts addresses kept, so entries skipped below do not use it up.
        if (urls.size() >= maxEntries)
            break;
        const Json* url = entry.is_object() ? jr::member(entry, "url") : nullptr;
        if (url && url->is_string())
            urls << jr::clipText(qs(url->get_ref<const std::string&>()));
    }
    co_return urls;
}

QCoro::Task<> update(ApiClient api, QString nickname, QString bio, std::optional<QString> avatarUrl)
{
    Json body = Json::object();
    body["nickname"] = ss(nickname);
    body["bio"] = ss(bio);
    // Without a chosen avatar the key is left out altogether, rather than sent as an empty text.
    if (avatarUrl)
        body["avatarUrl"] = ss(*avatarUrl);
    co_await api.patch(QStringLiteral("/api/v1/users/me"), std::move(body));
}

} // namespace profile
