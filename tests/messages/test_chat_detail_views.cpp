// The conversation page in the real root window: the bubbles at the smallest
// and a large window, plain text, and the keyboard (focus on open, Enter
// sends, Tab to the send button, Esc leaves).
#include "app_fixture.h"
#include "chat_detail.h"
#include "dm_service.h"
#include "inbox_api.h"
#include "root_window.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {

const QString kMessages = QStringLiteral("/api/v1/messages/p1");

// The sender's nickname carries markup on purpose, so a view that interpreted it would not pass
// unnoticed as plain text. The fixed UTC time gives the label 09:05.
Json msg(const char* id, const char* sender, const std::string& content)
{
    return Json { { "id", id }, { "senderId", sender }, { "senderNickname", "<b>小鹿</b>" }, { "content", content },
        { "createdAt", "2024-05-01T09:05:00Z" } };
}

// Two adjacent literals that form one string, long enough to reach the bubble's maximum width and
// wrap.
const std::string kLong = "这是一条很长的消息，用来看气泡在窄窗口里怎样换行，它不应该比二百六十像素更宽。"
                          "再多写一些字，让它至少换三行。";

// Depth-first search that also tests the root itself, so it works when the item passed in is
// already the one wanted. Callers use value(0), which gives null instead of failing on an empty
// result.
QList<QQuickItem*> itemsNamed(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    if (!root)
        return out;
    if (root->objectName() == name)
        out << root;
    for (QQuickItem* child : root->childItems())
        out << itemsNamed(child, name);
    return out;
}

// The real root window, signed in as "me", with the conversation opened on top. The routes are
// handed to the base constructor, so they are set up before openPage() makes the screen ask for
// its history. The history is captured by value, because the callback keeps its own copy.
struct Page : RootWindow {
    explicit Page(QSize size, const Json& history)
        : RootWindow(size, Json { { "id", "me" }, { "nickname", "我" } }, [history](FakeService& s) {
              s.setJson("GET", kMessages, history);
              s.setJson("POST", kMessages + QStringLiteral("/read"), Json { { "ok", true } });
              // Echoes the sent text back as message "s1", so the own bubble shows what the
              // service received.
              s.onCall("POST", kMessages, [](const FakeRequest& r) {
                  return FakeReply::json(msg("s1", "me", r.json().at("content").get<std::string>()), 201);
              });
          })
    {
        f.navigator()->openPage(QStringLiteral("ChatDetailScreen"),
            QVariantMap { { "peerId", "p1" }, { "peerName", "<i>小鹿</i>" }, { "peerAvatarUrl", QVariant() } });
    }
    ChatDetailScreen* chat() const { return first<ChatDetailScreen>(); }
    QQuickItem* list() const { return item(QStringLiteral("messageList")); }
};

} // namespace

