/*
 * Keeps settings and credentials in public hash maps, so a test can seed or inspect values
 * directly without going through the store's interface. Preferences answer at once; secrets answer
 * through coroutines.
 */
#pragma once
// In-memory stand-ins of the preferences and credential stores.
#include "facilities.h"

#include <QCoroTimer>
#include <QHash>
#include <QVariant>

class MemoryPreferences : public PreferencesStore {
    Q_OBJECT
public:
    using PreferencesStore::PreferencesStore;
    std::optional<QString> getString(const QString& key) const override
    {
        // An absent key gives no value, which callers can tell apart from a stored empty string.
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key).toString();
    }
    std::optional<QStringList> getStringList(const QString& key) const override
    {
        if (!values.contains(key))
            return std::nullopt;
        return values.value(key).toStringList();
    }
    void setString(const QString& key, const QString& value) override { values.insert(key, value); }
    void setStringList(const QString& key, const QStringList& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }

    QHash<QString, QVariant> values;
};

class MemorySecrets : public SecretStore {
    Q_OBJECT
public:
    using SecretStore::SecretStore;
    // Answers on a later turn of the event loop, as a real credential store does.
    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        // The lookup comes after this suspension, so a value written between the call and the
        // resumption is the one returned.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    // QCoro tasks start running when called and nothing here suspends, so the value is stored by
    // the time the call returns, even before it is awaited.
    QCoro::Task<> write(QString key, QString value) override
    {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }

    QHash<QString, QString> values;
};
