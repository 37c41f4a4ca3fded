#pragma once
// Money arrives as integer cents and is shown in yuan with two decimals.
#include <QString>

namespace money {
// "1234" -> "12.34", "5" -> "0.05", "-5" -> "-0.05"; exact for every qint64.
QString yuan(qint64 cents);
// The same after "¥".
inline QString label(qint64 cents)
{
    return QStringLiteral("¥") + yuan(cents);
}
// Whole yuan, halves up, after "¥": 650 -> "¥7", 1949 -> "¥19", -650 -> "¥-6".
QString wholeLabel(qint64 cents);
} // namespace money
