#include "home.h"

#include "api.h"
#include "app_context.h"
#include "inbox_api.h"
#include "navigator.h"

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
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return;
    // A stalled poll is not stacked: one waits at a time, and a request made
    // meanwhile (a tick, the return from the go-live page) is folded into a
    // single follow-up, so the count read afterwards is a fresh one.
    if (m_refreshing) {
        m_refreshAgain = true;
        co_return;
    }
    m_refreshing = true;
    // Both requests are on their way before either answer is awaited.
    auto notifications = m_guard.call(inbox::unreadNotifications(ctx->api()));
    auto messages = m_guard.call(inbox::unreadMessages(ctx->api()));
    const auto n = co_await std::move(notifications);
    const auto m = co_await std::move(messages);
    if (!n || !m)
        co_return; // the shell has gone
    m_refreshing = false;
    // Either count failing leaves the badge as it was.
    if (n->ok() && m->ok()) {
        const qint64 total = n->value() + m->value();
        if (total != m_unreadTotal) {
            m_unreadTotal = total;
            emit unreadTotalChanged();
        }
    }
    if (std::exchange(m_refreshAgain, false))
        _refreshUnread();
}

QCoro::Task<> HomeScreen::_openStream()
{
    const ScreenGuard::Life life = m_guard.life();
    AppContext* ctx = AppContext::instance();
    if (!ctx)
        co_return;
    co_await ctx->navigator()->openStreamSetup();
    if (!life)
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
