#pragma once
// The signed-in user's password change: the current password and a new one
// twice. Opened as a page from the profile; closes with true once the change
// went through. The service signs the other devices out; a fresh session in
// its reply keeps this one signed in.
#include "password_policy.h"
#include "screen_base.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class ChangePasswordScreen : public ScreenBase {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString oldPassword READ oldPassword WRITE setOldPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString newPassword READ newPassword WRITE setNewPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmPassword READ confirmPassword WRITE setConfirmPassword NOTIFY fieldsChanged)
    // The rule chips follow the new password as typed.
    Q_PROPERTY(QVariantList passwordChecks READ passwordChecks NOTIFY fieldsChanged)
    Q_PROPERTY(bool oldHidden READ oldHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool newHidden READ newHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool confirmHidden READ confirmHidden NOTIFY hiddenChanged)
    Q_PROPERTY(bool submitting READ submitting NOTIFY submittingChanged)

public:
    explicit ChangePasswordScreen(QObject* parent = nullptr);

    static QString successText() { return QStringLiteral("密码已更新，其它设备已退出登录"); }

    QCoro::Task<> _submit();
    Q_INVOKABLE void submit() { _submit(); }
    // How its page starts and ends it.

    QString oldPassword() const { return m_old; }
    void setOldPassword(const QString& text) { setField(m_old, text); }
    QString newPassword() const { return m_new; }
    void setNewPassword(const QString& text) { setField(m_new, text); }
    QString confirmPassword() const { return m_confirm; }
    void setConfirmPassword(const QString& text) { setField(m_confirm, text); }
    QVariantList passwordChecks() const { return PasswordPolicy::chipsFor(m_new); }

    bool oldHidden() const { return m_oldHidden; }
    bool newHidden() const { return m_newHidden; }
    bool confirmHidden() const { return m_confirmHidden; }
    Q_INVOKABLE void toggleOldHidden() { toggle(m_oldHidden); }
    Q_INVOKABLE void toggleNewHidden() { toggle(m_newHidden); }
    Q_INVOKABLE void toggleConfirmHidden() { toggle(m_confirmHidden); }

    bool submitting() const { return m_submitting; }

signals:
    void fieldsChanged();
    void hiddenChanged();
    void submittingChanged();

private:
    void setField(QString& field, const QString& text);
    void toggle(bool& flag);
    void setSubmitting(bool on);
    // The call and the session refresh, as one step that may fail.
    static QCoro::Task<> changeAndRefresh(QString oldPassword, QString newPassword);

    QString m_old;
    QString m_new;
    QString m_confirm;
    bool m_oldHidden = true;
    bool m_newHidden = true;
    bool m_confirmHidden = true;
    bool m_submitting = false;
};
