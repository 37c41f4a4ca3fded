/*
 * Builds the theme's QML elements one at a time in a test window and checks their size, visible
 * parts, texts and reactions to input. A local fake service stands in for the API and serves two
 * pictures, so image paths under /uploads either load or fail on demand. Tests with a _data
 * function run once per row of the table it fills. A typical test creates the element in a
 * harness, shows it, finds its parts by object name and compares them with the row. Where a test
 * has a warning guard, it is created before the harness and asked last, so a QML warning along the
 * way fails the test.
 */
#include "config.h"
#include "load_state.h"
#include "fake_service.h"
#include "models.h"
#include "gradient_rect.h"
#include "qml_harness.h"
#include "theme.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace {

// Encodes a small picture in memory, so the fake service can serve a real PNG without a file on
// disk.
QByteArray samplePng()
{
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor(0x33, 0x66, 0x99));
    QPainter p(&image);
    p.fillRect(8, 8, 24, 24, Qt::yellow);
    // Painting has to be finished before the image is encoded below.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // The format is named because a buffer has no file extension to take it from.
    image.save(&buffer, "PNG");
    return bytes;
}

// A room as a plain map with the keys the card reads. The viewer count is fixed at 12345, which
// roomCard expects to see shortened to 1.2万, as 万 stands for 10000.
QVariantMap room(const QString& status, const QString& coverUrl = {}, const QString& nickname = {})
{
    return { { "id", "r1" }, { "title", "深夜电台 · 一起听歌" }, { "coverUrl", coverUrl }, { "category", "音乐" },
        { "status", status }, { "viewerCount", 12345 }, { "hostNickname", nickname }, { "hostAvatarUrl", "" } };
}

// The warning of an image the test means to fail.
const QRegularExpression imageFailure(QStringLiteral("QML (Image|QQuickImage): .*missing\\.png"));

} // namespace

class TestThemeElements : public QObject {
    Q_OBJECT

    FakeService* service = nullptr;

    // A null item reads as empty text, so a missing part shows up as a failed comparison with the
    // expected text instead of a crash.
    static QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }

