// The two history lists as saved on this machine, read back from a
// preferences store holding fuzzed values, then written once more the way
// the discover screen does. Damaged entries are skipped, never fatal.
#include "fuzz_support.h"

#include "facilities.h"
#include "local_store.h"

#include <QHash>
#include <QVariant>

namespace {

class MemoryPreferences : public PreferencesStore {
public:
    std::optional<QString> getString(const QString& key) const override
    {
        return values.contains(key) ? std::optional<QString>(values.value(key).toString()) : std::nullopt;
    }
    std::optional<QStringList> getStringList(const QString& key) const override
    {
        return values.contains(key) ? std::optional<QStringList>(values.value(key).toStringList()) : std::nullopt;
    }
    void setString(const QString& key, const QString& value) override { values.insert(key, value); }
    void setStringList(const QString& key, const QStringList& value) override { values.insert(key, value); }
    void remove(const QString& key) override { values.remove(key); }

    QHash<QString, QVariant> values;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::application();
    return 0;
}

// Lines up to a line holding only "--" are the saved watch history, the
// rest the saved search words; the first byte's low bit saves the watch
// history as one text instead of a list (a store written by something else).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool asOneText = data[0] & 1;
    const QStringList lines = fuzz::lines(data + 1, size - 1);
    const qsizetype split = lines.indexOf(QStringLiteral("--"));
    const QStringList watch = split < 0 ? lines : lines.mid(0, split);
    const QStringList search = split < 0 ? QStringList() : lines.mid(split + 1);

    MemoryPreferences store;
    if (asOneText)
        store.values.insert(LocalStore::watchKey, watch.join(QLatin1Char('\n')));
    else
        store.values.insert(LocalStore::watchKey, watch);
    store.values.insert(LocalStore::searchKey, search);

    const QList<WatchedRoom> rooms = LocalStore::watchHistory(&store);
    for (const WatchedRoom& w : rooms) {
        (void)w.toJson().dump();
        (void)w.hostNicknameText();
    }
    const QStringList words = LocalStore::searchHistory(&store);
    Room room;
    room.id = rooms.isEmpty() ? QStringLiteral("1001") : rooms.first().id;
    LocalStore::addWatch(room, &store);
    LocalStore::addSearch(words.isEmpty() ? QStringLiteral("美食") : words.last(), &store);
    (void)LocalStore::watchHistory(&store);
    (void)LocalStore::searchHistory(&store);
    return 0;
}
