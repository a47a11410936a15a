// The list drivers: items with or without comma separators, with the shared
// recovery of the recovery contexts.
#include "vesk_python_parser/parser_state.h"

namespace vesk {
namespace {

using K = PyTokenKind;

// Adds the list's flag to the recovery context and restores the previous
// context on every exit.
class ListScope {
 public:
  ListScope(RecoveryContext& context, RecoveryContextKind kind) : context_(context), saved_(context) {
    context_ = saved_.with(kind.flag());
  }
  ~ListScope() { context_ = saved_; }
  ListScope(const ListScope&) = delete;
  ListScope& operator=(const ListScope&) = delete;

 private:
  RecoveryContext& context_;
  RecoveryContext saved_;
};

bool is_statement_list(RecoveryContextKind kind) {
  return kind.tag == RecoveryContextKind::Tag::ModuleStatements || kind.tag == RecoveryContextKind::Tag::BlockStatements;
}

}  // namespace

// Records what a list of `kind` expected instead of the current token.
[[gnu::noinline]] void PyParser::report_unusable_token(RecoveryContextKind kind) {
  add_error(recovery_error(kind, current_token_kind()), current_token_range());
}

void PyParser::parse_list(RecoveryContextKind kind, FunctionRef<bool()> at_item, FunctionRef<bool()> at_terminator,
                          FunctionRef<void()> parse_item) {
  ListScope scope(recovery_context_, kind);
  const bool counts_indents = is_statement_list(kind);
  uint32_t unmatched_indents = 0;
  ParserProgress progress;
  while (true) {
    progress.check(*this);
    // The dedents that close a stray indented block reported before.
    while (unmatched_indents > 0 && at(K::Dedent)) {
      bump(K::Dedent);
      --unmatched_indents;
    }
    if (at_item()) {
      parse_item();
      continue;
    }
    if (at(K::EndOfFile) || at_terminator()) break;
    if (is_enclosing_list_element_or_terminator(current_token_kind(), recovery_context_)) {
      re_lex_logical_token();
      break;
    }
    report_unusable_token(kind);
    if (counts_indents && at(K::Indent)) ++unmatched_indents;
    bump_any();
  }
}

bool PyParser::parse_comma_separated_list(RecoveryContextKind kind, FunctionRef<bool()> at_item,
                                          FunctionRef<bool()> at_terminator, FunctionRef<void()> parse_item) {
  ListScope scope(recovery_context_, kind);
  bool first_item = true;
  std::optional<TextRange> trailing_comma;
  ParserProgress progress;
  while (true) {
    progress.check(*this);
    if (at_item()) {
      parse_item();
      first_item = false;
      if (at(K::Comma)) {
        trailing_comma = current_token_range();
        bump(K::Comma);
        continue;
      }
      trailing_comma.reset();
    }
    if (at(K::EndOfFile) || at_terminator()) break;
    if (at_item()) {
      // Two items without a comma between them.
      expect(K::Comma);
      continue;
    }
    if (is_enclosing_list_element_or_terminator(current_token_kind(), recovery_context_)) {
      re_lex_logical_token();
      break;
    }
    if (first_item || at(K::Comma)) {
      report_unusable_token(kind);
      if (at(K::Comma))
        trailing_comma = current_token_range();
      else
        trailing_comma.reset();
    } else {
      expect(K::Comma);
      trailing_comma.reset();
    }
    bump_any();
  }
  if (trailing_comma && !kind.allows_trailing_comma()) add_error("Trailing comma not allowed", *trailing_comma);
  return trailing_comma.has_value();
}

}  // namespace vesk
