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
    const Json* count = jr::member(answer, "count");
    if (!count)
        return 0;
    if (!count->is_number())
        throw JsonKindError("unread count is not a number");
    if (count->is_number_float()) {
        const double d = count->get<double>();
        if (!std::isfinite(d))
            return 0;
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

} // namespace inbox
