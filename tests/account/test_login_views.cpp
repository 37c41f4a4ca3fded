// The account views load without a single QML warning, follow their screen
// objects, and work inside the root window (page opened, result back).
#include "app_fixture.h"
#include "forgot_password.h"
#include "login.h"
#include "qml_harness.h"
#include "theme.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

namespace {
QList<QQuickItem*> findItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    if (!root)
        return out;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            out << child;
        out << findItems(child, name);
    }
    return out;
}

QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    return QmlHarness::findItem(root, name);
}

// Visible in the scene: the item and all its ancestors.
bool shown(QQuickItem* item)
{
    return item && item->isVisible();
}

// Clicks an item once the scene has been laid out after the latest changes
// (rows and layouts place their children when the next frame is prepared).
void click(QmlHarness& h, QQuickItem* item)
{
    QVERIFY(item);
    QVERIFY(h.waitForFrame());
    h.click(item);
}

struct SignedOut : AppFixture {
    SignedOut()
    {
        AuthState* a = auth();
        QTRY_LOOP_IMPL(!a->loading(), 5000, 10);
    }
};

// A view of the module filling a shown harness window.
QQuickItem* showFilling(QmlHarness& h, const QString& type)
{
    QQuickItem* item = h.create(type);
    if (!item)
        return nullptr;
    item->setSize(h.view().size());
    if (!h.show())
        return nullptr;
    return item;
}
} // namespace

class TestLoginViews : public QObject {
    Q_OBJECT
private slots:
    void init() { m_guard = std::make_unique<QmlWarningGuard>(); }
    void cleanup()
    {
        const bool clean = m_guard->isClean();
        const QString report = m_guard->report();
        m_guard.reset();
        QVERIFY2(clean, qPrintable(report));
    }

    void loginViewFollowsItsScreen()
    {
        SignedOut f;
        QmlHarness h(QSize(1000, 760));
        QQuickItem* root = showFilling(h, QStringLiteral("LoginScreenView"));
        QVERIFY2(root, qPrintable(h.lastError()));
        auto* screen = qobject_cast<LoginScreen*>(root->property("screen").value<QObject*>());
        QVERIFY(screen);

        QQuickItem* sms = findItem(root, "smsField");
        QQuickItem* password = findItem(root, "passwordField");
        QQuickItem* nickname = findItem(root, "nicknameField");
        QQuickItem* forgot = findItem(root, "forgotButton");
        QVERIFY(sms && password && nickname && forgot);
        QVERIFY(!shown(sms));
        QVERIFY(shown(password) && shown(forgot) && !shown(nickname));
        QCOMPARE(findItems(root, "ruleChip").size(), 6);

        // Typing goes to the screen object; the chips follow the password.
        QQuickItem* accountInput = findItem(root, "accountField")->property("input").value<QQuickItem*>();
        accountInput->forceActiveFocus();
        for (char c : QByteArray("13800138000"))
            QTest::keyClick(&h.view(), c);
        QCOMPARE(screen->account(), QStringLiteral("13800138000"));
        screen->setPassword(QStringLiteral("abc1"));
        int green = 0;
        for (QQuickItem* chip : findItems(root, "ruleChip"))
            green += chip->property("color").value<QColor>() == QColor(0xE6, 0xF8, 0xF1) ? 1 : 0;
        QCOMPARE(green, 3);

        // Mode switch by tapping; the SMS field appears for a phone number.
        click(h, findItem(root, "modeRegister"));
        QCOMPARE(screen->mode(), LoginScreen::register_);
        QVERIFY(shown(sms) && shown(nickname) && !shown(forgot));
        QCOMPARE(findItem(root, "mainButton")->property("label").toString(), QStringLiteral("注册并登录"));
        screen->setAccount(QStringLiteral("li@example.com"));
        QVERIFY(!shown(sms));
        QCOMPARE(accountInput->property("text").toString(), QStringLiteral("li@example.com"));

        click(h, findItem(root, "modeSms"));
        QCOMPARE(screen->mode(), LoginScreen::smsLogin);
        QVERIFY(shown(sms) && !shown(password));
        QCOMPARE(findItem(root, "mainButton")->property("label").toString(), QStringLiteral("验证码登录"));
        screen->_startCountdown();
        QCOMPARE(findItem(root, "codeButton")->property("label").toString(), QStringLiteral("60s 后重试"));
        QVERIFY(!findItem(root, "codeButton")->isEnabled());

        click(h, findItem(root, "otherSignInLink"));
        QCOMPARE(screen->mode(), LoginScreen::passwordLogin);
        click(h, findItem(root, "registerLink"));
        QCOMPARE(screen->mode(), LoginScreen::register_);
        click(h, findItem(root, "registerLink"));
        QCOMPARE(screen->mode(), LoginScreen::passwordLogin);

        // A tap on the main button checks the input.
        screen->setAccount(QString());
        click(h, findItem(root, "mainButton"));
        QVERIFY(f.waitForNotice(QStringLiteral("请填写账号或手机号")));
    }

