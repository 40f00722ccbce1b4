// A self-signed certificate for devservice's HTTPS listener, made with OpenSSL at run time.
#pragma once

#include <string>

namespace qv::dev {

// Writes a fresh EC key and a self-signed certificate for 127.0.0.1, ::1 and localhost (PEM).
// The certificate is its own CA, so a client trusts it by adding it as an extra CA.
bool generateDevCertificate(const std::string &certPath, const std::string &keyPath, std::string *error = nullptr);

} // namespace qv::dev
