// devservice's own check of a request body's signature. It deliberately shares no code with the
// client's signer, so a mistake in one cannot hide behind the same mistake in the other.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace qv::dev {

// The text the client signs: every key but "other", "sign" and "ext", in body order, written as
// key followed by value, joined by "&".
std::string signatureText(const nlohmann::ordered_json &body);

// md5hex(base64(AES-256-CBC(text, key, zero IV, PKCS7))); nullopt when the text is empty.
std::optional<std::string> expectedSignature(const nlohmann::ordered_json &body, const std::string &key);

// True when the body's "sign" matches, or when there is nothing to sign and no "sign".
bool signatureValid(const nlohmann::ordered_json &body, const std::string &key);

} // namespace qv::dev
