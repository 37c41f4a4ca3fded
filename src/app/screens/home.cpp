#include "home.h"

#include "api.h"
#include "app_context.h"
#include "json_read.h"
#include "navigator.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {
// One unread count; none when the request fails or the answer is malformed.
QCoro::Task<std::optional<qint64>> unreadCount(ApiClient api, QString path)
{
    Json answer;
    try {
        answer = co_await api.get(path);
    } catch (...) {
        co_return std::nullopt;
    }
    if (!answer.is_object())
        co_return std::nullopt;
    const Json* count = jr::member(answer, "count");
    if (!count)
        co_return 0;
    if (!count->is_number())
        co_return std::nullopt;
    if (count->is_number_float()) {
        // Truncated; absurd magnitudes are held at a bound instead of overflowing.
        const double d = count->get<double>();
        if (!std::isfinite(d))
            co_return 0;
        co_return qint64(std::clamp(std::trunc(d), 0.0, double(jr::maxSaneInteger)));
    }
    // A count below zero means nothing unread.
    co_return std::max<qint64>(0, jr::integerOf(*count));
}
} // namespace

HomeScreen::HomeScreen(QObject* parent) : QObject(parent)
{
    AppContext* ctx = AppContext::instance();
    const QString token = ctx ? ctx->api().accessTokenOrEmpty() : QString();
    _dm = new DirectMessageService(token, this);
    _dm->connect();
    if (ctx)
        ctx->setDm(_dm);

    refreshUnread();

    // A tick while the previous refresh is still waiting is skipped (see
    // _refreshUnread): stalled requests must not pile up.
    m_refreshTimer.setInterval(refreshIntervalMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &HomeScreen::refreshUnread);
    m_refreshTimer.start();
}

HomeScreen::~HomeScreen()
{
    m_refreshTimer.stop();
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->dmObject() == _dm)
        ctx->setDm(nullptr);
    _dm->dispose();
}

QCoro::Task<> HomeScreen::_refreshUnread()
{
    QPointer<HomeScreen> self(this);
    AppContext* ctx = AppContext::instance();
    if (!ctx || m_refreshing)
        co_return;
    m_refreshing = true;
    // Both requests are on their way before either answer is awaited.
    auto notifications = unreadCount(ctx->api(), QStringLiteral("/api/v1/notifications/unread-count"));
    auto messages = unreadCount(ctx->api(), QStringLiteral("/api/v1/messages/unread-count"));
    const std::optional<qint64> n = co_await notifications;
    const std::optional<qint64> m = co_await messages;
    if (!self)
        co_return;
    m_refreshing = false;
    if (!n || !m)
        co_return;
    const qint64 total = *n + *m;
    if (total != m_unreadTotal) {
        m_unreadTotal = total;
        emit unreadTotalChanged();
    }
}

QCoro::Task<> HomeScreen::_openStream()
{
    QPointer<HomeScreen> self(this);
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return;
    co_await ctx->navigator()->openPage(QStringLiteral("StreamSetupScreen"));
    if (!self)
        co_return;
    co_await _refreshUnread();
}

void HomeScreen::refreshUnread()
{
    _refreshUnread();
}

void HomeScreen::_switchTab(int index)
{
    if (index == m_currentIndex)
        return;
    m_currentIndex = index;
    emit currentIndexChanged();
}

void HomeScreen::openStream()
{
    _openStream();
}
