#pragma once
// Count texts of the room screens (compact above ten thousand: 12345 ->
// 1.2万, 123456 -> 12万).
#include <QString>

inline QString roomCountText(qint64 n)
{
    if (n < 10000)
        return QString::number(n);
    const double tenThousands = double(n) / 10000.0;
    return QString::number(tenThousands, 'f', tenThousands < 10 ? 1 : 0) + QStringLiteral("万");
}
