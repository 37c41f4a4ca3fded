#pragma once
// The signed-out user's screen: password sign-in, SMS-code sign-in and
// registration in one form. Success needs no navigation: the session
// notifies and the root router replaces this screen.
#include "account_rules.h"
#include "password_policy.h"
#include "screen_base.h"
#include "sms_code_sender.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class LoginScreen : public ScreenBase, public SmsCodeScreen {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AuthMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool isPasswordLogin READ isPasswordLogin NOTIFY modeChanged)
    Q_PROPERTY(bool isSmsLogin READ isSmsLogin NOTIFY modeChanged)
    Q_PROPERTY(bool isRegister READ isRegister NOTIFY modeChanged)
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY accountChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString nickname READ nickname WRITE setNickname NOTIFY nicknameChanged)
    Q_PROPERTY(QString smsCode READ smsCode WRITE setSmsCode NOTIFY smsCodeChanged)
    Q_PROPERTY(QVariantList passwordChecks READ passwordChecks NOTIFY passwordChanged)
    Q_PROPERTY(bool passwordHidden READ passwordHidden WRITE setPasswordHidden NOTIFY passwordHiddenChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)
    Q_PROPERTY(SmsCodeSender* codeSender READ codeSender CONSTANT)
    Q_PROPERTY(bool smsFieldShown READ smsFieldShown NOTIFY formChanged)

public:
    // Sign-up is `register_`: "register" itself is a C++ keyword.
    enum AuthMode { passwordLogin, smsLogin, register_ };
    Q_ENUM(AuthMode)

    explicit LoginScreen(QObject* parent = nullptr);

    // The account rules under this screen's own names.
    static QString _normalizeAccount(const QString& raw) { return AccountRules::normalizeAccount(raw); }
    static bool _isPhone(const QString& text) { return AccountRules::isPhone(text); }

    QCoro::Task<> _submit();
    QCoro::Task<> _openForgotPassword();
    void _showMsg(const QString& text);

    // What the view calls (the operations above, started and left running).
    Q_INVOKABLE void submit();
    Q_INVOKABLE void openForgotPassword();
    Q_INVOKABLE void togglePasswordHidden() { setPasswordHidden(!m_passwordHidden); }

    AuthMode mode() const { return m_mode; }
    void setMode(AuthMode mode);
    bool isPasswordLogin() const { return m_mode == passwordLogin; }
    bool isSmsLogin() const { return m_mode == smsLogin; }
    bool isRegister() const { return m_mode == register_; }
    Q_INVOKABLE void selectPasswordLogin() { setMode(passwordLogin); }
    Q_INVOKABLE void selectSmsLogin() { setMode(smsLogin); }
    Q_INVOKABLE void selectRegister() { setMode(register_); }

    QString account() const { return m_account; }
    void setAccount(const QString& text);
    QString password() const { return m_password; }
    void setPassword(const QString& text);
    QString nickname() const { return m_nickname; }
    void setNickname(const QString& text);
    QString smsCode() const { return m_smsCode; }
    void setSmsCode(const QString& text);
    QVariantList passwordChecks() const { return PasswordPolicy::chipsFor(m_password); }
    bool passwordHidden() const { return m_passwordHidden; }
    void setPasswordHidden(bool hidden);

    bool submitting() const { return m_submitting; }
    // The SMS field: always when signing in by code, and while registering
    // with an account that is a mobile number.
    bool smsFieldShown() const;

signals:
    void modeChanged();
    void accountChanged();
    void passwordChanged();
    void nicknameChanged();
    void smsCodeChanged();
    void passwordHiddenChanged();
    void submittingChanged();
    void formChanged();

private:
    void setSubmitting(bool on);
    SmsCodeSender::Request codeRequest() const;

    AuthMode m_mode = passwordLogin;
    QString m_account;
    QString m_password;
    QString m_nickname;
    QString m_smsCode;
    bool m_passwordHidden = true;
    bool m_submitting = false;
};
