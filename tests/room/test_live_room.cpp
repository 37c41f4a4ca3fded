// The live room screen against the fake service (REST and /ws) with a
// scripted media player.
#include "app_fixture.h"
#include "fake_media.h"
#include "live_chat.h"
#include "live_room.h"
#include "local_store.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

namespace {

// A null in extra removes the key instead of storing a null, so a test can tell a missing field
// from an empty one: a null hostId gives a room without one, while an empty playUrlFlv keeps the
// key. Any other value replaces the default or adds a key. The merge is one level deep, so passing
// a host object replaces the whole host.
Json roomJson(const Json& extra = Json::object())
{
    Json r{{"id", "r1"},
           {"title", "深夜电台"},
           {"status", "live"},
           {"viewerCount", 77},
           {"hostId", "h1"},
           {"host", {{"nickname", "主播阿May"}}},
           {"playUrlFlv", "http://media/live/r1.flv"},
           {"playUrlHls", "http://media/live/r1.m3u8"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        if (it.value().is_null())
            r.erase(it.key());
        else
            r[it.key()] = it.value();
    }
    return r;
}

// A chat line as the service sends it to the room. The nickname is fixed, so tests tell lines
// apart by content. It has no roomId, unlike the chat frames the screen sends.
Json chatFrame(const QString& content)
{
    return Json{{"type", "chat"}, {"nickname", "观众"}, {"content", ss(content)}};
}

// Tests declare this before their screen, so the screen is destroyed first, while the service and
// the registry it uses still exist.
struct RoomFixture {
    AppFixture f;
    FakeMediaPlayerFactory* media = nullptr;
    // With scriptDefaults, the reads made on opening get plain answers: no history, the same
    // record, not following h1 and an empty rank. Passing false leaves them unscripted, so a test
    // can answer them itself or let them fail.
    RoomFixture(bool scriptDefaults = true)
    {
        media = installFakeMedia(f.registry, &f.owner);
        // The plus and the slash change when percent-encoded, so a test can tell an encoded token
        // from a raw one. The user id u1 differs from the default host id h1, so the user is a
        // guest unless a test changes the host.
        f.signIn(Json{{"id", "u1"}, {"nickname", "我"}, {"balanceCents", 1000}}, QStringLiteral("tok+/1"));
        if (scriptDefaults) {
            f.service.setJson("GET", "/api/v1/rooms/r1/messages", Json::array());
            f.service.setJson("GET", "/api/v1/rooms/r1", roomJson());
            f.service.setJson("GET", "/api/v1/users/h1/following", Json{{"following", false}});
            f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json::array());
        }
    }
    // Opens the screen and waits for its chat connection.
    FakeWsSession* open(LiveRoomScreen& screen, const Json& room = roomJson())
    {
        screen.open(Room::fromJson(room));
        // Null when no connection arrives in time, which is why the tests put the result through
        // QVERIFY before going on.
        FakeWsSession* s = f.service.waitForSession();
        // QTRY_VERIFY does not fit here, because on failure it returns without a value and this
        // method returns a pointer. The loop macro just polls, every 10 ms for up to 5 s, and
        // reports nothing when time runs out, so the session may come back not yet open.
        if (s)
            QTRY_LOOP_IMPL(s->isOpen(), 5000, 10);
        return s;
    }
};

QStringList contents(const ChatLines* lines)
{
    QStringList out;
    for (const auto& l : lines->lines())
        out << l.content;
    return out;
}

} // namespace

