#pragma once
// How an account typed by the user is read: the same rules wherever an
// account or a phone number is typed (sign-in, registration, password reset,
// code requests).
#include <QString>

namespace AccountRules {

// Surrounding and inner white space and every "-" go, then a leading "+86",
// then a leading "86" in front of exactly 11 digits. Applies to every account,
// not only to phone numbers: an e-mail address loses its dashes too.
QString normalizeAccount(const QString& raw);

// A mainland mobile number: 1, then 3-9, then nine more ASCII digits.
bool isPhone(const QString& text);

} // namespace AccountRules
