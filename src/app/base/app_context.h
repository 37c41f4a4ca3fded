#pragma once
// The app-wide context: what every screen reaches without being handed it.
// LiveApp fills it at start; tests install their own.
#include "api.h"

#include <QObject>
#include <functional>
#include <QPointer>
#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

class AuthState;
class Navigator;
class Notices;
class PluginRegistry;
class PreferencesStore;
class SecretStore;

Q_MOC_INCLUDE("auth_state.h")
Q_MOC_INCLUDE("navigator.h")
Q_MOC_INCLUDE("notices.h")

class AppContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(AuthState* auth READ auth CONSTANT)
    Q_PROPERTY(Navigator* navigator READ navigator CONSTANT)
    Q_PROPERTY(Notices* notices READ notices CONSTANT)
    Q_PROPERTY(QString apiBase READ apiBase CONSTANT)
    Q_PROPERTY(QString appTitle READ appTitle CONSTANT)
    Q_PROPERTY(QObject* dm READ dmObject NOTIFY dmChanged)

public:
    struct Parts {
        ApiClient* api = nullptr;
        AuthState* auth = nullptr;
        Navigator* navigator = nullptr;
        Notices* notices = nullptr;
        PluginRegistry* plugins = nullptr;
    };

    explicit AppContext(Parts parts, QObject* parent = nullptr);
    // The session object is made on its first lookup (by the root router's
    // first render); without a factory, Parts::auth is used as given.
    void setAuthFactory(std::function<AuthState*()> factory) { m_authFactory = std::move(factory); }
    ~AppContext() override;

    // The current context (the last one constructed and not yet destroyed).
    static AppContext* instance();
    static AppContext* create(QQmlEngine*, QJSEngine*);

    ApiClient& api() const { return *m_parts.api; }
    AuthState* auth() const;
    Navigator* navigator() const { return m_parts.navigator; }
    Notices* notices() const { return m_parts.notices; }
    PluginRegistry* plugins() const { return m_parts.plugins; }
    PreferencesStore* preferences() const;
    SecretStore* secrets() const;
    QString apiBase() const;
    QString appTitle() const { return QStringLiteral("Velmora文化"); }
    // The module's view file for a page or sheet name ("ForgotPasswordScreen"
    // -> qrc:/Corvane/account/ForgotPasswordScreenView.qml), or "" when none.
    Q_INVOKABLE QString viewUrl(const QString& name) const;

    // The home shell publishes its direct-message channel while it lives
    // (a DirectMessageService; kept untyped so the context does not depend on it).
    QObject* dmObject() const { return m_dm.data(); }
    void setDm(QObject* dm);

signals:
    void dmChanged();

private:
    mutable Parts m_parts;
    std::function<AuthState*()> m_authFactory;
    QPointer<QObject> m_dm;
};
