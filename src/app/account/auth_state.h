#pragma once
#include "api.h"
#include "auth_api.h"
#include "user.h"

#include <QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <optional>

class SecretStore;

// Who is signed in. Listeners hear `changed` on every notification.
class AuthState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("reached through AppContext")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(User user READ userOrDefault NOTIFY changed)
    Q_PROPERTY(QString error READ errorText NOTIFY changed)
    Q_PROPERTY(bool isAdmin READ isAdmin NOTIFY changed)
    Q_PROPERTY(bool isStreamer READ isStreamer NOTIFY changed)
    Q_PROPERTY(bool isRealNameVerified READ isRealNameVerified NOTIFY changed)

public:
    static inline const QString tokenKey = QStringLiteral("access_token");

    AuthState(ApiClient& api, SecretStore* secrets, QObject* parent = nullptr);

    const std::optional<User>& user() const { return m_user; }
    bool loading() const { return m_loading; }
    const std::optional<QString>& error() const { return m_error; }
    bool signedIn() const { return m_user.has_value(); }
    User userOrDefault() const { return m_user.value_or(User{}); }
    QString errorText() const { return m_error.value_or(QString()); }

    bool isAdmin() const;
    bool isStreamer() const;
    bool isRealNameVerified() const;

    QCoro::Task<> restore();
    QCoro::Task<bool> login(QString account, QString password);
    QCoro::Task<bool> loginByPhone(QString account, QString smsCode);
    // register ("register" is a C++ keyword).
    QCoro::Task<bool> registerUser(QString account, QString password, QString nickname, bool isEmail,
                                   std::optional<QString> smsCode);
    QCoro::Task<> logout();
    QCoro::Task<> refreshUser();
    // A fresh session (after a password change): the new token is stored
    // before anyone hears of it.
    QCoro::Task<> applySessionRefresh(auth::SessionRefresh refresh);
    // Throws ApiException; the caller shows it.
    QCoro::Task<> upgradeToStreamer();

    // From QML (the profile's sign-out, for instance).
    Q_INVOKABLE void signOut();
    Q_INVOKABLE void refresh();

signals:
    void changed();

private:
    QCoro::Task<> _saveToken(std::optional<QString> token);
    QCoro::Task<bool> signInWith(QCoro::Task<auth::Session> call);

    ApiClient& m_api;
    QPointer<SecretStore> m_secrets;
    std::optional<User> m_user;
    quint64 m_session = 0; // bumped by every sign-in and sign-out
    bool m_loading = true;
    std::optional<QString> m_error;
};
