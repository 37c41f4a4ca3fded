/*
 * Keeps two newest-first lists, rooms opened and words searched, each as one string list under its
 * own key in a preferences store. Adding reads the saved list, takes out the entry for the same
 * room or word, puts the new one in front, cuts the tail and writes the whole list back; nothing
 * is held between calls. A room is stored as one JSON text, a word as plain text.
 */
#include "local_store.h"

#include "app_context.h"
#include "facilities.h"
#include "json_read.h"

namespace {
// A given store wins over the app context's. The result is null when neither exists, so each
// caller tests it before use.
PreferencesStore* storeOr(PreferencesStore* given)
{
    if (given)
        return given;
    AppContext* ctx = AppContext::instance();
    return ctx ? ctx->preferences() : nullptr;
}
} // namespace

// Reads back what toJson wrote. A wrong kind throws JsonKindError, which watchHistory catches for
// each entry, so one bad entry does not cost the list.
WatchedRoom WatchedRoom::fromJson(const Json& json)
{
    const Json& o = jr::object(json, "watched room");
    WatchedRoom w;
    w.id = jr::text(o, "id", QString());
    w.title = jr::text(o, "title", QStringLiteral("直播间"));
    w.category = jr::text(o, "category", QStringLiteral("综合"));
    w.hostNickname = jr::textOrNone(o, "hostNickname");
    w.coverUrl = jr::textOrNone(o, "coverUrl");
    w.watchedAt = jr::time(o, "watchedAt");
    return w;
}

Json WatchedRoom::toJson() const
{
    Json o = Json::object();
    o["id"] = ss(id);
    o["title"] = ss(title);
    o["category"] = ss(category);
    // None is written as null, which reads back as none; an empty text would come back as a
    // present, empty name.
    o["hostNickname"] = hostNickname ? Json(ss(*hostNickname)) : Json(nullptr);
    o["coverUrl"] = coverUrl ? Json(ss(*coverUrl)) : Json(nullptr);
    // Written without an offset, which parseIsoDateTime takes as local time, so the value is
    // turned into local time first.
    o["watchedAt"] = ss(watchedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
    return o;
}

QList<WatchedRoom> LocalStore::watchHistory(PreferencesStore* given)
{
    PreferencesStore* store = storeOr(given);
    QList<WatchedRoom> out;
    if (!store)
        return out;
    const QStringList entries = store->getStringList(watchKey).value_or(QStringList());
    // The limit counts entries that were read, not stored ones: damaged entries in front do not
    // use up the 20 places.
    for (const QString& entry : entries) {
        // Writes keep the list short; a file edited by hand is cut here.
        if (out.size() == maxWatch)
            break;
        const Json parsed = parseJsonLimited(entry);
        if (parsed.is_discarded() || !parsed.is_object())
            continue;
        try {
            out.append(WatchedRoom::fromJson(parsed));
        } catch (const JsonKindError&) {
            // A damaged entry is skipped and dropped at the next write.
        }
    }
    return out;
}

void LocalStore::addWatch(const Room& room, PreferencesStore* given)
{
    PreferencesStore* store = storeOr(given);
    if (!store)
        return;
    // The resolved store is passed on, so the read and the write below use the same one.
    QList<WatchedRoom> entries = watchHistory(store);
    // Reopening a room moves it to the front with fresh details instead of listing it twice.
    entries.removeIf([&](const WatchedRoom& w) { return w.id == room.id; });
    WatchedRoom fresh;
    fresh.id = room.id;
    fresh.title = room.title;
    fresh.category = room.category;
    fresh.hostNickname = room.hostNickname;
    fresh.coverUrl = room.coverUrl;
    fresh.watchedAt = QDateTime::currentDateTime();
    entries.prepend(fresh);
    // With 20 rooms saved, a new one makes 21 and the oldest, at the end, falls off.
    if (entries.size() > maxWatch)
        entries.resize(maxWatch);
    QStringList encoded;
    encoded.reserve(entries.size());
    for (const WatchedRoom& w : entries)
        encoded << qs(w.toJson().dump());
    store->setStringList(watchKey, encoded);
}

void LocalStore::clearWatch(PreferencesStore* given)
{
    if (PreferencesStore* store = storeOr(given))
        store->remove(watchKey);
}

void LocalStore::addSearch(const QString& word, PreferencesStore* given)
{
    // Trimmed before comparing, so " cat " and "cat" are one entry; a blank word is not saved.
    const QString trimmed = word.trimmed();
    if (trimmed.isEmpty())
        return;
    PreferencesStore* store = storeOr(given);
    if (!store)
        return;
    QStringList list = store->getStringList(searchKey).value_or(QStringList());
    // Must come before the prepend: removeOne takes the first match, which would otherwise be the
    // new word itself.
    list.removeOne(trimmed);
    list.prepend(trimmed);
    if (list.size() > maxSearch)
        list.resize(maxSearch);
    store->setStringList(searchKey, list);
}

QStringList LocalStore::searchHistory(PreferencesStore* given)
{
    PreferencesStore* store = storeOr(given);
    if (!store)
        return {};
    // Writes keep the list short and its words trimmed; a file edited by
    // hand is cut here.
    const QStringList saved = store->getStringList(searchKey).value_or(QStringList());
    QStringList out;
    for (qsizetype i = 0; i < saved.size() && i < maxSearch; ++i)
        out << jr::clipText(saved.at(i));
    return out;
}

void LocalStore::clearSearch(PreferencesStore* given)
{
    if (PreferencesStore* store = storeOr(given))
        store->remove(searchKey);
}
