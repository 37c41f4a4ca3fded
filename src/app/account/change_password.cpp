#include "change_password.h"

#include "app_context.h"
#include "auth_api.h"
#include "auth_state.h"
#include "navigator.h"
#include "notices.h"

ChangePasswordScreen::ChangePasswordScreen(QObject* parent) : ScreenBase(parent) { }

void ChangePasswordScreen::setField(QString& field, const QString& text)
{
    if (field == text)
        return;
    field = text;
    emit fieldsChanged();
}

void ChangePasswordScreen::toggle(bool& flag)
{
    flag = !flag;
    emit hiddenChanged();
}

void ChangePasswordScreen::setSubmitting(bool on)
{
    if (m_submitting == on)
        return;
    m_submitting = on;
    emit submittingChanged();
}

QCoro::Task<> ChangePasswordScreen::changeAndRefresh(QString oldPassword, QString newPassword)
{
    auth::SessionRefresh refresh
        = co_await auth::changePassword(AppContext::instance()->api(), oldPassword, newPassword);
    // Applied even if the page has gone meanwhile: the service may have
    // replaced this device's session, and dropping the new one would sign
    // the user out at the next call.
    if (AppContext* ctx = AppContext::instance(); ctx && ctx->auth())
        co_await ctx->auth()->applySessionRefresh(std::move(refresh));
}

QCoro::Task<> ChangePasswordScreen::_submit()
{
    if (m_submitting)
        co_return;
    // Sent as typed: a current password of spaces is a password.
    if (m_old.isEmpty()) {
        notify(QStringLiteral("请填写原密码"));
        co_return;
    }
    const PasswordValidation verdict = PasswordPolicy::validate(m_new);
    if (!verdict.ok) {
        notify(verdict.message);
        co_return;
    }
    if (m_new != m_confirm) {
        notify(QStringLiteral("两次输入的新密码不一致"));
        co_return;
    }

    setSubmitting(true);
    const auto done = co_await m_guard.call(changeAndRefresh(m_old, m_new));
    if (!done)
        co_return; // the page has gone
    setSubmitting(false);
    if (done->failed()) {
        if (done->message())
            notify(*done->message()); // the fields keep what was typed
        co_return;
    }
    notify(successText());
    AppContext::instance()->navigator()->closePage(this, true);
}
