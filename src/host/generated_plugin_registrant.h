#pragma once

class PluginRegistry;
class QObject;

// Registers every native plug-in with the registry, in a fixed order.
// Plug-in facilities are owned by `owner`.
void RegisterGeneratedPlugins(PluginRegistry* registry, QObject* owner);
