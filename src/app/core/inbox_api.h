#pragma once
// The inbox area of the service: the unread counts of the "消息" badge.
// Calls throw ApiException for a service failure, JsonKindError for a wrong
// shape.
#include "api.h"

#include <QCoroTask>

namespace inbox {

// GET /api/v1/notifications/unread-count: unread notifications, never below 0.
QCoro::Task<qint64> unreadNotifications(ApiClient api);
// GET /api/v1/messages/unread-count: unread direct messages, never below 0.
QCoro::Task<qint64> unreadMessages(ApiClient api);

} // namespace inbox
