/*
 * Reads the application's name and version from QCoreApplication on each call, so values set after
 * registration are still picked up.
 */
#include "app_info_plugin.h"

#include "plugin_registry.h"

#include <QCoreApplication>

QString ApplicationInfo::appName() const { return QCoreApplication::applicationName(); }

QString ApplicationInfo::version() const { return QCoreApplication::applicationVersion(); }

void registerAppInfoPlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new ApplicationInfo(owner));
}
