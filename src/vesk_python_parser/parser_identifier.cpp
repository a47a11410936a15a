// Identifiers: names, soft keywords as names, keywords refused with their
// text kept, NFKC normalisation of non-ASCII names and name interning.
#include "vesk_python_parser/parser_state.h"
#include "vesk_unicode/nfkc.h"

namespace vesk {
namespace {

using K = PyTokenKind;

}  // namespace

Name PyParser::intern(std::string_view text) {
  // Short names live inline in every copy; only long ones are worth sharing.
  if (text.size() <= Name::kInlineCapacity) return Name(text);
  if (auto found = long_names_.find(text); found != long_names_.end()) return found->second;
  Name name(text);
  // The key views the name's heap block, which moves with the name.
  const std::string_view key = name.view();
  return long_names_.emplace(key, std::move(name)).first->second;
}

Name PyParser::take_name() {
  const std::string_view text = current_token_text();
  Name name;
  if (!current_token_flags().contains(TokenFlags::NON_ASCII_NAME)) {
    name = intern(text);
  } else {
    const size_t old_size = name_buffer_.size();
    append_nfkc(text, name_buffer_);
    name = intern(std::string_view(name_buffer_).substr(old_size));
    name_buffer_.resize(old_size);
  }
  bump(K::Name);
  return name;
}

Identifier PyParser::parse_identifier(ExprParseContext context) {
  const TextRange range = current_token_range();
  const PyTokenKind kind = current_token_kind();
  if (kind == K::Name) return Identifier{.id = take_name(), .range = range};
  if (is_soft_keyword(kind)) {
    Name id = intern(src_text(range));
    bump_soft_keyword_as_name();
    return Identifier{.id = std::move(id), .range = range};
  }
  // Any flag from FOR_EXCLUDED up excludes `for` and `async for`.
  const bool for_refused = context.bits >= ExprParseContext::FOR_EXCLUDED &&
                           (kind == K::For || (kind == K::Async && peek() == K::For));
  const bool in_refused = context.has(ExprParseContext::IN_EXCLUDED) && kind == K::In;
  if (!for_refused && !in_refused && is_keyword(kind)) {
    std::string message = "Expected an identifier, but found a keyword ";
    message += display_text(kind);
    message += " that cannot be used here";
    add_error(std::move(message), range);
    Name id = intern(src_text(range));
    bump_any();
    return Identifier{.id = std::move(id), .range = range};
  }
  add_error("Expected an identifier", range);
  return Identifier{.id = Name(), .range = TextRange::empty(prev_token_end())};
}

}  // namespace vesk
