// GrammarError: the rule-list message of a failed grammar run.
#include "tolvo_template_parser/grammar/grammar_error.h"

namespace tolvo::peg {

std::string rule_list_message(std::span<const std::string_view> expected,
                              std::span<const std::string_view> unexpected) {
  // Needs at least one name, because `names.back()` is undefined on an empty span; the checks
  // below call it only for lists that are not empty.
  auto enumerate = [](std::span<const std::string_view> names) {
    std::string out;
    if (names.size() == 1) return std::string(names[0]);
    if (names.size() == 2) return std::string(names[0]) + " or " + std::string(names[1]);
    // Stops before the last name, which the final return adds: for a, b and c the loop builds "a,
    // b" and the return appends ", or c".
    for (size_t i = 0; i + 1 < names.size(); ++i) {
      if (i > 0) out += ", ";
      out += names[i];
    }
    return out + ", or " + std::string(names.back());
  };
  if (!expected.empty() && !unexpected.empty())
    return "unexpected " + enumerate(unexpected) + "; expected " + enumerate(expected);
  if (!unexpected.empty()) return "unexpected " + enumerate(unexpected);
  if (!expected.empty()) return "expected " + enumerate(expected);
  return "unknown parsing error";
}

}  // namespace tolvo::peg
