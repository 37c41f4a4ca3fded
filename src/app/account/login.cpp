/*
 * Drives one form through three modes and hands the checked input to AuthState. _submit() copies
 * the fields, runs the checks that apply to the mode, starts the matching session call and shows a
 * refusal; a success shows nothing here. _openForgotPassword() waits on the reset page and, when
 * it returns a number, refills the form for a password sign-in. Both go on after the call that
 * started them, so each finds out after its wait whether the screen still exists before touching
 * it.
 */
#include "login.h"

#include "app_context.h"
#include "auth_state.h"
#include "navigator.h"
#include "notices.h"

LoginScreen::LoginScreen(QObject* parent)
    : ScreenBase(parent)
    , SmsCodeScreen(this, m_guard, QStringLiteral("验证码已发送（模拟短信请查看服务端日志）"),
          [this] { return codeRequest(); })
{
    connect(&m_codes, &SmsCodeSender::codeReceived, this, &LoginScreen::setSmsCode);
}

SmsCodeSender::Request LoginScreen::codeRequest() const
{
    // Every mode but registration asks as "login".
    return { m_account, m_mode == register_ ? QStringLiteral("register") : QStringLiteral("login") };
}

bool LoginScreen::smsFieldShown() const
{
    if (m_mode == smsLogin)
        return true;
    // Judged on the normalized account, as in _submit(), so the field is there exactly when
    // registration demands a code.
    return m_mode == register_ && _isPhone(_normalizeAccount(m_account));
}

void LoginScreen::setMode(AuthMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
    // smsFieldShown depends on mode and account, so both setters raise this besides their own
    // signal.
    emit formChanged();
}

void LoginScreen::setAccount(const QString& text)
{
    if (m_account == text)
        return;
    m_account = text;
    emit accountChanged();
    emit formChanged();
}

void LoginScreen::setPassword(const QString& text)
{
    if (m_password == text)
        return;
    m_password = text;
    // The rule chips follow every change of the field (passwordChecks notifies with it).
    emit passwordChanged();
}

void LoginScreen::setNickname(const QString& text)
{
    if (m_nickname == text)
        return;
    m_nickname = text;
    emit nicknameChanged();
}

void LoginScreen::setSmsCode(const QString& text)
{
    if (m_smsCode == text)
        return;
    m_smsCode = text;
    emit smsCodeChanged();
}

void LoginScreen::setPasswordHidden(bool hidden)
{
    if (m_passwordHidden == hidden)
        return;
    m_passwordHidden = hidden;
    emit passwordHiddenChanged();
}

void LoginScreen::setSubmitting(bool on)
{
    if (m_submitting == on)
        return;
    m_submitting = on;
    emit submittingChanged();
}

void LoginScreen::_showMsg(const QString& text)
{
    notify(text);
}

namespace {
// The session's word on a refused sign-in, read once the wait is over.
QString signInError()
{
    // Either pointer may be null; the empty text then makes _submit() fall back to its general
    // message.
    AppContext* ctx = AppContext::instance();
    AuthState* auth = ctx ? ctx->auth() : nullptr;
    return auth ? auth->errorText() : QString();
}
} // namespace

QCoro::Task<> LoginScreen::_submit()
{
    // The main button does not react while busy; the keyboard's submit neither.
    if (m_submitting)
        co_return;
    // Working on copies keeps the request as submitted if the user edits the form or switches the
    // mode during the wait.
    const AuthMode mode = m_mode;
    const QString account = _normalizeAccount(m_account);
    const QString phone = _isPhone(account) ? account : QString();
    const QString code = m_smsCode.trimmed();
    const QString nickname = m_nickname.trimmed();
    const QString password = m_password;

    if (account.isEmpty()) {
        _showMsg(mode == smsLogin ? QStringLiteral("请填写手机号") : QStringLiteral("请填写账号或手机号"));
        co_return;
    }
    if (mode == smsLogin && phone.isEmpty()) {
        _showMsg(QStringLiteral("验证码登录请输入 11 位中国大陆手机号"));
        co_return;
    }
    if (mode == smsLogin && code.isEmpty()) {
        _showMsg(QStringLiteral("请填写短信验证码"));
        co_return;
    }
    if (mode != smsLogin) {
        if (password.isEmpty()) {
            _showMsg(QStringLiteral("请填写密码"));
            co_return;
        }
        // Password sign-in is held to the policy too: "abc12345", with no capital and no special
        // character, is refused without a request.
        const PasswordValidation verdict = PasswordPolicy::validate(password);
        if (!verdict.ok) {
            _showMsg(verdict.message);
            co_return;
        }
    }
    if (mode == register_ && nickname.isEmpty()) {
        _showMsg(QStringLiteral("请填写昵称"));
        co_return;
    }
    // A registration without a phone number needs no code, so only a mobile number is stopped
    // here.
    if (mode == register_ && !phone.isEmpty() && code.isEmpty()) {
        _showMsg(QStringLiteral("手机号注册请先获取并填写短信验证码"));
        co_return;
    }

    setSubmitting(true);
    AuthState* auth = AppContext::instance()->auth();
    // Started here; the guard below awaits it.
    const auto start = [&]() -> QCoro::Task<bool> {
        switch (mode) {
        case smsLogin:
            return auth->loginByPhone(phone, code);
        case register_: {
            std::optional<QString> smsCode;
            if (!phone.isEmpty())
                smsCode = code;
            // The "@" alone decides: "tom@x" registers as e-mail, "tom" does not; for both smsCode
            // stays unset, as only a phone account carries one.
            const bool isEmail = account.contains(u'@');
            return auth->registerUser(account, password, nickname, isEmail, smsCode);
        }
        case passwordLogin:
            break;
        }
        return auth->login(account, password);
    };
    // start() is no coroutine: it runs through its by-reference captures here and returns the task
    // before _submit() suspends.
    QCoro::Task<bool> call = start();
    const auto signedIn = co_await m_guard.call(std::move(call));
    if (!signedIn)
        co_return; // the screen has gone
    setSubmitting(false);
    // A broken answer is the caller's to hear of; a refusal the session
    // keeps as its error, shown here.
    signedIn->passOnFault();
    if (signedIn->ok() && !signedIn->value()) {
        const QString error = signInError();
        _showMsg(error.isEmpty() ? QStringLiteral("操作失败") : error);
    }
}

QCoro::Task<> LoginScreen::_openForgotPassword()
{
    const QString account = _normalizeAccount(m_account);
    std::optional<QString> phone;
    if (_isPhone(account))
        phone = account;

    const ScreenGuard::Life life = m_guard.life();
    QCoro::Task<std::optional<QString>> page = AppContext::instance()->navigator()->openForgotPassword(phone);
    const std::optional<QString> resetFor = co_await std::move(page);
    // No number means the page closed without a reset; the form then keeps what was typed.
    if (!life || !resetFor)
        co_return;
    // The account becomes the number that was reset, even if another was typed, and password
    // sign-in is chosen whatever mode was open.
    setAccount(*resetFor);
    setPassword(QString());
    setSmsCode(QString());
    setMode(passwordLogin);
    _showMsg(QStringLiteral("密码已重置，请用新密码登录"));
}

void LoginScreen::submit() { _submit(); }

void LoginScreen::openForgotPassword() { _openForgotPassword(); }
