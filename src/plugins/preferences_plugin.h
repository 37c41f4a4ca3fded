#pragma once
#include "facilities.h"

#include <QSettings>
#include <memory>

class PluginRegistrar;

// Preferences in the user's settings file.
class SettingsPreferences : public PreferencesStore {
    Q_OBJECT
public:
    explicit SettingsPreferences(QObject* parent = nullptr);
    explicit SettingsPreferences(const QString& filePath, QObject* parent = nullptr);
    std::optional<QString> getString(const QString& key) const override;
    std::optional<QStringList> getStringList(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    void setStringList(const QString& key, const QStringList& value) override;
    void remove(const QString& key) override;

private:
    std::unique_ptr<QSettings> m_settings;
};

// Secrets in the OS credential store; when no store answers (a headless
// session without a keyring), in a file only the owner can read.
class KeychainSecrets : public SecretStore {
    Q_OBJECT
public:
    enum class Backend { Automatic, FileOnly };
    explicit KeychainSecrets(Backend backend, const QString& fallbackPath, QObject* parent = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    bool keychainUsable() const { return m_keychainUsable; }
    QString fallbackPath() const { return m_fallbackPath; }

private:
    std::optional<QString> fileRead(const QString& key) const;
    void fileWrite(const QString& key, const QString& value);
    void fileRemove(const QString& key);

    bool m_keychainUsable;
    QString m_fallbackPath;
};

// Registers the preferences store (and, beside it, the credential store that
// keeps the access token out of the plain preferences).
void registerPreferencesPlugin(PluginRegistrar* registrar, QObject* owner);
