#pragma once

#include <openssl/types.h>

#include <memory>
#include <string>

namespace qv {

class ExtraCa;

// The certificates TLS connections trust, read once for the process and shared by every
// connection.
//
// libcurl as Debian builds it names a CA file and a CA directory by default, and with a directory
// named its own cache of the file stays off: each new connection read the whole file again, about
// 16 ms of the thread running the transfer and one more copy of every certificate. Here the file
// is read once, on the worker that opens libcurl, and kept encoded; a certificate is decoded
// into the store when a chain first asks for its subject, and the directory is looked in as a
// certificate is needed, as libcurl does. The file is read again on a worker when it is a day old
// (libcurl's own cache lifetime); connections go on with the old store meanwhile.
namespace trust_store {

using Store = std::shared_ptr<X509_STORE>;

// Reads libcurl's default CA file and directory (once libcurl is open). Leaves no store when
// libcurl names neither or TLS is not OpenSSL's: libcurl then reads its defaults itself.
void load();

// Reads `file` and looks in `dir` (either may be empty) instead of libcurl's defaults.
void readFrom(const std::string &file, const std::string &dir);

// The store for a new connection: the default certificates, and `extra`'s when given. Null when
// nothing was read (load()).
Store forConnection(const ExtraCa *extra);

// Puts `store` under a TLS context of libcurl's (an SSL_CTX *): the context keeps its own
// reference. False when libssl's function cannot be found.
bool useIn(void *sslContext, X509_STORE *store);

// Without a shared store (load() read nothing): adds `extra`'s certificates to the store libcurl
// made for that TLS context. False when libssl's function cannot be found.
bool addExtraTo(void *sslContext, const ExtraCa &extra);

} // namespace trust_store
} // namespace qv
