/*
 * Counts overlapping pulls in m_running and tests `life` after the wait before touching it again.
 */
#include "pull_refresh.h"

QCoro::Task<> PullRefresh::run(ScreenGuard::Life life, QCoro::Task<> load, std::function<void()> changed)
{
    if (m_running++ == 0)
        changed();
    co_await std::move(load);
    if (!life)
        co_return;
    if (--m_running == 0)
        changed();
}
