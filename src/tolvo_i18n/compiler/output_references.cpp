// Outputs in catalogs, pattern references and the reference stack.
#include "tolvo_i18n/compiler/output_references.h"

#include <algorithm>

#include "tolvo_i18n/compiler/pattern_walk.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace fl = vesk::fluent;

const fl::Pattern* output_pattern(const ParsedCatalog& catalog, const OutputKey& key) {
  // A failed lookup needs no check here, because a null message passes through
  // `message_output_pattern` as a null pattern.
  return message_output_pattern(catalog, catalog.find_message(key.message_id), key);
}

// Takes a message already looked up, so a caller walking the catalog's messages avoids a second
// search. Null covers three cases alike: no message, a message without a value when the key names
// no attribute, and a missing attribute. The pointer refers into the message's own tree.
const fl::Pattern* message_output_pattern(const ParsedCatalog& catalog, const fl::Message* message,
                                          const OutputKey& key) {
  if (message == nullptr) return nullptr;
  if (!key.attribute) return message->value ? &*message->value : nullptr;
  const fl::Attribute* attribute = catalog.find_attribute(*message, *key.attribute);
  return attribute != nullptr ? &attribute->value : nullptr;
}

// The message must exist in the catalog, or the process stops. A missing attribute is tolerated:
// the range then falls back to the message's own id.
SourceRange output_definition_span(const ParsedCatalog& catalog, const OutputKey& key) {
  const fl::Message* found = catalog.find_message(key.message_id);
  if (found == nullptr) vesk::stop("output definition asked of a catalog without its message");
  const fl::Message& message = *found;
  if (key.attribute) {
    if (const fl::Attribute* attribute = catalog.find_attribute(message, *key.attribute))
      return {attribute->id.name.start(), attribute->id.name.end()};
  }
  return {message.id.name.start(), message.id.name.end()};
}

std::optional<SourceRange> find_variable_range(const fl::Pattern& pattern, std::string_view name) {
  std::optional<SourceRange> range;
  for_each_inline_expression(pattern, [&](const fl::InlineExpression& expression) {
    const auto* variable = std::get_if<fl::VariableReference>(&expression.value);
    // The walk goes on after a match, so `!range` keeps the first use visited; without it, a later
    // use of the same variable would overwrite it.
    if (!range && variable != nullptr && variable->id.name.text() == name)
      range = SourceRange{variable->id.name.start(), variable->id.name.end()};
  });
  return range;
}

bool ReferenceStack::contains(const ReferenceFrame& frame) const {
  if (const auto* output = std::get_if<OutputKey>(&frame)) return contains(*output);
  const TermFrame& term = std::get<TermFrame>(frame);
  return contains_term(term.term, term.catalog);
}

// Must agree with `SameFrame`: outputs are hashed by key content rather than address, so equal
// keys stored in different places meet. Mixing in the catalog spreads out terms of one name from
// different catalogs.
size_t ReferenceStack::FrameHash::operator()(const Frame& frame) const {
  if (frame.output == nullptr)
    return std::hash<std::string_view>()(frame.term) ^ (frame.catalog * 0x9e3779b97f4a7c15ULL);
  return OutputKeyHash()(*frame.output);
}

bool ReferenceStack::SameFrame::operator()(const Frame& a, const Frame& b) const {
  // Settles the kind first: past this line both frames are outputs or both are terms, so neither
  // null output is dereferenced.
  if ((a.output == nullptr) != (b.output == nullptr)) return false;
  if (a.output != nullptr) return same_output(*a.output, *b.output);
  return a.catalog == b.catalog && same_text(a.term, b.term);
}

// `wanted` and `match` must describe the same frame, since the set is searched by the first and
// the linear scans by the second. The near frames are scanned first, and the deeper ones are
// consulted only when none of those match.
template <class Match>
bool ReferenceStack::any_frame(const Frame& wanted, Match match) const {
  const size_t near = std::min(size_, kNearFrames);
  for (size_t i = 0; i < near; ++i) {
    if (match(near_[i])) return true;
  }
  if (deeper_.empty()) return false;
  if (indexed_) return deeper_set_.contains(wanted);
  return std::any_of(deeper_.begin(), deeper_.end(), match);
}

void ReferenceStack::add(const Frame& frame) {
  if (size_ < kNearFrames) {
    near_[size_] = frame;
  } else {
    deeper_.push_back(frame);
    // Once `indexed_` is set, `any_frame` asks only the set about deeper frames, so one left out
    // here would hide a cycle.
    if (indexed_) deeper_set_.insert(frame);
  }
  ++size_;
}

bool ReferenceStack::contains(const OutputKey& output) const {
  return any_frame(Frame{&output, {}, 0},
                   [&](const Frame& frame) { return frame.output != nullptr && same_output(*frame.output, output); });
}

// A term is identified by name and catalog together: the same name in catalogs 0 and 1 makes two
// distinct frames, not a cycle.
bool ReferenceStack::contains_term(std::string_view term, size_t catalog) const {
  return any_frame(Frame{nullptr, term, catalog}, [&](const Frame& frame) {
    return frame.output == nullptr && frame.catalog == catalog && same_text(frame.term, term);
  });
}

// Builds the error only and leaves the stack as it was. Terms are named with a leading "-".
std::expected<void, I18nError> ReferenceStack::refuse(const Frame& frame, bool cycle) const {
  const std::string name =
      vesk::bounded_quote(frame.output != nullptr ? output_name(*frame.output) : "-" + std::string(frame.term));
  if (cycle) {
    return std::unexpected(I18nError("I18N_REFERENCE_CYCLE", frame.output != nullptr
                                                                 ? "public reference cycle reaches " + name
                                                                 : "message/term reference cycle reaches " + name));
  }
  return std::unexpected(I18nError("I18N_REFERENCE_DEPTH", "reference chain through " + name + " is deeper than " +
                                                               std::to_string(kReferenceDepthLimit)));
}

// The frame keeps the address of `output`, so the key must outlive its time on the stack. The
// cycle test comes before the depth test, so a repeated output on a full stack is reported as a
// cycle. A refused push adds nothing.
std::expected<void, I18nError> ReferenceStack::push(const OutputKey& output) {
  const Frame frame{&output, {}, 0};
  if (contains(output)) return refuse(frame, true);
  if (size_ >= kReferenceDepthLimit) return refuse(frame, false);
  add(frame);
  return {};
}

// Skips the cycle search, so the caller must already know that the output is not on the stack; a
// repeat would be added without an error. The depth limit still holds: with `kReferenceDepthLimit`
// frames present, the next one is refused.
std::expected<void, I18nError> ReferenceStack::push_unreached(const OutputKey& output) {
  const Frame frame{&output, {}, 0};
  if (size_ >= kReferenceDepthLimit) return refuse(frame, false);
  add(frame);
  return {};
}

std::expected<void, I18nError> ReferenceStack::push_term_unreached(std::string_view term, size_t catalog) {
  const Frame frame{nullptr, term, catalog};
  if (size_ >= kReferenceDepthLimit) return refuse(frame, false);
  add(frame);
  return {};
}

std::expected<void, I18nError> ReferenceStack::push_term(std::string_view term, size_t catalog) {
  const Frame frame{nullptr, term, catalog};
  if (contains_term(term, catalog)) return refuse(frame, true);
  if (size_ >= kReferenceDepthLimit) return refuse(frame, false);
  add(frame);
  return {};
}

}  // namespace tolvo::i18n
