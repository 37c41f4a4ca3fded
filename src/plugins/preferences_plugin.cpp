/*
 * Keeps plain settings in QSettings and secrets in the system keychain, with an INI file as the
 * fallback for secrets. The secret methods are coroutines: each starts a keychain job, awaits its
 * end and then decides whether the file is needed. A keychain failure other than a missing entry
 * clears m_keychainUsable, and nothing sets it again, so later calls on that object go straight to
 * the file. Registration publishes one store of each kind.
 */
#include "preferences_plugin.h"

#include "plugin_registry.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <qt6keychain/keychain.h>

namespace {
// Each keychain job uses this service name; changing it would leave entries saved earlier out of
// reach.
const QString keychainService = QStringLiteral("Corvane");
}

SettingsPreferences::SettingsPreferences(QObject* parent)
    : PreferencesStore(parent), m_settings(std::make_unique<QSettings>())
{
}

SettingsPreferences::SettingsPreferences(const QString& filePath, QObject* parent)
    : PreferencesStore(parent), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

std::optional<QString> SettingsPreferences::getString(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    // An absent key gives an invalid QVariant, so callers can tell "never set" from a stored empty
    // string.
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> SettingsPreferences::getStringList(const QString& key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    // A value stored as the single string "a" comes back as the one-element list ["a"].
    return v.toStringList();
}

void SettingsPreferences::setString(const QString& key, const QString& value) { m_settings->setValue(key, value); }

void SettingsPreferences::setStringList(const QString& key, const QStringList& value)
{
    m_settings->setValue(key, value);
}

void SettingsPreferences::remove(const QString& key) { m_settings->remove(key); }

// FileOnly starts with the flag already false, so read, write and remove skip their keychain
// branch from the first call.
KeychainSecrets::KeychainSecrets(Backend backend, const QString& fallbackPath, QObject* parent)
    : SecretStore(parent), m_keychainUsable(backend == Backend::Automatic), m_fallbackPath(fallbackPath)
{
}

std::optional<QString> KeychainSecrets::fileRead(const QString& key) const
{
    if (!QFile::exists(m_fallbackPath))
        return std::nullopt;
    QSettings file(m_fallbackPath, QSettings::IniFormat);
    const QVariant v = file.value(key);
    if (!v.isValid())
        return std::nullopt;
    return v.toString();
}

void KeychainSecrets::fileWrite(const QString& key, const QString& value)
{
    // Opening a file does not create its parent directories, so they must exist first.
    QDir().mkpath(QFileInfo(m_fallbackPath).absolutePath());
    {
        // Create the file owner-only before any secret goes into it.
        QFile f(m_fallbackPath);
        if (!f.exists())
            f.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The mode given to open() matters only for a new file; this narrows one that already
        // existed, before the secret is written.
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QSettings file(m_fallbackPath, QSettings::IniFormat);
    file.setValue(key, value);
    // Forces the write now; left to the destructor, it would happen after the permissions below
    // are set.
    file.sync();
    // Saving may replace the file, so the owner-only mode is applied again.
    QFile::setPermissions(m_fallbackPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void KeychainSecrets::fileRemove(const QString& key)
{
    if (!QFile::exists(m_fallbackPath))
        return;
    QSettings file(m_fallbackPath, QSettings::IniFormat);
    file.remove(key);
    file.sync();
}

// The key is taken by value because the coroutine outlives the caller's argument once it suspends.
QCoro::Task<std::optional<QString>> KeychainSecrets::read(QString key)
{
    if (m_keychainUsable) {
        // This object may be destroyed while the job runs, so no member may be touched after the
        // wait until this pointer is checked.
        QPointer<KeychainSecrets> self(this);
        auto* job = new QKeychain::ReadPasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setKey(key);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (!self)
            co_return std::nullopt;
        if (job->error() == QKeychain::NoError)
            co_return job->textData();
        if (job->error() == QKeychain::EntryNotFound)
            co_return fileRead(key); // an entry saved while no keyring answered
        // Any other error counts as no working keychain, and this same call goes on to the file.
        m_keychainUsable = false;
    }
    co_return fileRead(key);
}

QCoro::Task<> KeychainSecrets::write(QString key, QString value)
{
    if (m_keychainUsable) {
        QPointer<KeychainSecrets> self(this);
        auto* job = new QKeychain::WritePasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setKey(key);
        job->setTextData(value);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (!self)
            co_return;
        if (job->error() == QKeychain::NoError) {
            fileRemove(key); // never leave an older copy in the clear
            co_return;
        }
        m_keychainUsable = false;
    }
    // Reached when the keychain was already off or has just failed, so the value is still saved.
    fileWrite(key, value);
}

QCoro::Task<> KeychainSecrets::remove(QString key)
{
    if (m_keychainUsable) {
        QPointer<KeychainSecrets> self(this);
        auto* job = new QKeychain::DeletePasswordJob(keychainService);
        job->setAutoDelete(true);
        job->setKey(key);
        job->start();
        co_await qCoro(job, &QKeychain::Job::finished);
        if (!self)
            co_return;
        // A missing entry is already the wanted result, so it does not turn the keychain off.
        if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound)
            m_keychainUsable = false;
    }
    // Runs whatever the keychain answered, since an earlier fallback write may have left a copy in
    // the file.
    fileRemove(key);
}

void registerPreferencesPlugin(PluginRegistrar* registrar, QObject* owner)
{
    registrar->publish(new SettingsPreferences(owner));
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    // CORVANE_SECRETS=file skips the credential store (headless runs).
    const auto backend = qEnvironmentVariable("CORVANE_SECRETS") == QLatin1String("file")
                             ? KeychainSecrets::Backend::FileOnly
                             : KeychainSecrets::Backend::Automatic;
    registrar->publish(new KeychainSecrets(backend, dir + QStringLiteral("/credentials.ini"), owner));
}
