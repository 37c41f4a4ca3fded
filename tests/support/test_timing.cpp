/*
 * Reads the wait factor from the environment once; 50 becomes 20, unparsable text 1.
 */
#include "test_timing.h"

#include <QtGlobal>

int corvane_test::timeScale()
{
    static const int factor = [] {
        bool ok = false;
        const int value = qEnvironmentVariableIntValue("CORVANE_TEST_TIME_SCALE", &ok);
        return ok ? qBound(1, value, 20) : 1;
    }();
    return factor;
}
