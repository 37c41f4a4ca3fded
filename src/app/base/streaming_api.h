#pragma once
// The host's side of the service: the user's real-name verification, the one
// room of a host, its stream key and going live. Each call throws
// ApiException for a service failure and JsonKindError for an answer of the
// wrong shape; screens await them through their ScreenGuard.
#include "api.h"
#include "models.h"

#include <QCoroTask>
#include <QList>
#include <optional>

// The service's word on the user's real-name verification.
struct RealNameStatus {
    // "unverified" when the service names none.
    QString status = QStringLiteral("unverified");
    bool requiredForStreaming = false;
    std::optional<QString> realNameMask;
    std::optional<QString> idNumberMask;
    std::optional<QString> rejectReason;
    bool autoApprove = false;

    static RealNameStatus fromJson(const Json& json);
};

// Where to push and with which key; either may be missing.
struct StreamKey {
    std::optional<QString> pushUrl;
    std::optional<QString> streamKey;
};

namespace realname {

// GET /api/v1/me/real-name.
QCoro::Task<RealNameStatus> status(ApiClient api);
// POST /api/v1/me/real-name with the name and number as given.
QCoro::Task<RealNameStatus> submit(ApiClient api, QString realName, QString idNumber);

} // namespace realname

namespace hosting {

// GET /api/v1/users/{id}/rooms, without the token: the user's rooms.
QCoro::Task<QList<Room>> roomsOf(ApiClient api, QString userId);
// POST /api/v1/rooms: the new room.
QCoro::Task<Room> create(ApiClient api, QString title, QString category);
// PATCH /api/v1/rooms/{id}; the answer is not read.
QCoro::Task<> update(ApiClient api, QString roomId, QString title, QString category);
// GET /api/v1/rooms/{id}/stream-key.
QCoro::Task<StreamKey> streamKey(ApiClient api, QString roomId);
// POST /api/v1/rooms/{id}/start and /stop; the answers are not read.
QCoro::Task<> start(ApiClient api, QString roomId);
QCoro::Task<> stop(ApiClient api, QString roomId);

} // namespace hosting
