/*
 * Reduces a typed account to one spelling and tests text for the shape of a mobile number; isPhone
 * strips nothing, so it expects text already normalized.
 */
#include "account_rules.h"

#include <algorithm>

namespace AccountRules {
namespace {
bool isAsciiDigits(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}
} // namespace

QString normalizeAccount(const QString& raw)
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
    // 8613812345678 has 13 characters and becomes 13812345678, while an 11-digit 86123456789 keeps
    // its 86.
    if (text.size() == 13 && text.startsWith(QLatin1String("86")) && isAsciiDigits(QStringView(text).mid(2)))
        text.remove(0, 2);
    return text;
}

bool isPhone(const QString& text)
{
    return text.size() == 11 && text[0] == u'1' && text[1] >= u'3' && text[1] <= u'9' && isAsciiDigits(text);
}

} // namespace AccountRules
