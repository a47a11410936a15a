// SHA-256 over OpenSSL's libcrypto.
#include "vesk_sha256/sha256.h"

#include <openssl/evp.h>

#include <memory>

#include "vesk_support/stop.h"

namespace vesk {
namespace {

void write_hex(const unsigned char* digest, unsigned int length, char* out) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned int i = 0; i < length; ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
}

std::string to_hex(const unsigned char* digest, unsigned int length) {
  std::string text(static_cast<size_t>(length) * 2, '0');
  write_hex(digest, length, text.data());
  return text;
}

EVP_MD_CTX* context_of(void* context) { return static_cast<EVP_MD_CTX*>(context); }

// The algorithm, fetched once for the process. Handing the library its
// built-in `EVP_sha256()` instead makes every digest fetch it again (a
// locked lookup), which costs more than hashing a short text.
const EVP_MD* sha256_algorithm() {
  static const EVP_MD* const algorithm = [] {
    const EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    if (fetched == nullptr) vesk::stop("SHA-256 digest failed");
    return fetched;
  }();
  return algorithm;
}

}  // namespace

void sha256_hex_to(std::string_view bytes, char (&out)[64]) {
  // One context per thread, started afresh for each digest, so that short
  // texts are hashed without allocating a context each time (and a digest
  // stopped half-way leaves nothing behind for the next).
  thread_local const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (context == nullptr || EVP_DigestInit_ex(context.get(), sha256_algorithm(), nullptr) != 1 ||
      EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length != 32)
    vesk::stop("SHA-256 digest failed");
  write_hex(digest, length, out);
}

std::string sha256_hex(std::string_view bytes) {
  char digits[64];
  sha256_hex_to(bytes, digits);
  return std::string(digits, sizeof digits);
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
  if (context_ == nullptr || EVP_DigestInit_ex(context_of(context_), sha256_algorithm(), nullptr) != 1)
    vesk::stop("SHA-256 digest failed");
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_of(context_)); }

void Sha256::update(std::string_view bytes) {
  if (EVP_DigestUpdate(context_of(context_), bytes.data(), bytes.size()) != 1) vesk::stop("SHA-256 digest failed");
}

std::string Sha256::finish_hex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context_of(context_), digest, &length) != 1 ||
      EVP_DigestInit_ex(context_of(context_), sha256_algorithm(), nullptr) != 1)
    vesk::stop("SHA-256 digest failed");
  return to_hex(digest, length);
}

}  // namespace vesk
