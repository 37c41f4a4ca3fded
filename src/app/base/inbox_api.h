#pragma once
// The inbox area of the service: notifications, conversations and the
// direct messages of one conversation, and the unread counts of the "消息"
// badge.
// Calls throw ApiException for a service failure, JsonKindError for a wrong
// shape.
#include "api.h"
#include "models.h"

#include <QCoroTask>
#include <QList>

namespace inbox {

// GET /api/v1/notifications/unread-count: unread notifications, never below 0.
QCoro::Task<qint64> unreadNotifications(ApiClient api);
// GET /api/v1/messages/unread-count: unread direct messages, never below 0.
QCoro::Task<qint64> unreadMessages(ApiClient api);

// Lists from outside are read up to these bounds (the rest is cut, not laid out).
inline constexpr int maxNotifications = 1000;
inline constexpr int maxConversations = 1000;
inline constexpr int maxMessages = 5000;

// GET /api/v1/notifications: the user's notifications in the service's order.
QCoro::Task<QList<AppNotification>> notifications(ApiClient api);
// GET /api/v1/messages/conversations: the conversations in the service's order.
QCoro::Task<QList<Conversation>> conversations(ApiClient api);
// POST /api/v1/notifications/read: every notification read.
QCoro::Task<> markAllRead(ApiClient api);
// POST /api/v1/notifications/{id}/read.
QCoro::Task<> markRead(ApiClient api, QString notificationId);

// GET /api/v1/messages/{peerId}?limit=: the last messages with the peer,
// oldest first; of a longer answer the newest `maxMessages` are read.
QCoro::Task<QList<DirectMessage>> messages(ApiClient api, QString peerId, int limit);
// POST /api/v1/messages/{peerId}/read: the peer's messages read.
QCoro::Task<> markConversationRead(ApiClient api, QString peerId);
// POST /api/v1/messages/{peerId} {content}: the stored message.
QCoro::Task<DirectMessage> send(ApiClient api, QString peerId, QString content);

} // namespace inbox
