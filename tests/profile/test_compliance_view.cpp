// The compliance page as drawn: the spinner while loading, the six cards at
// phone and desktop widths, the controls asking the screen (never flipping on
// their own), and the keyboard path through fields, switches, chips and the
// save button.
#include "app_fixture.h"
#include "compliance.h"
#include "qml_harness.h"

#include <QQuickItem>
#include <QTest>

namespace {

// Draws the compliance page from QML against scripted replies, then checks what is visible, what
// is sent and which notices appear. Each test builds its own View, which signs in, scripts the six
// GET replies and creates the page, in that order. Tests that measure or operate the cards first
// wait for ready(), since the cards stay hidden while the screen loads. The paths are shared by
// the scripted replies and the request checks, so both always mean the same address. Items are
// looked up by object name, so renaming one in the QML breaks these tests.
const QString rulesPath = QStringLiteral("/api/v1/compliance/reward-rules");
const QString negativePath = QStringLiteral("/api/v1/compliance/negative-list");
const QString noticesPath = QStringLiteral("/api/v1/compliance/notices");
const QString limitsPath = QStringLiteral("/api/v1/compliance/reward-limits");
const QString minorPath = QStringLiteral("/api/v1/compliance/minor-protection");
const QString rankPath = QStringLiteral("/api/v1/me/rank-visibility");

QQuickItem* find(QQuickItem* root, const char* name)
{
    return QmlHarness::findItem(root, QLatin1String(name));
}

// Walks the visual tree, root included. It descends into hidden items too, but isVisible() is also
// false for anything under a hidden parent, so only entries really on show are counted.
int countNamed(QQuickItem* root, const QString& name)
{
    int n = root->objectName() == name && root->isVisible() ? 1 : 0;
    for (QQuickItem* child : root->childItems())
        n += countNamed(child, name);
    return n;
}

// An item's x and y are relative to its parent; mapping to the scene lets items from different
// cards be compared with each other and with the window.
QRectF sceneRect(QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Sets the replies for all six GETs of the page and must run before the page is created. With hold
// set, every one of them waits until releaseHeld().
void script(FakeService& s, int noticeCount, bool hold = false)
{
    // Starts as an explicit array, since a default Json is null and a count of 0 has to send an
    // empty list.
    Json list = Json::array();
    for (int i = 1; i <= noticeCount; ++i)
        list.push_back(Json { { "title", "公告" + std::to_string(i) }, { "content", "内容" } });
    const auto reply = [hold](const Json& v) {
        FakeReply r = FakeReply::json(v);
        return hold ? r.hold() : r;
    };
    // Markup from the service is shown as written.
    s.set("GET", rulesPath,
        reply(Json { { "title", "<img src=\"http://127.0.0.1:1/x.png\">规则" }, { "version", "v3" },
            { "content", "说明" }, { "rules", Json::array({ "一", "二", "三" }) } }));
    s.set("GET", negativePath, reply(Json { { "items", Json::array({ "甲", "乙" }) } }));
    s.set("GET", noticesPath, reply(list));
    // Only these two keys are sent. The 500 comes back as the text of the single limit field, and
    // keyboardPath types onto it.
    s.set("GET", limitsPath, reply(Json { { "singleMaxCents", 500 }, { "remindEnabled", true } }));
    // No verification state is sent, yet the status line is expected to read 待核验.
    s.set("GET", minorPath, reply(Json { { "ageBand", "minor" } }));
    s.set("GET", rankPath, reply(Json { { "rankPublic", false } }));
}

// Members are destroyed in reverse order, so the harness goes before the warning guard and the
// fixture; warnings and service calls during teardown still find both alive. The two pointers are
// plain references that View does not delete.
struct View {
    AppFixture f;
    QmlWarningGuard guard;
    QmlHarness h;
    QQuickItem* page = nullptr;
    ComplianceScreen* screen = nullptr;

    // If the page cannot be created, both pointers stay null. Tests therefore check page first and
    // print the harness's lastError().
    explicit View(QSize size, int noticeCount = 7, bool hold = false) : h(size)
    {
        f.signIn(Json { { "id", "u1" } });
        script(f.service, noticeCount, hold);
        page = h.create(QStringLiteral("ComplianceScreenView"), { { "requestId", 1 }, { "args", QVariantMap {} } });
        if (!page)
            return;
        page->setSize(size);
        screen = qobject_cast<ComplianceScreen*>(page->property("screen").value<QObject*>());
    }
    // Shows the window and waits for loading to end. It may be called again after a reload, as
    // controlsAskTheScreen does.
    bool ready()
    {
        if (!page || !screen || !h.show())
            return false;
        // QTRY_VERIFY would expand to a bare return, which does not compile in a bool function.
        // This inner loop only polls, every 10 ms for up to 5 seconds, and reports nothing itself,
        // so loading is checked again below.
        QTRY_LOOP_IMPL(!screen->loading(), 5000, 10);
        return !screen->loading() && h.waitForFrame();
    }
};

} // namespace

class TestComplianceView : public QObject {
    Q_OBJECT
private slots:
    void spinnerThenCards()
    {
        View v(QSize(480, 800), 0, /*hold=*/true);
        QVERIFY2(v.page, qPrintable(v.h.lastError()));
        // The profile opens it by name.
        QCOMPARE(v.f.app->context()->viewUrl(QStringLiteral("ComplianceScreen")),
            QStringLiteral("qrc:/Corvane/profile/ComplianceScreenView.qml"));
        QVERIFY(v.h.show());
        // Once this request has arrived while its reply is held, the page is certain to be in the
        // middle of loading.
        QVERIFY(v.f.service.waitForRequests("GET", rankPath));
        QVERIFY(find(v.page, "statusSpinner")->isVisible());
        QVERIFY(!find(v.page, "complianceScroller")->isVisible());
        v.f.service.releaseHeld();
        QTRY_VERIFY(find(v.page, "complianceScroller")->isVisible());
        QVERIFY(!find(v.page, "statusSpinner")->isVisible());
        // No notices: the placeholder line.
        QVERIFY(find(v.page, "noNotices")->isVisible());
        // The placeholder alone would not prove that no empty entry is drawn beside it.
        QCOMPARE(countNamed(v.page, QStringLiteral("noticeEntry")), 0);
        QVERIFY2(v.guard.isClean(), qPrintable(v.guard.report()));
    }

