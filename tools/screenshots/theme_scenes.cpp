// Scenes of the shared look: the start-up screen, a gallery of every shared
// display element, and whatever the login place shows.
#include "scene.h"

using screenshots::Scene;

CORVANE_SCENE("splash", [](Scene& s) {
    // A saved session whose check is still running keeps the router on the
    // splash screen.
    s.app().secrets->values.insert(AuthState::tokenKey, QStringLiteral("tok-splash"));
    s.service().on("GET", QStringLiteral("/api/v1/users/me"),
        FakeReply::json(Json { { "id", "u1" }, { "nickname", "星河" } }).after(60000));
    if (!s.showMain())
        return;
    if (!s.waitUntil([&] { return s.find(QStringLiteral("splashPlace")) != nullptr; }))
        s.fail(QStringLiteral("the splash place did not show"));
});

CORVANE_SCENE("login-place", [](Scene& s) {
    // Nobody signed in: the router settles on the login place.
    if (!s.showMain())
        return;
    if (!s.waitUntil([&] { return !s.app().auth()->loading(); }))
        s.fail(QStringLiteral("the session restore did not finish"));
});

CORVANE_SCENE("elements", [](Scene& s) {
    s.service().on("GET", QStringLiteral("/uploads/cover-1.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(360, 440), QColor(0x3A, 0x1C, 0x71), QColor(0xFF, 0xAF, 0x7B)),
            "image/png"));
    s.service().on("GET", QStringLiteral("/uploads/cover-2.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(360, 440), QColor(0x0F, 0x9B, 0x8E), QColor(0x1E, 0x3C, 0x72)),
            "image/png"));
    s.service().on("GET", QStringLiteral("/uploads/avatar-1.png"),
        FakeReply::raw(200, Scene::samplePicture(QSize(160, 160), QColor(0xF7, 0x97, 0x1E), QColor(0xD3, 0x1B, 0x77)),
            "image/png"));
    s.showUrl(QUrl(QStringLiteral("qrc:/screenshots/ElementsGallery.qml")));
});

CORVANE_SCENE("dialog", [](Scene& s) {
    // The root's dialog in the theme, over the login place.
    if (!s.showMain())
        return;
    if (!s.waitUntil([&] { return !s.app().auth()->loading(); })) {
        s.fail(QStringLiteral("the session restore did not finish"));
        return;
    }
    // Left running: the dialog stays open for the picture.
    auto pending = s.app().navigator()->showDialog(QStringLiteral("退出登录"), QStringLiteral("确定要退出当前账号吗？"),
        { QStringLiteral("取消"), QStringLiteral("退出") });
    Q_UNUSED(pending);
    if (!s.waitUntil([&] { return s.find(QStringLiteral("dialogText")) != nullptr; }))
        s.fail(QStringLiteral("the dialog did not open"));
});

CORVANE_SCENE("notice", [](Scene& s) {
    // A transient notice in the theme, over the login place.
    if (!s.showMain())
        return;
    if (!s.waitUntil([&] { return !s.app().auth()->loading(); })) {
        s.fail(QStringLiteral("the session restore did not finish"));
        return;
    }
    s.app().notices()->show(QStringLiteral("网络连接失败，请检查服务是否启动"), 60000);
    QQuickItem* notice = s.find(QStringLiteral("notice"));
    if (!notice || !s.waitUntil([&] { return notice->opacity() >= 1.0; }))
        s.fail(QStringLiteral("the notice did not show"));
});
