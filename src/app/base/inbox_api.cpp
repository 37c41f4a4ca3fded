/*
 * Coroutines that each await one request on the given ApiClient and turn the JSON answer into a
 * count or records; the mark-read calls drop the answer. Ids pass through ApiClient::segment
 * before they enter a path. Nothing is caught here, so a failed request or a wrong shape reaches
 * whoever awaits the call.
 */
#include "inbox_api.h"

#include "json_read.h"

#include <algorithm>
#include <cmath>

namespace inbox {
namespace {

// The `count` of an unread-count answer: 0 when absent, truncated when
// fractional, held at a bound when absurd, 0 when below zero.
qint64 countOf(const Json& answer)
{
    if (!answer.is_object())
        throw JsonKindError("expected an unread-count object");
    // jr::member also gives nullptr for an explicit null, so that counts as 0 too.
    const Json* count = jr::member(answer, "count");
    if (!count)
        return 0;
    if (!count->is_number())
        throw JsonKindError("unread count is not a number");
    if (count->is_number_float()) {
        const double d = count->get<double>();
        if (!std::isfinite(d))
            return 0;
        // The clamp works on the double, because casting an out-of-range double to qint64 is
        // undefined. 3.9 gives 3 and -2.5 gives 0.
        return qint64(std::clamp(std::trunc(d), 0.0, double(jr::maxSaneInteger)));
    }
    return std::max<qint64>(0, jr::integerOf(*count));
}

} // namespace

QCoro::Task<qint64> unreadNotifications(ApiClient api)
{
    co_return countOf(co_await api.get(QStringLiteral("/api/v1/notifications/unread-count")));
}

QCoro::Task<qint64> unreadMessages(ApiClient api)
{
    co_return countOf(co_await api.get(QStringLiteral("/api/v1/messages/unread-count")));
}

QCoro::Task<QList<AppNotification>> notifications(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/notifications"));
    co_return recordsFromJson<AppNotification>(answer, maxNotifications);
}

QCoro::Task<QList<Conversation>> conversations(ApiClient api)
{
    const Json answer = co_await api.get(QStringLiteral("/api/v1/messages/conversations"));
    co_return recordsFromJson<Conversation>(answer, maxConversations);
}

QCoro::Task<> markAllRead(ApiClient api)
{
    co_await api.post(QStringLiteral("/api/v1/notifications/read"));
}

// Parameters are taken by value so that the coroutine frame owns them while it is suspended.
QCoro::Task<> markRead(ApiClient api, QString notificationId)
{
    co_await api.post(QStringLiteral("/api/v1/notifications/%1/read").arg(ApiClient::segment(notificationId)));
}

QCoro::Task<QList<DirectMessage>> messages(ApiClient api, QString peerId, int limit)
{
    Json query = Json::object();
    query["limit"] = limit;
    const Json answer
        = co_await api.get(QStringLiteral("/api/v1/messages/%1").arg(ApiClient::segment(peerId)), std::move(query));
    // A null answer has size 0 and would otherwise pass as an empty conversation.
    if (!answer.is_array())
        throw JsonKindError("expected a list of messages");
    // Oldest first: of an overlong answer the newest messages are the ones to keep.
    const std::size_t skip = answer.size() > std::size_t(maxMessages) ? answer.size() - maxMessages : 0;
    // With 5003 messages skip is 3 and indexes 3 to 5002 are read, still oldest first.
    QList<DirectMessage> out;
    out.reserve(qsizetype(answer.size() - skip));
    for (std::size_t i = skip; i < answer.size(); ++i)
        out.append(DirectMessage::fromJson(answer[i]));
    co_return out;
}

QCoro::Task<> markConversationRead(ApiClient api, QString peerId)
{
    co_await api.post(QStringLiteral("/api/v1/messages/%1/read").arg(ApiClient::segment(peerId)));
}

QCoro::Task<DirectMessage> send(ApiClient api, QString peerId, QString content)
{
    Json body = Json::object();
    body["content"] = ss(content);
    const Json answer
        = co_await api.post(QStringLiteral("/api/v1/messages/%1").arg(ApiClient::segment(peerId)), std::move(body));
    co_return DirectMessage::fromJson(jr::object(answer, "sent message"));
}

} // namespace inbox
