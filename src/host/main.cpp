/*
 * Hands an AppDelegate to applicationMain() and returns its exit code.
 */
#include "app_delegate.h"

int main(int argc, char** argv)
{
    AppDelegate delegate;
    return applicationMain(argc, argv, delegate);
}