    void resetPageThroughTheRootWindow()
    {
        SignedOut f;
        f.service.onJson("POST", "/api/v1/auth/password/reset", Json { { "ok", true } });
        QmlHarness h(QSize(1000, 1000));
        QQuickItem* root = showFilling(h, QStringLiteral("Main"));
        QVERIFY2(root, qPrintable(h.lastError()));
        QQuickItem* place = nullptr;
        QTRY_VERIFY((place = findItem(root, "loginPlace")));
        QQuickItem* loginView = findItem(place, "loginView");
        QVERIFY(loginView);
        auto* login = qobject_cast<LoginScreen*>(loginView->property("screen").value<QObject*>());
        QVERIFY(login);
        login->setAccount(QStringLiteral("+86 138-0013-8000"));
        login->setPassword(QStringLiteral("Old-pass1"));

        // Leaving by the back control: no result, nothing changes.
        click(h, findItem(root, "forgotButton"));
        QQuickItem* pages = findItem(root, "pages");
        QQuickItem* resetView = nullptr;
        QTRY_VERIFY((resetView = findItem(pages, "forgotPasswordView")));
        auto* reset = qobject_cast<ForgotPasswordScreen*>(resetView->property("screen").value<QObject*>());
        QVERIFY(reset);
        QCOMPARE(reset->phone(), QStringLiteral("13800138000"));
        QCOMPARE(findItem(resetView, "phoneField")->property("text").toString(), QStringLiteral("13800138000"));
        QCOMPARE(findItems(resetView, "ruleChip").size(), 6);
        click(h, findItem(resetView, "backButton"));
        QTRY_COMPARE(f.navigator()->pendingCount(), 0);
        QTRY_VERIFY(!findItem(pages, "forgotPasswordView")); // the popped page is gone

        // Esc leaves it the same way, wherever the keyboard was.
        findItem(root, "accountField")->property("input").value<QQuickItem*>()->forceActiveFocus();
        login->openForgotPassword();
        QTRY_VERIFY((resetView = findItem(pages, "forgotPasswordView")));
        QTRY_VERIFY(resetView->hasActiveFocus());
        QTest::keyClick(&h.view(), Qt::Key_Escape);
        QTRY_COMPARE(f.navigator()->pendingCount(), 0);
        QTRY_VERIFY(!findItem(pages, "forgotPasswordView"));
        QCOMPARE(login->password(), QStringLiteral("Old-pass1"));
        QCOMPARE(login->password(), QStringLiteral("Old-pass1"));
        QVERIFY(f.noticeTexts.isEmpty());

        // A successful reset closes the page and hands the phone back.
        login->setAccount(QStringLiteral("li@example.com"));
        login->openForgotPassword();
        QTRY_VERIFY((resetView = findItem(pages, "forgotPasswordView")));
        reset = qobject_cast<ForgotPasswordScreen*>(resetView->property("screen").value<QObject*>());
        QCOMPARE(reset->phone(), QString());
        reset->setPhone(QStringLiteral("139 0000 1111"));
        reset->setSmsCode(QStringLiteral("123456"));
        reset->setNewPassword(QStringLiteral("New-pass1"));
        reset->setConfirmPassword(QStringLiteral("New-pass1"));
        click(h, findItem(resetView, "submitButton"));
        // Generous: under a loaded machine the page, the call and the return take a while.
        QVERIFY2(f.waitForNotice(QStringLiteral("密码已重置，请用新密码登录"), 15000),
                 qPrintable(f.noticeTexts.join(QLatin1Char('/'))));
        QCOMPARE(login->account(), QStringLiteral("13900001111"));
        QCOMPARE(login->password(), QString());
        QTRY_VERIFY(!findItem(pages, "forgotPasswordView"));
    }

