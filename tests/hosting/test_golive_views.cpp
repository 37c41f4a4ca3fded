// The real-name page and the host's console in the real root window: what
// they show from the smallest window to a large one, from the keyboard, with
// hostile texts, without a QML warning.
#include "real_name.h"
#include "root_window.h"
#include "stream_setup.h"

#include <QTest>

namespace {

// The id is fixed to "u1" because the scripted room path "/api/v1/users/u1/rooms" contains it.
// Role and real-name status are the two values that decide which page and which cards the tests
// below expect.
Json host(const char* role, const char* realName)
{
    return Json { { "id", "u1" }, { "nickname", "林溪" }, { "role", role }, { "realNameStatus", realName } };
}

// The title in the console page's own header (the shell has headers too).
QString pageTitle(const RootWindow& r)
{
    QQuickItem* title = QmlHarness::findItem(r.item("streamSetupView"), QStringLiteral("headerTitle"));
    // A title that is not found becomes the text "<missing>", so a failed lookup shows up as a
    // readable mismatch in QCOMPARE instead of a null dereference.
    return title ? title->property("text").toString() : QStringLiteral("<missing>");
}

} // namespace

// Each test builds its own RootWindow from an account and a lambda that scripts the service, opens
// a page by name through the navigator, and then polls with the QTRY macros, which keep the event
// loop running while the page loads. Every test ends by requiring that the window collected no QML
// warnings, with the report as the failure message.
class TestGoLiveViews : public QObject {
    Q_OBJECT
private slots:
    void realNamePage_data()
    {
        // Qt Test runs realNamePage once for each row. The two sizes reach both sides of the
        // card's width limit: the narrow window is bound by its margins, the wide one by the fixed
        // maximum.
        QTest::addColumn<QSize>("size");
        QTest::newRow("420x760") << QSize(420, 760);
        QTest::newRow("2560x1440") << QSize(2560, 1440);
    }
    void realNamePage()
    {
        QFETCH(QSize, size);
        RootWindow r(size, host("streamer", "unverified"), [](FakeService& s) {
            // The account says "unverified" while this answer says "rejected", so the title
            // checked below can only match if the page follows its own request. The mask and the
            // reason carry markup that would be drawn as an image and bold text if it were
            // interpreted.
            s.setJson("GET", "/api/v1/me/real-name",
                Json { { "status", "rejected" }, { "requiredForStreaming", true }, { "autoApprove", true },
                    { "realNameMask", "<img src=http://127.0.0.1:9/x>" }, { "rejectReason", "<b>照片不清晰</b>" } });
            s.setJson("POST", "/api/v1/me/real-name", Json { { "status", "pending" }, { "realNameMask", "张*" } });
        });
        r.f.navigator()->openPage(QStringLiteral("RealNameScreen"));
        QTRY_VERIFY(r.item("realNameView"));
        // The lookup comes first in the condition because the card may not exist yet while the
        // page loads, and a null item must not be asked for its visibility.
        QTRY_VERIFY(r.item("formCard") && r.item("formCard")->isVisible());
        QCOMPARE(r.text("statusTitle"), QStringLiteral("未通过"));
        QCOMPARE(r.text("maskLine"), QStringLiteral("<img src=http://127.0.0.1:9/x>  ·  -"));
        // Comparing the text is not enough, since the property holds the same string whichever way
        // it is drawn. The format decides whether the tag is shown literally.
        QCOMPARE(r.item("maskLine")->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(r.text("rejectReason"), QStringLiteral("未通过原因：<b>照片不清晰</b>"));
        QVERIFY(r.item("requiredTag")->isVisible());
        QVERIFY(r.item("autoApproveNote")->isVisible());
        QVERIFY(!r.item("pendingCard")->isVisible());
        // The limit is 560 or the window less 32, whichever is smaller: min(560, 388) = 388 at
        // width 420, and 560 at width 2560. The extra 0.5 allows for fractional layout sizes.
        QVERIFY(r.item("formCard")->width() <= std::min(560, size.width() - 32) + 0.5);

        // Keyboard: the fields, then Enter submits; the number takes capitals.
        QVERIFY(r.tabTo(QString())); // leave the header
        // The field wraps an inner input item. Focus and typed text belong to that item, so the
        // test reaches through the "input" property.
        QQuickItem* name = r.item("nameField")->property("input").value<QQuickItem*>();
        name->forceActiveFocus();
        // Key codes without Shift type lower-case letters, which is why the submitted name below
        // is "ab".
        QTest::keyClick(r.window.get(), Qt::Key_A);
        QTest::keyClick(r.window.get(), Qt::Key_B);
        QTest::keyClick(r.window.get(), Qt::Key_Return); // on to the number
        QQuickItem* number = r.item("idNumberField")->property("input").value<QQuickItem*>();
        QTRY_VERIFY(number->hasActiveFocus());
        // Seventeen digits and a small x make 18 characters. The x must come out as a capital, and
        // the two further digits must be dropped, since 18 is the field's limit.
        r.type(QStringLiteral("11010519491231002x"));
        QCOMPARE(number->property("text").toString(), QStringLiteral("11010519491231002X"));
        r.type(QStringLiteral("99"));
        QCOMPARE(number->property("text").toString().size(), 18);
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QVERIFY(r.f.waitForNotice(QStringLiteral("资料已提交，请等待管理员审核")));
        const auto sent = r.f.service.requestsTo("POST", "/api/v1/me/real-name");
        QCOMPARE(sent.size(), 1);
        // The whole object is compared, so an extra field would fail as well as a wrong one. The
        // number goes out in its capitalised form.
        QVERIFY(sent[0].json() == (Json { { "realName", "ab" }, { "idNumber", "11010519491231002X" } }));
        // The "pending" answer to the POST is enough to swap the form for the waiting card; the
        // scripted GET still says "rejected".
        QTRY_VERIFY(r.item("pendingCard")->isVisible());
        QVERIFY(!r.item("formCard")->isVisible());
        QCOMPARE(r.text("statusTitle"), QStringLiteral("审核中"));

        // Tab reaches the header's refresh with a visible ring; Esc leaves.
        QVERIFY(r.tabTo(QStringLiteral("refreshButton")));
        QVERIFY(r.item("refreshButton")->findChild<QQuickItem*>("focusRing")->isVisible());
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!r.item("realNameView"));
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    void upgradePage()
    {
        RootWindow r(QSize(420, 760), host("user", "unverified"), [](FakeService& s) {
            s.setJson("GET", "/api/v1/users/u1/rooms", Json::array());
            // The answer is the same account with only the role changed. Real-name status stays
            // "unverified", so the banner is still expected on the setup page afterwards.
            s.setJson("POST", "/api/v1/users/me/upgrade-streamer", host("streamer", "unverified"));
        });
        r.f.navigator()->openPage(QStringLiteral("StreamSetupScreen"));
        QTRY_VERIFY(r.item("upgradePage") && r.item("upgradePage")->isVisible());
        // Both pages exist from the start and only their visibility changes, so the hidden one can
        // be queried here.
        QVERIFY(!r.item("setupPage")->isVisible());
        QCOMPARE(pageTitle(r), QStringLiteral("成为主播"));
        // The upgrade is done with Tab and Return alone, which shows that the button can be
        // reached and pressed without a mouse.
        QVERIFY(r.tabTo(QStringLiteral("upgradeButton")));
        QTest::keyClick(r.window.get(), Qt::Key_Return);
        QVERIFY(r.f.waitForNotice(QStringLiteral("已成为主播，可以开播了")));
        QTRY_VERIFY(r.item("setupPage")->isVisible());
        QCOMPARE(pageTitle(r), QStringLiteral("开播设置"));
        QVERIFY(!r.item("streamSection")->isVisible()); // no room yet
        QCOMPARE(r.text("saveButton"), QString()); // the label is the button's own
        // The search starts inside the setup page, so a banner of the same name elsewhere in the
        // window would not satisfy it.
        QVERIFY(QmlHarness::findItem(r.item("setupPage"), QStringLiteral("realNameBanner"))->isVisible());
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    // Until the account's rooms are in, the room card waits behind a spinner:
    // a host's room never shows as one to create.
    void roomCardWaitsForTheRoom()
    {
        RootWindow r(QSize(420, 760), host("streamer", "verified"), [](FakeService& s) {
            // The held reply keeps the request open until releaseHeld, which gives the test a
            // stable waiting state to inspect.
            s.set("GET", "/api/v1/users/u1/rooms",
                FakeReply::json(Json::array({ { { "id", "r9" }, { "title", "夜谈" }, { "status", "offline" } } }))
                    .hold());
        });
        r.f.navigator()->openPage(QStringLiteral("StreamSetupScreen"));
        // Without this wait the checks below could pass on a page that had not asked for the rooms
        // yet.
        QVERIFY(r.f.service.waitForRequests("GET", "/api/v1/users/u1/rooms"));
        QTRY_VERIFY(r.item("myRoomStatus") && r.item("myRoomStatus")->isVisible());
        QVERIFY(!r.item("roomCard")->isVisible());
        QVERIFY(!r.item("streamSection")->isVisible());
        r.f.service.releaseHeld();
        QTRY_VERIFY(r.item("roomCard")->isVisible());
        QVERIFY(!r.item("myRoomStatus")->isVisible());
        QVERIFY(r.item("streamSection")->isVisible());
        // The label for saving changes, not the one for creating a room, confirms that the console
        // took over the room from the late answer.
        QCOMPARE(r.first<StreamSetupScreen>()->saveLabel(), QStringLiteral("保存修改"));
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }

    void setupPage_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("420x760") << QSize(420, 760);
        QTest::newRow("1280x800") << QSize(1280, 800);
        QTest::newRow("2560x1440") << QSize(2560, 1440);
    }
    void setupPage()
    {
        QFETCH(QSize, size);
        // The room is already "live" at the service although this console has started nothing.
        // That sets the room's badge against the broadcaster's own status in the checks below.
        RootWindow r(size, host("streamer", "verified"), [](FakeService& s) {
            s.setJson("GET", "/api/v1/users/u1/rooms",
                Json::array(
                    { { { "id", "r9" }, { "title", "<i>夜谈</i>" }, { "category", "聊天" }, { "status", "live" } } }));
        });
        r.f.navigator()->openPage(QStringLiteral("StreamSetupScreen"));
        QTRY_VERIFY(r.item("streamSection") && r.item("streamSection")->isVisible());
        auto* console = r.first<StreamSetupScreen>();
        QVERIFY(console);
        QTRY_VERIFY(r.item("liveBadge")->isVisible());
        QVERIFY(!r.item("realNameBanner")->isVisible());
        // The chip describes the broadcast of this console, so it reads "not started" even while
        // the badge shows the room as live.
        QCOMPARE(r.text("statusChipText"), QStringLiteral("未开播"));
        QVERIFY(!r.item("statTiles")->isVisible());
        QCOMPARE(r.text("pushAddress"), QStringLiteral("点击下方开播自动获取"));
        QCOMPARE(r.text("streamKey"), QStringLiteral("未生成"));
        QCOMPARE(r.item("actionButton")->property("label").toString(), QStringLiteral("一键开播"));
        QQuickItem* title = r.item("titleField")->property("input").value<QQuickItem*>();
        QCOMPARE(title->property("text").toString(), QStringLiteral("<i>夜谈</i>"));
        // The column fits the window.
        QQuickItem* card = r.item("streamCard");
        // At width 420 the limit is min(720, 388) = 388; at 1280 and 2560 it is 720.
        QVERIFY(card->width() <= std::min(720, size.width() - 32) + 0.5);
        // A card of the right width could still sit too far to the right, so its right edge is
        // mapped to window coordinates as well.
        QVERIFY(card->mapToScene(QPointF(card->width(), 0)).x() <= size.width());

        // The source chips from the keyboard.
        QCOMPARE(console->source(), StreamSource::testPattern);
        // The first chip stands for the screen source, not for the preselected test pattern, so
        // pressing Space on it must produce a visible change.
        QVERIFY(r.tabTo(QStringLiteral("sourceChip_0")));
        QVERIFY(r.item("sourceChip_0")->findChild<QQuickItem*>("focusRing")->isVisible());
        QTest::keyClick(r.window.get(), Qt::Key_Space);
        QCOMPARE(console->source(), StreamSource::screen);
        QTest::keyClick(r.window.get(), Qt::Key_Escape);
        QTRY_VERIFY(!r.item("streamSetupView"));
        QVERIFY2(r.warnings.isClean(), qPrintable(r.warnings.report()));
    }
};

QTEST_MAIN(TestGoLiveViews)
#include "test_golive_views.moc"
