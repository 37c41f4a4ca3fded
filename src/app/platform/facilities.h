#pragma once
// The platform facilities App calls, as published by the native plug-ins.
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// Persistent key-value store of texts and lists of texts.
class PreferencesStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual std::optional<QStringList> getStringList(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual void setStringList(const QString& key, const QStringList& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// Secrets (the access token) in the OS credential store.
class SecretStore : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
};

// Application name and version.
class AppInfo : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString appName() const = 0;
    virtual QString version() const = 0;
};
