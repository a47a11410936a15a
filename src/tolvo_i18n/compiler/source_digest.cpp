// SourceDigest: a catalog source's digest, computed when first read.
#include "tolvo_i18n/compiler/source_digest.h"

#include <utility>

#include "vesk_sha256/sha256.h"

namespace tolvo::i18n {

// Holds digits either given outright or hashed from a kept source by the first call of hex(); a
// digest given its digits has its once flag spent here, since hex() would otherwise hash a null
// source.
SourceDigest::SourceDigest(std::string hex) : state_(std::make_shared<State>()) {
  state_->hex = std::move(hex);
  std::call_once(state_->once, [] {});
}

SourceDigest SourceDigest::of_source(std::shared_ptr<const std::string> source) {
  SourceDigest digest;
  digest.state_ = std::make_shared<State>();
  digest.state_->source = std::move(source);
  return digest;
}

const std::string& SourceDigest::hex() const {
  static const std::string kNone;
  if (state_ == nullptr) return kNone;
  State& state = *state_;
  // Copies share this flag, so one hashing serves them all.
  std::call_once(state.once, [&state] { state.hex = vesk::sha256_hex(*state.source); });
  return state.hex;
}

bool SourceDigest::is_digest_of(std::string_view source) const {
  if (state_ != nullptr && state_->source != nullptr) return *state_->source == source;
  return hex() == vesk::sha256_hex(source);
}

}  // namespace tolvo::i18n
