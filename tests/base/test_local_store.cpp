// The watch and search histories kept in the preferences store.
#include "fake_plugins.h"
#include "json_read.h"
#include "local_store.h"

#include <QTest>

namespace {
// Only the cover address is left unset, which is why storedFormat finds "coverUrl":null in the
// saved text.
Room room(const QString& id, const QString& title = QStringLiteral("房间"))
{
    Room r;
    r.id = id;
    r.title = title;
    r.category = QStringLiteral("游戏");
    r.hostNickname = QStringLiteral("主播");
    return r;
}
} // namespace

// The tests call LocalStore's static functions on a MemoryPreferences of their own, so nothing
// carries over from one test to the next and they can run in any order.
class TestLocalStore : public QObject {
    Q_OBJECT
private slots:
    void sameRoomTwiceLeavesOneEntryAtTheFront()
    {
        MemoryPreferences prefs;
        LocalStore::addWatch(room("a"), &prefs);
        LocalStore::addWatch(room("b"), &prefs);
        // The second of slack keeps the later comparison true even if the stored time has lost its
        // fraction of a second.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        // Adding a known id must take the new title and time and move the entry to the front, so
        // the size stays 2 and "b" slides to index 1.
        LocalStore::addWatch(room("a", "新标题"), &prefs);
        const auto list = LocalStore::watchHistory(&prefs);
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].id, QStringLiteral("a"));
        QCOMPARE(list[0].title, QStringLiteral("新标题"));
        QVERIFY(list[0].watchedAt >= before);
        QCOMPARE(list[1].id, QStringLiteral("b"));
    }

    void keepsTheTwentyNewest()
    {
        MemoryPreferences prefs;
        // Ids "0" to "20" make 21 additions, one more than is kept. The list is newest first, so
        // "20" leads, the oldest id "0" falls off and "1" ends it.
        for (int i = 0; i < 21; ++i)
            LocalStore::addWatch(room(QString::number(i)), &prefs);
        const auto list = LocalStore::watchHistory(&prefs);
        QCOMPARE(list.size(), 20);
        QCOMPARE(list.first().id, QStringLiteral("20"));
        QCOMPARE(list.last().id, QStringLiteral("1"));
    }

    void storedFormat()
    {
        MemoryPreferences prefs;
        Room r = room("r");
        // An absent name has to be written as an explicit null, not left out of the entry.
        r.hostNickname.reset();
        LocalStore::addWatch(r, &prefs);
        const QString entry = prefs.getStringList(LocalStore::watchKey)->first();
        // This is a comparison of raw text, so the order of the keys, the lack of spaces and the
        // unescaped Chinese characters are all part of the format. It stops just before the time,
        // which changes from run to run.
        const QString expectedStart = QString::fromUtf8(
            "{\"id\":\"r\",\"title\":\"房间\",\"category\":\"游戏\",\"hostNickname\":null,\"coverUrl\":null,\"watchedAt\":\"");
        QVERIFY2(entry.startsWith(expectedStart), qPrintable(entry));
        // The time is stored without a zone suffix. The whole entry is searched, so the sample
        // texts must not contain either character themselves.
        QVERIFY(!entry.contains(QLatin1Char('Z')) && !entry.contains(QLatin1Char('+')));
    }

    void damagedEntriesAreSkippedThenDropped()
    {
        MemoryPreferences prefs;
        // Three kinds of damage come before the good entry: text that is not JSON, JSON that is
        // not an object, and an id that is not text.
        prefs.setStringList(LocalStore::watchKey,
                            {QStringLiteral("not json"), QStringLiteral("[1]"), QStringLiteral(R"({"id":5})"),
                             QStringLiteral(R"({"id":"ok"})")});
        auto list = LocalStore::watchHistory(&prefs);
        QCOMPARE(list.size(), 1);
        // The surviving entry has only an id, so its title and category come from the defaults.
        QCOMPARE(list[0].title, QStringLiteral("直播间"));
        QCOMPARE(list[0].category, QStringLiteral("综合"));
        // Adding writes back just what could be read: the new room and "ok" make 2, and the three
        // damaged entries are gone from the store.
        LocalStore::addWatch(room("n"), &prefs);
        QCOMPARE(prefs.getStringList(LocalStore::watchKey)->size(), 2);
    }

    // A saved file edited by hand reads back bounded: the twenty newest
    // rooms, the ten newest words, each word clipped.
    void oversizedSavedListsReadBounded()
    {
        MemoryPreferences prefs;
        QStringList rooms;
        QStringList words;
        // The lists are stored newest first, so "r0" is the newest room and "r19" the twentieth.
        for (int i = 0; i < 100000; ++i) {
            rooms << QStringLiteral(R"({"id":"r%1"})").arg(i);
            words << QStringLiteral("w%1").arg(i);
        }
        // A word of 1,048,576 characters takes the newest place, so it is inside the ten that are
        // kept and has to be clipped.
        words.first() = QString(1 << 20, QLatin1Char('x'));
        prefs.setStringList(LocalStore::watchKey, rooms);
        prefs.setStringList(LocalStore::searchKey, words);
        const auto watched = LocalStore::watchHistory(&prefs);
        QCOMPARE(watched.size(), LocalStore::maxWatch);
        QCOMPARE(watched.last().id, QStringLiteral("r19"));
        const QStringList searched = LocalStore::searchHistory(&prefs);
        QCOMPARE(searched.size(), LocalStore::maxSearch);
        QCOMPARE(searched.at(0).size(), jr::maxTextLength + 1); // clipped, with an ellipsis
        QCOMPARE(searched.at(9), QStringLiteral("w9"));
    }

    void searchHistory()
    {
        MemoryPreferences prefs;
        // The words are trimmed, a blank one is ignored and case counts, so "Music" and "music"
        // are two entries. The last call repeats the first word without its spaces and moves it to
        // the front.
        LocalStore::addSearch(QStringLiteral("  舞蹈 "), &prefs);
        LocalStore::addSearch(QStringLiteral("   "), &prefs);
        LocalStore::addSearch(QStringLiteral("Music"), &prefs);
        LocalStore::addSearch(QStringLiteral("music"), &prefs);
        LocalStore::addSearch(QStringLiteral("舞蹈"), &prefs);
        QCOMPARE(LocalStore::searchHistory(&prefs),
                 QStringList({QStringLiteral("舞蹈"), QStringLiteral("music"), QStringLiteral("Music")}));
        // Twelve more words on top of the three make 15, of which the ten newest stay.
        for (int i = 0; i < 12; ++i)
            LocalStore::addSearch(QStringLiteral("w%1").arg(i), &prefs);
        QCOMPARE(LocalStore::searchHistory(&prefs).size(), 10);
        QCOMPARE(LocalStore::searchHistory(&prefs).first(), QStringLiteral("w11"));
        LocalStore::clearSearch(&prefs);
        // No room was added in this test, so clearing must not leave an empty list under a key
        // that was never written.
        LocalStore::clearWatch(&prefs);
        QVERIFY(LocalStore::searchHistory(&prefs).isEmpty());
        QVERIFY(!prefs.values.contains(LocalStore::watchKey));
    }
};

// QTEST_MAIN creates the application object and runs the slots. The .moc file has to be included
// after the class, because a Q_OBJECT class declared in a .cpp file has its meta-object code
// there.
QTEST_MAIN(TestLocalStore)
#include "test_local_store.moc"
