/*
 * Maps the session's state to one of three places, once at construction and again on each change
 * of the session, and signals only when the place differs.
 */
#include "auth_gate.h"

#include "app_context.h"
#include "auth_state.h"

AuthGate::AuthGate(QObject* parent) : QObject(parent)
{
    if (AppContext* ctx = AppContext::instance())
        m_auth = ctx->auth();
    if (m_auth)
        connect(m_auth, &AuthState::changed, this, &AuthGate::render);
    render();
}

void AuthGate::render()
{
    Place next = Splash;
    // With no session object the gate stays on the splash.
    if (!m_auth || m_auth->loading())
        next = Splash;
    else if (!m_auth->signedIn())
        next = Login;
    else
        next = Home;
    if (next != m_place) {
        m_place = next;
        emit placeChanged();
    }
}
