#pragma once
// Keeps the display awake through the desktop's screen-saver inhibit
// interface (org.freedesktop.ScreenSaver on the session bus). Without a
// session bus or that service, holding does nothing.
#include "facilities.h"

#include <QDBusConnection>
#include <QPointer>
#include <QSet>
#include <optional>

class PluginRegistrar;

class ScreenSaverKeepAwake : public KeepAwake {
    Q_OBJECT
public:
    // The session bus of the desktop.
    explicit ScreenSaverKeepAwake(QObject* parent = nullptr);
    // A given bus (tests run a private one).
    ScreenSaverKeepAwake(const QDBusConnection& bus, QObject* parent = nullptr);
    ~ScreenSaverKeepAwake() override;

    void hold(QObject* holder, bool awake) override;
    bool isHeld() const override { return !m_holders.isEmpty(); }
    // Whether the desktop currently holds an inhibition for us.
    bool isInhibited() const { return m_cookie.has_value(); }

signals:
    void inhibitionChanged();

private:
    QDBusConnection* bus();
    void update();

    std::optional<QDBusConnection> m_bus;
    bool m_busChecked = false;
    QSet<QObject*> m_holders;
    std::optional<uint> m_cookie;
    bool m_callPending = false;
};

// Plug-in 8.
void registerKeepAwakePlugin(PluginRegistrar* registrar, QObject* owner);
