/*
 * Declares the facility that reports the application's name and version, and the function that
 * publishes it.
 */
#pragma once
#include "facilities.h"

class PluginRegistrar;

class ApplicationInfo : public AppInfo {
    Q_OBJECT
public:
    using AppInfo::AppInfo;
    QString appName() const override;
    QString version() const override;
};

void registerAppInfoPlugin(PluginRegistrar* registrar, QObject* owner);
