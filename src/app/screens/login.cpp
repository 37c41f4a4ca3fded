#include "login.h"

#include "app_context.h"
#include "auth_state.h"
#include "navigator.h"
#include "notices.h"

#include <QPointer>

namespace {
bool isAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

LoginScreen::LoginScreen(QObject* parent) : QObject(parent)
{
    connect(&m_countdown, &ResendCountdown::secondsChanged, this, &LoginScreen::codeButtonChanged);
}

QString LoginScreen::_normalizeAccount(const QString& raw)
{
    QString text;
    const QString trimmed = raw.trimmed();
    text.reserve(trimmed.size());
    for (const QChar c : trimmed) {
        if (!c.isSpace() && c != u'-')
            text.append(c);
    }
    if (text.startsWith(QLatin1String("+86")))
        text.remove(0, 3);
    if (text.size() == 13 && text.startsWith(QLatin1String("86")) && isAsciiDigits(QStringView(text).mid(2)))
        text.remove(0, 2);
    return text;
}

bool LoginScreen::_isPhone(const QString& text)
{
    // A mainland mobile number: 1, then 3-9, then nine more ASCII digits.
    return text.size() == 11 && text[0] == u'1' && text[1] >= u'3' && text[1] <= u'9' && isAsciiDigits(text);
}

bool LoginScreen::smsFieldShown() const
{
    if (m_mode == smsLogin)
        return true;
    return m_mode == register_ && _isPhone(_normalizeAccount(m_account));
}

void LoginScreen::setMode(AuthMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    emit modeChanged();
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

void LoginScreen::setSendingCode(bool on)
{
    if (m_sendingCode == on)
        return;
    m_sendingCode = on;
    emit codeButtonChanged();
}

void LoginScreen::_showMsg(const QString& text)
{
    if (AppContext* ctx = AppContext::instance())
        ctx->notices()->show(text);
}

void LoginScreen::_startCountdown() { m_countdown.start(); }

QCoro::Task<> LoginScreen::_sendSms()
{
    // The code button reacts only when no code is pending and none is on its way.
    if (!codeButtonEnabled())
        co_return;
    const QString phone = _normalizeAccount(m_account);
    if (!_isPhone(phone)) {
        _showMsg(QStringLiteral("请输入正确的 11 位中国大陆手机号"));
        co_return;
    }
    const QString scene = m_mode == register_ ? QStringLiteral("register") : QStringLiteral("login");
    setSendingCode(true);

    QPointer<LoginScreen> self(this);
    Json reply;
    std::optional<QString> failure;
    try {
        reply = co_await AppContext::instance()->api().sendSmsCode(phone, scene);
    } catch (const ApiException& e) {
        failure = e.message;
    } catch (...) {
        if (self)
            setSendingCode(false);
        throw;
    }
    if (!self)
        co_return;
    if (failure) {
        _showMsg(*failure);
        setSendingCode(false);
        co_return;
    }
    const QString code = smsDebugCode(reply);
    if (!code.isEmpty())
        setSmsCode(code);
    _startCountdown();
    _showMsg(code.isEmpty() ? QStringLiteral("验证码已发送（模拟短信请查看服务端日志）")
                            : QStringLiteral("模拟验证码已发送并自动填入：") + code);
    setSendingCode(false);
}

QCoro::Task<> LoginScreen::_submit()
{
    // The main button does not react while busy; the keyboard's submit neither.
    if (m_submitting)
        co_return;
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
    if (mode == register_ && !phone.isEmpty() && code.isEmpty()) {
        _showMsg(QStringLiteral("手机号注册请先获取并填写短信验证码"));
        co_return;
    }

    setSubmitting(true);
    QPointer<LoginScreen> self(this);
    QPointer<AuthState> auth(AppContext::instance()->auth());
    bool ok = false;
    try {
        switch (mode) {
        case smsLogin:
            ok = co_await auth->loginByPhone(phone, code);
            break;
        case register_: {
            std::optional<QString> smsCode;
            if (!phone.isEmpty())
                smsCode = code;
            const bool isEmail = account.contains(u'@');
            ok = co_await auth->registerUser(account, password, nickname, isEmail, smsCode);
            break;
        }
        case passwordLogin:
            ok = co_await auth->login(account, password);
            break;
        }
    } catch (...) {
        if (self)
            setSubmitting(false);
        throw;
    }
    if (!self)
        co_return;
    setSubmitting(false);
    if (!ok) {
        const QString error = auth ? auth->errorText() : QString();
        _showMsg(error.isEmpty() ? QStringLiteral("操作失败") : error);
    }
}

QCoro::Task<> LoginScreen::_openForgotPassword()
{
    const QString account = _normalizeAccount(m_account);
    QVariantMap args;
    if (_isPhone(account))
        args.insert(QStringLiteral("phone"), account);

    QPointer<LoginScreen> self(this);
    const QVariant result =
        co_await AppContext::instance()->navigator()->openPage(QStringLiteral("ForgotPasswordScreen"), args);
    if (!self || !result.isValid() || result.isNull())
        co_return;
    setAccount(result.toString());
    setPassword(QString());
    setSmsCode(QString());
    setMode(passwordLogin);
    _showMsg(QStringLiteral("密码已重置，请用新密码登录"));
}

void LoginScreen::sendSms() { _sendSms(); }

void LoginScreen::submit() { _submit(); }

void LoginScreen::openForgotPassword() { _openForgotPassword(); }
