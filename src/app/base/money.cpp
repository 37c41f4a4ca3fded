/*
 * Formats integer cents as yuan text and reads typed text into exact numbers, using integers and
 * decimal digit strings only. parseAmount reduces a text to a sign, significant digits and a power
 * of ten; roundedText rounds that digit string, and rounded turns the result into a clamped
 * qint64. Both parsers answer unreadable text with nullopt.
 */
#include "money.h"

namespace money {

QString yuan(qint64 cents)
{
    const bool negative = cents < 0;
    // Negating in unsigned arithmetic gives even the lowest qint64 a magnitude, where -cents would
    // overflow.
    const quint64 magnitude = negative ? quint64(0) - quint64(cents) : quint64(cents);
    // The sign is written apart because the whole part can lose it: -5 has 0 yuan and becomes "-",
    // "0", "." and "05".
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

qint64 roundedYuan(qint64 cents)
{
    // floor((cents + 50) / 100) in integers; amounts from outside are held
    // within ±10^15, so the sum cannot overflow.
    const qint64 shifted = cents + 50;
    // Division truncates toward zero, so a negative remainder means one step further down: -651
    // shifts to -601, giving -6 remainder -1, hence -7.
    return shifted / 100 - ((shifted % 100 < 0) ? 1 : 0);
}

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A typed exponent beyond this is no amount anyone means; it also keeps the
// digit strings below short.
constexpr int maxExponent = 64;

} // namespace

std::optional<qint64> parseWhole(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype digits = 0;
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        const bool sign = i == 0 && (c == QLatin1Char('-') || c == QLatin1Char('+'));
        if (sign)
            continue;
        if (!isDigit(c))
            return std::nullopt;
        ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    bool ok = false;
    const qint64 value = trimmed.toLongLong(&ok, 10);
    // The shape is already checked, so a failed conversion means a value beyond qint64.
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<Amount> parseAmount(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    Amount a;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
        a.m_negative = t[i++] == QLatin1Char('-');
    QByteArray digits;
    int fractionDigits = 0;
    bool seenPoint = false;
    qsizetype mantissaDigits = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (isDigit(c)) {
            ++mantissaDigits;
            if (seenPoint)
                ++fractionDigits;
            // Leading zeros are dropped but still counted: "0.05" keeps the digit 5 with two
            // fraction digits, so 5 × 10^-2.
            if (!(digits.isEmpty() && c == QLatin1Char('0'))) {
                if (digits.size() > 4 * maxExponent)
                    return std::nullopt; // more digits than any amount has
                digits.append(char(c.unicode()));
            }
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    int exponent = 0;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+')))
            negativeExponent = t[i++] == QLatin1Char('-');
        const qsizetype start = i;
        for (; i < t.size() && isDigit(t[i]); ++i) {
            exponent = exponent * 10 + (t[i].unicode() - '0');
            // Tested after each digit, so exponent cannot overflow; "1e64" passes and "1e65" does
            // not.
            if (exponent > maxExponent)
                return std::nullopt;
        }
        if (i == start)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != t.size())
        return std::nullopt;
    // Trailing zeros move into the exponent, so equal amounts are held alike.
    int trailing = 0;
    while (!digits.isEmpty() && digits.endsWith('0')) {
        digits.chop(1);
        ++trailing;
    }
    a.m_digits = digits;
    // "1.50" arrives here as 15, two fraction digits and one trailing zero, so the exponent is -1.
    a.m_exponent = exponent - fractionDigits + trailing;
    return a;
}

QString Amount::roundedText(int places) const
{
    if (isZero())
        return QStringLiteral("0");
    // The value in units of 10^-places is digits × 10^shift.
    const int shift = m_exponent + places;
    QByteArray whole;
    if (shift >= 0) {
        whole = m_digits + QByteArray(shift, '0');
    } else {
        const qsizetype keep = m_digits.size() + shift; // digits left of the point
        // With keep at 0 the first digit decides (0.5 at 0 places gives 1); a negative keep means
        // less than a tenth of a unit, which rounds to 0.
        const bool roundUp = keep >= 0 && m_digits.at(keep) >= '5';
        whole = keep > 0 ? m_digits.left(keep) : QByteArray("0");
        if (roundUp) {
            qsizetype k = whole.size() - 1;
            // The carry runs left through nines: 9.95 at 1 place keeps "99", which turns to "00"
            // and gets a 1 in front.
            while (k >= 0 && whole[k] == '9')
                whole[k--] = '0';
            if (k < 0)
                whole.prepend('1');
            else
                whole[k] = char(whole[k] + 1);
        }
    }
    if (whole == "0")
        return QStringLiteral("0"); // never "-0"
    return (m_negative ? QStringLiteral("-") : QString()) + QString::fromLatin1(whole);
}

qint64 Amount::rounded(int places, qint64 limit) const
{
    bool fits = false;
    const qint64 value = roundedText(places).toLongLong(&fits);
    // The text is an optional sign and digits, so failure means overflow and the sign picks the
    // bound. A negative limit would swap the two bounds.
    if (!fits)
        return isNegative() ? -limit : limit;
    return value > limit ? limit : value < -limit ? -limit : value;
}

} // namespace money
