// Sign-in scenes: the three modes of the login screen with typed input, and
// the password reset page with its countdown running.
#include "forgot_password.h"
#include "login.h"
#include "scene.h"

namespace {

using screenshots::Scene;

// Shows the sign-in views alone, without the home shell, and fills them through their screen
// objects in place of typing. loginScreen() serves the three login scenes and returns null if the
// view or its screen object is missing; the reset scene takes the same steps itself. Where a code
// is sent, the reply is scripted first, since sendSms() calls the service.
LoginScreen* loginScreen(Scene& s)
{
    QQuickItem* view = s.showComponent(QStringLiteral("LoginScreenView"));
    if (!view)
        return nullptr;
    auto* screen = qobject_cast<LoginScreen*>(view->property("screen").value<QObject*>());
    if (!screen)
        s.fail(QStringLiteral("the login view has no screen object"));
    return screen;
}

CORVANE_SCENE("login-password", [](Scene& s) {
    LoginScreen* screen = loginScreen(s);
    if (!screen)
        return;
    screen->setAccount(QStringLiteral("13800000001"));
    // Half the rules met: the chips show both states.
    screen->setPassword(QStringLiteral("velmora2026"));
});

CORVANE_SCENE("login-sms", [](Scene& s) {
    s.service().setJson("POST", "/api/v1/auth/sms/send", Json { { "ok", true }, { "debugCode", "246810" } });
    LoginScreen* screen = loginScreen(s);
    if (!screen)
        return;
    screen->selectSmsLogin();
    screen->setAccount(QStringLiteral("13800000001"));
    screen->sendSms();
    // The scene types no code, so a filled smsCode() shows that the debugCode of the reply has
    // reached the screen.
    if (!s.waitUntil([&] { return screen->countdown() > 0 && !screen->smsCode().isEmpty(); }))
        s.fail(QStringLiteral("the code was not sent"));
});

CORVANE_SCENE("login-register", [](Scene& s) {
    LoginScreen* screen = loginScreen(s);
    if (!screen)
        return;
    screen->selectRegister();
    screen->setAccount(QStringLiteral("13800000009"));
    screen->setNickname(QStringLiteral("夜猫子"));
    screen->setPassword(QStringLiteral("Velmora@2026"));
});

CORVANE_SCENE("reset-password", [](Scene& s) {
    // This reply has no debugCode, so the scene enters a code itself further down.
    s.service().setJson("POST", "/api/v1/auth/sms/send", Json { { "ok", true } });
    QQuickItem* view = s.showComponent(QStringLiteral("ForgotPasswordScreenView"));
    if (!view)
        return;
    auto* screen = qobject_cast<ForgotPasswordScreen*>(view->property("screen").value<QObject*>());
    if (!screen) {
        s.fail(QStringLiteral("the reset view has no screen object"));
        return;
    }
    screen->setPhone(QStringLiteral("13800000001"));
    screen->sendSms();
    screen->setSmsCode(QStringLiteral("123456"));
    screen->setNewPassword(QStringLiteral("Velmora 2026"));
    screen->setConfirmPassword(QStringLiteral("Velmora 2026"));
    // The fields are filled without waiting for the reply. The wait comes last, so the picture is
    // taken with the countdown above zero.
    if (!s.waitUntil([&] { return screen->countdown() > 0; }))
        s.fail(QStringLiteral("the code was not sent"));
});

} // namespace
