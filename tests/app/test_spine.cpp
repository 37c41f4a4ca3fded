// The root view: the router's places follow the session, and the root carries
// out page, sheet, dialog and notice requests.
#include "app_fixture.h"
#include "auth_gate.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

namespace {
// Records every QML warning so a test can fail on any.
QStringList& qmlWarnings()
{
    static QStringList list;
    return list;
}
QtMessageHandler previousHandler = nullptr;
void recordWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // Only what the views say counts; the network stack's own chatter does not.
    const bool fromQml = msg.contains(QLatin1String(".qml")) || qstrncmp(ctx.category ? ctx.category : "", "qml", 3) == 0
                         || qstrncmp(ctx.category ? ctx.category : "", "js", 2) == 0;
    if ((type == QtWarningMsg || type == QtCriticalMsg) && fromQml)
        qmlWarnings() << msg;
    if (previousHandler)
        previousHandler(type, ctx, msg);
}

// Items made by repeaters or shown in popups are found through the visual tree.
QQuickItem* findItem(QQuickItem* from, const QString& name)
{
    if (!from)
        return nullptr;
    if (from->objectName() == name)
        return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = findItem(child, name))
            return hit;
    return nullptr;
}

struct RootView {
    QQuickView view;

    explicit RootView()
    {
        view.engine()->addImportPath(QStringLiteral(CORVANE_QML_DIR));
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        view.resize(1000, 700);
        view.setSource(QUrl(LiveApp::rootUrl()));
        view.show();
    }
    QString place() const
    {
        auto* loader = view.rootObject()->findChild<QObject*>(QStringLiteral("routerContent"));
        auto* item = loader ? loader->property("item").value<QObject*>() : nullptr;
        return item ? item->objectName() : QString();
    }
};
// Runs `task` and keeps its value, without a nested loop of its own.
QCoro::Task<> keepAnswer(QCoro::Task<int> task, std::optional<int>* into)
{
    *into = co_await std::move(task);
}

} // namespace

class TestSpine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(recordWarnings); }
    void init() { qmlWarnings().clear(); }
    void cleanup() { QVERIFY2(qmlWarnings().isEmpty(), qPrintable(qmlWarnings().join('\n'))); }

    void noSavedTokenShowsSplashThenLogin()
    {
        AppFixture f;
        RootView root;
        QCOMPARE(root.place(), QStringLiteral("splashPlace"));
        QTRY_COMPARE(root.place(), QStringLiteral("loginPlace"));
        QVERIFY(f.service.requests().isEmpty());
    }

    void acceptedTokenGoesHomeWithoutLogin()
    {
        AppFixture f;
        f.service.on("GET", "/api/v1/users/me", FakeReply::json(Json{{"id", "u1"}}).after(50));
        f.secrets->values.insert(AuthState::tokenKey, QStringLiteral("good"));
        RootView root;
        QStringList seen;
        auto* gate = root.view.rootObject()->findChild<AuthGate*>();
        QVERIFY(gate);
        QObject::connect(gate, &AuthGate::placeChanged, [&] { seen << QString::number(gate->place()); });
        QCOMPARE(root.place(), QStringLiteral("splashPlace"));
        QTRY_COMPARE(root.place(), QStringLiteral("homePlace"));
        QCOMPARE(seen, QStringList{QString::number(AuthGate::Home)});
    }

    void rejectedTokenShowsLoginAndIsGone()
    {
        AppFixture f;
        f.service.onJson("GET", "/api/v1/users/me", Json{{"message", "登录已失效"}}, 401);
        f.secrets->values.insert(AuthState::tokenKey, QStringLiteral("stale"));
        RootView root;
        QTRY_COMPARE(root.place(), QStringLiteral("loginPlace"));
        QVERIFY(!f.secrets->values.contains(AuthState::tokenKey));
    }

    void signInAndOutSwapThePlace()
    {
        AppFixture f;
        RootView root;
        QTRY_COMPARE(root.place(), QStringLiteral("loginPlace"));
        f.service.onJson("POST", "/api/v1/auth/login", Json{{"accessToken", "t"}, {"user", Json{{"id", "u"}}}});
        QVERIFY(await(f.auth()->login("a", "b")));
        QTRY_COMPARE(root.place(), QStringLiteral("homePlace"));
        QObject* firstHome = root.view.rootObject()->findChild<QObject*>(QStringLiteral("homePlace"));
        QPointer<QObject> guard(firstHome);
        f.service.onJson("POST", "/api/v1/auth/logout", Json::object());
        await(f.auth()->logout());
        QTRY_COMPARE(root.place(), QStringLiteral("loginPlace"));
        QTRY_VERIFY(!guard); // the shell is disposed on sign-out
    }

    void pagesSheetsAndDialogs()
    {
        AppFixture f;
        RootView root;
        QTRY_COMPARE(root.place(), QStringLiteral("loginPlace"));

        // A page that does not exist answers at once with no result.
        const QVariant none = await(f.navigator()->openPage(QStringLiteral("NoSuchScreen")));
        QVERIFY(!none.isValid());
        QCOMPARE(f.navigator()->pendingCount(), 0);

        // A dialog: the pressed button comes back; dismissing answers -1.
        auto pick = f.navigator()->showDialog(QStringLiteral("确认"), QStringLiteral("继续吗？"),
                                              {QStringLiteral("取消"), QStringLiteral("确定")});
        QQuickItem* button = nullptr;
        QTRY_VERIFY((button = findItem(root.view.contentItem(), 
                         QStringLiteral("dialogButton1"))));
        QMetaObject::invokeMethod(button, "clicked");
        QCOMPARE(await(std::move(pick)), 1);

        auto dismissed = f.navigator()->showDialog(QStringLiteral("t"), QStringLiteral("x"), {QStringLiteral("好")});
        QQuickItem* dialogText = nullptr;
        QTRY_VERIFY((dialogText = findItem(root.view.contentItem(), QStringLiteral("dialogText"))));
        QTest::keyClick(&root.view, Qt::Key_Escape);
        QCOMPARE(await(std::move(dismissed)), -1);
    }

    // The answer travels to the waiting screen as a queued call; deferred
    // deletes that run before it (QTest::qWait and nested loops run them
    // early) must not lose it. They did: the screen waited for ever.
    void anAnswerOutlivesEarlyDeferredDeletes()
    {
        AppFixture f;
        std::optional<int> answer;
        keepAnswer(f.navigator()->showDialog(QStringLiteral("t"), QStringLiteral("x"),
                       { QStringLiteral("取消"), QStringLiteral("确定") }),
            &answer);
        QCOMPARE(f.dialogs.size(), 1);
        f.navigator()->finish(f.dialogs.first().id, 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(answer.has_value());
        QCOMPARE(*answer, 1);
        QCOMPARE(f.navigator()->pendingCount(), 0);
    }
};

QTEST_MAIN(TestSpine)
#include "test_spine.moc"