    void cardsAtEveryWidth_data()
    {
        // The column is the window width less 32, capped at 720: 420 gives 388, while 1280 and
        // 2560 both give 720.
        QTest::addColumn<QSize>("size");
        QTest::newRow("narrowest") << QSize(420, 760);
        QTest::newRow("laptop") << QSize(1280, 800);
        QTest::newRow("large desktop") << QSize(2560, 1440);
    }

    void cardsAtEveryWidth()
    {
        QFETCH(QSize, size);
        View v(size);
        QVERIFY2(v.page, qPrintable(v.h.lastError()));
        QVERIFY(v.ready());
        QCOMPARE(find(v.page, "headerTitle")->property("text").toString(), QStringLiteral("打赏合规设置"));

        // One column at most 720 wide, centred, with the cards in order.
        const qreal expected = qMin(720.0, size.width() - 32.0);
        // Starts below zero so that a first card at the very top would still pass the strict
        // comparison.
        qreal lastBottom = -1;
        for (const char* name :
            { "rulesCard", "limitsCard", "privacyCard", "minorCard", "negativeCard", "noticesCard" }) {
            QQuickItem* card = find(v.page, name);
            QVERIFY2(card && card->isVisible(), name);
            const QRectF r = sceneRect(card);
            QCOMPARE(r.width(), expected);
            // Less than one pixel of difference is allowed for rounding when centring.
            QVERIFY2(qAbs(r.center().x() - size.width() / 2.0) < 1, name);
            // Strictly greater, so cards that overlap or merely touch fail.
            QVERIFY2(r.top() > lastBottom, name);
            lastBottom = r.bottom();
        }
        // The two limit fields sit side by side inside their card.
        const QRectF card = sceneRect(find(v.page, "limitsCard"));
        const QRectF single = sceneRect(find(v.page, "singleLimitField"));
        const QRectF daily = sceneRect(find(v.page, "dailyLimitField"));
        QVERIFY(single.right() < daily.left());
        // Equal tops together with the check above mean one row, even in the narrowest window.
        QCOMPARE(single.top(), daily.top());
        QVERIFY(card.contains(single) && card.contains(daily));
        QVERIFY(single.width() > 120);

        QQuickItem* title = find(v.page, "rulesTitle");
        QCOMPARE(title->property("text").toString(), QStringLiteral("<img src=\"http://127.0.0.1:1/x.png\">规则"));
        // The text property holds the same string either way. Only the plain format guarantees
        // that the tag is not parsed and its image not requested.
        QCOMPARE(title->property("textFormat").toInt(), int(Qt::PlainText));
        QCOMPARE(find(v.page, "rulesVersion")->property("text").toString(), QStringLiteral("v3"));
        QCOMPARE(countNamed(v.page, QStringLiteral("ruleLine")), 3);
        QCOMPARE(countNamed(v.page, QStringLiteral("negativeLine")), 2);
        // Seven notices are scripted by default and five are drawn, so the page caps the list.
        QCOMPARE(countNamed(v.page, QStringLiteral("noticeEntry")), 5);
        QVERIFY(!find(v.page, "noNotices")->isVisible());
        QCOMPARE(find(v.page, "singleLimitField")->property("text").toString(), QStringLiteral("500"));
        QCOMPARE(find(v.page, "reminderSwitch")->property("checked").toBool(), true);
        QCOMPARE(
            find(v.page, "reminderSwitchSubtitle")->property("text").toString(), QStringLiteral("达到 ¥500 时提醒"));
        // The knob is at its end as soon as the cards show, with no slide from the other end.
        QQuickItem* reminder = find(v.page, "reminderSwitch");
        // Compared once, without retrying, so a knob still sliding would fail. The 3 is the gap
        // between knob and switch edge.
        QCOMPARE(sceneRect(find(reminder, "switchKnob")).right(), sceneRect(reminder).right() - 3);
        QCOMPARE(find(v.page, "rankSwitch")->property("checked").toBool(), false);
        QCOMPARE(find(v.page, "rankSwitchSubtitle")->property("text").toString(), QStringLiteral("当前：匿名"));
        QCOMPARE(
            find(v.page, "minorStatus")->property("text").toString(), QStringLiteral("当前：8-16 岁 · 状态：待核验"));
        QCOMPARE(find(v.page, "bandChip_minor")->property("selected").toBool(), true);
        for (const char* chip : { "bandChip_adult", "bandChip_teen", "bandChip_child" })
            QCOMPARE(find(v.page, chip)->property("selected").toBool(), false);
        QVERIFY2(v.guard.isClean(), qPrintable(v.guard.report()));
    }

