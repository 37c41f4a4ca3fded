#include "screen_base.h"

QCoro::Task<> ScreenBase::_pull()
{
    // Named first: GCC 12 mishandles temporaries inside a co_await.
    const ScreenGuard::Life life = m_guard.life();
    std::function<void()> changed = [this] { emit refreshingChanged(); };
    QCoro::Task<> load = refreshLoad();
    co_await m_pull.run(life, std::move(load), std::move(changed));
}
