#pragma once
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class AuthState;

// The root router: splash while the session is restored, login when nobody
// is signed in, the home shell otherwise.
class AuthGate : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Place place READ place NOTIFY placeChanged)
public:
    enum Place { Splash, Login, Home };
    Q_ENUM(Place)

    explicit AuthGate(QObject* parent = nullptr);
    Place place() const { return m_place; }

signals:
    void placeChanged();

private:
    void render();
    QPointer<AuthState> m_auth;
    Place m_place = Splash;
};
