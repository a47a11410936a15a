// The tag tables and name predicates.
#include "tolvo_template_parser/tag_tables.h"

#include <algorithm>

namespace tolvo::template_parser {
namespace {

constexpr std::string_view kIfOrElif[] = {"c-if", "c-elif"};
constexpr std::string_view kFor[] = {"c-for"};

/// Whether `name` is `c-` followed by `rest` in any ASCII case.
bool is_c_tag_ignoring_case(std::string_view name, std::string_view rest) {
  return name.starts_with("c-") && equal_ignoring_ascii_case(name.substr(2), rest);
}

/// The ten built-in rule sets, built once from static rows.
struct BuiltinRules {
  TagRules c_if, c_elif, c_else, c_for, c_empty, c_raw, c_fill, c_slot, c_component, c_element;

  BuiltinRules() {
    using Groups = std::vector<std::vector<std::string>>;
    c_if.allowed_attrs = Groups{{"cond"}};
    c_if.required_attrs = Groups{{"cond"}};
    c_elif = c_if;
    c_else.allowed_attrs = Groups{};
    c_for.allowed_attrs = Groups{{"each"}};
    c_for.required_attrs = Groups{{"each"}};
    c_empty.allowed_attrs = Groups{};
    c_raw.allowed_attrs = Groups{};
    c_fill.allowed_attrs = Groups{{"name", "c-name"}, {"data"}, {"fallback"}};
    c_fill.required_attrs = Groups{{"name", "c-name", "c-bind"}};
    c_component.required_attrs = Groups{{"is", "c-is", "c-bind"}};
    c_element.required_attrs = Groups{{"is", "c-is", "c-bind"}};
    // The slot rules of the two component tags.
    c_element.allowed_slots = std::vector<std::string>{"default"};
  }
};

const BuiltinRules& builtin_rules() {
  static const BuiltinRules rules;
  return rules;
}

}  // namespace

std::string ascii_lowercase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool is_control_flow_tag(std::string_view name) {
  if (!name.starts_with("c-")) return false;
  return std::ranges::find(kConditionalTags, name) != kConditionalTags.end() ||
         std::ranges::find(kLoopTags, name) != kLoopTags.end();
}

std::span<const std::string_view> control_flow_predecessors(std::string_view name) {
  if (name == "c-elif" || name == "c-else") return kIfOrElif;
  if (name == "c-empty") return kFor;
  return {};
}

const TagRules* builtin_tag_rules(std::string_view name) {
  // Every built-in name starts with "c-" exactly.
  if (!name.starts_with("c-")) return nullptr;
  const BuiltinRules& rules = builtin_rules();
  if (is_c_tag_ignoring_case(name, "component")) return &rules.c_component;
  if (is_c_tag_ignoring_case(name, "element")) return &rules.c_element;
  if (name == "c-if") return &rules.c_if;
  if (name == "c-elif") return &rules.c_elif;
  if (name == "c-else") return &rules.c_else;
  if (name == "c-for") return &rules.c_for;
  if (name == "c-empty") return &rules.c_empty;
  if (name == "c-raw") return &rules.c_raw;
  if (name == "c-fill") return &rules.c_fill;
  if (name == "c-slot") return &rules.c_slot;
  return nullptr;
}

const TagRules* tag_rules_for(std::string_view name, const TagRulesMap& user_rules) {
  if (const TagRules* builtin = builtin_tag_rules(name)) return builtin;
  if (user_rules.empty()) return nullptr;
  auto found = user_rules.find(ascii_lowercase(name));
  return found == user_rules.end() ? nullptr : &found->second;
}

bool is_reserved_tag_name(std::string_view name) {
  if (!name.starts_with("c-")) return false;
  const std::string_view rest = name.substr(2);
  // The reserved names after "c-" are 2 to 5 bytes long.
  static_assert(std::ranges::all_of(kReservedTagNames, [](std::string_view n) { return n.size() >= 4 && n.size() <= 7; }));
  if (rest.size() < 2 || rest.size() > 5) return false;
  for (std::string_view reserved : kReservedTagNames)
    if (equal_ignoring_ascii_case(rest, reserved.substr(2))) return true;
  return false;
}

bool is_component_tag_name(std::string_view name) {
  return name.starts_with("c-") && !is_c_tag_ignoring_case(name, "element") && !is_reserved_tag_name(name);
}

bool is_dynamic_tag_is_attr(std::string_view tag, std::string_view attribute) {
  return (is_c_tag_ignoring_case(tag, "element") && equal_ignoring_ascii_case(attribute, "is")) ||
         (is_c_tag_ignoring_case(tag, "component") && attribute == "is");
}

bool is_dynamic_tag_c_is_attr(std::string_view tag, std::string_view attribute) {
  return (is_c_tag_ignoring_case(tag, "element") && is_c_tag_ignoring_case(attribute, "is")) ||
         (is_c_tag_ignoring_case(tag, "component") && attribute == "c-is");
}

bool is_event_or_props_attr(std::string_view name) {
  if (name == "$c-props" || name == "c-$c-props") return true;
  if (name.starts_with("c-")) name.remove_prefix(2);
  return name.starts_with('@') || name.starts_with("x-on:");
}

}  // namespace tolvo::template_parser
