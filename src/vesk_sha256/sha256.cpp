// SHA-256 over OpenSSL's libcrypto.
#include "vesk_sha256/sha256.h"

// The digest's own functions (SHA256_Init and the rest), which the library
// keeps for compatibility and marks deprecated, are used on purpose below.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/evp.h>
#include <openssl/sha.h>

#include "vesk_support/hex_digit.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

std::string to_hex(const unsigned char* digest, unsigned int length) {
  std::string text(static_cast<size_t>(length) * 2, '0');
  hex_digits_of(digest, length, text.data());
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

void sha256_hex_prefix_to(std::string_view bytes, char* out, size_t digits) {
  if (digits > 2 * SHA256_DIGEST_LENGTH) vesk::stop("SHA-256 digest has 64 digits");
  // The digest's own context, on the stack: most one-shot digests are of
  // short texts (an internal id for every compiled definition), for which
  // the generic interface's dispatch through its context costs about half
  // as much again as the hashing itself.
  SHA256_CTX context;
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (SHA256_Init(&context) != 1 || SHA256_Update(&context, bytes.data(), bytes.size()) != 1 ||
      SHA256_Final(digest, &context) != 1)
    vesk::stop("SHA-256 digest failed");
  hex_digits_of(digest, digits / 2, out);
  if (digits % 2 != 0) out[digits - 1] = hex_digit(digest[digits / 2] >> 4);
}

void sha256_hex_to(std::string_view bytes, char (&out)[64]) { sha256_hex_prefix_to(bytes, out, sizeof out); }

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