// Each test that opens a room makes its own fixture, so no scripted answer, request log or notice
// carries over to the next test. Things that must happen are polled for with QTRY macros and
// waitFor calls. Before checking that something did not happen, a test usually pauses with qWait,
// since an absence cannot be polled for.
class TestLiveRoom : public QObject {
    Q_OBJECT
private slots:
    // Follows one opening through its loads. The detail names another host (42) than the record
    // (h1), so the following check can be traced to the id it used. The rank answer is held to see
    // the screen before and after it arrives.
    void openingLoadsEverythingOnce()
    {
        RoomFixture rf(false);
        auto& svc = rf.f.service;
        svc.setJson("GET", "/api/v1/rooms/r1/messages",
                   Json::array({{{"kind", "chat"}, {"nickname", "甲"}, {"content", "早"}}}));
        svc.setJson("GET", "/api/v1/rooms/r1", Json{{"host", {{"id", 42}}}});
        svc.setJson("GET", "/api/v1/users/42/following", Json{{"following", true}});
        svc.set("GET", "/api/v1/rooms/r1/rank", FakeReply::json(Json::array({Json::object(), Json::object(), Json::object()})).hold());

        LiveRoomScreen screen;
        FakeWsSession* s = rf.open(screen);
        QVERIFY(s);
        // The chat channel carries the token (encoded) and the room id.
        QCOMPARE(s->url().query(QUrl::FullyEncoded), QStringLiteral("token=tok%2B%2F1&roomId=r1"));
        // The watch history has the room at once.
        QCOMPARE(LocalStore::watchHistory().value(0).id, QStringLiteral("r1"));
        // Host id from the record first, then from the detail's host object.
        QTRY_COMPARE(screen.hostIdText(), QStringLiteral("42"));
        // The scripted yes belongs to user 42, so this also shows that the check was made with the
        // id from the detail.
        QTRY_VERIFY(screen.following());
        QCOMPARE(screen.followLabel(), QStringLiteral("已关注"));
        QTRY_COMPARE(screen.messages()->count(), 1);
        // The rank answer is still held, so this is the initial 0. The three entries released next
        // are empty objects, and they count all the same: the pill shows the length of the list.
        QCOMPARE(screen.rankPillText(), QStringLiteral("贡献榜 0"));
        svc.releaseHeld();
        QTRY_COMPARE(screen.rankCount(), 3);
        QCOMPARE(screen.rankPillText(), QStringLiteral("贡献榜 3"));

        const auto history = svc.requestsTo("GET", "/api/v1/rooms/r1/messages");
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].rawQuery, QByteArray("limit=50"));
        // The room's public reads go out without the token although the user is signed in. The
        // following check depends on who asks, so it carries it.
        QVERIFY(!history[0].hasHeader("Authorization"));
        QVERIFY(!svc.requestsTo("GET", "/api/v1/rooms/r1").at(0).hasHeader("Authorization"));
        QVERIFY(!svc.requestsTo("GET", "/api/v1/rooms/r1/rank").at(0).hasHeader("Authorization"));
        // The header takes the token as it is, without the percent-encoding used in the query
        // string.
        QCOMPARE(svc.requestsTo("GET", "/api/v1/users/42/following").at(0).header("Authorization"),
                 QByteArray("Bearer tok+/1"));
        // The record's h1 was known first, yet it was not asked about, so the following check
        // comes after the detail has been read.
        QCOMPARE(svc.countOf("GET", "/api/v1/users/h1/following"), 0);

        // The viewer count is the channel's, not the record's.
        QCOMPARE(screen.viewerCount(), 0);
        QCOMPARE(screen.onlineText(), QStringLiteral("0 在线"));
        s->sendJson(Json{{"type", "presence"}, {"viewerCount", 128}});
        QTRY_COMPARE(screen.viewerCount(), 128);
        QCOMPARE(screen.onlineText(), QStringLiteral("128 在线"));
    }

    void failedLoadsKeepInitialValues()
    {
        RoomFixture rf(false); // nothing scripted: every REST call fails with 404
        LiveRoomScreen screen;
        // The null removes hostId and the failing detail cannot supply one, so the screen has no
        // host for the whole test.
        QVERIFY(rf.open(screen, roomJson({{"hostId", nullptr}})));
        QVERIFY(rf.f.service.waitForRequests("GET", "/api/v1/rooms/r1/rank"));
        QVERIFY(rf.f.service.waitForRequests("GET", "/api/v1/rooms/r1"));
        // waitForRequests tells that a request has reached the service, not that the screen has
        // handled the answer. The pause gives the failures time to arrive.
        QTest::qWait(50);
        QVERIFY(!screen.hasHostId());
        QCOMPARE(screen.rankCount(), 0);
        QCOMPARE(screen.messages()->count(), 0);
        QVERIFY(rf.f.noticeTexts.isEmpty()); // background loads fail silently
        // Without a host id the follow button and the conversation do nothing.
        screen._toggleFollow();
        screen._openConversation();
        QTest::qWait(50);
        // Following is a POST and unfollowing a DELETE, so a log of nothing but GETs shows that
        // the toggle sent nothing.
        for (const auto& r : rf.f.service.requests())
            QVERIFY2(r.method == "GET", r.path.toUtf8().constData());
        QVERIFY(rf.f.pages.isEmpty());
        QVERIFY(!screen.followBusy());
    }

    // Each extra is JSON text merged into the default room, so null takes a key out. The choice
    // goes by whether the FLV address is present, not by whether it is usable: an empty one is
    // still chosen, opens nothing, keeps the video area and does not fall back to HLS.
    void playerChoice_data()
    {
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QString>("opened"); // "" = nothing opened
        QTest::addColumn<bool>("showsVideo");
        QTest::newRow("flv over hls") << "{}" << "http://media/live/r1.flv" << true;
        QTest::newRow("hls when no flv") << R"({"playUrlFlv":null})" << "http://media/live/r1.m3u8" << true;
        QTest::newRow("empty flv opens nothing") << R"({"playUrlFlv":""})" << "" << true;
        QTest::newRow("no address") << R"({"playUrlFlv":null,"playUrlHls":null})" << "" << false;
    }

    void playerChoice()
    {
        QFETCH(QString, extra);
        QFETCH(QString, opened);
        QFETCH(bool, showsVideo);
        RoomFixture rf;
        LiveRoomScreen screen;
        QVERIFY(rf.open(screen, roomJson(Json::parse(extra.toStdString()))));
        FakeMediaPlayer* player = rf.media->last();
        QVERIFY(player);
        QCOMPARE(screen.player(), player);
        // The whole list of opened addresses is compared, so a second open, such as HLS after FLV,
        // would fail the test too.
        QCOMPARE(player->opened, opened.isEmpty() ? QStringList() : QStringList{opened});
        QCOMPARE(screen.showsVideo(), showsVideo);
    }

    void failedOpenShowsNotice()
    {
        RoomFixture rf;
        LiveRoomScreen screen;
        QVERIFY(rf.open(screen));
        rf.media->last()->fail();
        QVERIFY(rf.f.waitForNotice(QStringLiteral("播放失败，主播可能尚未推流")));
        QCOMPARE(rf.f.noticeDurations.last(), 4000);
    }

    void historyGoesAfterEarlierLiveLines()
    {
        RoomFixture rf;
        rf.f.service.set("GET", "/api/v1/rooms/r1/messages",
                        FakeReply::json(Json::array({{{"content", "h1"}}, {{"content", "h2"}}})).hold());
        LiveRoomScreen screen;
        FakeWsSession* s = rf.open(screen);
        QVERIFY(s);
        // Makes sure the history request is already waiting when the live lines are sent. Its
        // answer is then added at the end, so the list shows lines in order of arrival.
        QVERIFY(rf.f.service.waitForRequests("GET", "/api/v1/rooms/r1/messages"));
        s->sendJson(chatFrame("live1"));
        s->sendJson(chatFrame("live2"));
        QTRY_COMPARE(screen.messages()->count(), 2);
        rf.f.service.releaseHeld();
        QTRY_COMPARE(screen.messages()->count(), 4);
        QCOMPARE(contents(screen.messages()), (QStringList{"live1", "live2", "h1", "h2"}));
    }

    // A live line added to a full list takes one line off the front. It does not trim the list
    // down to 200, so a list made longer by history keeps its length.
    void liveLinesAreCappedAt200()
    {
        RoomFixture rf;
        Json history = Json::array();
        for (int i = 0; i < 50; ++i)
            history.push_back(Json{{"content", "h" + std::to_string(i)}});
        rf.f.service.set("GET", "/api/v1/rooms/r1/messages", FakeReply::json(history).hold());
        LiveRoomScreen screen;
        FakeWsSession* s = rf.open(screen);
        QVERIFY(s);
        QVERIFY(rf.f.service.waitForRequests("GET", "/api/v1/rooms/r1/messages"));
        QSignalSpy renders(screen.messages(), &ChatLines::rendered);

        for (int i = 0; i < 201; ++i)
            s->sendJson(chatFrame(QString::number(i)));
        QTRY_COMPARE(renders.size(), 201);
        // The 201st line pushed the oldest out.
        QCOMPARE(screen.messages()->count(), 200);
        QCOMPARE(screen.messages()->at(0).content, QStringLiteral("1"));
        QCOMPARE(screen.messages()->at(199).content, QStringLiteral("200"));

        // A late history answer goes past the limit (the cap is for live lines) ...
        rf.f.service.releaseHeld();
        QTRY_COMPARE(screen.messages()->count(), 250);
        // ... and each further live line removes exactly one line.
        s->sendJson(chatFrame("next"));
        s->sendJson(chatFrame("after"));
        QTRY_COMPARE(screen.messages()->at(249).content, QStringLiteral("after"));
        QCOMPARE(screen.messages()->count(), 250);
        QCOMPARE(screen.messages()->at(0).content, QStringLiteral("3"));
        QCOMPARE(screen.messages()->at(247).content, QStringLiteral("h49"));
    }

    void floatingGiftTexts()
    {
        RoomFixture rf;
        LiveRoomScreen screen;
        FakeWsSession* s = rf.open(screen);
        QVERIFY(s);
        // A gift frame without any details falls back on a guest name, a generic gift and a count
        // of 1.
        s->sendJson(Json{{"type", "gift"}});
        QTRY_COMPARE(screen.floatingGiftText(), QStringLiteral("游客 送出 礼物 x1"));
        s->sendJson(Json{{"type", "gift"}, {"user", {{"nickname", "小王"}}}, {"gift", {{"name", "火箭"}, {"count", 3}}}});
        QTRY_COMPARE(screen.floatingGiftText(), QStringLiteral("小王 送出 火箭 x3"));
        // A chat line is no announcement.
        s->sendJson(chatFrame("hi"));
        // Gifts also become lines in the list, so two gifts and one chat make three. Waiting for
        // the third makes sure the chat frame has been handled before the text is checked.
        QTRY_COMPARE(screen.messages()->count(), 3);
        QCOMPARE(screen.floatingGiftText(), QStringLiteral("小王 送出 火箭 x3"));

        // The user's own gift: its announcement, and the rank count read again.
        const int rankLoads = rf.f.service.countOf("GET", "/api/v1/rooms/r1/rank");
        rf.f.service.setJson("GET", "/api/v1/rooms/r1/rank", Json::array({{{"rank", 1}}}));
        screen.onSent(QStringLiteral("跑车"), 5);
        QCOMPARE(screen.floatingGiftText(), QStringLiteral("你送出 跑车 x5"));
        // Opening the room reads the rank as well, so the wait is for one request more than were
        // counted before the gift.
        QVERIFY(rf.f.service.waitForRequests("GET", "/api/v1/rooms/r1/rank", rankLoads + 1));
        QTRY_COMPARE(screen.rankCount(), 1);
    }

    // Each gift starts its own timer and a newer gift does not stop the older one, so the first to
    // fire clears whatever text is showing. With 900 ms and the second gift at about 600, the text
    // goes some 300 ms after the second gift. The limit of 700 lies between that and the second
    // gift's own 900.
    void olderTimerClearsNewerAnnouncement()
    {
        RoomFixture rf;
        LiveRoomScreen screen;
        screen.setFloatingGiftMs(900);
        QVERIFY(rf.open(screen));
        QElapsedTimer clock;
        screen.onSent(QStringLiteral("A"), 1);
        clock.start();
        QTRY_VERIFY(clock.elapsed() >= 600); // two thirds of the time, like 2 s of 3 s
        screen.onSent(QStringLiteral("B"), 1);
        const qint64 second = clock.elapsed();
        QCOMPARE(screen.floatingGiftText(), QStringLiteral("你送出 B x1"));
        // Made after the second gift, so the signal that put up its text is not counted and the
        // next one is a clearing.
        QSignalSpy cleared(&screen, &LiveRoomScreen::floatingGiftChanged);
        QVERIFY(cleared.wait(corvane_test::scaled(2000)));
        QVERIFY(!screen.hasFloatingGift());
        // Cleared by the first gift's timer, well before the second one's own.
        QVERIFY2(clock.elapsed() - second < 700, qPrintable(QString::number(clock.elapsed() - second)));
        // The second timer fires later and clears nothing new.
        QVERIFY(cleared.wait(corvane_test::scaled(2000)));
        // The signal comes a second time, at about 1500 ms, although the text is already gone.
        QVERIFY(!screen.hasFloatingGift());
    }

    void followToggle()
    {
        RoomFixture rf;
        auto& svc = rf.f.service;
        svc.set("POST", "/api/v1/users/h1/follow", FakeReply::json(Json{{"ok", true}}).hold());
        svc.onJson("POST", "/api/v1/users/h1/follow", Json{{"ok", true}});
        LiveRoomScreen screen;
        QVERIFY(rf.open(screen, roomJson({{"hostId", "h1"}})));
        QVERIFY(svc.waitForRequests("GET", "/api/v1/users/h1/following"));
        QTRY_COMPARE(screen.followLabel(), QStringLiteral("+ 关注"));

        screen._toggleFollow();
        // Busy is set inside the call, before any answer, and that is what lets a second tap be
        // dropped.
        QVERIFY(screen.followBusy());
        QCOMPARE(screen.followLabel(), QStringLiteral("…"));
        QVERIFY(svc.waitForRequests("POST", "/api/v1/users/h1/follow"));
        screen._toggleFollow(); // ignored while the first is under way
        // Gives a second POST time to reach the service, so that the count of 1 below means
        // something.
        QTest::qWait(50);
        svc.releaseHeld();
        QTRY_VERIFY(!screen.followBusy());
        QVERIFY(screen.following());
        QCOMPARE(screen.followLabel(), QStringLiteral("已关注"));
        QCOMPARE(svc.countOf("POST", "/api/v1/users/h1/follow"), 1);
        QVERIFY(svc.requestsTo("POST", "/api/v1/users/h1/follow").at(0).body.isEmpty());

        // Unfollow fails: the message is shown and the state stays.
        svc.setJson("DELETE", "/api/v1/users/h1/follow", Json{{"message", "操作太频繁"}}, 429);
        // The toggle takes its direction from the current state: following is true, so it sends a
        // DELETE. The state changes after a good answer, not before, so a 429 leaves nothing to
        // roll back.
        screen._toggleFollow();
        QVERIFY(rf.f.waitForNotice(QStringLiteral("操作太频繁")));
        QTRY_VERIFY(!screen.followBusy());
        QVERIFY(screen.following());

        // Unfollow succeeds.
        svc.setJson("DELETE", "/api/v1/users/h1/follow", Json::object());
        screen._toggleFollow();
        QTRY_VERIFY(!screen.followBusy());
        QVERIFY(!screen.following());
        QCOMPARE(svc.countOf("DELETE", "/api/v1/users/h1/follow"), 2);
    }

    void aFollowFailingAfterCloseSaysNothing()
    {
        RoomFixture rf;
        auto& svc = rf.f.service;
        svc.set("POST", "/api/v1/users/h1/follow", FakeReply::json(Json { { "message", "关注失败" } }, 500).hold());
        LiveRoomScreen screen;
        QVERIFY(rf.open(screen, roomJson({ { "hostId", "h1" } })));
        screen._toggleFollow();
        QVERIFY(svc.waitForRequests("POST", "/api/v1/users/h1/follow"));
        // The answer is held until after the close, so the failure comes back to a screen that is
        // no longer in use and must not put its message over another page.
        screen.close();
        svc.releaseHeld();
        // Passing means the wait runs out: 300 ms without the notice.
        QVERIFY(!rf.f.waitForNotice(QStringLiteral("关注失败"), 300));
    }

    void aLineTypedWhileTheRoomConnectsIsSent()
    {
        RoomFixture rf;
        LiveRoomScreen screen;
        // The fixture's open is not used, because it waits for the connection and this test needs
        // the time before it.
        screen.open(Room::fromJson(roomJson()));
        // Straight away, before the channel is open.
        screen.setChatInput(QStringLiteral("来了"));
        screen._sendChat();
        screen._sendLike();
        FakeWsSession* s = rf.f.service.waitForSession();
        QVERIFY(s);
        // Both frames were kept until the channel opened and went out in the order they were made,
        // the chat first.
        QTRY_COMPARE(s->received().size(), 2);
        QCOMPARE(s->receivedJson().at(0)["content"].get<std::string>(), "来了");
    }

    void chatInputAndLikes()
    {
        RoomFixture rf;
        LiveRoomScreen screen;
        FakeWsSession* s = rf.open(screen);
        QVERIFY(s);
        // Input is trimmed first, so blanks alone send nothing. The count of three frames below,
        // one chat and two likes, confirms it.
        screen.setChatInput(QStringLiteral("   "));
        screen._sendChat();
        screen.setChatInput(QStringLiteral("  大家好 "));
        screen._sendChat();
        QCOMPARE(screen.chatInput(), QString());
        screen._sendLike();
        screen._sendLike();
        QTRY_COMPARE(s->received().size(), 3);
        // Whole objects are compared, so an extra field would fail as well.
        QVERIFY(s->receivedJson().at(0) == (Json{{"type", "chat"}, {"roomId", "r1"}, {"content", "大家好"}}));
        QVERIFY(s->receivedJson().at(1) == (Json{{"type", "like"}, {"roomId", "r1"}}));
        // Nothing is added locally: lines come back from the service.
        QCOMPARE(screen.messages()->count(), 0);
    }

    void channelErrorsBecomeNotices()
    {
        RoomFixture rf;
        LiveRoomScreen screen;
        FakeWsSession* s = rf.open(screen);
        QVERIFY(s);
        s->sendJson(Json{{"type", "error"}, {"message", "你已被禁言"}});
        QVERIFY(rf.f.waitForNotice(QStringLiteral("你已被禁言")));
        // An end from the service's side counts as a lost connection and is announced. The screen
        // closing its own channel is not.
        s->close();
        QVERIFY(rf.f.waitForNotice(QStringLiteral("连接已断开")));
    }

    void opensPanelsAndPages()
    {
        RoomFixture rf;
        LiveRoomScreen screen;
        // Without the host object the record still has hostId h1, so there is a peer to talk to
        // but no name or picture for it.
        QVERIFY(rf.open(screen, roomJson({{"host", nullptr}})));
        screen._openGiftPanel();
        screen._openRankSheet();
        screen._openMicPanel();
        screen._openConversation();
        QCOMPARE(rf.f.sheets.size(), 3);
        QCOMPARE(rf.f.sheets[0].name, QStringLiteral("GiftPanel"));
        QCOMPARE(rf.f.sheets[0].args.value("roomId").toString(), QStringLiteral("r1"));
        // The argument is the screen object itself, passed as a QObject pointer, not a function.
        QCOMPARE(rf.f.sheets[0].args.value("onSent").value<QObject*>(), &screen);
        QCOMPARE(rf.f.sheets[1].name, QStringLiteral("RoomRankSheet"));
        QCOMPARE(rf.f.sheets[1].args.value("roomId").toString(), QStringLiteral("r1"));
        QCOMPARE(rf.f.sheets[2].name, QStringLiteral("MicPanel"));
        QCOMPARE(rf.f.sheets[2].args.value("isHost").toBool(), false);
        QCOMPARE(rf.f.sheets[2].args.value("accessToken").toString(), QStringLiteral("tok+/1"));
        QCOMPARE(rf.f.sheets[2].args.value("userId").toString(), QStringLiteral("u1"));
        QCOMPARE(rf.f.pages.size(), 1);
        QCOMPARE(rf.f.pages[0].name, QStringLiteral("ChatDetailScreen"));
        QCOMPARE(rf.f.pages[0].args.value("peerId").toString(), QStringLiteral("h1"));
        QCOMPARE(rf.f.pages[0].args.value("peerName").toString(), QStringLiteral("主播")); // no host nickname
        QVERIFY(!rf.f.pages[0].args.value("peerAvatarUrl").isValid());
        // The page does not exist yet: the root answers at once with no result.
        rf.f.navigator()->finish(rf.f.pages[0].id);

        // The host opens the mic panel as host.
        LiveRoomScreen own;
        rf.f.sheets.clear();
        // The host id now equals the signed-in user's u1, and that makes isHost true.
        own.open(Room::fromJson(roomJson({{"hostId", "u1"}})));
        own._openMicPanel();
        QCOMPARE(rf.f.sheets.value(0).args.value("isHost").toBool(), true);
    }

    void closingReleasesAndIgnoresLateEvents()
    {
        RoomFixture rf;
        rf.f.service.set("GET", "/api/v1/rooms/r1/rank", FakeReply::json(Json::array({Json::object()})).hold());
        // On the heap, so the test can destroy the screen before the fixture and see the player go
        // with it.
        auto screen = std::make_unique<LiveRoomScreen>();
        screen->setFloatingGiftMs(100);
        FakeWsSession* s = rf.open(*screen);
        QVERIFY(s);
        QVERIFY(rf.f.service.waitForRequests("GET", "/api/v1/rooms/r1/rank"));
        // A QPointer turns null when its object is deleted. Closing releases the player but leaves
        // the object alive until the screen is destroyed.
        QPointer<FakeMediaPlayer> player = rf.media->last();
        screen->onSent(QStringLiteral("A"), 1);
        QSignalSpy ended(s, &FakeWsSession::disconnected);

        screen->close();
        QVERIFY(player->released);
        QVERIFY(!screen->player());
        QVERIFY(screen->chat() == nullptr);
        QVERIFY(ended.wait(corvane_test::scaled(3000))); // the channel was closed
        // Late answers and the pending gift timer change nothing.
        rf.f.service.releaseHeld();
        // Longer than the 100 ms gift timer, so both the timer and the released rank answer have
        // had their chance to act.
        QTest::qWait(200);
        QCOMPARE(screen->rankCount(), 0);
        QVERIFY(screen->hasFloatingGift());
        QVERIFY(rf.f.noticeTexts.isEmpty()); // no "连接已断开" for our own close
        screen.reset();
        QTRY_VERIFY(player.isNull());
    }

    void layoutChoice()
    {
        // The limit is exclusive: 900 is still the narrow layout and 901 the desktop one.
        QVERIFY(!LiveRoomScreen::usesDesktopLayout(900));
        QVERIFY(LiveRoomScreen::usesDesktopLayout(901));
        QVERIFY(!LiveRoomScreen::usesDesktopLayout(360));
    }
};

QTEST_MAIN(TestLiveRoom)
#include "test_live_room.moc"
