#pragma once
// How long a test may wait for an event. A slow build (the sanitizer preset
// sets CORVANE_TEST_TIME_SCALE: its checks make every step 2-5x slower)
// stretches every limit by that factor. A limit only bounds a wait for an
// event, so a larger one costs nothing when the event comes.
//
// Forced into every test source ahead of its own includes: QTRY_VERIFY,
// QTRY_COMPARE and the rest of the QTRY family take the scaled limit, and
// waits that take a number of milliseconds wrap it in corvane_test::scaled.
#include <QtTest/qtestcase.h>

namespace corvane_test {
// The factor, read once from CORVANE_TEST_TIME_SCALE (1 when unset; at most 20).
int timeScale();
inline int scaled(int ms)
{
    return ms * timeScale();
}
} // namespace corvane_test

#undef QTRY_IMPL
#define QTRY_IMPL(expr, timeout)                                                                                  \
    const int qt_test_timeoutValue = corvane_test::scaled(timeout);                                               \
    const int qt_test_step = qt_test_timeoutValue < 350 ? qt_test_timeoutValue / 7 + 1 : 50;                      \
    { QTRY_LOOP_IMPL(expr, qt_test_timeoutValue, qt_test_step) }                                                  \
    QTRY_TIMEOUT_DEBUG_IMPL(expr, qt_test_timeoutValue, qt_test_step)
