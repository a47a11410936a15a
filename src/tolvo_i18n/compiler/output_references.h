// Public outputs inside patterns: the pattern and definition of an output
// in a catalog, the message and term references of a pattern, and the
// reference stack that the graph passes walk with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "vesk_fluent/syntax_tree.h"

namespace tolvo::i18n {

/// The pattern of output `key` in `catalog`: the message's value, or the
/// named attribute's value; none when the catalog does not hold it.
const vesk::fluent::Pattern* output_pattern(const ParsedCatalog& catalog, const OutputKey& key);
/// The same for `message`, the message of the key's id in `catalog` (null
/// when the catalog lacks it).
const vesk::fluent::Pattern* message_output_pattern(const ParsedCatalog& catalog,
                                                    const vesk::fluent::Message* message, const OutputKey& key);

/// The byte range of the output's definition in `catalog`: the attribute's
/// identifier when the key names an attribute the message has, else the
/// message's identifier. The message must be defined there (internal stop).
SourceRange output_definition_span(const ParsedCatalog& catalog, const OutputKey& key);

/// The output name, "id" or "id.attribute".
inline std::string output_display_name(const OutputKey& key) { return output_name(key); }

/// The name range (without "$") of the first reference to variable `name`
/// in `pattern`, in walk order.
std::optional<SourceRange> find_variable_range(const vesk::fluent::Pattern& pattern, std::string_view name);

/// How many frames a reference stack holds at most: a chain of public
/// references and private terms deeper than this fails cleanly instead of
/// exhausting the native stack of the passes that follow it.
inline constexpr size_t kReferenceDepthLimit = 256;

/// A private term looked up in one catalog.
struct TermFrame {
  std::string term;  // without "-"
  size_t catalog = 0;
  bool operator==(const TermFrame&) const = default;
};

/// One frame of a reference path: a public output or a private term.
using ReferenceFrame = std::variant<OutputKey, TermFrame>;

/// The frames on the current path, most recent last. A frame is a view of
/// the caller's key or term, which must stay alive while it is on the path;
/// after a failure leaves frames behind, the stack is emptied or dropped
/// before the next use.
class ReferenceStack {
 public:
  /// An indexed stack answers `contains` from a set of the frames past its
  /// first few, in constant time, and pays a hash for each such push and
  /// pop; a stack not indexed searches its frames. A walk that asks only
  /// about frames it has reached before (a join or a cycle) and pushes with
  /// `push_unreached` needs no index.
  ReferenceStack() = default;
  explicit ReferenceStack(bool indexed) : indexed_(indexed) {}

  bool contains(const ReferenceFrame& frame) const;
  /// The same for an output frame, without making one.
  bool contains(const OutputKey& output) const;
  /// The same for a term frame, without making one.
  bool contains_term(std::string_view term, size_t catalog) const;
  /// Pushes a frame; fails with "I18N_REFERENCE_CYCLE" when an equal frame
  /// is on the path ("public reference cycle reaches " + output name, or
  /// "message/term reference cycle reaches -" + term) and with
  /// "I18N_REFERENCE_DEPTH" when the path already holds
  /// kReferenceDepthLimit frames. Neither error has a location.
  std::expected<void, I18nError> push(const OutputKey& output);
  std::expected<void, I18nError> push_term(std::string_view term, size_t catalog);
  /// The same for a frame the caller knows is not on the path: only the
  /// depth is checked.
  std::expected<void, I18nError> push_unreached(const OutputKey& output);
  std::expected<void, I18nError> push_term_unreached(std::string_view term, size_t catalog);
  void pop() {
    if (size_ > kNearFrames) {
      if (indexed_) deeper_set_.erase(deeper_.back());
      deeper_.pop_back();
    }
    --size_;
  }
  /// Empties the path, keeping its room.
  void clear() {
    deeper_.clear();
    deeper_set_.clear();
    size_ = 0;
  }
  bool empty() const { return size_ == 0; }
  size_t size() const { return size_; }

 private:
  struct Frame {
    const OutputKey* output = nullptr;  // null for a term
    std::string_view term;
    size_t catalog = 0;
  };
  // The frame's identity: equal frames hash alike.
  struct FrameHash {
    size_t operator()(const Frame& frame) const;
  };
  struct SameFrame {
    bool operator()(const Frame& a, const Frame& b) const;
  };
  // Paths are nearly always a few frames long: those frames are held in
  // the stack itself, so that a stack made for one walk takes no room from
  // the heap; frames past them go to `deeper_`, and, when indexed, into
  // `deeper_set_`, so that a long path is searched in constant time (a walk
  // that checks every push would otherwise cost the square of a chain's
  // depth).
  static constexpr size_t kNearFrames = 8;

  // Whether a frame matches: the frames in place by `match`, the deeper
  // ones through the index (`wanted`) or by `match`.
  template <class Match>
  bool any_frame(const Frame& wanted, Match match) const;
  void add(const Frame& frame);
  std::expected<void, I18nError> refuse(const Frame& frame, bool cycle) const;

  std::array<Frame, kNearFrames> near_{};
  std::vector<Frame> deeper_;
  std::unordered_set<Frame, FrameHash, SameFrame> deeper_set_;  // `deeper_` when indexed
  size_t size_ = 0;
  bool indexed_ = true;
};

}  // namespace tolvo::i18n
