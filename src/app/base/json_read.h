#pragma once
// The reading rules shared by every record: lenient about absence, strict
// about kind. A value of the wrong kind throws JsonKindError, which fails the
// whole record (or frame) being read.
#include "json.h"

#include <QDateTime>
#include <optional>

namespace jr {

// Texts from outside are cut to this many UTF-16 units (with an ellipsis):
// nothing the client shows needs more, and a multi-megabyte title must not
// reach the text layout.
inline constexpr qsizetype maxTextLength = 4096;
QString clipText(QString text, qsizetype maxLength = maxTextLength);

// Integers from outside are held within ±10^15 (ten trillion yuan in cents),
// so sums and products with small factors cannot overflow.
inline constexpr qint64 maxSaneInteger = 1'000'000'000'000'000;
constexpr qint64 saneInteger(qint64 value)
{
    return value > maxSaneInteger ? maxSaneInteger : value < -maxSaneInteger ? -maxSaneInteger : value;
}

// The object itself; anything else is a kind error.
const Json& object(const Json& value, const char* what = "record");

// The member, or nullptr when it is absent or null.
const Json* member(const Json& obj, const char* key);

// text: a string, else the default when absent/null; other kinds throw.
QString text(const Json& obj, const char* key, const QString& fallback);
// text or none: a string, none when absent/null; other kinds throw.
std::optional<QString> textOrNone(const Json& obj, const char* key);
// text form: any value turned into text; the default when absent/null.
QString textForm(const Json& obj, const char* key, const QString& fallback);
std::optional<QString> textFormOrNone(const Json& obj, const char* key);
// integer: a number truncated toward zero (within the sane range), 0 when
// absent/null; other kinds throw.
qint64 integer(const Json& obj, const char* key);
qint64 integerOf(const Json& value);
// A number's integer part, or the fallback when absent; absurd magnitudes
// are cut to the qint64 range instead of overflowing.
qint64 integerPart(const Json& obj, const char* key, qint64 fallback);
// A sub-object that must be an object when present; null when absent.
const Json* optionalObject(const Json& obj, const char* key);
// flag: true exactly for JSON true.
bool flag(const Json& obj, const char* key);
// time: an ISO-8601 text keeping its zone; now (local) when absent or unparsable.
QDateTime time(const Json& obj, const char* key);

// Keys read for their kind only.
void expectNumber(const Json& obj, const char* key);
void expectText(const Json& obj, const char* key);

} // namespace jr

// ISO-8601 date-time with "T" or a space between date and time, optional
// fraction of any length, optional "Z" or offset (none means local time).
std::optional<QDateTime> parseIsoDateTime(const QString& text);
