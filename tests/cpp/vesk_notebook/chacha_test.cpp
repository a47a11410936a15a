// The ChaCha key stream against OpenSSL's 20-round cipher, the published
// all-zero blocks, and the reference script.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

#include "test_support/command_output.h"
#include "test_support/library_oracle.h"
#include "vesk_notebook/chacha.h"

namespace {

using Key = std::array<uint8_t, 32>;

std::string hex(std::span<const uint8_t> bytes) {
  return tolvo_test::to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The 64 bytes of the block at `counter` of the key stream of `key` under
// `rounds` rounds.
std::array<uint8_t, 64> chacha_block(const Key& key, uint64_t counter, int rounds) {
  vesk::ChaChaRng rng(key, rounds);
  rng.seek_block(counter);
  std::array<uint8_t, 64> out;
  rng.fill(out);
  return out;
}

// OpenSSL's ChaCha20 key stream: its 16-byte IV is state words 12 to 15,
// here the 64-bit counter little-endian and a zero nonce.
std::array<uint8_t, 128> openssl_stream(const Key& key, uint64_t counter) {
  std::array<uint8_t, 16> iv{};
  for (int i = 0; i < 8; ++i) iv[i] = static_cast<uint8_t>(counter >> (8 * i));
  std::array<uint8_t, 128> zeros{}, out{};
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0;
  EXPECT_EQ(EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, key.data(), iv.data()), 1);
  EXPECT_EQ(EVP_EncryptUpdate(ctx, out.data(), &len, zeros.data(), static_cast<int>(zeros.size())), 1);
  EVP_CIPHER_CTX_free(ctx);
  return out;
}

TEST(ChaChaTest, TwentyRoundsEqualOpenSsl) {
  std::mt19937_64 random(20261212);
  for (int n = 0; n < 100; ++n) {
    Key key;
    for (uint8_t& b : key) b = static_cast<uint8_t>(random());
    // Counters near the 32-bit carry into word 13 included.
    const uint64_t counter = n % 4 == 0 ? 0xFFFFFFFFull : n % 4 == 1 ? random() : random() & 0xFFFF;
    const auto expected = openssl_stream(key, counter);
    vesk::ChaChaRng rng(key, 20);
    rng.seek_block(counter);
    std::array<uint8_t, 128> ours;
    // Uneven pieces cross the block boundary.
    rng.fill(std::span(ours).first(5));
    rng.fill(std::span(ours).subspan(5, 70));
    rng.fill(std::span(ours).subspan(75));
    ASSERT_EQ(hex(ours), hex(expected)) << "key " << hex(key) << " counter " << counter;
  }
}

TEST(ChaChaTest, PublishedZeroKeyBlocks) {
  const Key zero{};
  EXPECT_EQ(hex(chacha_block(zero, 0, 12)),
            "9bf49a6a0755f953811fce125f2683d50429c3bb49e074147e0089a52eae155f0564f879d27ae3c02ce82834acfa8c793a629f2ca0"
            "de6919610be82f411326be");
  EXPECT_EQ(hex(chacha_block(zero, 0, 20)),
            "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7da41597c5157488d7724e03fb8d84a376a43b8f415"
            "18a11cc387b669b2ee6586");
}

TEST(ChaChaTest, ReferenceScriptAgrees) {
  auto reference = [](const Key& key, int rounds, uint64_t counter) {
    std::string out = tolvo_test::python_output(VESK_NOTEBOOK_ORACLE_DIR "/notebook_corpus.py chacha " +
                                                 hex(key) + " " + std::to_string(rounds) + " " + std::to_string(counter));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  // The script is checked against the published vector first.
  EXPECT_EQ(reference(Key{}, 20, 0), hex(chacha_block(Key{}, 0, 20)));
  Key key;
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
  for (uint64_t counter : {0ull, 1ull, 0x1FFFFFFFFull})
    EXPECT_EQ(reference(key, 12, counter), hex(chacha_block(key, counter, 12))) << counter;
}

}  // namespace
