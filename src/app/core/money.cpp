#include "money.h"

namespace money {

QString yuan(qint64 cents)
{
    const bool negative = cents < 0;
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString wholeLabel(qint64 cents)
{
    // floor((cents + 50) / 100) in integers; the sum cannot overflow for
    // amounts held within the sane range.
    const qint64 shifted = cents + 50;
    const qint64 yuan = shifted / 100 - ((shifted % 100 < 0) ? 1 : 0);
    return QStringLiteral("¥") + QString::number(yuan);
}

} // namespace money
