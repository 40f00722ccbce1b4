/*
 * Turns a JSON value into plain text by walking it recursively and appending to one string that is
 * passed down the walk. Reals take a route of their own through realText, which gets the shortest
 * digits from std::to_chars and then places the decimal point itself. valueText and valueQText
 * wrap the walk for callers who want a new string.
 */
#include "framework/value_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qv {

std::string realText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Negative zero compares equal to 0, so only the sign bit tells the two apart.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";

    // Shortest digits that read back to the same value, in scientific form: d[.ddd]e±x.
    char sci[64];
    auto res = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
    std::string_view s(sci, res.ptr - sci);
    std::string out;
    if (s.front() == '-') {
        out.push_back('-');
        s.remove_prefix(1);
    }
    const auto ePos = s.find('e');
    std::string digits;
    for (char c : s.substr(0, ePos))
        if (c != '.')
            digits.push_back(c);
    int exp10 = 0;
    // std::from_chars rejects a leading '+', so it is stepped over; a '-' is left in and makes
    // exp10 negative.
    std::from_chars(s.data() + ePos + 1 + (s[ePos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
    const int k = int(digits.size());
    const int n = exp10 + 1; // position of the decimal point relative to the digits

    // 1e21 has n = 22 and becomes "1e+21", while 1e20 is still written out; 1e-7 has n = -6 and
    // becomes "1e-7", while 1e-6 gives "0.000001".
    if (n >= 22 || n <= -6) {
        // Exponent form: d[.ddd]e+x / e-x.
        out += digits[0];
        if (k > 1) {
            out += '.';
            out.append(digits, 1, std::string::npos);
        }
        out += 'e';
        out += (n - 1 >= 0) ? '+' : '-';
        out += std::to_string(std::abs(n - 1));
        return out;
    }
    // 1200 gives digits 12 and n = 4, padded to "1200.0". 1234.5 gives 12345 and n = 4, so the
    // point falls inside the digits. 0.00123 gives 123 and n = -2, so two zeros follow "0.".
    if (k <= n) {
        out += digits;
        out.append(size_t(n - k), '0');
        out += ".0";
    } else if (n > 0) {
        out.append(digits, 0, size_t(n));
        out += '.';
        out.append(digits, size_t(n), std::string::npos);
    } else {
        out += "0.";
        out.append(size_t(-n), '0');
        out += digits;
    }
    return out;
}

void appendValueText(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        out += "null";
        break;
    case Json::value_t::string:
        out += value.get_ref<const std::string &>();
        break;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::number_integer:
        out += std::to_string(value.get<std::int64_t>());
        break;
    // Kept apart from signed integers because values above the int64 maximum fit only here.
    case Json::value_t::number_unsigned:
        out += std::to_string(value.get<std::uint64_t>());
        break;
    case Json::value_t::number_float:
        out += realText(value.get<double>());
        break;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const auto &e : value) {
            if (!first)
                out += ", ";
            first = false;
            appendValueText(out, e);
        }
        out += ']';
        break;
    }
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (const auto &[k, v] : value.items()) {
            if (!first)
                out += ", ";
            first = false;
            out += k;
            out += ": ";
            appendValueText(out, v);
        }
        out += '}';
        break;
    }
    case Json::value_t::binary:
        out += "[binary]";
        break;
    }
}

std::string valueText(const Json &value)
{
    std::string out;
    appendValueText(out, value);
    return out;
}

QString valueQText(const Json &value)
{
    return QString::fromStdString(valueText(value));
}

} // namespace qv
