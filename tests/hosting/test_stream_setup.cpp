// The host's console against the fake service: the upgrade, the room, the
// way to going live and back, and what each failure shows.
#include "app_fixture.h"
#include "fake_process.h"
#include "stream_setup.h"

#include "plugin_registry.h"
#include <QSignalSpy>
#include <QTest>

namespace {

// The paths contain the ids "u1" and "r9". user() fixes the first; tests that act on a room must
// pass "r9" to room(), or their calls miss the scripted answers.
const QString kRooms = QStringLiteral("/api/v1/users/u1/rooms");
const QString kKey = QStringLiteral("/api/v1/rooms/r9/stream-key");
const QString kStart = QStringLiteral("/api/v1/rooms/r9/start");
const QString kStop = QStringLiteral("/api/v1/rooms/r9/stop");

Json user(const char* role, const char* realName)
{
    return Json { { "id", "u1" }, { "nickname", "林溪" }, { "role", role }, { "realNameStatus", realName } };
}

// The record carries no stream key. A test that needs one in the room itself adds the field
// afterwards.
Json room(const char* id, const char* title, const char* category, const char* status)
{
    return Json { { "id", id }, { "title", title }, { "category", category }, { "status", status } };
}

// Signs an account in, scripts the room list and the account request, and only then creates the
// screen, so nothing the screen asks for is unscripted at that point. The constructor waits for
// the first room load, so tests begin in a settled state. The screen is declared after the fixture
// and is therefore destroyed before the services it uses.
struct Console {
    AppFixture f;
    std::unique_ptr<StreamSetupScreen> screen;
    explicit Console(const Json& who = user("streamer", "verified"), const Json& rooms = Json::array())
    {
        f.signIn(who);
        f.service.setJson("GET", kRooms, rooms);
        // A refresh of the session returns the same account until a test scripts another one, so
        // it cannot change the role or verification by surprise.
        f.service.setJson("GET", "/api/v1/users/me", who);
        screen = std::make_unique<StreamSetupScreen>();
        await(screen->_loadMyRoom());
    }
    // Not part of the constructor, because several tests script a failing or incomplete key answer
    // instead.
    void scriptKey()
    {
        f.service.setJson("GET", kKey, Json { { "pushUrl", "rtmp://127.0.0.1:1935/live" }, { "streamKey", "k-1" } });
    }
};

} // namespace

// Tests either await one of the screen's operations and check the result, or call act() as the
// button does and wait for a request, a signal or a notice. The fixture collects notices in order,
// so comparing the full list also proves that no further message appeared. Request counts show
// which step of going live was reached.
class TestStreamSetup : public QObject {
    Q_OBJECT
private slots:
    void upgradeShowsTheSetupPage()
    {
        Console c(user("user", "unverified"));
        QVERIFY(!c.screen->isStreamer());
        QSignalSpy session(c.screen.get(), &StreamSetupScreen::sessionChanged);
        c.f.service.setJson("POST", "/api/v1/users/me/upgrade-streamer", user("streamer", "unverified"));
        await(c.screen->_upgrade());
        QVERIFY(c.screen->isStreamer());
        // The test asks for at least one signal, since bindings need to be told of the change but
        // not a fixed number of times.
        QVERIFY(session.count() >= 1);
        QCOMPARE(c.f.noticeTexts, QStringList { "已成为主播，可以开播了" });
        QVERIFY(!c.screen->saving());
        // Not verified yet: the button leads to verification first.
        QCOMPARE(c.screen->actionLabel(), QStringLiteral("先完成实名认证"));
    }

    void refusedUpgrade()
    {
        Console c(user("user", "unverified"));
        // The service's own message must reach the user unchanged, and the saving flag must be
        // cleared on this path too, or the button would stay blocked.
        c.f.service.setJson("POST", "/api/v1/users/me/upgrade-streamer", Json { { "message", "账号异常" } }, 403);
        await(c.screen->_upgrade());
        QVERIFY(!c.screen->isStreamer());
        QCOMPARE(c.f.noticeTexts, QStringList { "账号异常" });
        QVERIFY(!c.screen->saving());
    }

