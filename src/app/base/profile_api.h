#pragma once
// The profile's calls: public counts of a user, the global ranking, the
// followed hosts, the offered avatars and the profile edit. Each call throws
// ApiException for a service failure and JsonKindError for an answer of the
// wrong shape.
#include "api.h"
#include "models.h"

#include <QCoroTask>
#include <QList>
#include <QStringList>
#include <optional>

namespace profile {

struct Counts {
    qint64 followers = 0;
    qint64 following = 0;
};

// GET /api/v1/users/{id} (no token): `followerCount` and `followingCount`.
QCoro::Task<Counts> counts(ApiClient api, QString userId);
// GET /api/v1/ranks/global (no token): the star coins of the first entry
// whose `userId` is the user's; 0 when there is none.
QCoro::Task<qint64> globalStarCoins(ApiClient api, QString userId);
// GET /api/v1/me/following: the hosts the signed-in user follows.
QCoro::Task<QList<FollowingUser>> following(ApiClient api);
// GET /api/v1/avatars (no token): the offered avatar addresses; empty for
// any answer but an object with a list under `avatars`.
QCoro::Task<QStringList> avatars(ApiClient api);
// PATCH /api/v1/users/me with the texts as given and the avatar when chosen.
QCoro::Task<> update(ApiClient api, QString nickname, QString bio, std::optional<QString> avatarUrl);

// How many entries of a list from outside are read at most.
inline constexpr int maxEntries = 500;

} // namespace profile
