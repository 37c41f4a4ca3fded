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

// The ordinary text form of a JSON value: strings as they are, numbers in
// decimal, true/false, and compact JSON for anything else.
QString jsonTextForm(const Json& value);

// Conversions to and from Qt's variant world (for QML and list models).
QVariant jsonToVariant(const Json& value);
Json variantToJson(const QVariant& value);
