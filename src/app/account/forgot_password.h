/*
 * Declares the reset form as a QML type whose state the view binds to: four text fields, two
 * hidden flags, a busy flag and the code sender. Writes go through setters that notify, while
 * submitting is read-only to the view and follows the running request. The rule chips are computed
 * from the new password, not stored. The task behind submit() is not awaited by the view, so its
 * outcome shows in the notices, the busy flag and the page closing.
 */
#pragma once
// Password reset by an SMS code sent to the account's mainland mobile number.
// Opened as a page by the login screen; closes with the phone number as its
// result once the reset went through. Signs nobody in.
#include "password_policy.h"
#include "screen_base.h"
#include "sms_code_sender.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// ScreenBase must stay the first base: it holds the m_guard that the constructor hands to
// SmsCodeScreen, and bases are built in this order.
class ForgotPasswordScreen : public ScreenBase, public SmsCodeScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString smsCode READ smsCode WRITE setSmsCode NOTIFY smsCodeChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY newPasswordChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY confirmPasswordChanged)
    Q_PROPERTY(QVariantList passwordChecks READ passwordChecks NOTIFY newPasswordChanged)
    Q_PROPERTY(bool newPasswordHidden READ newPasswordHidden WRITE setNewPasswordHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool confirmHidden READ confirmHidden WRITE setConfirmHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(SmsCodeSender* codeSender READ codeSender CONSTANT)

public:
    explicit ForgotPasswordScreen(QObject* parent = nullptr);

    QCoro::Task<> _submit();
    void _showMsg(const QString& text);

    // What the view calls.
    Q_INVOKABLE void submit();
    // The page's arguments: `phone` (optional) pre-fills the phone field.
    Q_INVOKABLE void applyArgs(const QVariant& args);
    // How its page starts it.
    void start(const QVariant& args) override { applyArgs(args); }

    QString phone() const { return m_phone; }
    void setPhone(const QString& text);
    QString smsCode() const { return m_smsCode; }
    void setSmsCode(const QString& text);
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString& text);
    QString confirmPassword() const { return m_confirmPassword; }
    void setConfirmPassword(const QString& text);
    // Judged anew on each read; it has no signal of its own because it depends on m_newPassword
    // alone.
    QVariantList passwordChecks() const { return PasswordPolicy::chipsFor(m_newPassword); }
    bool newPasswordHidden() const { return m_newPasswordHidden; }
    void setNewPasswordHidden(bool hidden);
    bool confirmHidden() const { return m_confirmHidden; }
    void setConfirmHidden(bool hidden);
    Q_INVOKABLE void toggleNewPasswordHidden() { setNewPasswordHidden(!m_newPasswordHidden); }
    Q_INVOKABLE void toggleConfirmHidden() { setConfirmHidden(!m_confirmHidden); }

    bool submitting() const { return m_submitting; }

signals:
    void phoneChanged();
    void smsCodeChanged();
    void newPasswordChanged();
    void confirmPasswordChanged();
    // Shared by both hidden flags, so flipping one makes bindings on the other read again too,
    // with an unchanged value.
    void hiddenChanged();
    void submittingChanged();

private:
    void setSubmitting(bool on);
    // Called through the lambda given to SmsCodeScreen, so it reads the phone as it stands at that
    // call.
    SmsCodeSender::Request codeRequest() const;

    QString m_phone;
    QString m_smsCode;
    QString m_newPassword;
    QString m_confirmPassword;
    bool m_newPasswordHidden = true;
    bool m_confirmHidden = true;
    bool m_submitting = false;
};
