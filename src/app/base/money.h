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
// Cents in whole yuan, halves up: 650 -> 7, 649 -> 6, -650 -> -6.
qint64 roundedYuan(qint64 cents);
// The same after "¥": 650 -> "¥7".
inline QString wholeLabel(qint64 cents)
{
    return QStringLiteral("¥") + QString::number(roundedYuan(cents));
}
} // namespace money
