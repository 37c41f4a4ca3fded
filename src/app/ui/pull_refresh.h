#pragma once
// The pull-to-refresh spinner of a screen: on from a pull until the loads of
// every pull made meanwhile have ended. The screen owns one and shows
// `active()` as its `refreshing` property.
#include "screen_guard.h"

#include <QCoroTask>
#include <functional>

class PullRefresh {
public:
    bool active() const { return m_running > 0; }

    // Runs one pull's load; `changed` is called when the spinner turns on or
    // off. Nothing is touched once the screen (its `life`) has gone.
    QCoro::Task<> run(ScreenGuard::Life life, QCoro::Task<> load, std::function<void()> changed);

private:
    int m_running = 0;
};
