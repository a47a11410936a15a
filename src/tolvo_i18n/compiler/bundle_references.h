// The reference checks of a loaded bundle: every reference resolves, every
// function is registered, no reference cycle, and the variables a message
// reads, through its references too.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_fluent/bundle.h"

namespace tolvo::i18n {

/// The patterns of one bundle's messages and terms with what each
/// references, built once the bundle holds them. A compiled text is input
/// like any other (its revision can be recomputed by whoever edits it), so
/// the loader refuses a bundle whose formatting could fail for want of a
/// message, a term or a function, or run into a cycle.
class BundleReferences {
 public:
  /// Walks every pattern of `entries` (all the messages and terms of
  /// `bundle`, as added to it) on an explicit stack. Fails with
  /// "I18N_ARTIFACT_INTERFACE" at the first call of a function `bundle`
  /// does not register, the first message or term reference that does not
  /// resolve in it (a missing message, term or attribute, or a message
  /// without value), or a reference cycle; each message names the bundle
  /// locale `locale`, the message (or "-" and the term) and what it names,
  /// in at most 200 characters.
  static std::expected<BundleReferences, I18nError> check(const vesk::fluent::FluentBundle& bundle,
                                                         std::span<const vesk::fluent::HeldEntry> entries,
                                                         std::string_view locale);

  /// The variables the value of `message` (a message of the bundle, with a
  /// value) reads, itself or through the messages it references, sorted
  /// without repeats. Variables of terms are the terms' own parameters and
  /// are not counted.
  std::span<const std::string_view> value_variables(const vesk::fluent::Message& message) const;
  /// The same for the message the bundle added `place`-th (counting the
  /// messages of the entries, in their order), which the caller knows to
  /// have a value: one read of a list instead of a lookup.
  std::span<const std::string_view> value_variables_at(size_t place) const {
    return variables_of(message_patterns_[place]);
  }

 private:
  /// The pattern a reference to `entry` (a message or term of the bundle,
  /// or null when missing) reaches, with its `attribute`: the index of
  /// that pattern, or UINT32_MAX when there is none (no such entry or
  /// attribute, or a message without value).
  template <class Entry>
  uint32_t target_of(const Entry* entry, const std::optional<vesk::fluent::Identifier>& attribute) const;

  struct NodeHash {
    size_t operator()(const void* node) const { return mix_hash_word(reinterpret_cast<uintptr_t>(node)); }
  };
  // By message or term node: the index of its first pattern (its value,
  // then its attributes in order).
  FlatKeyTable<const void*, uint32_t, NodeHash> first_pattern_;
  std::span<const std::string_view> variables_of(uint32_t pattern) const {
    const VariableRange range = variable_ranges_[pattern];
    return {variable_store_.data() + range.begin, range.end - range.begin};
  }

  // By pattern: the variables it reads, with those of the messages it
  // references (for message patterns only), sorted without repeats, as a
  // range of `variable_store_`: a pattern without message references keeps
  // the range of its own, one with them a range appended after the merge.
  struct VariableRange {
    uint32_t begin = 0;
    uint32_t end = 0;
  };
  std::vector<VariableRange> variable_ranges_;
  std::vector<std::string_view> variable_store_;
  // By message, in the order the entries hold them: its first pattern.
  std::vector<uint32_t> message_patterns_;
};

}  // namespace tolvo::i18n