    // Contrasts two kinds of switch: rank waits for the service's answer before moving, while the
    // reminder moves first and sends afterwards.
    void controlsAskTheScreen()
    {
        View v(QSize(800, 1400));
        QVERIFY2(v.page, qPrintable(v.h.lastError()));
        QVERIFY(v.ready());

        // A refused rank change: the switch never moved.
        v.f.service.setJson("PUT", rankPath, Json { { "message", "稍后再试" } }, 500);
        QQuickItem* rank = find(v.page, "rankSwitch");
        v.h.click(rank);
        QVERIFY(v.f.service.waitForRequests("PUT", rankPath));
        QCOMPARE(
            qs(v.f.service.requestsTo("PUT", rankPath).at(0).json().dump()), QStringLiteral(R"({"rankPublic":true})"));
        // Waiting for the notice means the refusal has been handled, so the check below sees the
        // settled state and not one from before the reply.
        QVERIFY(v.f.waitForNotice(QStringLiteral("稍后再试")));
        QCOMPARE(rank->property("checked").toBool(), false);
        // Accepted: it moves.
        v.f.service.setJson("PUT", rankPath, Json::object());
        v.h.click(rank);
        // Retried because the switch moves only after the reply has come back.
        QTRY_COMPARE(rank->property("checked").toBool(), true);

        // The reminder switch moves at once.
        v.f.service.setJson("POST", limitsPath, Json::object());
        QQuickItem* reminder = find(v.page, "reminderSwitch");
        v.h.click(reminder);
        // Checked without waiting and before the request is awaited, which is what proves the
        // immediate move. The script had it on, so one click turns it off.
        QCOMPARE(reminder->property("checked").toBool(), false);
        QVERIFY(v.f.service.waitForRequests("POST", limitsPath));

        // Tapping a chip, the selected one included.
        v.f.service.setJson("POST", minorPath, Json::object());
        v.h.click(find(v.page, "bandChip_minor"));
        QVERIFY(v.f.service.waitForRequests("POST", minorPath));
        QCOMPARE(
            qs(v.f.service.requestsTo("POST", minorPath).at(0).json().value("ageBand", "")), QStringLiteral("minor"));
        // The band reloads the page behind the spinner; the cards come back after it.
        QVERIFY(v.f.waitForNotice(QStringLiteral("年龄信息已更新")));
        QVERIFY(v.ready());

        // Save asks first; declined, nothing is sent.
        v.f.autoAnswerDialog = 0;
        v.h.click(find(v.page, "saveLimitsButton"));
        QTRY_COMPARE(v.f.dialogs.size(), 1);
        QCOMPARE(v.f.dialogs[0].title, QStringLiteral("确认修改打赏限额"));
        // The one request counted here is the reminder switch's from above; a save that ignored
        // the refusal would make it two.
        QCOMPARE(v.f.service.countOf("POST", limitsPath), 1);
        QVERIFY2(v.guard.isClean(), qPrintable(v.guard.report()));
    }