    // Under the software scene graph (the test suite's renderer, remote
    // desktops) the decorated items are still drawn; only shadows may drop.
    void paintedUnderSoftwareRendering()
    {
        SignedOut f;
        QmlHarness h(QSize(1000, 760));
        QQuickItem* root = showFilling(h, QStringLiteral("LoginScreenView"));
        QVERIFY2(root, qPrintable(h.lastError()));
        QVERIFY(h.waitForFrame());
        const QImage grab = h.view().grabWindow();
        QVERIFY(!grab.isNull());
        const QColor page = QmlHarness::colorAt(grab, root, 0.02, 0.02);
        QCOMPARE(page, AppTheme::instance()->pageBackground);
        // The brand gradient runs from coral to pink: red, little green.
        const auto brand = [](const QColor& c) { return c.red() > 230 && c.green() < 140 && c.blue() > 80; };
        const QColor logo = QmlHarness::colorAt(grab, findItem(root, "logoTile"), 0.15, 0.5);
        QVERIFY2(brand(logo), qPrintable(logo.name()));
        const QColor button = QmlHarness::colorAt(grab, findItem(root, "mainButton"), 0.1, 0.5);
        QVERIFY2(brand(button), qPrintable(button.name()));
        // The selected tab is white on the soft-fill strip; the form card is
        // white on the page background.
        QCOMPARE(QmlHarness::colorAt(grab, findItem(root, "modePassword"), 0.1, 0.5), QColor(Qt::white));
        QCOMPARE(QmlHarness::colorAt(grab, findItem(root, "modeSms"), 0.1, 0.5), AppTheme::instance()->softFill);
        QCOMPARE(QmlHarness::colorAt(grab, findItem(root, "formCard"), 0.01, 0.5), QColor(Qt::white));
    }

    // Enter in the account field moves on; Tab reaches every control of the
    // form, each showing a focus ring while it holds the keyboard.
    void keyboardThroughTheForm()
    {
        SignedOut f;
        QmlHarness h(QSize(1000, 900));
        QQuickItem* root = showFilling(h, QStringLiteral("LoginScreenView"));
        QVERIFY2(root, qPrintable(h.lastError()));
        QVERIFY(h.waitForFrame());
        QQuickItem* account = findItem(root, "accountField")->property("input").value<QQuickItem*>();
        QQuickItem* password = findItem(root, "passwordField")->property("input").value<QQuickItem*>();
        account->forceActiveFocus();
        QTest::keyClick(&h.view(), Qt::Key_Return);
        QVERIFY(password->hasActiveFocus());

        const QStringList controls { "modePassword", "modeSms", "modeRegister", "accountField", "passwordField",
            "eyeButton", "forgotButton", "mainButton", "registerLink", "otherSignInLink" };
        QSet<QString> reached;
        for (int i = 0; i < 2 * controls.size(); ++i) {
            QTest::keyClick(&h.view(), Qt::Key_Tab);
            QQuickItem* focused = h.view().activeFocusItem();
            QVERIFY(focused);
            QQuickItem* control = focused;
            while (control && !controls.contains(control->objectName()))
                control = control->parentItem();
            QVERIFY2(
                control, qPrintable(QStringLiteral("Tab left the form: %1").arg(focused->metaObject()->className())));
            reached << control->objectName();
            // Fields show the accent border; the other controls their ring.
            if (auto* ring = control->findChild<QQuickItem*>(QStringLiteral("focusRing"), Qt::FindDirectChildrenOnly)) {
                QVERIFY2(ring->isVisible(), qPrintable(control->objectName()));
                QVERIFY(h.waitForFrame());
                const QImage grab = h.view().grabWindow();
                const QColor drawn = QmlHarness::colorAt(grab, ring, 0.5, 1.0 / ring->height());
                QVERIFY2(qAbs(drawn.red() - 0xFF) < 24 && drawn.green() < 120, qPrintable(drawn.name()));
            } else {
                QVERIFY2(control->objectName().endsWith(QLatin1String("Field")), qPrintable(control->objectName()));
                auto* frame = focused->property("background").value<QQuickItem*>();
                QVERIFY(frame->property("border").value<QObject*>()->property("width").toReal() > 0);
            }
        }
        QCOMPARE(reached, QSet<QString>(controls.begin(), controls.end()));
        // Space on a focused link works it.
        auto* screen = qobject_cast<LoginScreen*>(root->property("screen").value<QObject*>());
        findItem(root, "registerLink")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(&h.view(), Qt::Key_Space);
        QCOMPARE(screen->mode(), LoginScreen::register_);
    }

    void chipsWrap()
    {
        QmlHarness h;
        QQuickItem* chips = h.create(QStringLiteral("PasswordRuleChips"), { { "width", 120 } });
        QVERIFY2(chips, qPrintable(h.lastError()));
        QVERIFY(h.show());
        chips->setProperty("checks", PasswordPolicy::validate(QStringLiteral("Abc")).checksForView());
        QTRY_COMPARE(findItems(chips, "ruleChip").size(), 6);
        QList<QQuickItem*> items = findItems(chips, "ruleChip");
        QTRY_VERIFY(items.last()->y() > items.first()->y()); // onto further lines
        for (QQuickItem* chip : items)
            QVERIFY(chip->x() + chip->width() <= 120);
    }

private:
    std::unique_ptr<QmlWarningGuard> m_guard;
};

QTEST_MAIN(TestLoginViews)
#include "test_login_views.moc"
