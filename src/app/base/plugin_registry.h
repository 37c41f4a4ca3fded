#pragma once
// The registry through which App reaches the platform's native facilities.
// The host asks it for a registrar per plug-in name and hands that registrar
// to the plug-in's registration function; the plug-in publishes its facility
// objects there.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class PluginRegistrar {
public:
    explicit PluginRegistrar(QString name) : m_name(std::move(name)) {}
    const QString& name() const { return m_name; }
    // The registrar does not take ownership: plug-ins parent their facilities
    // to a long-lived object (usually the registry's owner).
    void publish(QObject* facility) { m_facilities.append(facility); }
    QList<QPointer<QObject>> facilities() const { return m_facilities; }

private:
    QString m_name;
    QList<QPointer<QObject>> m_facilities;
};

class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;

    PluginRegistrar* registrarForPlugin(const QString& name);
    bool hasPlugin(const QString& name) const;
    // Names in registration order.
    QStringList pluginNames() const;

    // The first published facility of the given type, or nullptr.
    template <typename T>
    T* find() const
    {
        for (const auto& r : m_registrars)
            for (const auto& f : r->facilities())
                if (auto* t = qobject_cast<T*>(f.data()))
                    return t;
        return nullptr;
    }

private:
    std::vector<std::unique_ptr<PluginRegistrar>> m_registrars;
};

// The plug-in names, in the order the host registers them.
namespace PluginNames {
inline const QString webrtcEngine = QStringLiteral("webrtc_engine");
inline const QString mediaPlayerLibs = QStringLiteral("media_player_libs");
inline const QString mediaPlayerVideo = QStringLiteral("media_player_video");
inline const QString appInfo = QStringLiteral("app_info");
inline const QString preferences = QStringLiteral("preferences");
inline const QString database = QStringLiteral("database");
inline const QString systemVolume = QStringLiteral("system_volume");
inline const QString keepAwake = QStringLiteral("keep_awake");
// Not one of the host's native plug-ins on macOS (the toolkit spawns there):
// child processes and files, registered last.
inline const QString processes = QStringLiteral("processes");
} // namespace PluginNames
