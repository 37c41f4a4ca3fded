/*
 * Finds registrars by linear search over one list, adding a new one the first time a name is
 * requested.
 */
#include "plugin_registry.h"

PluginRegistrar* PluginRegistry::registrarForPlugin(const QString& name)
{
    for (const auto& r : m_registrars)
        if (r->name() == name)
            return r.get();
    m_registrars.push_back(std::make_unique<PluginRegistrar>(name));
    // The vector holds unique_ptrs, so this pointer stays valid when later registrations make it
    // grow.
    return m_registrars.back().get();
}

bool PluginRegistry::hasPlugin(const QString& name) const
{
    for (const auto& r : m_registrars)
        if (r->name() == name)
            return true;
    return false;
}

QStringList PluginRegistry::pluginNames() const
{
    QStringList names;
    for (const auto& r : m_registrars)
        names << r->name();
    return names;
}
