// The "朋友" tab against the fake service: the followed list split into live
// and offline, the room lookups, opening a host and the reloads.
#include "app_fixture.h"
#include "friends.h"

#include <QAbstractItemModelTester>
#include <QTest>

namespace {

const char* kFollowing = "/api/v1/me/following";

Json host(const char* id, const char* nickname, Json isLive, const char* roomId = nullptr)
{
    Json h { { "id", id }, { "nickname", nickname }, { "isLive", std::move(isLive) } };
    if (roomId)
        h["roomId"] = roomId;
    return h;
}

Json roomJson(const char* id, const char* title)
{
    return Json { { "id", id }, { "title", title }, { "status", "live" } };
}

struct Friends {
    AppFixture f;
    Friends()
    {
        f.signIn(Json { { "id", "me" }, { "nickname", "我" } });
        f.service.setJson("GET", kFollowing,
            Json::array({
                host("a", "小鹿", true, "ra"), // room found
                host("b", "阿茶", true, "rb"), // lookup fails
                host("c", "<img src=x>", true), // live, no room id
                host("d", "月光", false, "rd"), // offline: no lookup
                host("", "无名", true, "re"), // no id: never shown
                host("f", "风", "true", "rf"), // not the boolean true: offline
                host("g", "雨", 1), // offline
            }));
        f.service.setJson("GET", "/api/v1/rooms/ra", roomJson("ra", "鹿鸣"));
        f.service.setJson("GET", "/api/v1/rooms/rb", Json { { "message", "查询失败" } }, 500);
    }
    QStringList ids(const QList<FollowingUser>& users) const
    {
        QStringList out;
        for (const FollowingUser& u : users)
            out << u.id;
        return out;
    }
    QStringList liveIds(const FriendsScreen& s) const
    {
        QStringList out;
        for (const LiveFriendCell& c : s.live()->items())
            out << c.userId() + (c.hasRoom() ? QStringLiteral("+room") : QString());
        return out;
    }
};

} // namespace

class TestFriends : public QObject {
    Q_OBJECT
private slots:
    void columns_data()
    {
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("388") << 388.0 << 2;
        QTest::newRow("700 exactly") << 700.0 << 2;
        QTest::newRow("701") << 701.0 << 3;
        QTest::newRow("1100 exactly") << 1100.0 << 3;
        QTest::newRow("1101") << 1101.0 << 4;
    }
    void columns()
    {
        QFETCH(qreal, width);
        QFETCH(int, columns);
        QCOMPARE(FriendsScreen::columnsFor(width), columns);
    }

