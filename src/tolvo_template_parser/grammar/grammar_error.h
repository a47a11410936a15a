// GrammarError: the failure of one grammar run, and its rule-list message.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_text_size/text_size.h"

namespace tolvo::peg {

/// The failure of one grammar run: the farthest offset at which a rule attempt
/// was recorded, the rules that failed there (expected) and the rules that
/// succeeded there inside a negative lookahead (unexpected). Both lists are in
/// ascending rule value, each rule once. A run that recorded nothing fails at
/// offset 0 with both lists empty.
template <class Rule>
struct GrammarError {
  vesk::TextSize position = 0;
  std::vector<Rule> expected;
  std::vector<Rule> unexpected;

  friend bool operator==(const GrammarError&, const GrammarError&) = default;
};

/// The message of a rule-list failure, from the rules' names:
/// "unexpected U; expected E", "unexpected U", "expected E", or
/// "unknown parsing error" when both lists are empty. A list reads "a",
/// "a or b", or "a, b, or c".
std::string rule_list_message(std::span<const std::string_view> expected,
                              std::span<const std::string_view> unexpected);

/// The rule-list message of `error`, naming each rule with `name(rule)`.
template <class Rule, class NameFn>
std::string rule_list_message(const GrammarError<Rule>& error, NameFn name) {
  std::vector<std::string_view> expected, unexpected;
  expected.reserve(error.expected.size());
  unexpected.reserve(error.unexpected.size());
  for (Rule rule : error.expected) expected.push_back(name(rule));
  for (Rule rule : error.unexpected) unexpected.push_back(name(rule));
  return rule_list_message(expected, unexpected);
}

}  // namespace tolvo::peg