    void createTheRoom()
    {
        Console c;
        QVERIFY(!c.screen->hasRoom());
        QCOMPARE(c.screen->saveLabel(), QStringLiteral("创建直播间"));
        QCOMPARE(c.screen->category(), QStringLiteral("综合"));

        // A title of spaces counts as empty. It is refused before any request goes out, as the
        // count of zero shows.
        c.screen->setTitle(QStringLiteral("   "));
        await(c.screen->_createOrUpdate());
        QCOMPARE(c.f.noticeTexts, QStringList { "请填写直播标题" });
        QCOMPARE(c.f.service.countOf("POST", "/api/v1/rooms"), 0);

        // The room list is still scripted as empty, so the room the console holds afterwards can
        // only come from this answer.
        c.f.service.setJson("POST", "/api/v1/rooms", room("r9", "夜谈", "", "offline"));
        // Surrounding spaces are trimmed before sending: " 夜谈 " becomes "夜谈", and a category of
        // two spaces becomes an empty string.
        c.screen->setTitle(QStringLiteral(" 夜谈 "));
        c.screen->setCategory(QStringLiteral("  "));
        await(c.screen->_createOrUpdate());
        const auto sent = c.f.service.requestsTo("POST", "/api/v1/rooms");
        QCOMPARE(sent.size(), 1);
        // The category goes even when empty.
        QVERIFY(sent[0].json() == (Json { { "title", "夜谈" }, { "category", "" } }));
        QVERIFY(c.screen->hasRoom());
        QCOMPARE(c.screen->saveLabel(), QStringLiteral("保存修改"));
        QCOMPARE(c.screen->source(), StreamSource::testPattern);
        QCOMPARE(c.screen->pushAddressText(), QStringLiteral("点击下方开播自动获取"));
        QCOMPARE(c.screen->streamKeyText(), QStringLiteral("未生成"));
        // Only the last notice is compared because the one about the missing title is still in the
        // list.
        QCOMPARE(c.f.noticeTexts.last(), QStringLiteral("直播间信息已保存"));
        QVERIFY(!c.screen->saving());
    }

