/*
 * Judges a password in one pass and turns the outcome into rows for the view. validate() sorts
 * each character into exactly one class, then builds six checks and passes only if all hold;
 * chipsFor() reuses it for the field and hands on just the checks.
 */
#include "password_policy.h"

#include <QVariantMap>
#include <algorithm>

namespace {
bool isAsciiLower(QChar c) { return c >= u'a' && c <= u'z'; }
bool isAsciiUpper(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

QVariantList PasswordValidation::checksForView() const
{
    QVariantList list;
    list.reserve(checks.size());
    for (const PasswordCheck& check : checks)
        list.append(QVariantMap{{QStringLiteral("label"), check.label}, {QStringLiteral("passed"), check.passed}});
    return list;
}

PasswordValidation PasswordPolicy::validate(const QString& password)
{
    bool lower = false, upper = false, digit = false, special = false, space = false;
    for (const QChar c : password) {
        // Letters count only in ASCII: "é" is no lower-case letter but falls through to special.
        // Both halves of an emoji land there too.
        if (isAsciiLower(c))
            lower = true;
        else if (isAsciiUpper(c))
            upper = true;
        else if (isAsciiDigit(c))
            digit = true;
        // QChar::isSpace covers the Unicode separators (no-break and ideographic
        // spaces included) as well as tabs and line breaks.
        else if (c.isSpace())
            space = true;
        else
            special = true; // punctuation, symbols, any non-ASCII character
    }
    const qsizetype length = password.size();

    PasswordValidation v;
    // The order here is the order of the chips. "Abc def1" passes length, both cases and the
    // digit, but fails the last two: its space does not count as special.
    v.checks = {
        {QStringLiteral("8-32 位"), length >= 8 && length <= 32},
        {QStringLiteral("小写字母"), lower},
        {QStringLiteral("大写字母"), upper},
        {QStringLiteral("数字"), digit},
        {QStringLiteral("特殊字符"), special},
        {QStringLiteral("无空格"), !space},
    };
    v.ok = std::all_of(v.checks.cbegin(), v.checks.cend(), [](const PasswordCheck& c) { return c.passed; });
    if (!v.ok)
        v.message = PasswordPolicy::failureMessage;
    return v;
}

QVariantList PasswordPolicy::chipsFor(const QString& password)
{
    PasswordValidation v = validate(password);
    if (password.isEmpty()) {
        for (PasswordCheck& check : v.checks)
            check.passed = false;
    }
    return v.checksForView();
}
