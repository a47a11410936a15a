// ChaChaRng: the ChaCha stream cipher's key stream as a deterministic
// generator of random bytes.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vesk {

/// The key stream of ChaCha with `rounds` rounds (8, 12 or 20), a 256-bit
/// key, a 64-bit block counter starting at 0 (state words 12 and 13, low word
/// first) and a zero 64-bit nonce (words 14 and 15). Bytes come out in order:
/// each block's sixteen 32-bit words written little-endian.
class ChaChaRng {
 public:
  ChaChaRng(const std::array<uint8_t, 32>& key, int rounds);

  /// Test observer: starts the stream again at the first byte of block
  /// `counter`, so that tests compare any block (the carry of the counter
  /// into word 13 among them) with other implementations; the notebook
  /// reader only reads the stream from its start.
  void seek_block(uint64_t counter);
  /// Writes the next `out.size()` bytes of the stream.
  void fill(std::span<uint8_t> out);

 private:
  void refill();

  std::array<uint32_t, 16> state_;
  std::array<uint8_t, 64> block_;
  size_t used_ = 64;  // bytes of `block_` already handed out
  int rounds_;
};

}  // namespace vesk