    void saveReloadsTheServiceValues()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "旧标题", "聊天", "offline") }));
        // The PATCH answer is an empty object, so the new values must come from reading the list
        // again.
        c.f.service.setJson("PATCH", "/api/v1/rooms/r9", Json::object());
        // This replaces the list that the constructor has already loaded. The service's title
        // differs from the one typed, which tells a real reload from a screen that just keeps its
        // own text.
        c.f.service.setJson("GET", kRooms, Json::array({ room("r9", "新标题（已审核）", "音乐", "offline") }));
        c.screen->setTitle(QStringLiteral(" 新标题 "));
        c.screen->setCategory(QStringLiteral("音乐 "));
        await(c.screen->_createOrUpdate());
        const auto sent = c.f.service.requestsTo("PATCH", "/api/v1/rooms/r9");
        QCOMPARE(sent.size(), 1);
        QVERIFY(sent[0].json() == (Json { { "title", "新标题" }, { "category", "音乐" } }));
        QCOMPARE(c.screen->title(), QStringLiteral("新标题（已审核）"));
        QCOMPARE(c.screen->category(), QStringLiteral("音乐"));
        QCOMPARE(c.f.noticeTexts, QStringList { "直播间信息已保存" });
    }

    // The first room is the one; a room live at the service shows the badge
    // but this console has no broadcast running, so it offers to go live.
    void firstRoomAndItsLiveFlag()
    {
        // The key is placed in the room record itself. The console shows it without asking the key
        // endpoint, which this test does not script.
        Json withKey = room("r9", "第一间", "游戏", "live");
        withKey["streamKey"] = "own-key";
        Console c(user("streamer", "verified"), Json::array({ withKey, room("r10", "第二间", "聊天", "offline") }));
        QCOMPARE(c.screen->room()->id, QStringLiteral("r9"));
        QCOMPARE(c.screen->title(), QStringLiteral("第一间"));
        QCOMPARE(c.screen->category(), QStringLiteral("游戏"));
        QVERIFY(c.screen->live());
        QCOMPARE(c.screen->streamKeyText(), QStringLiteral("own-key"));
        QCOMPARE(c.screen->actionLabel(), QStringLiteral("一键开播"));
        QCOMPARE(c.screen->statusText(), QStringLiteral("未开播"));
        // The list is read without the token.
        QVERIFY(c.f.service.requestsTo("GET", kRooms).first().header("Authorization").isEmpty());
    }

    void roomListFailureIsSilent()
    {
        // Console is not used here because its constructor would finish the first load, and the
        // loading state before it is part of the check.
        AppFixture f;
        f.signIn(user("streamer", "verified"));
        // The body is not JSON, so the failure path must cope with an answer it cannot parse as
        // well as with the status.
        f.service.set("GET", kRooms, FakeReply::raw(500, "oops"));
        StreamSetupScreen screen;
        QVERIFY(screen.load()->loading());
        await(screen._loadMyRoom());
        QVERIFY(!screen.hasRoom());
        QVERIFY(f.noticeTexts.isEmpty());
        // The form to create one stands in; the spinner does not stay.
        QVERIFY(screen.load()->ready());
    }

    void goLiveNeedsRealName()
    {
        Console c(user("streamer", "unverified"), Json::array({ room("r9", "夜谈", "聊天", "offline") }));
        QCOMPARE(c.screen->action(), StreamSetupScreen::Action::RealName);
        // The call is not awaited, so the test can carry on and act on the page it opens.
        c.screen->_startLive();
        QTRY_COMPARE(c.f.pages.size(), 1);
        QCOMPARE(c.f.pages[0].name, QStringLiteral("RealNameScreen"));
        QCOMPARE(c.f.noticeTexts, QStringList { "请先完成实名认证后再开播" });
        // Verified on that page: the console follows the refreshed session.
        c.f.service.setJson("GET", "/api/v1/users/me", user("streamer", "verified"));
        // The spy is in place before the page is finished, so a prompt session change is not
        // missed. The verified account is scripted earlier for the same reason.
        QSignalSpy session(c.screen.get(), &StreamSetupScreen::sessionChanged);
        c.f.navigator()->finish(c.f.pages[0].id);
        QVERIFY(session.wait(corvane_test::scaled(5000)));
        QVERIFY(c.screen->realNameVerified());
        QCOMPARE(c.screen->actionLabel(), QStringLiteral("一键开播"));
        // Verification only unlocks the button. The user has to press it again; coming back does
        // not start a broadcast.
        QCOMPARE(c.f.service.countOf("POST", kStart), 0);
    }

    void keyFailureStopsBeforeTheStartCall()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "夜谈", "聊天", "offline") }));
        // The key is fetched before the start call. If that fails, the room must not go live,
        // since there would be nowhere to push.
        c.f.service.setJson("GET", kKey, Json { { "message", "推流服务维护中" } }, 503);
        await(c.screen->_startLive());
        // The first notice is the service's message from the failed request, the second the
        // console's own conclusion.
        QCOMPARE(c.f.noticeTexts, (QStringList { "推流服务维护中", "获取推流信息失败" }));
        QCOMPARE(c.f.service.countOf("POST", kStart), 0);
        QVERIFY(!c.screen->loadingKey());
        QVERIFY(!c.screen->live());
    }

    void keyAnswerWithoutKey()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "夜谈", "聊天", "offline") }));
        // The request succeeds but the key is null. Only the console's own notice appears, the
        // address that did arrive is shown, and the start call is still withheld.
        c.f.service.setJson("GET", kKey, Json { { "pushUrl", "rtmp://127.0.0.1/live" }, { "streamKey", nullptr } });
        await(c.screen->_startLive());
        QCOMPARE(c.f.noticeTexts, QStringList { "获取推流信息失败" });
        QCOMPARE(c.screen->pushAddressText(), QStringLiteral("rtmp://127.0.0.1/live"));
        QCOMPARE(c.f.service.countOf("POST", kStart), 0);
    }

    void refusedStartCall()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "夜谈", "聊天", "offline") }));
        c.scriptKey();
        c.f.service.setJson("POST", kStart, Json { { "message", "请先完成实名认证后再开播" } }, 403);
        await(c.screen->_startLive());
        QCOMPARE(c.f.noticeTexts, QStringList { "请先完成实名认证后再开播" });
        QVERIFY(!c.screen->live());
        QCOMPARE(c.screen->streamState(), StreamState::idle);
        // The address and key fetched before the refusal stay on display; only the live flag and
        // the stream state remain as they were.
        QCOMPARE(c.screen->pushAddressText(), QStringLiteral("rtmp://127.0.0.1:1935/live"));
        QCOMPARE(c.screen->streamKeyText(), QStringLiteral("k-1"));
    }

    // The room went live but the broadcaster could not start: nothing is
    // undone, and the button offers to go live again.
    void broadcasterFailureKeepsTheRoomLive()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "夜谈", "聊天", "offline") }));
        c.scriptKey();
        c.f.service.setJson("POST", kStart, room("r9", "夜谈", "聊天", "live"));
        await(c.screen->_startLive());
        QCOMPARE(c.f.noticeTexts.size(), 1);
        // The reason after the prefix is not fixed, so the test requires only that some text
        // follows it.
        QVERIFY2(c.f.noticeTexts[0].startsWith(QStringLiteral("推流启动失败: ")), qPrintable(c.f.noticeTexts[0]));
        QVERIFY(c.f.noticeTexts[0].size() > QStringLiteral("推流启动失败: ").size());
        QCOMPARE(c.screen->statusText(), QStringLiteral("异常"));
        // fromRgba reads the value as alpha, red, green, blue: FF, then FF, 3B and 5C, a fully
        // opaque colour.
        QCOMPARE(c.screen->statusColor(), QColor::fromRgba(0xFFFF3B5C));
        // Room and broadcaster are tracked apart: the room counts as live while the broadcaster
        // reports an error. The count of stop calls below confirms that the console does not take
        // the room down by itself.
        QVERIFY(c.screen->live());
        QCOMPARE(c.screen->actionLabel(), QStringLiteral("一键开播"));
        QCOMPARE(c.f.service.countOf("POST", kStop), 0);
    }

    // Ending is final for the console even if the service answers with an error: one stop call, no
    // retry, the live flag cleared and the usual closing notice.
    void stopAlwaysEnds()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "夜谈", "聊天", "live") }));
        c.f.service.set("POST", kStop, FakeReply::raw(502, "bad gateway"));
        await(c.screen->_stopLive());
        QCOMPARE(c.f.service.countOf("POST", kStop), 1);
        QVERIFY(!c.screen->live());
        QCOMPARE(c.screen->statusText(), QStringLiteral("已停止"));
        QCOMPARE(c.f.noticeTexts, QStringList { "已结束直播" });
    }

    // Closed while the start call is out: no broadcast begins that nobody sees.
    void closedDuringTheStartCall()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "夜谈", "聊天", "offline") }));
        c.scriptKey();
        // The start reply is held, so the screen can be closed and destroyed while its request is
        // still open.
        c.f.service.on("POST", kStart, FakeReply::json(Json::object()).hold());
        QSignalSpy states(c.screen->broadcaster(), &StreamerService::stateStream);
        // act() is used without waiting, as the operation cannot complete before releaseHeld.
        c.screen->act();
        QVERIFY(c.f.service.waitForRequests("POST", kStart, 1));
        c.screen->close();
        c.screen.reset();
        c.f.service.releaseHeld();
        QTRY_COMPARE(c.f.service.countOf("POST", kStart), 1);
        // One more pass through the event loop lets a late continuation run. Both outcomes of a
        // start seen in the other tests end in a notice, so an empty list means the operation did
        // not go on without its screen.
        QCoreApplication::processEvents();
        QVERIFY(c.f.noticeTexts.isEmpty());
    }

    // A whole broadcast with a scripted ffmpeg: the console follows the
    // broadcaster, locks what must not change under it, ends it, and shows
    // the last sample of the first broadcast until the second one has its own.
    void broadcastFromStartToStop()
    {
        Console c(user("streamer", "verified"), Json::array({ room("r9", "夜谈", "聊天", "offline") }));
        FakeProcessLauncher launcher;
        // The fake counts this path as existing, and the candidate list below names the same one,
        // so the test does not depend on an ffmpeg installed on the machine.
        launcher.existingPaths << QStringLiteral("/usr/bin/ffmpeg");
        c.f.registry.registrarForPlugin(PluginNames::processes)->publish(&launcher);
        c.screen->broadcaster()->setFfmpegCandidates({ QStringLiteral("/usr/bin/ffmpeg") });
        // A short interval keeps the waits for the frame rate and bit rate brief.
        c.screen->broadcaster()->setStatsInterval(std::chrono::milliseconds(50));
        c.scriptKey();
        c.f.service.setJson("POST", kStart, room("r9", "夜谈", "聊天", "live"));
        c.f.service.setJson("POST", kStop, room("r9", "夜谈", "聊天", "offline"));
        c.f.service.setJson("PATCH", "/api/v1/rooms/r9", Json::object());

        // The spy is attached before the button is pressed, so the spawn cannot slip by unseen.
        QSignalSpy spawned(&launcher, &FakeProcessLauncher::spawned);
        c.screen->act();
        QVERIFY(spawned.wait(corvane_test::scaled(5000)));
        FakeChildProcess* ffmpeg = launcher.lastChild();
        // A spawned process does not count as pushing yet. The status stays at preparing until the
        // child reports that it has started.
        QCOMPARE(c.screen->statusText(), QStringLiteral("准备中"));
        QCOMPARE(c.screen->actionLabel(), QStringLiteral("准备推流中…"));
        QCOMPARE(ffmpeg->program(), QStringLiteral("/usr/bin/ffmpeg"));
        QCOMPARE(ffmpeg->arguments().last(), QStringLiteral("rtmp://127.0.0.1:1935/live/k-1"));
        // lavfi is ffmpeg's generated input, which fits the preselected test pattern, and -re
        // makes it run at its natural speed.
        QVERIFY(ffmpeg->arguments().join(QLatin1Char(' ')).contains(QStringLiteral("-re -f lavfi")));
        // The start call comes before the process is spawned, so the room is live although nothing
        // is being pushed yet.
        QVERIFY(c.screen->live());
        ffmpeg->emitStarted();
        QVERIFY(c.f.waitForNotice(QStringLiteral("推流已启动，去首页看看你的直播间吧")));
        QVERIFY(c.screen->pushing());
        QCOMPARE(c.screen->statusText(), QStringLiteral("推流中"));
        QCOMPARE(c.screen->statusColor(), QColor::fromRgba(0xFF10B981));
        QCOMPARE(c.screen->actionLabel(), QStringLiteral("结束直播并停止推流"));

        // The text has the key=value form of ffmpeg's progress output. The frame rate is rounded,
        // 24.6 to 25, and "1595.0kbits/s" becomes "1595 kbps".
        ffmpeg->emitOutput("frame=50\nfps=24.6\nbitrate=1595.0kbits/s\nprogress=continue\n");
        QTRY_COMPARE(c.screen->fpsText(), QStringLiteral("25 fps"));
        QTRY_COMPARE(c.screen->bitrateText(), QStringLiteral("1595 kbps"));

        // Locked while it runs: the source and the room.
        c.screen->setSource(StreamSource::camera);
        // The setter ignores the change, so the source on display always matches the process that
        // is running.
        QCOMPARE(c.screen->source(), StreamSource::testPattern);
        c.screen->setTitle(QStringLiteral("换个标题"));
        await(c.screen->_createOrUpdate());
        // Saving returns without sending a request while the broadcast runs.
        QCOMPARE(c.f.service.countOf("PATCH", "/api/v1/rooms/r9"), 0);

        c.screen->act(); // stop
        QVERIFY(c.f.waitForNotice(QStringLiteral("已结束直播")));
        // The process is asked once to end, and the console reports the end without waiting for it
        // to exit: the fake finishes only a few lines further down.
        QCOMPARE(ffmpeg->terminateCount, 1);
        QCOMPARE(c.f.service.countOf("POST", kStop), 1);
        QVERIFY(!c.screen->live());
        QVERIFY(!c.screen->pushing());
        QCOMPARE(c.screen->statusText(), QStringLiteral("已停止"));
        // A code other than zero is expected after a requested stop and must not turn the status
        // into an error. Compare the exit with code 1 below, which nobody asked for.
        ffmpeg->emitFinished(255); // after stop: no error
        QCOMPARE(c.screen->statusText(), QStringLiteral("已停止"));

        // A second broadcast starts with the first one's last sample.
        c.screen->act();
        // The launcher keeps the finished child in its list, so the second broadcast is recognised
        // by a count of two.
        QTRY_COMPARE(launcher.children.size(), 2);
        launcher.lastChild()->emitStarted();
        QTRY_VERIFY(c.screen->pushing());
        QCOMPARE(c.screen->fpsText(), QStringLiteral("25 fps"));
        launcher.lastChild()->emitOutput("fps=30\nbitrate=800.0kbits/s\n");
        QTRY_COMPARE(c.screen->fpsText(), QStringLiteral("30 fps"));

        // It dies on its own: the console says so and offers to go live again.
        launcher.lastChild()->emitFinished(1);
        QCOMPARE(c.screen->statusText(), QStringLiteral("异常"));
        QCOMPARE(c.screen->actionLabel(), QStringLiteral("一键开播"));
        // The failed process does not end the room at the service, so the user can resume in the
        // same live room.
        QVERIFY(c.screen->live());

        // Closing the console leaves the child to the launcher; nothing is ended.
        c.screen->close();
        // The launcher is a local declared after the console and would be destroyed first.
        // Dropping the screen here lets it part from its child while the launcher still exists.
        c.screen.reset();
        QVERIFY(launcher.lastChild()->released || launcher.lastChild()->terminateCount == 0);
        QCOMPARE(launcher.lastChild()->terminateCount, 0);
    }

    void durationFormat_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "00:00:00";
        // Fractions of a second are cut off, not rounded: 999,999 microseconds are still zero
        // seconds.
        QTest::newRow("just under a second") << qint64(999'999) << "00:00:00";
        // The sum is 11,109 seconds, or 11,109,000,000 microseconds. That does not fit in 32 bits,
        // so the LL suffix is needed to make the multiplication 64 bits wide.
        QTest::newRow("3h 5m 9s") << qint64((3 * 3600 + 5 * 60 + 9) * 1'000'000LL) << "03:05:09";
        QTest::newRow("59m 59s") << qint64((59 * 60 + 59) * 1'000'000LL) << "00:59:59";
        // Hours are padded to two digits but not limited to them, and they do not roll over into
        // days.
        QTest::newRow("100 hours") << qint64(100 * 3600 * 1'000'000LL) << "100:00:00";
    }
    void durationFormat()
    {
        QFETCH(qint64, micros);
        QFETCH(QString, text);
        // The formatter is static, so these rows need neither a console nor a service.
        QCOMPARE(StreamSetupScreen::formatDuration(std::chrono::microseconds(micros)), text);
    }
};

QTEST_MAIN(TestStreamSetup)
#include "test_stream_setup.moc"
