// The one value-to-text renderer shared by the request signature, the envelope's text fallback
// and the text form of records. Texts as they are, integers in decimal, true/false, null, reals
// as the shortest text that reads back to the same value (".0" for whole numbers, exponent form
// from 1e21 up and below 1e-6), lists as "[a, b]", maps as "{k: v}" in map order. No sorting,
// no escaping.
#pragma once

#include <nlohmann/json.hpp>

#include <QString>

#include <string>

namespace qv {

using Json = nlohmann::ordered_json;

// Appends the text of a JSON value to out (UTF-8).
void appendValueText(std::string &out, const Json &value);
std::string valueText(const Json &value);
QString valueQText(const Json &value);

// Shortest round-trip text of a real, in the number-to-text form described above.
std::string realText(double value);

} // namespace qv
