#pragma once
// Money arrives as integer cents and is shown in yuan with two decimals.
// Amounts the user types are read exactly, digit by digit: no floating point
// ever stands between the text and the cents.
#include <QString>
#include <optional>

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

// A whole number as typed: an optional sign and ASCII digits, spaces around
// allowed. "12.5", "1e3", "１２" and anything beyond qint64 are not one.
std::optional<qint64> parseWhole(const QString& text);

// A decimal amount as typed ("12.5", " -1.25 ", "1e2"): an optional sign,
// ASCII digits with an optional fraction, an optional exponent. Held as its
// digits, so any size is exact.
class Amount {
public:
    bool isZero() const { return m_digits.isEmpty(); }
    bool isNegative() const { return m_negative && !isZero(); }
    // Rounded half away from zero to units of 10^-places (2: cents of a
    // yuan amount), as decimal text of any length: "2.35" at 1 -> "24".
    QString roundedText(int places) const;
    // The same as a number, held within ±limit.
    qint64 rounded(int places, qint64 limit) const;

private:
    friend std::optional<Amount> parseAmount(const QString& text);
    bool m_negative = false;
    QByteArray m_digits; // no leading zeros; empty for zero
    int m_exponent = 0; // the value is digits × 10^exponent
};
std::optional<Amount> parseAmount(const QString& text);

} // namespace money
