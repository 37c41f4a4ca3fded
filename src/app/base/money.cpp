#include "money.h"

namespace money {

QString yuan(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

qint64 roundedYuan(qint64 cents)
{
    // floor((cents + 50) / 100) in integers; amounts from outside are held
    // within ±10^15, so the sum cannot overflow.
    const qint64 shifted = cents + 50;
    return shifted / 100 - ((shifted % 100 < 0) ? 1 : 0);
}

} // namespace money
