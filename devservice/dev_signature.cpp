/*
 * Recomputes the signature of a JSON request body and compares it with the one the body carries.
 * signatureValid asks expectedSignature for the value, which has signatureText flatten the body
 * and then encrypts, base64-encodes and hashes that text. A single differing byte changes the
 * result, so the rendering helpers fix one exact form for each kind of value, with render calling
 * itself for nested arrays and objects. No state is kept between calls.
 */
#include "dev_signature.h"

#include <openssl/evp.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qv::dev {
namespace {

using Json = nlohmann::ordered_json;

// Shortest "%e" form that reads back to the same double, split into digits and exponent.
void shortestDigits(double v, std::string &digits, int &exponent)
{
    char buf[64];
    // Seventeen significant digits are enough to identify a double, so a match comes by then at
    // the latest. 1234.5 first reads back at precision 5 as "1.2345e+03", giving digits "12345"
    // and exponent 3.
    for (int precision = 1; precision <= 17; ++precision) {
        std::snprintf(buf, sizeof buf, "%.*e", precision - 1, v);
        if (std::strtod(buf, nullptr) == v)
            break;
    }
    // buf looks like "d.ddde+XX" (v is positive here)
    digits.clear();
    const char *p = buf;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();
}

std::string renderReal(double v)
{
    if (std::isnan(v))
        return "NaN";
    if (std::isinf(v))
        return v < 0 ? "-Infinity" : "Infinity";
    // signbit also catches negative zero, which v < 0 would miss, so -0.0 renders as "-0.0".
    std::string sign = std::signbit(v) ? "-" : "";
    v = std::fabs(v);
    if (v == 0.0)
        return sign + "0.0";
    std::string digits;
    int e = 0;
    shortestDigits(v, digits, e);
    // Exponents from -6 to 20 are written out in full. Beyond them 1.5e-7 stays "1.5e-7" and 1e21
    // becomes "1e+21".
    if (e >= 21 || e < -6) {
        std::string mant = digits.substr(0, 1);
        if (digits.size() > 1)
            mant += "." + digits.substr(1);
        return sign + mant + "e" + (e < 0 ? "-" : "+") + std::to_string(std::abs(e));
    }
    // For 0.00012 the digits are "12" and e is -4, so three zeros follow the point.
    if (e < 0)
        return sign + "0." + std::string(std::size_t(-e - 1), '0') + digits;
    const std::size_t intLen = std::size_t(e) + 1;
    // A whole number is padded to its full length and keeps a ".0": 100.0 has digits "1" and e =
    // 2, so two zeros are added.
    if (digits.size() <= intLen)
        return sign + digits + std::string(intLen - digits.size(), '0') + ".0";
    return sign + digits.substr(0, intLen) + "." + digits.substr(intLen);
}

std::string render(const Json &v)
{
    if (v.is_null())
        return "null";
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    // Must come before the signed test, because is_number_integer is also true for unsigned values
    // and those above the int64 maximum would turn negative.
    if (v.is_number_unsigned()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v.get<std::uint64_t>()));
        return buf;
    }
    if (v.is_number_integer()) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(v.get<std::int64_t>()));
        return buf;
    }
    if (v.is_number_float())
        return renderReal(v.get<double>());
    // Nested strings get no quotes: {"k":["a",1]} renders as "{k: [a, 1]}".
    std::vector<std::string> parts;
    if (v.is_array()) {
        for (const auto &e : v)
            parts.push_back(render(e));
    } else if (v.is_object()) {
        for (auto it = v.begin(); it != v.end(); ++it)
            parts.push_back(it.key() + ": " + render(it.value()));
    }
    std::string out = v.is_array() ? "[" : "{";
    for (std::size_t i = 0; i < parts.size(); ++i)
        out += (i ? ", " : "") + parts[i];
    return out + (v.is_array() ? "]" : "}");
}

std::string md5Hex(const std::string &data)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
        out.push_back(hex[md[i] >> 4]);
        out.push_back(hex[md[i] & 15]);
    }
    return out;
}

std::optional<std::string> aesBase64(const std::string &text, const std::string &key)
{
    if (key.size() != 32)
        return std::nullopt;
    unsigned char iv[16] = {};
    std::vector<unsigned char> cipher(text.size() + 32);
    int n1 = 0, n2 = 0;
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    bool ok = ctx
        && EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char *>(key.data()), iv)
            == 1
        && EVP_EncryptUpdate(ctx, cipher.data(), &n1, reinterpret_cast<const unsigned char *>(text.data()),
                             int(text.size()))
            == 1
        && EVP_EncryptFinal_ex(ctx, cipher.data() + n1, &n2) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    const int len = n1 + n2;
    // EVP_EncodeBlock also writes a terminating NUL, hence the extra byte, which the resize drops.
    // A 20-byte text pads to 32 cipher bytes and encodes to 44 characters.
    std::string b64(std::size_t(4 * ((len + 2) / 3)) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(b64.data()), cipher.data(), len);
    b64.resize(std::size_t(written));
    return b64;
}

} // namespace

std::string signatureText(const Json &body)
{
    std::string text;
    bool first = true;
    // {"a":1,"sign":"x","b":[1,2]} gives "a1&b[1, 2]". The exclusions apply to top-level keys
    // only.
    for (auto it = body.begin(); it != body.end(); ++it) {
        const std::string &key = it.key();
        if (key == "other" || key == "sign" || key == "ext")
            continue;
        if (!first)
            text += '&';
        first = false;
        text += key + render(it.value());
    }
    return text;
}

std::optional<std::string> expectedSignature(const Json &body, const std::string &key)
{
    const std::string text = signatureText(body);
    if (text.empty())
        return std::nullopt;
    const auto b64 = aesBase64(text, key);
    if (!b64)
        return std::nullopt;
    return md5Hex(*b64);
}

bool signatureValid(const Json &body, const std::string &key)
{
    if (!body.is_object())
        return false;
    const auto expected = expectedSignature(body, key);
    const auto it = body.find("sign");
    // A key of the wrong length also yields no expected value, so the text is checked again: a
    // body with something to sign then fails.
    if (!expected)
        return it == body.end() && signatureText(body).empty();
    return it != body.end() && it->is_string() && it->get<std::string>() == *expected;
}

} // namespace qv::dev
