#pragma once
// The one JSON type of the client. Key order is part of the wire format
// (request bodies are sent in a fixed key order), so the ordered flavour is used.
#include <QString>
#include <QVariant>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

using Json = nlohmann::ordered_json;

inline QString qs(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline std::string ss(const QString& s) { return s.toUtf8().toStdString(); }

// A JSON value of the wrong kind for the record (or frame) being read.
class JsonKindError : public std::runtime_error {
public:
    explicit JsonKindError(const std::string& what) : std::runtime_error(what) {}
};

// Every JSON text from outside (replies, frames, saved files) is read
// through here. Nesting deeper than maxDepth or text longer than maxBytes is a
// parse failure (a discarded value), found before any value is built: the
// ordered map copies deep values recursively and would overflow the stack.
inline constexpr int jsonMaxDepth = 256;
Json parseJsonLimited(
    const std::string& text, int maxDepth = jsonMaxDepth, std::size_t maxBytes = std::size_t(64) << 20);
Json parseJsonLimited(const QString& text, int maxDepth = jsonMaxDepth, std::size_t maxBytes = std::size_t(64) << 20);
// The deepest nesting of arrays and objects in a JSON text (strings skipped);
// stops counting once past `stopAbove`.
int jsonNestingDepth(const std::string& text, int stopAbove);

// The ordinary text form of a JSON value: strings as they are, numbers in
// decimal, true/false, and compact JSON for anything else.
QString jsonTextForm(const Json& value);

// Conversions to and from Qt's variant world (for QML and list models).
QVariant jsonToVariant(const Json& value);
Json variantToJson(const QVariant& value);
