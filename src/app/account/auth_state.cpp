/*
 * Keeps the signed-in user, the loading flag and the last error, and moves the access token
 * between the ApiClient and the SecretStore. Sign-ins by password, SMS code or registration go
 * through signInWith, restore revives a saved session and logout ends one. Coroutines that touch
 * members after a co_await hold a QPointer to the object and test it first, since it may be
 * destroyed in between. m_session numbers the sessions, so that late answers can be told from
 * current ones.
 */
#include "auth_state.h"

#include "facilities.h"

// The client is kept by reference and must outlive this object. The store may be null or be
// destroyed earlier, which also nulls the QPointer, so each use tests it first.
AuthState::AuthState(ApiClient& api, SecretStore* secrets, QObject* parent)
    : QObject(parent), m_api(api), m_secrets(secrets)
{
}

bool AuthState::isAdmin() const { return m_user && m_user->role == QLatin1String("admin"); }

bool AuthState::isStreamer() const
{
    // An admin counts as a streamer too; with nobody signed in this is false.
    return m_user && (m_user->role == QLatin1String("streamer") || m_user->role == QLatin1String("admin"));
}

bool AuthState::isRealNameVerified() const { return m_user && m_user->isRealNameVerified(); }

QCoro::Task<> AuthState::_saveToken(std::optional<QString> token)
{
    m_api.setAccessToken(token);
    if (token && m_secrets)
        co_await m_secrets->write(tokenKey, *token);
}

QCoro::Task<> AuthState::restore()
{
    QPointer<AuthState> self(this);
    std::optional<QString> saved;
    if (m_secrets)
        saved = co_await m_secrets->read(tokenKey);
    if (!self)
        co_return;
    if (saved && !saved->isEmpty()) {
        // Set before the request below, which asks for the user in the name of the saved session.
        m_api.setAccessToken(*saved);
        bool accepted = false;
        try {
            const Json reply = co_await m_api.get(QStringLiteral("/api/v1/users/me"));
            if (!self)
                co_return;
            m_user = User::fromJson(reply);
            accepted = true;
        } catch (const std::exception&) {
            // Any failure, offline included, ends signed out without a saved token.
        }
        // A request that throws skips the check inside the try, so the object may be gone here as
        // well.
        if (!self)
            co_return;
        if (!accepted) {
            m_api.setAccessToken(std::nullopt);
            m_user.reset();
            if (m_secrets)
                co_await m_secrets->remove(tokenKey);
            if (!self)
                co_return;
        }
    }
    m_loading = false;
    emit changed();
}

QCoro::Task<bool> AuthState::signInWith(QCoro::Task<auth::Session> call)
{
    QPointer<AuthState> self(this);
    // Cleared without a notice of its own; the changed emitted below covers it.
    m_error.reset();
    auth::Session session;
    try {
        session = co_await std::move(call);
    } catch (const ApiException& e) {
        if (self) {
            m_error = e.message;
            emit changed();
        }
        co_return false;
    }
    if (!self)
        co_return false;
    ++m_session;
    m_user = std::move(session.user);
    co_await _saveToken(session.accessToken);
    if (!self)
        co_return false;
    emit changed();
    co_return true;
}

QCoro::Task<bool> AuthState::login(QString account, QString password)
{
    return signInWith(auth::login(m_api, std::move(account), std::move(password)));
}

QCoro::Task<bool> AuthState::loginByPhone(QString account, QString smsCode)
{
    return signInWith(auth::loginByPhone(m_api, std::move(account), std::move(smsCode)));
}

QCoro::Task<bool> AuthState::registerUser(QString account, QString password, QString nickname, bool isEmail,
                                          std::optional<QString> smsCode)
{
    return signInWith(auth::registerUser(m_api, std::move(account), std::move(password), std::move(nickname), isEmail,
                                         std::move(smsCode)));
}

QCoro::Task<> AuthState::logout()
{
    QPointer<AuthState> self(this);
    // Answers to requests of the ending session are dropped from here on.
    ++m_session;
    co_await auth::logout(m_api);
    if (!self)
        co_return;
    // Cleared only once the call has returned, so signedIn() still reads true while it runs.
    m_user.reset();
    if (m_secrets)
        co_await m_secrets->remove(tokenKey);
    if (!self)
        co_return;
    emit changed();
}

QCoro::Task<> AuthState::refreshUser()
{
    QPointer<AuthState> self(this);
    // If m_session is 3 here, a sign-out makes it 4 and a new sign-in 5, so an answer to this
    // request matches neither and is dropped.
    const quint64 session = m_session;
    try {
        const Json reply = co_await m_api.get(QStringLiteral("/api/v1/users/me"));
        User user = User::fromJson(reply);
        // Signed out (or in again) meanwhile: the answer is about a session
        // that is over.
        if (!self || m_session != session || !m_user)
            co_return;
        m_user = std::move(user);
        emit changed();
    } catch (const std::exception&) {
        // Silent: the record stays as it was.
    }
}

QCoro::Task<> AuthState::applySessionRefresh(auth::SessionRefresh refresh)
{
    QPointer<AuthState> self(this);
    // Read before the token is saved, because that wait leaves room for a sign-out.
    const quint64 session = m_session;
    if (refresh.accessToken) {
        // Stored before the session notifies: a quit right after the notice
        // must not leave the old, revoked token on disk.
        if (!refresh.accessToken->isEmpty())
            co_await _saveToken(*refresh.accessToken);
        if (!self)
            co_return;
    }
    // Signed out meanwhile: the record belongs to a session that is over.
    if (refresh.user && m_session == session)
        m_user = std::move(*refresh.user);
    emit changed();
}

QCoro::Task<> AuthState::upgradeToStreamer()
{
    QPointer<AuthState> self(this);
    const Json reply = co_await m_api.post(QStringLiteral("/api/v1/users/me/upgrade-streamer"));
    User user = User::fromJson(reply);
    if (!self)
        co_return;
    m_user = std::move(user);
    emit changed();
}

// A QCoro task starts at once and runs on when the returned Task is dropped, so QML has nothing to
// wait for.
void AuthState::signOut() { logout(); }

void AuthState::refresh() { refreshUser(); }