// Drives the conversation page through the root window, looking items up by objectName and polling
// wherever the page or its delegates are created later. Each test ends by checking the collected
// QML warnings, so warnings raised along the way count as well.
class TestChatDetailViews : public QObject {
    Q_OBJECT
private slots:
    void conversationAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("420x760") << QSize(420, 760);
        QTest::newRow("2560x1440") << QSize(2560, 1440);
    }
    void conversationAtEverySize()
    {
        QFETCH(QSize, size);
        Page p(size, Json::array({ msg("1", "p1", "<img src=http://x>"), msg("2", "me", kLong) }));
        // chat() is tested first because it gives null until the page has been created; the
        // condition is evaluated again on each poll.
        QTRY_VERIFY(p.chat() && !p.chat()->loading());
        QTRY_VERIFY(p.list() && p.list()->isVisible());
        QVERIFY(!p.item(QStringLiteral("conversationEmpty"))->isVisible());
        QCOMPARE(p.text(QStringLiteral("peerName")), QStringLiteral("<i>小鹿</i>"));
        QCOMPARE(p.item(QStringLiteral("peerAvatar"))->width(), 34.0);

        // The input has the focus from the start.
        QTRY_VERIFY(p.item(QStringLiteral("messageInput"))->hasActiveFocus());

        QQuickItem* peer = p.item(QStringLiteral("peerMessage"));
        QQuickItem* own = p.item(QStringLiteral("ownMessage"));
        QVERIFY(peer && own);
        // Plain text: the markup is shown as written.
        QQuickItem* peerText = itemsNamed(peer, QStringLiteral("messageText")).value(0);
        QCOMPARE(peerText->property("text").toString(), QStringLiteral("<img src=http://x>"));
        QCOMPARE(peerText->property("textFormat").toInt(), int(Qt::PlainText));
        // The peer's bubble after the avatar on the left, the own one on the
        // right, at most 260 wide, its long text wrapped.
        QQuickItem* peerBubble = itemsNamed(peer, QStringLiteral("bubble")).value(0);
        QQuickItem* ownBubble = itemsNamed(own, QStringLiteral("bubble")).value(0);
        // Bubble positions are relative to their delegates, so both are mapped into the list's
        // coordinates before they are compared with its edges.
        const QRectF peerRect = peerBubble->mapRectToItem(p.list(), peerBubble->boundingRect());
        const QRectF ownRect = ownBubble->mapRectToItem(p.list(), ownBubble->boundingRect());
        // The left edge must lie at 14 + 38 = 52 or further right, with half a pixel of tolerance
        // for rounding.
        QVERIFY2(peerRect.left() >= 14 + 38 - 0.5, qPrintable(QString::number(peerRect.left())));
        // The own bubble ends 14 before the list's right edge: in a list 420 wide that is 406,
        // give or take less than 1.
        QVERIFY2(qAbs(ownRect.right() - (p.list()->width() - 14)) < 1, qPrintable(QString::number(ownRect.right())));
        // The text is longer than one line at this width, so the bubble takes the full 260 in the
        // narrow and in the wide window.
        QCOMPARE(ownBubble->width(), 260.0);
        QVERIFY(itemsNamed(own, QStringLiteral("messageText")).value(0)->property("lineCount").toInt() >= 3);
        QCOMPARE(itemsNamed(own, QStringLiteral("timeLabel")).value(0)->property("text").toString(),
            QStringLiteral("09:05"));
        QVERIFY2(p.warnings.isClean(), qPrintable(p.warnings.report()));
    }

    // A long history makes delegates only for what is on view, and the list
    // still comes to rest at its end.
    void aLongHistoryStaysLight()
    {
        Json history = Json::array();
        // Mixes senders and heights: each third message is the user's own and each seventh is
        // long. Number 0 is own and long, 3 own and short, 7 the peer's and long. Uneven heights
        // matter because a list view estimates the size of rows it has not created.
        for (int i = 0; i < inbox::maxMessages; ++i)
            history.push_back(msg(std::to_string(i).c_str(), i % 3 ? "p1" : "me",
                i % 7 ? std::string("第 ") + std::to_string(i) + " 条" : kLong));
        QElapsedTimer clock;
        clock.start();
        Page p(QSize(420, 760), history);
        QTRY_VERIFY(p.chat() && !p.chat()->loading());
        QTRY_VERIFY(p.list() && p.list()->isVisible());
        // Being at the end is not enough while the list still moves, so both conditions must hold
        // in the same poll.
        QTRY_VERIFY_WITH_TIMEOUT(p.list()->property("atYEnd").toBool()
                && !p.item(QStringLiteral("messageList"))->property("moving").toBool(),
            5000);
        // Counts the delegates present in the item tree, whoever sent the message. Making one for
        // each message would defeat the point of the list view, hence the upper bound of 100.
        const int made = int(itemsNamed(p.list(), QStringLiteral("ownMessage")).size()
            + itemsNamed(p.list(), QStringLiteral("peerMessage")).size());
        qInfo("%d messages: at the end after %lld ms, %d delegates made", inbox::maxMessages, clock.elapsed(), made);
        QVERIFY2(made > 0 && made < 100, qPrintable(QString::number(made)));
        QVERIFY2(p.warnings.isClean(), qPrintable(p.warnings.report()));
    }

    void keyboard()
    {
        Page p(QSize(420, 760), Json::array());
        QTRY_VERIFY(p.chat() && !p.chat()->loading());
        // With an empty history the placeholder is shown; the list takes its place once the first
        // message is there.
        QTRY_VERIFY(p.item(QStringLiteral("conversationEmpty"))->isVisible());
        QTRY_VERIFY(p.item(QStringLiteral("messageInput"))->hasActiveFocus());

        // The surrounding blanks must be gone in the request and in the bubble.
        p.type(QStringLiteral("  hello  "));
        p.key(Qt::Key_Return);
        QVERIFY(p.f.service.waitForRequests("POST", kMessages));
        QCOMPARE(p.f.service.requestsTo("POST", kMessages).first().json().at("content").get<std::string>(),
            std::string("hello"));
        QTRY_VERIFY(p.list()->isVisible());
        // The request is recorded before its answer is handled, so the cleared input and the new
        // bubble are checked only after sending has ended.
        QTRY_VERIFY(!p.chat()->sending());
        QCOMPARE(p.item(QStringLiteral("messageInput"))->property("text").toString(), QString());
        QCOMPARE(itemsNamed(p.item(QStringLiteral("ownMessage")), QStringLiteral("messageText"))
                     .value(0)
                     ->property("text")
                     .toString(),
            QStringLiteral("hello"));

        // A peer's message arrives live and shows on the left.
        currentDm()->handleFrame(
            QString::fromStdString(Json { { "type", "dm" }, { "message", msg("9", "p1", "你好呀") } }.dump()));
        // The frame is handled directly, but the delegate for the new row is created later, so the
        // item is polled for.
        QTRY_VERIFY(p.item(QStringLiteral("peerMessage")));

        QVERIFY(p.tabTo(QStringLiteral("sendButton")));
        // Focus reached with the keyboard has to be visible on the button itself.
        QVERIFY(p.item(QStringLiteral("sendButton"))->findChild<QQuickItem*>("focusRing")->isVisible());
        QTest::keyClick(p.window.get(), Qt::Key_Escape);
        // The page is removed some time after the key press, so its disappearance is polled; the
        // warning check that follows then also covers the closing.
        QTRY_VERIFY(!p.item(QStringLiteral("chatDetailView")));
        QVERIFY2(p.warnings.isClean(), qPrintable(p.warnings.report()));
    }
};

QTEST_MAIN(TestChatDetailViews)
#include "test_chat_detail_views.moc"
