// End to end with the local service (corvane-local), two users at once: the
// viewer writes to the host, the host's inbox and channel see it at once, the
// host's reply reaches the viewer live; a follow lands in the host's
// notifications; a search for "电台" finds the host's room.
#include "app_fixture.h"
#include "config.h"
#include "dm_service.h"
#include "inbox.h"
#include "inbox_api.h"
#include "local_service_process.h"
#include "rooms_api.h"

#include <QSignalSpy>
#include <QTest>

namespace {
const QString kPassword = QStringLiteral("Velmora@2026");
} // namespace

class TestMessagesE2e : public QObject {
    Q_OBJECT

    LocalServiceProcess service;

private slots:
    void initTestCase() { QVERIFY2(service.start(QStringLiteral(CORVANE_LOCAL_BIN)), qPrintable(service.output())); }
    void cleanupTestCase() { service.stop(); }

    void viewerAndHostWriteLive()
    {
        AppFixture f;
        AppConfig::setApiBase(service.base());
        QTRY_VERIFY(!f.auth()->loading());
        // This client is the host's.
        QVERIFY(await(f.auth()->login(QStringLiteral("host"), kPassword)));
        const QString hostId = f.auth()->user()->id;
        ApiClient viewer;
        const QString viewerId = await(auth::login(viewer, QStringLiteral("viewer"), kPassword)).user.id;

        DirectMessageService hostDm(f.api().accessTokenOrEmpty());
        DirectMessageService viewerDm(viewer.accessTokenOrEmpty());
        QSignalSpy hostReady(&hostDm, &DirectMessageService::connectionState);
        QSignalSpy viewerReady(&viewerDm, &DirectMessageService::connectionState);
        hostDm.connect();
        viewerDm.connect();
        QVERIFY(hostReady.wait(corvane_test::scaled(5000)) && hostReady.last().at(0).toBool());
        QVERIFY(viewerReady.size() > 0 || viewerReady.wait(corvane_test::scaled(5000)));

        InboxScreen inbox;
        inbox.setDm(&hostDm);
        QTRY_VERIFY(!inbox.loading());
        const qint64 unreadBefore = inbox.unreadTotal();
        QSignalSpy badge(&inbox, &InboxScreen::refreshUnread);

        // The viewer writes; the host's channel delivers it and the inbox
        // reloads with the conversation on top, one more unread.
        QSignalSpy hostGot(&hostDm, &DirectMessageService::messages);
        const QString line = QStringLiteral("主播好 <img src=http://127.0.0.1:9/x.png>");
        const DirectMessage sent = await(inbox::send(viewer, hostId, line));
        QCOMPARE(sent.content, line);
        QTRY_VERIFY_WITH_TIMEOUT(hostGot.size() > 0, 5000);
        const auto live = hostGot.last().at(0).value<DirectMessage>();
        QCOMPARE(live.id, sent.id);
        QCOMPARE(live.senderId, viewerId);
        QCOMPARE(live.content, line);
        QTRY_VERIFY(badge.size() > 0);
        QTRY_COMPARE(inbox.conversationList()->at(0).peerId, viewerId);
        QCOMPARE(inbox.conversationList()->at(0).lastContent, line);
        QTRY_COMPARE(inbox.unreadTotal(), unreadBefore + 1);

        // The host answers over REST; the viewer's channel has it at once.
        QSignalSpy viewerGot(&viewerDm, &DirectMessageService::messages);
        await(inbox::send(f.api(), viewerId, QStringLiteral("欢迎常来")));
        QTRY_VERIFY_WITH_TIMEOUT(viewerGot.size() > 0, 5000);
        QCOMPARE(viewerGot.last().at(0).value<DirectMessage>().content, QStringLiteral("欢迎常来"));
        QCOMPARE(viewerGot.last().at(0).value<DirectMessage>().senderId, hostId);

        // Both see the same history, oldest first.
        const auto mine = await(inbox::messages(viewer, hostId, 100));
        const auto theirs = await(inbox::messages(f.api(), viewerId, 100));
        QVERIFY(mine.size() >= 2);
        QCOMPARE(mine.last().content, QStringLiteral("欢迎常来"));
        QCOMPARE(theirs.last().id, mine.last().id);

        // Reading the conversation clears the host's unread for it.
        await(inbox::markConversationRead(f.api(), viewerId));
        await(inbox._load());
        QCOMPARE(inbox.conversationList()->at(0).unread, 0);

        // A follow becomes a "follow" notification; opening it marks it read.
        await(viewer.del(QStringLiteral("/api/v1/users/%1/follow").arg(hostId)));
        await(viewer.post(QStringLiteral("/api/v1/users/%1/follow").arg(hostId)));
        await(inbox._load());
        inbox.setFilter(QStringLiteral("follow"));
        QVERIFY(inbox.visibleNotifications()->count() > 0);
        const AppNotification follow = inbox.visibleNotifications()->at(0);
        QVERIFY(!follow.read);
        QVERIFY(follow.title.contains(QStringLiteral("关注了你")));
        await(inbox._openNotification(follow));
        QTRY_VERIFY(inbox.visibleNotifications()->count() > 0 && inbox.visibleNotifications()->at(0).read);

        // "电台" finds the host's room by its title and its host's name.
        const QList<Room> found = await(rooms::search(viewer, QStringLiteral("电台"), 50));
        QVERIFY(!found.isEmpty());
        bool hostsRoom = false;
        for (const Room& r : found)
            hostsRoom = hostsRoom || r.hostId == hostId;
        QVERIFY(hostsRoom);
        QVERIFY(f.noticeTexts.isEmpty());
    }
};

QTEST_MAIN(TestMessagesE2e)
#include "test_messages_e2e.moc"
