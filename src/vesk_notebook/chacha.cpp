// The ChaCha block function and the byte stream over it.
#include "vesk_notebook/chacha.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vesk {
namespace {

// Each byte is widened to unsigned before its shift, so `p[3] << 24` cannot overflow a signed int,
// and the result is the same on any host byte order.
constexpr uint32_t load_le(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

constexpr void quarter_round(std::array<uint32_t, 16>& x, int a, int b, int c, int d) {
  x[a] += x[b];
  x[d] = std::rotl(x[d] ^ x[a], 16);
  x[c] += x[d];
  x[b] = std::rotl(x[b] ^ x[c], 12);
  x[a] += x[b];
  x[d] = std::rotl(x[d] ^ x[a], 8);
  x[c] += x[d];
  x[b] = std::rotl(x[b] ^ x[c], 7);
}

// The initial state: "expand 32-byte k", the key, the counter, a zero nonce.
std::array<uint32_t, 16> initial_state(const std::array<uint8_t, 32>& key) {
  // Only words 0 to 3 are named here; the initializer sets the rest to zero, so words 12 to 15
  // need no further step.
  std::array<uint32_t, 16> s{0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};
  for (int i = 0; i < 8; ++i) s[4 + i] = load_le(key.data() + 4 * i);
  return s;
}

void block_of_state(const std::array<uint32_t, 16>& state, int rounds, std::array<uint8_t, 64>& out) {
  std::array<uint32_t, 16> x = state;
  // Each pass does two rounds, so 12 rounds take six passes; the count must be even.
  for (int i = 0; i < rounds; i += 2) {
    // A column round, then a diagonal round.
    quarter_round(x, 0, 4, 8, 12);
    quarter_round(x, 1, 5, 9, 13);
    quarter_round(x, 2, 6, 10, 14);
    quarter_round(x, 3, 7, 11, 15);
    quarter_round(x, 0, 5, 10, 15);
    quarter_round(x, 1, 6, 11, 12);
    quarter_round(x, 2, 7, 8, 13);
    quarter_round(x, 3, 4, 9, 14);
  }
  // Adding the input state back keeps the rounds, which are reversible on their own, from being
  // run backwards to the key.
  for (int i = 0; i < 16; ++i) {
    const uint32_t w = x[i] + state[i];
    out[4 * i] = static_cast<uint8_t>(w);
    out[4 * i + 1] = static_cast<uint8_t>(w >> 8);
    out[4 * i + 2] = static_cast<uint8_t>(w >> 16);
    out[4 * i + 3] = static_cast<uint8_t>(w >> 24);
  }
}

}  // namespace

ChaChaRng::ChaChaRng(const std::array<uint8_t, 32>& key, int rounds) : state_(initial_state(key)), rounds_(rounds) {}

void ChaChaRng::seek_block(uint64_t counter) {
  state_[12] = static_cast<uint32_t>(counter);
  state_[13] = static_cast<uint32_t>(counter >> 32);
  // Marks the buffered block as used up, so the next `fill` computes block `counter` instead of
  // handing out old bytes.
  used_ = 64;
}

void ChaChaRng::refill() {
  block_of_state(state_, rounds_, block_);
  // The counter moves on after the block is made; when the low word wraps from 0xFFFFFFFF to 0,
  // the carry goes into word 13.
  if (++state_[12] == 0) ++state_[13];
  used_ = 0;
}

void ChaChaRng::fill(std::span<uint8_t> out) {
  size_t done = 0;
  while (done < out.size()) {
    if (used_ == 64) refill();
    // With `used_` at 60 and 10 bytes wanted, this copies 4, refills, then copies 6.
    const size_t n = std::min(out.size() - done, 64 - used_);
    std::memcpy(out.data() + done, block_.data() + used_, n);
    used_ += n;
    done += n;
  }
}

}  // namespace vesk
