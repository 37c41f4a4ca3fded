// Text from the service or other users that looks like markup is shown as
// written: an <img> tag in a room title, a nickname, a gift name, a notice, a
// dialog or an error message never makes the client fetch its address. The
// whole root view runs against the fake service, which logs any such fetch.
#include "app_fixture.h"
#include "fake_media.h"
#include "live_room.h"
#include "qml_harness.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QTest>

namespace {

// Every Text item (QQuickText) under an item, popups' overlay included when
// given the window's content item.
void collectTexts(QQuickItem* item, QList<QQuickItem*>& out)
{
    if (item->inherits("QQuickText"))
        out << item;
    for (QQuickItem* child : item->childItems())
        collectTexts(child, out);
}

// Text.PlainText, Text.StyledText
constexpr int plainText = 0;
constexpr int styledText = 4;

} // namespace

class TestHostileText : public QObject {
    Q_OBJECT
private slots:
    void markupIsShownAsWrittenAndNeverFetched()
    {
        AppFixture f;
        installFakeMedia(f.registry, &f.owner);
        const QString image = QStringLiteral("<img src=\"%1/x.png\">").arg(f.service.baseUrl());
        const auto hostile = [&](const char* what) { return QString::fromLatin1(what) + image; };
        const auto j = [](const QString& s) { return s.toStdString(); };

        f.signIn(Json { { "id", "u1" }, { "nickname", j(hostile("me")) } });
        f.service.onJson("GET", "/api/v1/notifications/unread-count", Json { { "count", 0 } });
        f.service.onJson("GET", "/api/v1/messages/unread-count", Json { { "count", 0 } });
        f.service.onJson(
            "GET", "/api/v1/rooms/categories", Json::array({ { { "name", j(hostile("category")) }, { "count", 1 } } }));
        f.service.onJson("GET", "/api/v1/rooms",
            Json { { "items",
                { { { "id", "r1" }, { "title", j(hostile("title")) }, { "status", "live" },
                    { "category", j(hostile("category")) }, { "hostId", "h1" },
                    { "host", { { "nickname", j(hostile("host")) } } } } } } });
        f.service.onJson("GET", "/api/v1/rooms/r1/messages",
            Json::array({ { { "kind", "system" }, { "content", j(hostile("system")) } } }));
        f.service.onJson("GET", "/api/v1/rooms/r1", Json { { "hostId", "h1" } });
        f.service.onJson("GET", "/api/v1/users/h1/following", Json { { "following", false } });
        f.service.onJson("GET", "/api/v1/rooms/r1/rank",
            Json::array(
                { { { "rank", 1 }, { "userId", "u9" }, { "nickname", j(hostile("rank")) }, { "starCoins", 5 } } }));
        f.service.onJson("POST", "/api/v1/users/h1/follow", Json { { "message", j(hostile("error")) } }, 400);

        QmlWarningGuard guard;
        guard.allow(QRegularExpression(QStringLiteral("canary")));
        QQuickView window;
        window.setResizeMode(QQuickView::SizeRootObjectToView);
        window.resize(1200, 800);
        window.setSource(QUrl(LiveApp::rootUrl()));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QQuickItem* root = window.rootObject();
        QVERIFY(root);

        // The home feed's room card.
        QQuickItem* tile = nullptr;
        QTRY_VERIFY((tile = QmlHarness::findItem(window.contentItem(), QStringLiteral("roomTile0"))));
        QTRY_VERIFY(tile->isVisible() && tile->width() > 0);

        // The room page, its chat, the floating gift and the rank sheet.
        QTest::mouseClick(&window, Qt::LeftButton, {}, tile->mapToScene(tile->boundingRect().center()).toPoint());
        QQuickItem* page = nullptr;
        QTRY_VERIFY((page = QmlHarness::findItem(window.contentItem(), QStringLiteral("liveRoomPage"))));
        auto* room = qobject_cast<LiveRoomScreen*>(page->property("screen").value<QObject*>());
        QVERIFY(room);
        const auto roomChannel = [&f]() -> FakeWsSession* {
            for (const QPointer<FakeWsSession>& s : f.service.sessions())
                if (s && s->query().queryItemValue(QStringLiteral("roomId")) == QLatin1String("r1") && s->isOpen())
                    return s;
            return nullptr;
        };
        QTRY_VERIFY(roomChannel());
        FakeWsSession* ws = roomChannel();
        ws->sendJson(Json { { "type", "gift" }, { "user", { { "nickname", j(hostile("giver")) } } },
            { "gift", { { "name", j(hostile("gift")) }, { "count", 1 } } } });
        ws->sendJson(
            Json { { "type", "chat" }, { "nickname", j(hostile("nick")) }, { "content", j(hostile("content")) } });
        QTRY_COMPARE(room->messages()->count(), 3);
        QTRY_VERIFY(room->property("hasFloatingGift").toBool());
        room->_openRankSheet();
        QQuickItem* sheet = nullptr;
        QTRY_VERIFY((sheet = QmlHarness::findItem(window.contentItem(), QStringLiteral("rankSheetView"))));
        QTRY_COMPARE(QmlHarness::findItem(sheet, QStringLiteral("rankRows"))->property("count").toInt(), 1);

        // An error message from the service, then a dialog over everything.
        room->_toggleFollow();
        QVERIFY(f.waitForNotice(hostile("error")));
        auto dialog = f.navigator()->showDialog(hostile("dialog title"), hostile("dialog"), { QStringLiteral("好") });
        QQuickItem* dialogText = nullptr;
        QTRY_VERIFY((dialogText = QmlHarness::findItem(window.contentItem(), QStringLiteral("dialogText"))));
        QTRY_VERIFY(dialogText->isVisible());
        QVERIFY(QmlHarness::waitForImages(window.contentItem()));

        // Each hostile text stands as written in a plain Text item; escaped
        // styled text (the chat lines) is the one other way in.
        QList<QQuickItem*> texts;
        collectTexts(window.contentItem(), texts);
        QStringList shown;
        for (QQuickItem* text : std::as_const(texts)) {
            const QString value = text->property("text").toString();
            if (!value.contains(QLatin1String("x.png")))
                continue; // the views' own texts
            const int format = text->property("textFormat").toInt();
            if (format == plainText)
                shown << value;
            else
                QVERIFY2(format == styledText && !value.contains(QStringLiteral("<img")),
                    qPrintable(QStringLiteral("markup read in: %1 (format %2)").arg(value).arg(format)));
        }
        const QString all = shown.join(QLatin1Char('\n'));
        for (const char* what : { "title", "host", "category", "system", "rank", "error", "dialog title", "dialog" })
            QVERIFY2(shown.contains(hostile(what)), what);
        for (const char* what : { "giver", "gift" })
            QVERIFY2(all.contains(hostile(what)), what); // the gift line and the floating announcement
        QCOMPARE(dialogText->property("text").toString(), hostile("dialog"));

        // A canary picture in styled text is fetched through the same engine:
        // once it has been asked for, any fetch of the hostile address would
        // have been too.
        QQmlComponent canary(window.engine());
        canary.setData(
            QStringLiteral("import QtQuick\nText { textFormat: Text.StyledText; text: '<img src=\"%1/canary.png\">' }")
                .arg(f.service.baseUrl())
                .toUtf8(),
            QUrl(QStringLiteral("qrc:/corvane-test/Canary.qml")));
        std::unique_ptr<QObject> canaryText(canary.create());
        QVERIFY2(canaryText, qPrintable(canary.errorString()));
        qobject_cast<QQuickItem*>(canaryText.get())->setParentItem(window.contentItem());
        QVERIFY(f.service.waitForRequests("GET", QStringLiteral("/canary.png")));
        QCOMPARE(f.service.countOf("GET", QStringLiteral("/x.png")), 0);

        // Esc dismisses the dialog.
        QTest::keyClick(&window, Qt::Key_Escape);
        QCOMPARE(QCoro::waitFor(std::move(dialog)), -1);
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }
};

QTEST_MAIN(TestHostileText)
#include "test_hostile_text.moc"
