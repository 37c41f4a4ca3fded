/*
 * Keeps the screen saver away over D-Bus for as long as at least one holder object asks for it.
 * hold edits the set of holders, and update compares that set with the cookie of the current
 * inhibition to decide whether to send Inhibit or UnInhibit. Inhibit is answered asynchronously,
 * so update does nothing while a call is pending and runs again once a cookie arrives. Without a
 * connected bus no request is sent.
 */
#include "keep_awake_plugin.h"

#include "plugin_registry.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFileInfo>

namespace {
const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString interface = QStringLiteral("org.freedesktop.ScreenSaver");
} // namespace

ScreenSaverKeepAwake::ScreenSaverKeepAwake(QObject* parent) : KeepAwake(parent) {}

// Marking the bus as checked makes bus() use the given connection and never look for the session
// bus.
ScreenSaverKeepAwake::ScreenSaverKeepAwake(const QDBusConnection& bus, QObject* parent)
    : KeepAwake(parent), m_bus(bus), m_busChecked(true)
{
}

ScreenSaverKeepAwake::~ScreenSaverKeepAwake()
{
    if (m_cookie) {
        if (QDBusConnection* b = bus()) {
            auto msg = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
            msg << *m_cookie;
            b->send(msg);
        }
    }
}

QDBusConnection* ScreenSaverKeepAwake::bus()
{
    // The session bus is looked for once, on first need, and a miss is remembered too. The
    // connection state is still tested on each call, so a bus that drops later yields null.
    if (!m_busChecked) {
        m_busChecked = true;
        // Only a session bus that is announced: connecting without one would
        // try to auto-launch a bus daemon.
        const bool announced = !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
                               QFileInfo::exists(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/bus"));
        if (announced) {
            QDBusConnection session = QDBusConnection::sessionBus();
            if (session.isConnected())
                m_bus = session;
        }
    }
    return m_bus && m_bus->isConnected() ? &*m_bus : nullptr;
}

void ScreenSaverKeepAwake::hold(QObject* holder, bool awake)
{
    if (!holder)
        return;
    // Holders form a set, not a count: asking twice still needs only one release. A holder that is
    // destroyed counts as having let go, and its pointer then serves only as a key.
    if (awake && !m_holders.contains(holder)) {
        m_holders.insert(holder);
        QObject::connect(holder, &QObject::destroyed, this, [this](QObject* gone) {
            m_holders.remove(gone);
            update();
        });
    } else if (!awake && m_holders.remove(holder)) {
        // Drops the destroyed connection made above, so that a holder switching on and off does
        // not gather one per round.
        holder->disconnect(this);
    }
    update();
}

void ScreenSaverKeepAwake::update()
{
    if (m_callPending)
        return; // the answer in flight re-runs this
    QDBusConnection* b = bus();
    if (!b)
        return;
    const bool wanted = !m_holders.isEmpty();
    // There is something to send only when wish and cookie disagree. A second holder joining, or
    // one of two leaving, sends nothing.
    if (wanted && !m_cookie) {
        auto msg = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Inhibit"));
        const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Corvane")
                                                                          : QCoreApplication::applicationName();
        msg << app << QStringLiteral("正在播放视频");
        m_callPending = true;
        auto* watcher = new QDBusPendingCallWatcher(b->asyncCall(msg), this);
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            m_callPending = false;
            QDBusPendingReply<uint> reply = *w;
            if (reply.isError()) {
                // No screen saver to talk to: silently nothing, and no retry
                // until the next holder comes.
                return;
            }
            m_cookie = reply.value();
            emit inhibitionChanged();
            // The holders may have changed while the call was pending. If the last one left
            // meanwhile, this run sends UnInhibit with the cookie just received.
            update();
        });
    } else if (!wanted && m_cookie) {
        auto msg = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("UnInhibit"));
        msg << *m_cookie;
        // Cleared once the message has its copy, so the next holder requests a new cookie.
        m_cookie.reset();
        b->send(msg);
        emit inhibitionChanged();
    }
}

void registerKeepAwakePlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new ScreenSaverKeepAwake(owner));
}
