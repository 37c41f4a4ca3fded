/*
 * Guards the parsing of JSON text and converts JSON values to display text and to and from
 * QVariant. Parsing first measures size and nesting on the raw text, and only a text within both
 * limits reaches the parser. A refused or malformed text comes back as a discarded value, not as
 * an exception, so callers have to test for it. The two variant conversions recurse into lists and
 * maps.
 */
#include "json.h"

#include <QVariantList>
#include <QVariantMap>
#include <cmath>

// One pass over the characters without building anything and without recursion, so the depth of
// the input cannot exhaust the stack here. The text need not be valid JSON. `[{"a":"]"}]` gives 2,
// because the bracket inside the string is ignored.
int jsonNestingDepth(const std::string& text, int stopAbove)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            // A backslash shields just the next character, so `\"` does not end the string while
            // the second quote in `"\\"` does.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stopAbove)
                    return deepest;
            }
            break;
        case ']':
        case '}':
            // Stray closers can take the depth below zero and make the result too low, but the
            // parser stops at the first of them anyway.
            --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

Json parseJsonLimited(const std::string& text, int maxDepth, std::size_t maxBytes)
{
    // The cheap size test runs first, so an oversized text is not scanned. The scan gives up at
    // maxDepth + 1, which is enough to refuse.
    if (text.size() > maxBytes || jsonNestingDepth(text, maxDepth) > maxDepth)
        return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, /*allow_exceptions=*/false);
}

Json parseJsonLimited(const QString& text, int maxDepth, std::size_t maxBytes)
{
    // A UTF-16 unit becomes at most 3 UTF-8 bytes: refuse before converting.
    if (std::size_t(text.size()) > maxBytes)
        return Json(Json::value_t::discarded);
    // The byte limit is applied again here, since the converted text can be longer than the UTF-16
    // count tested above.
    return parseJsonLimited(ss(text), maxDepth, maxBytes);
}

QString jsonTextForm(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return qs(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case Json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case Json::value_t::number_float: {
        // The bound lies below 2^53, where a double holds each whole number exactly, so the cast
        // loses nothing. 1.5 goes to dump() instead, as do infinities and NaN, which dump() writes
        // as null.
        const double d = value.get<double>();
        // Whole floats read as integers ("42", not "42.0"), as the wire meant.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        return qs(value.dump());
    }
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        return qs(value.dump());
    }
}

QVariant jsonToVariant(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return {};
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue(value.get<qint64>());
    // Kept apart from the signed case so that values above the qint64 maximum survive.
    case Json::value_t::number_unsigned:
        return QVariant::fromValue(value.get<quint64>());
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return qs(value.get_ref<const std::string&>());
    case Json::value_t::array: {
        QVariantList list;
        list.reserve(qsizetype(value.size()));
        for (const auto& v : value)
            list.append(jsonToVariant(v));
        return list;
    }
    case Json::value_t::object: {
        // QVariantMap sorts by key, so the order of the JSON object is lost, and variantToJson
        // cannot restore it.
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it)
            map.insert(qs(it.key()), jsonToVariant(it.value()));
        return map;
    }
    default:
        return {};
    }
}

Json variantToJson(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return ss(value.toString());
    case QMetaType::QVariantList:
    // toList() turns a QStringList into a list of variants, so both kinds share the loop.
    case QMetaType::QStringList: {
        Json arr = Json::array();
        for (const auto& v : value.toList())
            arr.push_back(variantToJson(v));
        return arr;
    }
    case QMetaType::QVariantMap: {
        Json obj = Json::object();
        const auto map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            obj[ss(it.key())] = variantToJson(it.value());
        return obj;
    }
    default:
        // A type without its own case, such as QUrl, is sent as its text; one that has no text
        // form becomes null.
        if (value.canConvert<QString>())
            return ss(value.toString());
        return nullptr;
    }
}
