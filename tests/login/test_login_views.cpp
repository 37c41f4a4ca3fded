// The account views load without a single QML warning, follow their screen
// objects, and work inside the root window (page opened, result back).
#include "app_fixture.h"
#include "forgot_password.h"
#include "login.h"
#include "qml_harness.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

namespace {
// Walks the visual children depth first and lists a match before the matches inside it. The root
// itself is not tested, and a null root gives an empty list, so a missing parent shows up as a
// wrong count rather than a crash.
QList<QQuickItem*> findItems(QQuickItem* root, const QString& name)
{
    QList<QQuickItem*> out;
    if (!root)
        return out;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            out << child;
        // Descends into matching children too, so items of the same name nested in each other are
        // all found.
        out << findItems(child, name);
    }
    return out;
}

QQuickItem* findItem(QQuickItem* root, const QString& name) { return QmlHarness::findItem(root, name); }

// Visible in the scene: the item and all its ancestors.
bool shown(QQuickItem* item) { return item && item->isVisible(); }

// Clicks an item once the scene has been laid out after the latest changes
// (rows and layouts place their children when the next frame is prepared).
void click(QmlHarness& h, QQuickItem* item)
{
    // A failed check in this helper records the failure and returns from the helper, not from the
    // test that called it.
    QVERIFY(item);
    QVERIFY(h.waitForFrame());
    h.click(item);
}

// An application fixture whose start-up sign-in check has finished without anybody being signed in
// by the test. Views created after it do not see the loading phase.
struct SignedOut : AppFixture {
    SignedOut()
    {
        AuthState* a = auth();
        // Polls every 10 ms for up to 5 s while events are processed. The macro only waits; it
        // does not record a failure when the time runs out.
        QTRY_LOOP_IMPL(!a->loading(), 5000, 10);
    }
};

// A view of the module filling a shown harness window.
QQuickItem* showFilling(QmlHarness& h, const QString& type)
{
    // Returns null when the component cannot be created or the window is not shown; callers then
    // print the harness's lastError(). The size is set before showing, so the first layout already
    // uses the whole window.
    QQuickItem* item = h.create(type);
    if (!item)
        return nullptr;
    item->setSize(h.view().size());
    if (!h.show())
        return nullptr;
    return item;
}
} // namespace

