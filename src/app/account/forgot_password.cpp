/*
 * Runs the password reset form. The view writes the fields through setters that signal only on a
 * real change, and a code reported by m_codes lands in the same setter as a typed one. Submitting
 * checks phone, code, password and repetition in that order, stops at the first failure with its
 * notice, then sends the reset and closes the page on success. m_submitting spans the request and
 * turns away a second submit.
 */
#include "forgot_password.h"

#include "account_rules.h"
#include "app_context.h"
#include "auth_api.h"
#include "navigator.h"
#include "notices.h"

ForgotPasswordScreen::ForgotPasswordScreen(QObject* parent)
    : ScreenBase(parent)
    , SmsCodeScreen(this, m_guard, QStringLiteral("验证码已发送，请查收短信"), [this] { return codeRequest(); })
{
    connect(&m_codes, &SmsCodeSender::codeReceived, this, &ForgotPasswordScreen::setSmsCode);
}

SmsCodeSender::Request ForgotPasswordScreen::codeRequest() const
{
    return { m_phone, QStringLiteral("reset_password") };
}

void ForgotPasswordScreen::applyArgs(const QVariant& args)
{
    // A missing key, or arguments that are no map, give an invalid variant here, and the field
    // keeps its text.
    const QVariant phone = args.toMap().value(QStringLiteral("phone"));
    if (phone.isValid() && !phone.isNull())
        setPhone(phone.toString());
}

void ForgotPasswordScreen::setPhone(const QString& text)
{
    if (m_phone == text)
        return;
    m_phone = text;
    emit phoneChanged();
}

void ForgotPasswordScreen::setSmsCode(const QString& text)
{
    if (m_smsCode == text)
        return;
    m_smsCode = text;
    emit smsCodeChanged();
}

void ForgotPasswordScreen::setNewPassword(const QString& text)
{
    if (m_newPassword == text)
        return;
    m_newPassword = text;
    emit newPasswordChanged();
}

void ForgotPasswordScreen::setConfirmPassword(const QString& text)
{
    if (m_confirmPassword == text)
        return;
    m_confirmPassword = text;
    emit confirmPasswordChanged();
}

void ForgotPasswordScreen::setNewPasswordHidden(bool hidden)
{
    if (m_newPasswordHidden == hidden)
        return;
    m_newPasswordHidden = hidden;
    emit hiddenChanged();
}

void ForgotPasswordScreen::setConfirmHidden(bool hidden)
{
    if (m_confirmHidden == hidden)
        return;
    m_confirmHidden = hidden;
    emit hiddenChanged();
}

void ForgotPasswordScreen::setSubmitting(bool on)
{
    if (m_submitting == on)
        return;
    m_submitting = on;
    emit submittingChanged();
}

void ForgotPasswordScreen::_showMsg(const QString& text)
{
    notify(text);
}

QCoro::Task<> ForgotPasswordScreen::_submit()
{
    // Nothing suspends between this test and setSubmitting(true), so two quick submits cannot both
    // pass.
    if (m_submitting)
        co_return;
    const QString phone = AccountRules::normalizeAccount(m_phone);
    const QString code = m_smsCode.trimmed();
    const QString password = m_newPassword;
    if (!AccountRules::isPhone(phone)) {
        _showMsg(QStringLiteral("请输入正确的 11 位中国大陆手机号"));
        co_return;
    }
    if (code.isEmpty()) {
        _showMsg(QStringLiteral("请填写短信验证码"));
        co_return;
    }
    const PasswordValidation verdict = PasswordPolicy::validate(password);
    if (!verdict.ok) {
        _showMsg(verdict.message);
        co_return;
    }
    // Compared last: "abc" typed twice gets the policy's message, "Abcdef1!" against "Abcdef1?"
    // gets this one.
    if (password != m_confirmPassword) {
        _showMsg(QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }

    setSubmitting(true);
    QCoro::Task<> call = auth::resetPassword(AppContext::instance()->api(), phone, code, password);
    const auto reset = co_await m_guard.call(std::move(call));
    // Nothing of this object may be touched past this point, the busy flag included.
    if (!reset)
        co_return; // the page has gone
    if (reset->failed()) {
        if (reset->message())
            _showMsg(*reset->message()); // the fields keep what was typed
        // Cleared before the fault is passed on, so the form takes a new submit however that ends.
        setSubmitting(false);
        reset->passOnFault();
        co_return;
    }
    // Closing may take the page, and this screen with it, at once.
    const ScreenGuard::Life life = m_guard.life();
    // The result is the normalized number that was reset, not the raw field, which may have
    // changed during the wait.
    AppContext::instance()->navigator()->closePage(this, phone);
    if (life)
        setSubmitting(false);
}

void ForgotPasswordScreen::submit() { _submit(); }
