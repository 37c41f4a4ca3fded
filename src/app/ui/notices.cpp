/*
 * Looks up the app context on each call, so callers hold no pointer to it.
 */
#include "notices.h"

#include "app_context.h"

void notify(const QString& text, int durationMs)
{
    if (AppContext* ctx = AppContext::instance())
        ctx->notices()->show(text, durationMs);
}
