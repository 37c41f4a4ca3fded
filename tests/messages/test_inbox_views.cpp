// The 消息 tab in the real root window: what it shows at the smallest and a
// large window, plain texts from the service, and the keyboard: Tab reaches
// the segments, the filters and the list; arrows and Enter open a card.
#include "home.h"
#include "inbox.h"
#include "root_window.h"

#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

struct Root : RootWindow {
    explicit Root(QSize size)
        : RootWindow(size, Json { { "id", "me" }, { "nickname", "我" }, { "role", "user" } }, [](FakeService& s) {
              s.onJson("GET", "/api/v1/notifications",
                  Json::array(
                      { { { "id", "n1" }, { "kind", "gift" }, { "title", "<img src=http://127.0.0.1:9/a.png>" },
                            { "body", "<b>谢谢</b>" }, { "roomId", "r1" }, { "createdAt", "2026-12-16T10:00:00Z" } },
                          { { "id", "n2" }, { "kind", "follow" }, { "title", "小鹿 关注了你" },
                              { "readAt", "2026-12-16T10:00:00Z" }, { "createdAt", "2026-12-16T09:00:00Z" } } }));
              s.onJson("GET", "/api/v1/messages/conversations",
                  Json::array(
                      { { { "peerId", "p1" }, { "nickname", "<i>阿茶</i>" }, { "lastContent", "<a href=x>hi</a>" },
                          { "lastCreatedAt", "2026-12-16T10:00:00Z" }, { "unread", 2 } } }));
              s.onJson("POST", "/api/v1/notifications/n1/read", Json { { "ok", true } });
              s.onJson("GET", "/api/v1/rooms/r1", Json { { "id", "r1" }, { "title", "深夜电台" } });
          })
    {
    }
    InboxScreen* inbox() const { return first<InboxScreen>(); }
    bool open()
    {
        if (!QTest::qWaitFor([&] { return first<HomeScreen>() != nullptr; }, corvane_test::scaled(5000)))
            return false;
        first<HomeScreen>()->_switchTab(3);
        return QTest::qWaitFor([&] { return inbox() && !inbox()->loading() && item("notification0"); }, corvane_test::scaled(5000));
    }
};

} // namespace

class TestInboxViews : public QObject {
    Q_OBJECT
private slots:
    void theTabAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("420 wide") << QSize(420, 760);
        QTest::newRow("2560x1440") << QSize(2560, 1440);
    }
    void theTabAtEverySize()
    {
        QFETCH(QSize, size);
        Root r(size);
        QVERIFY(r.open());
        // Texts from the service stand as written.
        QCOMPARE(r.text("notificationTitle"), QStringLiteral("<img src=http://127.0.0.1:9/a.png>"));
        QCOMPARE(r.item("notificationTitle")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(r.text("notificationBody"), QStringLiteral("<b>谢谢</b>"));
        QCOMPARE(r.text("unreadPillText"), QStringLiteral("3 条未读"));
        QVERIFY(r.item("markAllRead")->isVisible());
        // The header and the cards fit the window.
        auto* card = r.item("notification0");
        const QRectF box = card->mapRectToScene(QRectF(0, 0, card->width(), card->height()));
        QVERIFY2(box.left() >= 0 && box.right() <= size.width(), qPrintable(QString::number(box.right())));
        QVERIFY(card->width() <= 720);
        auto* pill = r.item("unreadPill");
        QVERIFY(pill->mapRectToScene(QRectF(0, 0, pill->width(), pill->height())).right() <= size.width());

        // The conversations: plain texts; "全部已读" is not offered there.
        r.click(r.item("segment1"));
        QTRY_VERIFY(r.item("conversation0") && r.item("conversation0")->isVisible());
        QCOMPARE(r.text("conversationName"), QStringLiteral("<i>阿茶</i>"));
        QCOMPARE(r.text("conversationLast"), QStringLiteral("<a href=x>hi</a>"));
        QVERIFY(!r.item("markAllRead")->isVisible());
        QVERIFY(r.warnings.warnings().isEmpty());
    }

    // The tab is made with the shell and loads while hidden; shown later,
    // its list fills the room under the header.
    void loadedWhileHidden()
    {
        Root r(QSize(1080, 900));
        QTRY_VERIFY(r.inbox() && !r.inbox()->loading());
        r.first<HomeScreen>()->_switchTab(3);
        QTRY_VERIFY(r.item("notification0") && r.item("notification0")->isVisible());
        auto* list = r.item("notificationList");
        QVERIFY(list->height() > 400);
        QCOMPARE(list->width(), 1080.0);
    }

    // Tab to a filter, Enter applies it; Tab into the list, Enter opens the
    // current card (the room of the notification).
    void fromTheKeyboard()
    {
        Root r(QSize(420, 760));
        QVERIFY(r.open());
        QVERIFY(r.tabTo(QStringLiteral("filter_follow")));
        r.key(Qt::Key_Return);
        QCOMPARE(r.inbox()->filter(), QStringLiteral("follow"));
        QVERIFY(r.tabTo(QStringLiteral("filter_all")));
        r.key(Qt::Key_Space);
        QCOMPARE(r.inbox()->filter(), QStringLiteral("all"));
        // The list takes the focus with its current card.
        QVERIFY(r.tabTo(QStringLiteral("notification0")));
        QVERIFY(r.item("notificationList")->hasActiveFocus());
        QTRY_VERIFY(r.item("notification0")->findChild<QQuickItem*>("focusRing")->isVisible());
        r.key(Qt::Key_Return);
        QTRY_COMPARE(r.f.pages.size(), 1);
        QCOMPARE(r.f.pages[0].name, QStringLiteral("LiveRoomScreen"));
        QCOMPARE(r.f.service.countOf("POST", QStringLiteral("/api/v1/notifications/n1/read")), 1);
    }
};

QTEST_MAIN(TestInboxViews)
#include "test_inbox_views.moc"