// Each test loads a view through the harness, finds controls by objectName and checks them against
// the screen object behind the view's "screen" property. The per-test warning guard turns a QML
// warning anywhere in the test into a failure during cleanup().
class TestLoginViews : public QObject {
    Q_OBJECT
private slots:
    void init() { m_guard = std::make_unique<QmlWarningGuard>(); }
    void cleanup()
    {
        // The verdict and the report are copied out and the guard destroyed before the check,
        // because a failing QVERIFY2 returns at once and would leave the guard alive past this
        // test.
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
        // The cast gives null if the property is empty or holds another type, so it is checked
        // before use.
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
        // Key events sent to the view go to the item with active focus, so the inner input of the
        // field needs it before the digits are typed.
        accountInput->forceActiveFocus();
        for (char c : QByteArray("13800138000"))
            QTest::keyClick(&h.view(), c);
        QCOMPARE(screen->account(), QStringLiteral("13800138000"));
        screen->setPassword(QStringLiteral("abc1"));
        // Counts the chips by their fill colour: "abc1" must turn exactly three of the six green.
        int green = 0;
        for (QQuickItem* chip : findItems(root, "ruleChip"))
            green += chip->property("color").value<QColor>() == QColor(0xE6, 0xF8, 0xF1) ? 1 : 0;
        QCOMPARE(green, 3);

        // Mode switch by tapping; the SMS field appears for a phone number.
        click(h, findItem(root, "modeRegister"));
        QCOMPARE(screen->mode(), LoginScreen::register_);
        // The SMS field shows here because the account still holds the phone number typed above;
        // the email address set below hides it in the same mode.
        QVERIFY(shown(sms) && shown(nickname) && !shown(forgot));
        QCOMPARE(findItem(root, "mainButton")->property("label").toString(), QStringLiteral("注册并登录"));
        screen->setAccount(QStringLiteral("li@example.com"));
        QVERIFY(!shown(sms));
        // The opposite direction to the typing above: a change made on the screen object must
        // reach the input, even after the user has edited it.
        QCOMPARE(accountInput->property("text").toString(), QStringLiteral("li@example.com"));

        click(h, findItem(root, "modeSms"));
        QCOMPARE(screen->mode(), LoginScreen::smsLogin);
        // The account is still an email address, so in this mode the SMS field is shown whatever
        // the account looks like.
        QVERIFY(shown(sms) && !shown(password));
        QCOMPARE(findItem(root, "mainButton")->property("label").toString(), QStringLiteral("验证码登录"));
        // Starting the countdown directly avoids requesting a code; the label must read the full
        // 60 seconds at once and the button must be disabled.
        screen->_startCountdown();
        QCOMPARE(findItem(root, "codeButton")->property("label").toString(), QStringLiteral("60s 后重试"));
        QVERIFY(!findItem(root, "codeButton")->isEnabled());

        click(h, findItem(root, "otherSignInLink"));
        QCOMPARE(screen->mode(), LoginScreen::passwordLogin);
        // The same link works as a toggle: the first tap goes to registration, the second back to
        // password login.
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
        f.service.onJson("POST", "/api/v1/auth/password/reset", Json{{"ok", true}});
        QmlHarness h(QSize(1000, 1000));
        QQuickItem* root = showFilling(h, QStringLiteral("Main"));
        QVERIFY2(root, qPrintable(h.lastError()));
        QQuickItem* place = nullptr;
        // The lookup is part of the polled condition, so it is repeated until the login area
        // exists.
        QTRY_VERIFY((place = findItem(root, "loginPlace")));
        QQuickItem* loginView = findItem(place, "loginView");
        QVERIFY(loginView);
        auto* login = qobject_cast<LoginScreen*>(loginView->property("screen").value<QObject*>());
        QVERIFY(login);
        // Written with country code and hyphens on purpose: "+86 138-0013-8000" must arrive in the
        // reset page as "13800138000".
        login->setAccount(QStringLiteral("+86 138-0013-8000"));
        login->setPassword(QStringLiteral("Old-pass1"));

        // Leaving by the back control: no result, nothing changes.
        click(h, findItem(root, "forgotButton"));
        // Searching below "pages" limits the lookup to pages opened on top, and the same item
        // serves to check that they are removed.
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
        // Leaving without a result must keep the typed password; the successful reset further down
        // clears it.
        QCOMPARE(login->password(), QStringLiteral("Old-pass1"));
        QVERIFY(f.noticeTexts.isEmpty());

        // A successful reset closes the page and hands the phone back.
        login->setAccount(QStringLiteral("li@example.com"));
        login->openForgotPassword();
        QTRY_VERIFY((resetView = findItem(pages, "forgotPasswordView")));
        // The second opening makes a new page with its own screen object. Both pointers are
        // fetched again, since the earlier ones belong to the page that was removed.
        reset = qobject_cast<ForgotPasswordScreen*>(resetView->property("screen").value<QObject*>());
        // An email account is not a phone number, so nothing is filled in, unlike the first
        // opening.
        QCOMPARE(reset->phone(), QString());
        reset->setPhone(QStringLiteral("139 0000 1111"));
        reset->setSmsCode(QStringLiteral("123456"));
        reset->setNewPassword(QStringLiteral("New-pass1"));
        reset->setConfirmPassword(QStringLiteral("New-pass1"));
        click(h, findItem(resetView, "submitButton"));
        QVERIFY(f.waitForNotice(QStringLiteral("密码已重置，请用新密码登录")));
        // The phone comes back without its spaces ("139 0000 1111" becomes "13900001111") and
        // replaces the email address; the old password is emptied because it no longer applies.
        QCOMPARE(login->account(), QStringLiteral("13900001111"));
        QCOMPARE(login->password(), QString());
        QTRY_VERIFY(!findItem(pages, "forgotPasswordView"));
    }

    void chipsWrap()
    {
        QmlHarness h;
        QQuickItem* chips = h.create(QStringLiteral("PasswordRuleChips"), {{"width", 120}});
        QVERIFY2(chips, qPrintable(h.lastError()));
        QVERIFY(h.show());
        // The checks come from the real password policy, so the chips receive the same data shape
        // as in the account views. Setting them after show() also tests that the chips follow a
        // change.
        chips->setProperty("checks", PasswordPolicy::validate(QStringLiteral("Abc")).checksForView());
        QTRY_COMPARE(findItems(chips, "ruleChip").size(), 6);
        // The list is in child order, so first() and last() are the two ends of the flow, and a
        // larger y for the last chip means that it wrapped.
        QList<QQuickItem*> items = findItems(chips, "ruleChip");
        QTRY_VERIFY(items.last()->y() > items.first()->y()); // onto further lines
        // With the width fixed at 120, each chip's right edge must stay inside; a chip at x 70
        // could be at most 50 wide.
        for (QQuickItem* chip : items)
            QVERIFY(chip->x() + chip->width() <= 120);
    }

private:
    std::unique_ptr<QmlWarningGuard> m_guard;
};

QTEST_MAIN(TestLoginViews)
#include "test_login_views.moc"
