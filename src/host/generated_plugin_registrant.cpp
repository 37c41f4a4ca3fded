#include "generated_plugin_registrant.h"

#include "app_info_plugin.h"
#include "plugin_registry.h"
#include "preferences_plugin.h"

void RegisterGeneratedPlugins(PluginRegistry* registry, QObject* owner)
{
    // Slots still empty on this platform keep their place in the order.
    registerAppInfoPlugin(registry->registrarForPlugin(PluginNames::appInfo), owner);
    registerPreferencesPlugin(registry->registrarForPlugin(PluginNames::preferences), owner);
}
