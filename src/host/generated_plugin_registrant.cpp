/*
 * Connects the native plug-ins one by one: the registry hands out a registrar under each plug-in's
 * name, and the plug-in's own function receives it together with the owner.
 * MainWindow::awakeFromNib() passes its EngineViewController in both roles.
 */
#include "generated_plugin_registrant.h"

#include "app_info_plugin.h"
#include "database_plugin.h"
#include "keep_awake_plugin.h"
#include "media_player_plugin.h"
#include "plugin_registry.h"
#include "preferences_plugin.h"
#include "process_plugin.h"
#include "system_volume_plugin.h"
#include "webrtc_engine_plugin.h"

void RegisterGeneratedPlugins(PluginRegistry* registry, QObject* owner)
{
    // The registry is used at once, so it must not be null. These calls have to finish before
    // control returns to the event loop, where the controller starts the app.
    registerWebRtcEnginePlugin(registry->registrarForPlugin(PluginNames::webrtcEngine), owner);
    registerMediaPlayerLibsPlugin(registry->registrarForPlugin(PluginNames::mediaPlayerLibs), owner);
    registerMediaPlayerVideoPlugin(registry->registrarForPlugin(PluginNames::mediaPlayerVideo), owner);
    registerAppInfoPlugin(registry->registrarForPlugin(PluginNames::appInfo), owner);
    registerPreferencesPlugin(registry->registrarForPlugin(PluginNames::preferences), owner);
    registerDatabasePlugin(registry->registrarForPlugin(PluginNames::database), owner);
    registerSystemVolumePlugin(registry->registrarForPlugin(PluginNames::systemVolume), owner);
    registerKeepAwakePlugin(registry->registrarForPlugin(PluginNames::keepAwake), owner);
    registerProcessPlugin(registry->registrarForPlugin(PluginNames::processes), owner);
}
