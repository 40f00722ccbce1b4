// Thin wrappers over OpenSSL and libsodium shared by the encryptors. Each throws
// EncryptException when the primitive refuses its input (a key of the wrong length, bad PEM).
#pragma once

#include <QByteArray>

namespace qv::encrypt_detail {

// AES-CBC with PKCS7 padding; a 16-byte key selects AES-128, a 32-byte key AES-256.
QByteArray aesCbcEncrypt(const QByteArray &key, const QByteArray &iv, const QByteArray &plain);
QByteArray hmacSha256(const QByteArray &key, const QByteArray &data);
QByteArray md5(const QByteArray &data);
// Salsa20 stream over data with a 32-byte key and an 8-byte nonce.
QByteArray salsa20Xor(const QByteArray &key, const QByteArray &nonce, const QByteArray &data);
// RSA public-key encryption with PKCS #1 v1.5 padding under a PEM public key
// (SubjectPublicKeyInfo "PUBLIC KEY" or PKCS #1 "RSA PUBLIC KEY").
QByteArray rsaPkcs1Encrypt(const QByteArray &pemPublicKey, const QByteArray &plain);

// Reads OpenSSL's configuration and looks up the request signature's ciphers (AES-CBC, MD5),
// both done once per process and a few milliseconds the first time; any thread. Start-up runs
// it on a worker so that the first signed request does not pay for it on the UI thread.
void prepareCiphers();

} // namespace qv::encrypt_detail
