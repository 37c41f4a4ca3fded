/*
 * Reads typed fields out of JSON objects for the record readers. Lookups go through member(),
 * which treats a missing key and an explicit null alike, so a reader's fallback covers both. A
 * present value of the wrong kind throws JsonKindError in most readers, while flag and the
 * textForm pair accept any kind. Text is clipped and numbers are held within bounds, so an
 * oversized value is shortened rather than refused. The date parser at the end stands on its own
 * and reports failure as an empty optional.
 */
#include "json_read.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <limits>

namespace jr {

// Returns the argument itself, so the reference is valid just as long as the value passed in.
const Json& object(const Json& value, const char* what)
{
    if (!value.is_object())
        throw JsonKindError(std::string(what) + ": not an object");
    return value;
}

// The pointer leads into obj and must not outlive it or a change to it.
const Json* member(const Json& obj, const char* key)
{
    if (!obj.is_object())
        return nullptr;
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return nullptr;
    return &*it;
}

// The ellipsis comes on top of the cut, so a clipped text can have maxLength + 1 units. With
// maxLength 5 and a high surrogate as the fifth unit, 4 units and the ellipsis remain.
QString clipText(QString text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype cut = maxLength;
    // Never split a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    text.truncate(cut);
    text.append(QChar(0x2026));
    return text;
}

static QString clippedText(const Json& value)
{
    const std::string& raw = value.get_ref<const std::string&>();
    // Convert only what can be kept (a UTF-16 unit takes at least one byte).
    if (raw.size() <= std::size_t(maxTextLength))
        return qs(raw);
    // A UTF-16 unit takes at most 3 bytes of UTF-8, so 4 bytes per unit always yield more than the
    // limit. A character split at the end of the byte range therefore falls in the part clipText
    // removes.
    return clipText(QString::fromUtf8(raw.data(), qsizetype(std::min(raw.size(), std::size_t(maxTextLength) * 4))));
}

static JsonKindError kindError(const char* key, const char* expected)
{
    return JsonKindError(std::string("key '") + key + "' is not " + expected);
}

QString text(const Json& obj, const char* key, const QString& fallback)
{
    const Json* v = member(obj, key);
    if (!v)
        return fallback;
    if (!v->is_string())
        throw kindError(key, "text");
    return clippedText(*v);
}

std::optional<QString> textOrNone(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    if (!v->is_string())
        throw kindError(key, "text");
    return clippedText(*v);
}

// Unlike text(), accepts any kind: the number 42 reads as "42" and an object as compact JSON.
QString textForm(const Json& obj, const char* key, const QString& fallback)
{
    const Json* v = member(obj, key);
    return v ? clipText(jsonTextForm(*v)) : fallback;
}

std::optional<QString> textFormOrNone(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return std::nullopt;
    return clipText(jsonTextForm(*v));
}

// Expects a number; the callers here test is_number() first. The result stays within
// maxSaneInteger, fractions are cut towards zero and a non-finite value gives 0.
qint64 integerOf(const Json& value)
{
    // Unsigned first: is_number_integer() holds for unsigned values too, and
    // 2^64 - 1 read as signed would be -1.
    if (value.is_number_unsigned())
        return value.get<quint64>() > quint64(maxSaneInteger) ? maxSaneInteger : qint64(value.get<quint64>());
    if (value.is_number_integer())
        return saneInteger(value.get<qint64>());
    const double d = value.get<double>();
    if (!std::isfinite(d))
        return 0;
    // Clamped before the cast, because a double outside the range of qint64 has no defined
    // conversion.
    return saneInteger(qint64(std::clamp(std::trunc(d), -double(maxSaneInteger), double(maxSaneInteger))));
}

qint64 integer(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (!v)
        return 0;
    if (!v->is_number())
        throw kindError(key, "a number");
    return integerOf(*v);
}

// Never throws: 1 or "true" reads as false, just like a missing key.
bool flag(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    return v && v->is_boolean() && v->get<bool>();
}

// Missing or unreadable text gives the current time, so the result is always valid but may differ
// between two reads of the same record. A value that is not text still throws.
QDateTime time(const Json& obj, const char* key)
{
    const QString raw = text(obj, key, QString());
    if (auto parsed = parseIsoDateTime(raw))
        return *parsed;
    return QDateTime::currentDateTime();
}

void expectNumber(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (v && !v->is_number())
        throw kindError(key, "a number");
}

void expectText(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (v && !v->is_string())
        throw kindError(key, "text");
}

// nullptr means absent or null; a present value of another kind throws.
const Json* optionalObject(const Json& obj, const char* key)
{
    const Json* v = member(obj, key);
    if (v && !v->is_object())
        throw JsonKindError(std::string("key '") + key + "' is not an object");
    return v;
}

qint64 integerPart(const Json& obj, const char* key, qint64 fallback)
{
    const Json* v = member(obj, key);
    if (!v)
        return fallback;
    if (!v->is_number())
        throw JsonKindError(std::string("key '") + key + "' is not a number");
    // Floats near or past the qint64 range, infinities included, become its limits here, where
    // integerOf would give maxSaneInteger or 0. NaN fails both comparisons and ends as 0 in
    // integerOf.
    if (v->is_number_float()) {
        const double d = v->get<double>();
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
    }
    return integerOf(*v);
}

} // namespace jr

std::optional<QDateTime> parseIsoDateTime(const QString& input)
{
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,](\d+))?(Z|[+-]\d{2}(?::?\d{2})?)?$)"),
        QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(input.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString time = m.captured(2);
    if (time.size() == 5)
        time += QStringLiteral(":00");
    QString fraction = m.captured(3);
    // Digits after the third are dropped and missing ones filled with zeros: "5" is 500 ms and
    // "123456" is 123 ms.
    const int ms = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
    const QDate date = QDate::fromString(m.captured(1), Qt::ISODate);
    QTime t = QTime::fromString(time, QStringLiteral("HH:mm:ss"));
    // The pattern checks digits only, so 2024-02-31 or 25:00 gets this far and is refused here.
    if (!date.isValid() || !t.isValid())
        return std::nullopt;
    t = t.addMSecs(ms);
    const QString zone = m.captured(4);
    // A text without a zone is taken as local time.
    if (zone.isEmpty())
        return QDateTime(date, t, Qt::LocalTime);
    if (zone.compare(QStringLiteral("Z"), Qt::CaseInsensitive) == 0)
        return QDateTime(date, t, Qt::UTC);
    // "+05:30", "+0530" and "+05" are all accepted. "+05:30" becomes "0530", thus 5 * 3600 + 30 *
    // 60 = 19800 seconds; "-08" has no minutes and gives -28800.
    QString digits = zone.mid(1);
    digits.remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
    const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
    return QDateTime(date, t, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60));
}
