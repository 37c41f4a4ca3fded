#pragma once
// The one password rule of the client, used wherever a password is typed.
#include <QList>
#include <QString>
#include <QVariantList>

// One named criterion and whether the candidate met it.
struct PasswordCheck {
    QString label;
    bool passed = false;

    bool operator==(const PasswordCheck&) const = default;
};

// The verdict on one candidate: every criterion, always all six, in order.
struct PasswordValidation {
    bool ok = false;
    QString message; // empty when ok
    QList<PasswordCheck> checks;

    // The checks as a list of {label, passed} maps, the form the rule chips take.
    QVariantList checksForView() const;
};

namespace PasswordPolicy {

inline const QString failureMessage =
    QStringLiteral("密码不符合复杂度要求：8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格");

// Pure; the candidate is judged exactly as typed (no trimming). Lengths count
// UTF-16 code units, so an emoji counts twice.
PasswordValidation validate(const QString& password);

// What the rule chips show for a password field: its checks as {label, passed}
// maps, all grey while the field is empty (nothing has been met yet, not even
// "no white space").
QVariantList chipsFor(const QString& password);

} // namespace PasswordPolicy
