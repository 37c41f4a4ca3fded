// The account views load without a single QML warning, follow their screen
// objects, and work inside the root window (page opened, result back).
#include "app_fixture.h"
#include "forgot_password.h"
#include "login.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

namespace {
QStringList g_warnings;
QtMessageHandler g_previous = nullptr;

void collectWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings << message;
    if (g_previous)
        g_previous(type, context, message);
}

// Finds a visual descendant by object name (delegates included).
QQuickItem* findItem(QQuickItem* root, const QString& name)
{
    if (!root)
        return nullptr;
    for (QQuickItem* child : root->childItems()) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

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

// Visible in the scene: the item and all its ancestors.
bool shown(QQuickItem* item) { return item && item->isVisible(); }

void click(QQuickView& view, QQuickItem* item)
{
    QVERIFY(item);
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
}

struct SignedOut : AppFixture {
    SignedOut()
    {
        AuthState* a = auth();
        QTRY_LOOP_IMPL(!a->loading(), 5000, 10);
    }
};

bool showView(QQuickView& view, const QString& url, QSize size = QSize(1000, 760))
{
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(size);
    view.setSource(QUrl(url));
    if (view.status() != QQuickView::Ready)
        return false;
    view.show();
    return QTest::qWaitForWindowExposed(&view);
}
} // namespace

class TestLoginViews : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(collectWarnings); }
    void init() { g_warnings.clear(); }
    void cleanup() { QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(QLatin1Char('\n')))); }

    void loginViewFollowsItsScreen()
    {
        SignedOut f;
        QQuickView view;
        QVERIFY(showView(view, QStringLiteral("qrc:/Corvane/screens/LoginScreenView.qml")));
        QQuickItem* root = view.rootObject();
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
            QTest::keyClick(&view, c);
        QCOMPARE(screen->account(), QStringLiteral("13800138000"));
        screen->setPassword(QStringLiteral("abc1"));
        int green = 0;
        for (QQuickItem* chip : findItems(root, "ruleChip"))
            green += chip->property("color").value<QColor>() == QColor(0xE6, 0xF8, 0xF1) ? 1 : 0;
        QCOMPARE(green, 3);

        // Mode switch by tapping; the SMS field appears for a phone number.
        click(view, findItem(root, "modeRegister"));
        QCOMPARE(screen->mode(), LoginScreen::register_);
        QVERIFY(shown(sms) && shown(nickname) && !shown(forgot));
        QCOMPARE(findItem(root, "mainButton")->property("label").toString(), QStringLiteral("注册并登录"));
        screen->setAccount(QStringLiteral("li@example.com"));
        QVERIFY(!shown(sms));
        QCOMPARE(accountInput->property("text").toString(), QStringLiteral("li@example.com"));

        click(view, findItem(root, "modeSms"));
        QCOMPARE(screen->mode(), LoginScreen::smsLogin);
        QVERIFY(shown(sms) && !shown(password));
        QCOMPARE(findItem(root, "mainButton")->property("label").toString(), QStringLiteral("验证码登录"));
        screen->_startCountdown();
        QCOMPARE(findItem(root, "codeButton")->property("label").toString(), QStringLiteral("60s 后重试"));
        QVERIFY(!findItem(root, "codeButton")->isEnabled());

        click(view, findItem(root, "otherSignInLink"));
        QCOMPARE(screen->mode(), LoginScreen::passwordLogin);
        click(view, findItem(root, "registerLink"));
        QCOMPARE(screen->mode(), LoginScreen::register_);
        click(view, findItem(root, "registerLink"));
        QCOMPARE(screen->mode(), LoginScreen::passwordLogin);

        // A tap on the main button checks the input.
        screen->setAccount(QString());
        click(view, findItem(root, "mainButton"));
        QVERIFY(f.waitForNotice(QStringLiteral("请填写账号或手机号")));
    }

    void resetPageThroughTheRootWindow()
    {
        SignedOut f;
        f.service.onJson("POST", "/api/v1/auth/password/reset", Json{{"ok", true}});
        QQuickView view;
        QVERIFY(showView(view, QStringLiteral("qrc:/Corvane/qml/Main.qml"), QSize(1000, 1000)));
        QQuickItem* root = view.rootObject();
        QQuickItem* place = nullptr;
        QTRY_VERIFY((place = findItem(root, "loginPlace")));
        QQuickItem* loginView = findItem(place, "loginView");
        QVERIFY(loginView);
        auto* login = qobject_cast<LoginScreen*>(loginView->property("screen").value<QObject*>());
        QVERIFY(login);
        login->setAccount(QStringLiteral("+86 138-0013-8000"));
        login->setPassword(QStringLiteral("Old-pass1"));

        // Leaving by the back control: no result, nothing changes.
        click(view, findItem(root, "forgotButton"));
        QQuickItem* pages = findItem(root, "pages");
        QQuickItem* resetView = nullptr;
        QTRY_VERIFY((resetView = findItem(pages, "forgotPasswordView")));
        auto* reset = qobject_cast<ForgotPasswordScreen*>(resetView->property("screen").value<QObject*>());
        QVERIFY(reset);
        QCOMPARE(reset->phone(), QStringLiteral("13800138000"));
        QCOMPARE(findItem(resetView, "phoneField")->property("text").toString(), QStringLiteral("13800138000"));
        QCOMPARE(findItems(resetView, "ruleChip").size(), 6);
        click(view, findItem(resetView, "backButton"));
        QTRY_COMPARE(f.navigator()->pendingCount(), 0);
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
        click(view, findItem(resetView, "submitButton"));
        QVERIFY(f.waitForNotice(QStringLiteral("密码已重置，请用新密码登录")));
        QCOMPARE(login->account(), QStringLiteral("13900001111"));
        QCOMPARE(login->password(), QString());
        QTRY_VERIFY(!findItem(pages, "forgotPasswordView"));
    }

    void chipsWrap()
    {
        QQuickView view;
        QVERIFY(showView(view, QStringLiteral("qrc:/Corvane/widgets/PasswordRuleChips.qml")));
        QQuickItem* chips = view.rootObject();
        view.setResizeMode(QQuickView::SizeViewToRootObject);
        chips->setWidth(120);
        chips->setProperty("checks", PasswordPolicy::validate(QStringLiteral("Abc")).checksForView());
        QTRY_COMPARE(findItems(chips, "ruleChip").size(), 6);
        QList<QQuickItem*> items = findItems(chips, "ruleChip");
        QTRY_VERIFY(items.last()->y() > items.first()->y()); // onto further lines
        for (QQuickItem* chip : items)
            QVERIFY(chip->x() + chip->width() <= 120);
    }
};

QTEST_MAIN(TestLoginViews)
#include "test_login_views.moc"