    void keyboardPath()
    {
        View v(QSize(420, 760));
        QVERIFY2(v.page, qPrintable(v.h.lastError()));
        QVERIFY(v.ready());
        // An item has active focus only in an active window, so without this every focus check
        // below would fail.
        v.h.view().requestActivate();
        QTRY_VERIFY(v.h.view().isActive());
        // The named field is a wrapper; keyboard focus goes to the editor exposed through its
        // input property.
        auto* single = qobject_cast<QQuickItem*>(find(v.page, "singleLimitField")->property("input").value<QObject*>());
        auto* daily = qobject_cast<QQuickItem*>(find(v.page, "dailyLimitField")->property("input").value<QObject*>());
        QVERIFY(single && daily);

        // Tab goes field, field, reminder, save, rank, the four chips.
        single->forceActiveFocus(Qt::TabFocusReason);
        // Starts at the daily field because the single one already holds the focus. The order of
        // this list is the tab order being tested.
        const QList<QQuickItem*> path { daily, find(v.page, "reminderSwitch"), find(v.page, "saveLimitsButton"),
            find(v.page, "rankSwitch"), find(v.page, "bandChip_adult"), find(v.page, "bandChip_teen"),
            find(v.page, "bandChip_minor"), find(v.page, "bandChip_child") };
        for (QQuickItem* next : path) {
            QTest::keyClick(&v.h.view(), Qt::Key_Tab);
            QTRY_VERIFY2(next->hasActiveFocus(), qPrintable(next->objectName()));
            // The focused control is scrolled into view and shows its ring.
            QVERIFY(v.h.waitForFrame());
            QVERIFY2(sceneRect(find(v.page, "complianceScroller")).contains(sceneRect(next)),
                qPrintable(next->objectName()));
            // The daily entry is the inner editor, not the wrapper, so no ring is looked up
            // beneath it.
            if (next != daily) {
                QQuickItem* ring = find(next, "focusRing");
                QVERIFY2(ring && ring->isVisible(), qPrintable(next->objectName()));
            }
        }

        // Enter on a chip sends it; Space on a switch asks for the change.
        v.f.service.setJson("POST", minorPath, Json::object());
        // The loop left the focus on the last chip, which is why child is the band sent.
        QTest::keyClick(&v.h.view(), Qt::Key_Return);
        QVERIFY(v.f.service.waitForRequests("POST", minorPath));
        QCOMPARE(
            qs(v.f.service.requestsTo("POST", minorPath).at(0).json().value("ageBand", "")), QStringLiteral("child"));
        // Its reload hides the cards for a moment; the page comes back whole.
        QVERIFY(v.f.waitForNotice(QStringLiteral("年龄信息已更新")));
        // Hidden items cannot take active focus, so the rank switch can be focused only after the
        // reload has ended.
        QTRY_VERIFY(!v.screen->loading());
        v.f.service.setJson("PUT", rankPath, Json::object());
        find(v.page, "rankSwitch")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&v.h.view(), Qt::Key_Space);
        QVERIFY(v.f.service.waitForRequests("PUT", rankPath));
        QVERIFY(v.f.waitForNotice(QStringLiteral("已在贡献榜公开展示你的贡献")));

        // Enter in a limit field saves, through the confirmation.
        v.f.autoAnswerDialog = 1;
        v.f.service.setJson("POST", limitsPath, Json::object());
        single->forceActiveFocus(Qt::TabFocusReason);
        // The cursor stands after the scripted 500, so one more digit makes 5000. Had focusing
        // selected the text, the result would be 0.
        QTest::keyClick(&v.h.view(), '0');
        QCOMPARE(v.screen->singleLimitText(), QStringLiteral("5000"));
        QTest::keyClick(&v.h.view(), Qt::Key_Return);
        QTRY_COMPARE(v.f.dialogs.size(), 1);
        QVERIFY(v.f.service.waitForRequests("POST", limitsPath));
        // The number is sent exactly as typed; the field already holds cents and nothing is
        // converted.
        QCOMPARE(v.f.service.requestsTo("POST", limitsPath).at(0).json().value("singleMaxCents", 0), 5000);
        QVERIFY2(v.guard.isClean(), qPrintable(v.guard.report()));
    }
};

// The moc include below is needed because a Q_OBJECT class declared in a .cpp file has its
// generated code compiled in the same unit.
QTEST_MAIN(TestComplianceView)
#include "test_compliance_view.moc"