    void loadSplitsTheList()
    {
        Friends t;
        FriendsScreen s;
        QAbstractItemModelTester live(s.live(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QAbstractItemModelTester offline(s.offline(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(s.loading());
        QCOMPARE(t.f.service.countOf("GET", kFollowing), 0); // not before it is on view
        s.showing();
        QTRY_VERIFY(!s.loading());
        s.showing(); // once only
        QCOMPARE(t.f.service.countOf("GET", kFollowing), 1);

        QCOMPARE(t.ids(s.following()), (QStringList { "a", "b", "c", "d", "f", "g" }));
        QCOMPARE(t.liveIds(s), (QStringList { "a+room", "b", "c" }));
        QCOMPARE(t.ids(s.offline()->items()), (QStringList { "d", "f", "g" }));
        QCOMPARE(s.liveSubtitle(), QStringLiteral("3 个关注的频道开播中"));
        QCOMPARE(s.offlineSubtitle(), QStringLiteral("3 位主播"));
        QCOMPARE(s.live()->at(0).title(), QStringLiteral("鹿鸣"));
        QCOMPARE(s.live()->at(1).caption(), QStringLiteral("正在直播"));
        QVERIFY(t.f.noticeTexts.isEmpty()); // a failed lookup is silent
        // Looked up: only live hosts with a room id; without the token.
        QCOMPARE(t.f.service.countOf("GET", "/api/v1/rooms/ra"), 1);
        QCOMPARE(t.f.service.countOf("GET", "/api/v1/rooms/rb"), 1);
        QCOMPARE(t.f.service.countOf("GET", "/api/v1/rooms/rd"), 0);
        QCOMPARE(t.f.service.countOf("GET", "/api/v1/rooms/re"), 0);
        QCOMPARE(t.f.service.countOf("GET", "/api/v1/rooms/rf"), 0);
        QVERIFY(!t.f.service.requestsTo("GET", "/api/v1/rooms/ra").at(0).hasHeader("Authorization"));
        QVERIFY(t.f.service.requestsTo("GET", kFollowing).at(0).hasHeader("Authorization"));
    }

    // The lookups run side by side, and the list changes only once all are in.
    void lookupsInParallel()
    {
        Friends t;
        t.f.service.set("GET", "/api/v1/rooms/ra", FakeReply::json(roomJson("ra", "鹿鸣")).hold());
        t.f.service.set("GET", "/api/v1/rooms/rb", FakeReply::json(roomJson("rb", "茶话")).hold());
        FriendsScreen s;
        s.showing();
        QTRY_COMPARE(t.f.service.heldCount(), 2);
        QVERIFY(s.loading());
        QVERIFY(s.following().isEmpty());
        t.f.service.releaseHeld();
        QTRY_VERIFY(!s.loading());
        QCOMPARE(t.liveIds(s), (QStringList { "a+room", "b+room", "c" }));
    }

    void followingFailureKeepsTheList()
    {
        Friends t;
        FriendsScreen s;
        s.showing();
        QTRY_VERIFY(!s.loading());
        t.f.service.setJson("GET", kFollowing, Json { { "message", "关注列表暂不可用" } }, 503);
        s.reload();
        QVERIFY(t.f.waitForNotice(QStringLiteral("关注列表暂不可用")));
        QTRY_VERIFY(!s.loading());
        QCOMPARE(t.liveIds(s), (QStringList { "a+room", "b", "c" }));
        QCOMPARE(s.offline()->count(), 3);
    }

    // Tapping a live host: the known room, a fresh lookup, or nothing.
    void openLiveHost_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("lookupSucceeds");
        QTest::addColumn<QString>("opened"); // "" for no page
        QTest::addColumn<QString>("notice");
        QTest::newRow("room known") << 0 << false << "ra"
                                    << "";
        QTest::newRow("failed lookup retried, succeeds") << 1 << true << "rb"
                                                         << "";
        QTest::newRow("failed lookup retried, fails") << 1 << false << ""
                                                      << "查询失败";
        QTest::newRow("no room id") << 2 << true << ""
                                    << "";
    }
    void openLiveHost()
    {
        QFETCH(int, row);
        QFETCH(bool, lookupSucceeds);
        QFETCH(QString, opened);
        QFETCH(QString, notice);
        Friends t;
        FriendsScreen s;
        s.showing();
        QTRY_VERIFY(!s.loading());
        if (lookupSucceeds)
            t.f.service.setJson("GET", "/api/v1/rooms/rb", roomJson("rb", "茶话"));
        const int lookups = t.f.service.countOf("GET", "/api/v1/rooms/rb");

        if (opened.isEmpty()) {
            // Ends without a page (the flow's wait would be the page).
            await(s._openHost(s.live()->at(row).user));
            QVERIFY(t.f.pages.isEmpty());
            QCOMPARE(t.f.noticeTexts, notice.isEmpty() ? QStringList() : QStringList { notice });
            return;
        }
        s.openLive(row);
        QTRY_COMPARE(t.f.pages.size(), 1);
        QCOMPARE(t.f.pages[0].name, QStringLiteral("LiveRoomScreen"));
        QCOMPARE(t.f.pages[0].args.value("room").value<Room>().id, opened);
        QCOMPARE(t.f.service.countOf("GET", "/api/v1/rooms/rb"), lookups + (row == 1 ? 1 : 0));

        // Back from the room: the list reloads, and shows a host followed there.
        t.f.service.setJson("GET", kFollowing, Json::array({ host("z", "新关注", false) }));
        t.f.navigator()->finish(t.f.pages[0].id);
        QTRY_COMPARE(t.ids(s.following()), QStringList { "z" });
        QCOMPARE(s.live()->count(), 0);
    }

    void discoveryAndBack()
    {
        Friends t;
        t.f.service.setJson("GET", kFollowing, Json::array());
        FriendsScreen s;
        s.showing();
        QTRY_VERIFY(!s.loading());
        QVERIFY(s.empty());
        s.goDiscover();
        QTRY_COMPARE(t.f.pages.size(), 1);
        QCOMPARE(t.f.pages[0].name, QStringLiteral("DiscoverScreen"));
        QCOMPARE(t.f.pages[0].args.value("forHistory"), QVariant(false));
        t.f.service.setJson("GET", kFollowing, Json::array({ host("a", "小鹿", false) }));
        t.f.navigator()->finish(t.f.pages[0].id);
        QTRY_VERIFY(!s.empty());
        QCOMPARE(s.offline()->count(), 1);
        QCOMPARE(t.f.service.countOf("GET", kFollowing), 2);
    }
};

QTEST_MAIN(TestFriends)
#include "test_friends.moc"