private slots:
    void initTestCase()
    {
        // The test object is the parent, so the service lives through all the tests. The base
        // address has to be set before an element asks for a picture.
        service = new FakeService(this);
        AppConfig::setApiBase(service->baseUrl());
        const QByteArray png = samplePng();
        // Only these two paths are registered. The rows that want a failed load use
        // /uploads/missing.png, which has no reply here.
        service->on("GET", "/uploads/cover.png", FakeReply::raw(200, png, "image/png"));
        service->on("GET", "/uploads/avatar.png", FakeReply::raw(200, png, "image/png"));
    }

    // Every element loads, lays out and renders without a single warning.
    void loadsCleanly_data()
    {
        // The properties are set on an element of the named type. A row may leave out the size, in
        // which case the element's implicit size has to do.
        QTest::addColumn<QString>("type");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("Icon") << "Icon" << QVariantMap { { "name", "home" }, { "size", 24 } };
        QTest::newRow("Spinner") << "Spinner" << QVariantMap { { "size", 26 } };
        QTest::newRow("GradientRect") << "GradientRect"
                                      << QVariantMap { { "width", 80 }, { "height", 40 }, { "radius", 12 },
                                             { "colors", QVariantList { QColor("red"), QColor("blue") } } };
        QTest::newRow("AppAvatar") << "AppAvatar"
                                   << QVariantMap { { "name", "星河" }, { "size", 48 }, { "online", true } };
        QTest::newRow("AppAvatar image") << "AppAvatar"
                                         << QVariantMap { { "name", "星河" }, { "imageUrl", "/uploads/avatar.png" } };
        QTest::newRow("LiveBadge") << "LiveBadge" << QVariantMap {};
        QTest::newRow("GlassPill") << "GlassPill" << QVariantMap { { "icon", "visibility" }, { "text", "1.2万" } };
        QTest::newRow("GradientButton") << "GradientButton" << QVariantMap { { "label", "登录" }, { "icon", "login" } };
        QTest::newRow("GradientButton busy")
            << "GradientButton" << QVariantMap { { "label", "登录" }, { "busy", true } };
        QTest::newRow("SectionTitle") << "SectionTitle"
                                      << QVariantMap { { "title", "热门直播" }, { "subtitle", "大家都在看" },
                                             { "actionText", "更多" }, { "icon", "whatshot" } };
        QTest::newRow("PillTag") << "PillTag" << QVariantMap { { "text", "音乐" } };
        QTest::newRow("EmptyState") << "EmptyState"
                                    << QVariantMap { { "icon", "inbox" }, { "title", "暂无消息" },
                                           { "message", "去看看直播吧" } };
        QTest::newRow("RoundIconButton") << "RoundIconButton"
                                         << QVariantMap { { "icon", "search" }, { "diameter", 40 },
                                                { "tooltip", "搜索" } };
        QTest::newRow("BadgeCount") << "BadgeCount"
                                    << QVariantMap { { "count", 3 }, { "width", 30 }, { "height", 30 } };
        QTest::newRow("SkeletonBox") << "SkeletonBox" << QVariantMap { { "width", 130 }, { "height", 13 } };
        QTest::newRow("RoomGridSkeleton") << "RoomGridSkeleton" << QVariantMap { { "width", 360 } };
        QTest::newRow("SoftCard") << "SoftCard" << QVariantMap { { "shadow", true } };
        QTest::newRow("RoomCard live") << "RoomCard"
                                       << QVariantMap { { "room", room("live") }, { "width", 180 }, { "height", 220 } };
        QTest::newRow("RoomCard cover") << "RoomCard"
                                        << QVariantMap { { "room", room("offline", "/uploads/cover.png", "主播") },
                                               { "width", 180 }, { "height", 220 } };
        // A card without a room must cope with the missing record: a binding that reads a field of
        // nothing would raise a warning and fail the row.
        QTest::newRow("RoomCard no room") << "RoomCard" << QVariantMap {};
        QTest::newRow("PageHeader") << "PageHeader" << QVariantMap { { "title", "设置" } };
        QTest::newRow("SplashScreen") << "SplashScreen" << QVariantMap { { "width", 480 }, { "height", 800 } };
        QTest::newRow("SplashPlace") << "SplashPlace" << QVariantMap { { "width", 480 }, { "height", 800 } };
    }
    void loadsCleanly()
    {
        QFETCH(QString, type);
        QFETCH(QVariantMap, properties);
        // Declared outside the block below so that the harness is gone before the report is read;
        // warnings raised while the element is torn down count too.
        QmlWarningGuard guard;
        {
            QmlHarness harness;
            QQuickItem* item = harness.create(type, properties);
            QVERIFY2(item, qPrintable(harness.lastError()));
            QVERIFY(harness.show());
            // Pictures load asynchronously. Without this wait the test could end before a failed
            // load had raised its warning.
            QVERIFY(QmlHarness::waitForImages(item));
            QVERIFY(harness.waitForFrame());
            // Either an explicit or an implicit size will do, but an element with neither would
            // take up no space and otherwise pass unnoticed.
            QVERIFY(item->width() > 0 || item->implicitWidth() > 0);
            QVERIFY(item->height() > 0 || item->implicitHeight() > 0);
        }
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // Items that look the same share one picture (a feed of room cards has a
    // handful of palettes, not one buffer per card); the picture is the
    // diagonal gradient inside the rounded corners.
    void gradientPicturesAreShared()
    {
        // The count is shared by all gradient items in the process, so the checks below compare
        // against this starting value and not against zero.
        const int before = GradientRect::sharedPictures();
        {
            // The window holds the whole grid: the last column ends at 3 * 90 + 80 = 350 and the
            // last row at 2 * 50 + 40 = 140. The white background is what the corner check looks
            // for.
            QmlHarness harness(QSize(400, 200));
            harness.view().setColor(Qt::white);
            const QVariantMap look { { "width", 80 }, { "height", 40 }, { "radius", 12 },
                { "colors", QVariantList { QColor("red"), QColor("blue") } } };
            QList<QQuickItem*> items;
            for (int i = 0; i < 12; ++i) {
                QVariantMap at = look;
                // Four items to a row with gaps of 10: item 5 lands at x = 90, y = 50.
                at.insert("x", (i % 4) * 90);
                at.insert("y", (i / 4) * 50);
                items << harness.create("GradientRect", at);
                QVERIFY2(items.last(), qPrintable(harness.lastError()));
            }
            QVERIFY(harness.show());
            QVERIFY(harness.waitForFrame());
            // Twelve items with equal size, radius and colours add one picture. They differ only
            // in position, which must not be part of what tells pictures apart.
            QCOMPARE(GradientRect::sharedPictures(), before + 1);

            const QImage shot = harness.view().grabWindow();
            // The centre of the first item, which is 80 by 40. Halfway from red to blue both
            // channels are well above 60 and green stays low; the loose limits leave room for
            // rounding.
            const QColor middle = shot.pixelColor(40, 20);
            QVERIFY2(middle.red() > 60 && middle.blue() > 60 && middle.green() < 40, qPrintable(middle.name()));
            // With a radius of 12 the corner's arc is centred on (12, 12), and this pixel lies
            // nearly 15 away from it, so the background must show through.
            QCOMPARE(shot.pixelColor(1, 1), QColor(Qt::white)); // outside the rounded corner
            // The second item starts at x = 90, so this is the point (5, 8) inside it, just within
            // the rounded corner.
            const QColor nearStart = shot.pixelColor(95, 8); // the second item's top-left: mostly red
            QVERIFY2(nearStart.red() > nearStart.blue(), qPrintable(nearStart.name()));

            // Only one item changes colour. The other eleven still use the first picture, so the
            // count goes up by one and nothing is freed.
            items.first()->setProperty("colors", QVariantList { QColor("green") });
            QVERIFY(harness.waitForFrame());
            QCOMPARE(GradientRect::sharedPictures(), before + 2);
            // The narrower item needs a new green picture, and no other item uses the green one of
            // 80 by 40. One is added and one released, so the total stays at two.
            items.first()->setSize(QSizeF(60, 40));
            QVERIFY(harness.waitForFrame());
            QCOMPARE(GradientRect::sharedPictures(), before + 2); // the old size was given back
        }
        // Checked after the block has destroyed the harness and its items: a picture must not
        // outlive the last item that uses it.
        QCOMPARE(GradientRect::sharedPictures(), before);
    }

    // The bundled icon font turns a ligature name into one square glyph.
    void iconDrawsLigatureGlyph()
    {
        QmlWarningGuard guard;
        QmlHarness harness;
        QQuickItem* icon = harness.create("Icon", { { "name", "live_tv" }, { "size", 40 } });
        QVERIFY2(icon, qPrintable(harness.lastError()));
        // The family is checked first because a fallback font has no such ligature and would draw
        // the name letter by letter.
        QCOMPARE(AppTheme::instance()->iconFontFamily(), QStringLiteral("Material Icons"));
        const QList<QQuickItem*> children = icon->childItems();
        QCOMPARE(children.size(), 1);
        const qreal glyphWidth = children.first()->implicitWidth();
        // One glyph at size 40 is about 40 wide. The seven characters of "live_tv" drawn as text
        // would be much wider, and a missing glyph could be narrower.
        QVERIFY2(glyphWidth > 30 && glyphWidth < 50, qPrintable(QString::number(glyphWidth)));
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // The effect is named only inside layer.effect, so it is created through an enabled layer and
    // a frame is awaited. The inner block ends before the report is read, so that warnings from
    // teardown are included.
    void shadowEffectLoadsAsLayerEffect()
    {
        QmlWarningGuard guard;
        {
            QmlHarness harness;
            QQuickItem* item = harness.createFromSource(QStringLiteral(
                "Rectangle { width: 80; height: 80; radius: 20; layer.enabled: true; layer.effect: ShadowEffect {} }"));
            QVERIFY2(item, qPrintable(harness.lastError()));
            QVERIFY(harness.show());
            QVERIFY(harness.waitForFrame());
        }
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // The rows sit on both sides of each limit: 0 hides the badge and 99 is the last number
    // written out, while 100 is the first to become "99+".
    void badgeCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("label");
        QTest::newRow("zero") << 0 << false << "";
        QTest::newRow("negative") << -3 << false << "";
        QTest::newRow("one digit") << 9 << true << "9";
        QTest::newRow("two digits") << 99 << true << "99";
        QTest::newRow("hundred") << 100 << true << "99+";
        QTest::newRow("large") << 12345 << true << "99+";
    }
    void badgeCount()
    {
        QFETCH(int, count);
        QFETCH(bool, shown);
        QFETCH(QString, label);
        QmlWarningGuard guard;
        QmlHarness harness;
        // The rectangle inside the badge is the content it decorates. Its size of 40 by 30 is what
        // the size and position checks below rely on.
        QQuickItem* badge = harness.createFromSource(
            QStringLiteral("BadgeCount { count: %1; Rectangle { width: 40; height: 30 } }").arg(count));
        QVERIFY2(badge, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        // The badge takes its child's size.
        QCOMPARE(badge->width(), 40.0);
        QCOMPARE(badge->height(), 30.0);
        QQuickItem* pill = QmlHarness::findItem(badge, "badgePill");
        // Stops here if the pill was not found, since the lines below dereference it.
        QVERIFY(pill);
        QCOMPARE(pill->isVisible(), shown);
        // A hidden pill has no label or place worth checking, so the rows for zero and negative
        // counts end with the visibility check.
        if (shown) {
            QCOMPARE(text(QmlHarness::findItem(badge, "badgeText")), label);
            QCOMPARE(pill->height(), 17.0);
            if (label.size() == 1)
                QCOMPARE(pill->width(), 17.0); // a circle
            else
                QVERIFY(pill->width() > 17.0);
            // Over the top-right corner, 6 beyond both edges.
            const QPointF topRight = pill->mapToItem(badge, QPointF(pill->width(), 0));
            // The content is 40 wide, so the pill's right end is at 40 + 6 = 46 and its top at 0 -
            // 6 = -6. Measuring at the right end lets one point serve every label width.
            QCOMPARE(topRight, QPointF(46, -6));
        }
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // The initial is the first character after leading blanks, or "?" when nothing but blanks is
    // left. A picture that loads hides it, and one that fails brings it back.
    void avatarInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("imageUrl");
        QTest::addColumn<bool>("imageShown");
        QTest::addColumn<QString>("initial"); // empty: the initial is hidden
        QTest::newRow("blank name") << "   "
                                    << "" << false << "?";
        QTest::newRow("name") << " 星河"
                              << "" << false << "星";
        QTest::newRow("image fails") << "Luna"
                                     << "/uploads/missing.png" << false << "L";
        QTest::newRow("image loads") << "Luna"
                                     << "/uploads/avatar.png" << true << "";
    }
    void avatarInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, imageUrl);
        QFETCH(bool, imageShown);
        QFETCH(QString, initial);
        QmlWarningGuard guard;
        // Has to be allowed before the element is created, because the load starts with it. It is
        // needed by the row whose picture is missing; a row without a failing picture raises no
        // such warning.
        guard.allow(imageFailure);
        QmlHarness harness;
        QQuickItem* avatar
            = harness.create("AppAvatar", { { "name", name }, { "imageUrl", imageUrl }, { "size", 50 } });
        QVERIFY2(avatar, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        // Whether the picture or the initial is on view depends on how the load ended, so
        // visibility is read only after this.
        QVERIFY(QmlHarness::waitForImages(avatar));
        QQuickItem* initialText = QmlHarness::findItem(avatar, "avatarInitial");
        QCOMPARE(QmlHarness::findItem(avatar, "avatarImage")->isVisible(), imageShown);
        QCOMPARE(initialText->isVisible(), !initial.isEmpty());
        if (!initial.isEmpty()) {
            QCOMPARE(text(initialText), initial);
            QCOMPARE(initialText->property("font").value<QFont>().pixelSize(), 21); // 0.42 of 50
        }
        // No row sets the online property, so the dot must be hidden by default.
        QVERIFY(!QmlHarness::findItem(avatar, "onlineDot")->isVisible());
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // The live column shows that the status is compared with its case, so "LIVE" counts as not
    // live. Rows without a nickname expect the card's own fallback name for the host.
    void roomCard_data()
    {
        QTest::addColumn<QVariantMap>("room");
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("placeholder");
        QTest::addColumn<bool>("picture");
        QTest::addColumn<QString>("hostName");
        QTest::newRow("live, no cover") << room("live") << true << true << false << "Velmora主播";
        QTest::newRow("capital LIVE is not live") << room("LIVE") << false << true << false << "Velmora主播";
        QTest::newRow("offline with cover")
            << room("offline", "/uploads/cover.png", "小鹿") << false << false << true << "小鹿";
        // A cover that fails leaves the gradient alone: no picture, no placeholder.
        QTest::newRow("cover fails") << room("live", "/uploads/missing.png") << true << false << false << "Velmora主播";
    }
    void roomCard()
    {
        QFETCH(QVariantMap, room);
        QFETCH(bool, live);
        QFETCH(bool, placeholder);
        QFETCH(bool, picture);
        QFETCH(QString, hostName);
        QmlWarningGuard guard;
        guard.allow(imageFailure);
        QmlHarness harness;
        // The taps property counts runs of the QML handler, next to the spy below, which counts
        // the signal itself.
        QQuickItem* card = harness.createFromSource(
            QStringLiteral("RoomCard { width: 180; height: 220; property int taps: 0; onClicked: taps++ }"),
            { { "room", room } });
        QVERIFY2(card, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        QVERIFY(QmlHarness::waitForImages(card));
        // The two marks exclude each other: exactly one must be visible whatever the status is.
        QCOMPARE(QmlHarness::findItem(card, "liveBadge")->isVisible(), live);
        QCOMPARE(QmlHarness::findItem(card, "notLivePill")->isVisible(), !live);
        QCOMPARE(QmlHarness::findItem(card, "coverPlaceholder")->isVisible(), placeholder);
        QCOMPARE(QmlHarness::findItem(card, "coverImage")->isVisible(), picture);
        // 12345 viewers are 1.2345 times 10000, shown with one decimal.
        QCOMPARE(text(QmlHarness::findItem(card, "viewerPill")), QStringLiteral("1.2万"));
        QCOMPARE(text(QmlHarness::findItem(card, "hostName")), hostName);
        QCOMPARE(text(QmlHarness::findItem(card, "roomTitle")), room.value("title").toString());

        // The signal is declared in QML, so C++ has no member pointer for it and the spy must look
        // it up by name.
        QSignalSpy clicked(card, SIGNAL(clicked()));
        harness.click(card);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(card->property("taps").toInt(), 1);
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // The room record itself, as the feeds hand it over.
    void roomCardReadsARecord()
    {
        QmlWarningGuard guard;
        QmlHarness harness;
        // Passes a real Room inside a variant where roomCard passes a map, so the card's property
        // lookups must work on both. The record has no cover address, which is why the placeholder
        // is expected below.
        const Room sample = Room::fromJson(Json { { "id", "42" }, { "title", "午后咖啡" }, { "category", "聊天" },
            { "status", "live" }, { "viewerCount", 250000 }, { "hostNickname", "Mia" } });
        QQuickItem* card = harness.create(
            "RoomCard", { { "room", QVariant::fromValue(sample) }, { "width", 180 }, { "height", 220 } });
        QVERIFY2(card, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        QCOMPARE(text(QmlHarness::findItem(card, "roomTitle")), sample.title);
        QCOMPARE(text(QmlHarness::findItem(card, "hostName")), QStringLiteral("Mia"));
        // 250000 is exactly 25 times 10000, so no decimal is shown, unlike the 1.2万 of the other
        // card test.
        QCOMPARE(text(QmlHarness::findItem(card, "viewerPill")), QStringLiteral("25万"));
        QVERIFY(QmlHarness::findItem(card, "liveBadge")->isVisible());
        QVERIFY(QmlHarness::findItem(card, "coverPlaceholder")->isVisible());
        // The theme picks the colours from the room's id. Asking it with the same id shows that
        // the card passes on the id and keeps the colours in order.
        QCOMPARE(QmlHarness::findItem(card, "coverGradient")->property("colors").toList(),
            AppTheme::instance()->coverGradient(sample.id));
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // Being busy blocks clicks but keeps the gradient, and it wins over disabled for the look:
    // only a button that is disabled and not busy turns flat.
    void gradientButton_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("reacts");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<bool>("gradient"); // else the flat hairline colour
        QTest::newRow("enabled") << "" << true << false << true;
        QTest::newRow("disabled") << "enabled: false" << false << false << false;
        QTest::newRow("busy") << "busy: true" << false << true << true;
        QTest::newRow("busy and disabled") << "busy: true; enabled: false" << false << true << true;
    }
    void gradientButton()
    {
        QFETCH(QString, setup);
        QFETCH(bool, reacts);
        QFETCH(bool, spinner);
        QFETCH(bool, gradient);
        QmlWarningGuard guard;
        QmlHarness harness;
        // The row's setup takes the place of %1 as further property bindings of the button.
        QQuickItem* button = harness.createFromSource(
            QStringLiteral("GradientButton { width: 300; label: \"提交\"; property int taps: 0; onClicked: taps++; %1 }").arg(setup));
        QVERIFY2(button, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        // The source sets only a width, so this height is the button's own.
        QCOMPARE(button->height(), 50.0);
        QSignalSpy clicked(button, SIGNAL(clicked()));
        // The click is sent in every row. For the disabled and busy rows the point is that neither
        // the signal nor the handler runs.
        harness.click(button);
        QCOMPARE(clicked.count(), reacts ? 1 : 0);
        QCOMPARE(button->property("taps").toInt(), reacts ? 1 : 0);
        QCOMPARE(QmlHarness::findItem(button, "buttonSpinner")->isVisible(), spinner);
        const QVariantList colors = QmlHarness::findItem(button, "buttonFace")->property("colors").toList();
        // The flat look is still a colour list, with the hairline colour as its single entry.
        QCOMPARE(
            colors, gradient ? AppTheme::instance()->brandGradient() : QVariantList { AppTheme::instance()->hairline });
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void emptyStateButtonNeedsLabel_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("shown");
        QTest::newRow("with label") << "actionLabel: \"去逛逛\"" << true;
        QTest::newRow("without label") << "" << false;
    }
    void emptyStateButtonNeedsLabel()
    {
        QFETCH(QString, setup);
        QFETCH(bool, shown);
        QmlWarningGuard guard;
        QmlHarness harness;
        QQuickItem* empty = harness.createFromSource(
            QStringLiteral("EmptyState { width: 300; title: \"空空如也\"; property int taps: 0; onActionTriggered: taps++; %1 }").arg(setup));
        QVERIFY2(empty, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        QQuickItem* button = QmlHarness::findItem(empty, "emptyStateAction");
        // The button is found by name and then asked whether it is visible, so the row without a
        // label expects it to be hidden, not absent.
        QCOMPARE(button->isVisible(), shown);
        if (shown) {
            harness.click(button);
            QCOMPARE(empty->property("taps").toInt(), 1);
            // From the keyboard too: Tab reaches it, Enter presses it, with a visible focus.
            QTest::keyClick(&harness.view(), Qt::Key_Tab);
            // Focus depends on the window becoming active, which the platform reports through
            // events, so the check is repeated for a while instead of made once.
            QTRY_VERIFY(button->hasActiveFocus());
            QVERIFY(QmlHarness::findItem(button, "focusRing")->isVisible());
            QTest::keyClick(&harness.view(), Qt::Key_Return);
            // One tap came from the mouse click above and the second from the Enter key.
            QCOMPARE(empty->property("taps").toInt(), 2);
        }
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // One status view for every loaded area: what shows in each state of the load.
    void statusViewFollowsTheLoad_data()
    {
        // The status travels as an int, so the rows cast the LoadState values and the test's
        // switch compares them again.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("shown"); // the one part on view, or none
        // Three ways of setting up the view: a single line of text, a full empty state with icon
        // and action, and a skeleton of its own. The rows show that a skeleton replaces the
        // spinner and an icon with title replaces the line.
        const QString plain = QStringLiteral("emptyText: \"暂无礼物\"");
        const QString rich = QStringLiteral("emptyIcon: \"live_tv\"; emptyTitle: \"暂时没有直播\"; emptyActionLabel: \"刷新\"");
        const QString skeleton = QStringLiteral("skeleton: Rectangle { objectName: \"bones\"; implicitHeight: 420 }");
        QTest::newRow("loading: spinner") << plain << int(LoadState::Loading) << QStringList{"statusSpinner"};
        QTest::newRow("loading: its skeleton") << skeleton << int(LoadState::Loading) << QStringList{"statusSkeleton"};
        QTest::newRow("empty: one line") << plain << int(LoadState::Empty) << QStringList{"statusEmptyText"};
        QTest::newRow("empty: the full empty state") << rich << int(LoadState::Empty) << QStringList{"emptyState"};
        QTest::newRow("failed") << plain << int(LoadState::Failed) << QStringList{"statusFailure"};
        // A skeleton is supplied on purpose: once the load is ready it must not stay on view.
        QTest::newRow("ready: nothing") << skeleton << int(LoadState::Ready) << QStringList{};
    }
    void statusViewFollowsTheLoad()
    {
        QFETCH(QString, setup);
        QFETCH(int, status);
        QFETCH(QStringList, shown);
        QmlWarningGuard guard;
        QmlHarness harness;
        LoadState load;
        // The state is reached through the calls that settle a load. settle() takes the number of
        // items, so 3 gives Ready and 0 gives Empty. Loading needs no call, as a new LoadState
        // starts there.
        switch (status) {
        case LoadState::Ready:
            load.settle(3);
            break;
        case LoadState::Empty:
            load.settle(0);
            break;
        case LoadState::Failed:
            load.fail(QStringLiteral("<b>网络</b>不可用"));
            break;
        default:
            break;
        }
        QQuickItem* view = harness.createFromSource(
            QStringLiteral("StatusView { width: 400; height: implicitHeight; %1 }").arg(setup),
            {{"load", QVariant::fromValue(&load)}});
        QVERIFY2(view, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        // With nothing to show the view itself must be hidden, and the height check further down
        // makes sure it leaves no gap.
        QCOMPARE(view->isVisible(), !shown.isEmpty());
        // Goes through every part and not just the expected one, so a second part showing at the
        // same time fails. The part's name is the failure message, since all rounds share these
        // lines.
        for (const char* part : {"statusSpinner", "statusSkeleton", "statusEmptyText", "emptyState", "statusFailure"}) {
            QQuickItem* item = QmlHarness::findItem(view, QLatin1String(part));
            QVERIFY2(item, part);
            QVERIFY2(item->isVisible() == shown.contains(QLatin1String(part)), part);
        }
        QCOMPARE(view->height() > 0, !shown.isEmpty());
        if (status == LoadState::Failed) {
            // The message as written, and a retry that asks the screen to load again.
            QQuickItem* failure = QmlHarness::findItem(view, "statusFailure");
            // The message contains tags on purpose: they must arrive unchanged as text, neither
            // stripped nor escaped.
            QCOMPARE(failure->property("message").toString(), QStringLiteral("<b>网络</b>不可用"));
            QSignalSpy retry(&load, &LoadState::retryRequested);
            harness.click(QmlHarness::findItem(failure, "emptyStateAction"));
            // The click has only to emit the signal. The test then calls start() itself, in the
            // place of the screen that would load again.
            QCOMPARE(retry.size(), 1);
            // A new load replaces the failure with the spinner.
            load.start();
            QVERIFY(!failure->isVisible());
            QVERIFY(QmlHarness::findItem(view, "statusSpinner")->isVisible());
        }
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // The card's height follows its child while the child's width follows the card, with a margin
    // of 16 on each side.
    void softCardFillsChildAndReactsWithAction()
    {
        QmlWarningGuard guard;
        QmlHarness harness;
        QQuickItem* card = harness.createFromSource(
            QStringLiteral("SoftCard { width: 300; property int taps: 0; actionable: true; onClicked: taps++;"
                           " Rectangle { objectName: \"child\"; implicitWidth: 100; implicitHeight: 60 } }"));
        QVERIFY2(card, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        QQuickItem* child = QmlHarness::findItem(card, "child");
        // No height is set on the card: the child's implicit 60 plus 16 above and 16 below gives
        // 92.
        QCOMPARE(card->height(), 60.0 + 32);
        // The child asks for a width of 100 but is stretched to 300 - 32 = 268.
        QCOMPARE(child->width(), 300.0 - 32);
        QCOMPARE(child->mapToItem(card, QPointF(0, 0)), QPointF(16, 16));
        harness.click(card);
        QCOMPARE(card->property("taps").toInt(), 1);
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void pageHeaderBackButton()
    {
        QmlWarningGuard guard;
        QmlHarness harness;
        QQuickItem* header = harness.create("PageHeader", { { "title", "充值" }, { "width", 400 } });
        QVERIFY2(header, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        QCOMPARE(header->height(), 56.0);
        // The spy is set up before the click, since it counts only what is emitted after its
        // creation.
        QSignalSpy back(header, SIGNAL(back()));
        // The click goes to the button found inside the header, so it is the button that must
        // raise the header's own signal.
        harness.click(QmlHarness::findItem(header, "backButton"));
        QCOMPARE(back.count(), 1);
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    void sectionTitleActionRuns()
    {
        QmlWarningGuard guard;
        QmlHarness harness;
        QQuickItem* title
            = harness.createFromSource(QStringLiteral("SectionTitle { width: 360; title: \"推荐\"; actionText: "
                                                      "\"更多\"; property int taps: 0; onActionTriggered: taps++ }"));
        QVERIFY2(title, qPrintable(harness.lastError()));
        QVERIFY(harness.show());
        // Aims at the action part and not at the title as a whole. The handler sits on the outer
        // element, so the click has to be passed on as its actionTriggered signal.
        harness.click(QmlHarness::findItem(title, "sectionAction"));
        QCOMPARE(title->property("taps").toInt(), 1);
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }
};

// Creates the application object that windows and fonts need, then runs the slots. The moc file
// follows because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestThemeElements)
#include "test_theme_elements.moc"
