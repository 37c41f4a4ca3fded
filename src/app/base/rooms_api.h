#pragma once
// The rooms area of the service: paths and reply shapes in one place. Each
// call throws ApiException for a service failure and JsonKindError for an
// answer of the wrong shape; screens await them through their ScreenGuard.
#include "api.h"
#include "models.h"

#include <QCoroTask>
#include <QList>
#include <optional>

struct ChatMessage;

namespace rooms {

// GET /api/v1/rooms: the rooms live now; `category` none means all. At most
// `limit` rooms are read.
QCoro::Task<QList<Room>> list(ApiClient api, QString sort, std::optional<QString> category, int limit);
// GET /api/v1/rooms?keyword=&limit=: the rooms whose title, host or category
// matches the keyword, live or not.
QCoro::Task<QList<Room>> search(ApiClient api, QString keyword, int limit);
// GET /api/v1/rooms/{id} (no token): the room record.
QCoro::Task<Room> get(ApiClient api, QString roomId);
// GET /api/v1/rooms/categories: the category entries as received (objects
// whose `name` and `count` the chips read).
QCoro::Task<Json> categories(ApiClient api);
// GET /api/v1/rooms/{id}: the room's host id, by the same rule as the room
// record (`hostId`, else `host.id`); none when the detail names no host.
QCoro::Task<std::optional<QString>> hostId(ApiClient api, QString roomId);
// GET /api/v1/rooms/{id}/rank: the show's contribution ranking, in order.
QCoro::Task<QList<RankItem>> rank(ApiClient api, QString roomId);
// GET /api/v1/rooms/{id}/messages: the latest chat lines, oldest first.
QCoro::Task<QList<ChatMessage>> history(ApiClient api, QString roomId, int limit);

} // namespace rooms

namespace users {

// GET /api/v1/users/{id}/following: whether the signed-in user follows them.
QCoro::Task<bool> isFollowing(ApiClient api, QString userId);
// POST (follow) or DELETE (unfollow) /api/v1/users/{id}/follow.
QCoro::Task<> setFollowing(ApiClient api, QString userId, bool follow);

} // namespace users
