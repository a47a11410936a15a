// The parser's fixed knowledge of its own `c-` tags: the reserved and
// control-flow tag names, which chained tag may follow which, the built-in
// tag rules, and the predicates that classify tag and attribute names.
//
// All case folding here is ASCII only; "exact" means byte for byte.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "tolvo_template_parser/tag_rules.h"

namespace tolvo::template_parser {

/// The eight structural tags, in their fixed order; messages use these
/// spellings as the lower-case form of a reserved name.
inline constexpr std::array<std::string_view, 8> kReservedTagNames = {"c-if",    "c-elif", "c-else", "c-for",
                                                                      "c-empty", "c-raw",  "c-fill", "c-slot"};
/// The conditional group of control-flow tags and attributes; `c-if` leads it.
inline constexpr std::array<std::string_view, 3> kConditionalTags = {"c-if", "c-elif", "c-else"};
/// The loop group; `c-for` leads it.
inline constexpr std::array<std::string_view, 2> kLoopTags = {"c-for", "c-empty"};

/// Whether `name` is exactly one of the five control-flow tags.
bool is_control_flow_tag(std::string_view name);

/// The tags that the chained control-flow tag `name` may follow, in a fixed
/// order (`c-if` before `c-elif`); empty when `name` is not chained
/// (`c-elif`, `c-else` and `c-empty` are).
std::span<const std::string_view> control_flow_predecessors(std::string_view name);

/// The built-in rules of `name` as written, or null. `c-` followed by
/// `component` or `element` in any case finds the rules of `c-component` or
/// `c-element`; every other name must match one of the ten exactly. The
/// rules live for the process.
const TagRules* builtin_tag_rules(std::string_view name);

/// The rules a tag named `name` is checked against: its built-in rules, else
/// the caller's under the name in ASCII lower case (keys compared exactly),
/// else null. Built-in rules always win; rules are never merged.
const TagRules* tag_rules_for(std::string_view name, const TagRulesMap& user_rules);

/// `c-` (exact) followed by one of if, for, raw, elif, else, fill, slot,
/// empty in any case.
bool is_reserved_tag_name(std::string_view name);
/// `c-` (exact), not `c-` + `element` in any case, and not reserved: so
/// `c-component` and `c-MyComp`.
bool is_component_tag_name(std::string_view name);
/// `c-` + `element` (any case) with attribute `is` in any case, or `c-` +
/// `component` (any case) with attribute exactly `is`.
bool is_dynamic_tag_is_attr(std::string_view tag, std::string_view attribute);
/// `c-` + `element` (any case) with attribute `c-` + `is` (any case), or
/// `c-` + `component` (any case) with attribute exactly `c-is`.
bool is_dynamic_tag_c_is_attr(std::string_view tag, std::string_view attribute);
/// Exactly `$c-props` or `c-$c-props`; or, after one leading `c-`, a
/// non-empty name beginning with `@` or `x-on:`.
bool is_event_or_props_attr(std::string_view name);

/// ASCII case folding helpers shared by the validation checks.
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
inline bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}
std::string ascii_lowercase(std::string_view text);

}  // namespace tolvo::template_parser
