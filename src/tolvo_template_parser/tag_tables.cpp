// The tag tables and name predicates.
#include "tolvo_template_parser/tag_tables.h"

#include <algorithm>
#include <cstdint>

namespace tolvo::template_parser {
namespace {

constexpr std::string_view kIfOrElif[] = {"c-if", "c-elif"};
constexpr std::string_view kFor[] = {"c-for"};

/// Whether `name` is `c-` followed by `rest` in any ASCII case.
bool is_c_tag_ignoring_case(std::string_view name, std::string_view rest) {
  return name.starts_with("c-") && equal_ignoring_ascii_case(name.substr(2), rest);
}

/// The `c-` tags the predicates tell apart.
enum class CTag : uint8_t { None, If, Elif, Else, For, Empty, Raw, Fill, Slot, Component, Element };

/// A name's `c-` tag, matched ignoring ASCII case, and whether it is written
/// exactly (in lower case).
struct CTagName {
  CTag tag = CTag::None;
  bool exact = false;
};

/// The bytes of `text` (at most 8) as one integer, the first byte lowest.
constexpr uint64_t packed(std::string_view text) {
  uint64_t word = 0;
  for (size_t i = 0; i < text.size(); ++i) word |= uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
  return word;
}

/// `name` as `c-` (exact) and one of the known tags in any ASCII case: the
/// rest is folded once and compared with each known name of its length as
/// one integer.
CTagName classify_c_tag(std::string_view name) {
  if (name.size() < 4 || name.size() > 11 || name[0] != 'c' || name[1] != '-') return {};
  const std::string_view rest = name.substr(2);
  if (rest.size() == 9) {
    if (!equal_ignoring_ascii_case(rest, "component")) return {};
    return {CTag::Component, rest == "component"};
  }
  // The first letter of the known names of each length turns most other
  // names away before the rest is folded.
  const char first = ascii_lower(rest[0]);
  switch (rest.size()) {
    case 2:
      if (first != 'i') return {};
      break;
    case 3:
      if (first != 'f' && first != 'r') return {};
      break;
    case 4:
      if (first != 'e' && first != 'f' && first != 's') return {};
      break;
    case 5:
    case 7:
      if (first != 'e') return {};
      break;
    default:
      return {};
  }
  uint64_t written = 0, folded = 0;
  for (size_t i = 0; i < rest.size(); ++i) {
    written |= uint64_t{static_cast<unsigned char>(rest[i])} << (8 * i);
    folded |= uint64_t{static_cast<unsigned char>(ascii_lower(rest[i]))} << (8 * i);
  }
  CTag tag = CTag::None;
  switch (rest.size()) {
    case 2:
      if (folded == packed("if")) tag = CTag::If;
      break;
    case 3:
      if (folded == packed("for")) tag = CTag::For;
      if (folded == packed("raw")) tag = CTag::Raw;
      break;
    case 4:
      if (folded == packed("elif")) tag = CTag::Elif;
      if (folded == packed("else")) tag = CTag::Else;
      if (folded == packed("fill")) tag = CTag::Fill;
      if (folded == packed("slot")) tag = CTag::Slot;
      break;
    case 5:
      if (folded == packed("empty")) tag = CTag::Empty;
      break;
    case 7:
      if (folded == packed("element")) tag = CTag::Element;
      break;
    default:
      break;
  }
  if (tag == CTag::None) return {};
  return {tag, written == folded};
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
  // Exact names only: the length picks the one or two candidates.
  switch (name.size()) {
    case 4:
      return name == "c-if";
    case 5:
      return name == "c-for";
    case 6:
      return name == "c-elif" || name == "c-else";
    case 7:
      return name == "c-empty";
    default:
      return false;
  }
}

std::span<const std::string_view> control_flow_predecessors(std::string_view name) {
  if (name == "c-elif" || name == "c-else") return kIfOrElif;
  if (name == "c-empty") return kFor;
  return {};
}

const TagRules* builtin_tag_rules(std::string_view name) {
  const CTagName c = classify_c_tag(name);
  if (c.tag == CTag::None) return nullptr;
  const BuiltinRules& rules = builtin_rules();
  switch (c.tag) {
    case CTag::Component:
      return &rules.c_component;
    case CTag::Element:
      return &rules.c_element;
    default:
      break;
  }
  // The structural tags have rules under their exact names only.
  if (!c.exact) return nullptr;
  switch (c.tag) {
    case CTag::If:
      return &rules.c_if;
    case CTag::Elif:
      return &rules.c_elif;
    case CTag::Else:
      return &rules.c_else;
    case CTag::For:
      return &rules.c_for;
    case CTag::Empty:
      return &rules.c_empty;
    case CTag::Raw:
      return &rules.c_raw;
    case CTag::Fill:
      return &rules.c_fill;
    case CTag::Slot:
      return &rules.c_slot;
    default:
      return nullptr;
  }
}

const TagRules* tag_rules_for(std::string_view name, const TagRulesMap& user_rules) {
  if (const TagRules* builtin = builtin_tag_rules(name)) return builtin;
  if (user_rules.empty()) return nullptr;
  auto found = user_rules.find(ascii_lowercase(name));
  return found == user_rules.end() ? nullptr : &found->second;
}

bool is_reserved_tag_name(std::string_view name) {
  const CTag tag = classify_c_tag(name).tag;
  return tag != CTag::None && tag != CTag::Component && tag != CTag::Element;
}

bool is_component_tag_name(std::string_view name) {
  if (!name.starts_with("c-")) return false;
  const CTag tag = classify_c_tag(name).tag;
  return tag == CTag::None || tag == CTag::Component;
}

bool is_dynamic_tag_is_attr(std::string_view tag, std::string_view attribute) {
  if (attribute.size() != 2) return false;
  const CTag c = classify_c_tag(tag).tag;
  return (c == CTag::Element && equal_ignoring_ascii_case(attribute, "is")) ||
         (c == CTag::Component && attribute == "is");
}

bool is_dynamic_tag_c_is_attr(std::string_view tag, std::string_view attribute) {
  if (attribute.size() != 4) return false;
  const CTag c = classify_c_tag(tag).tag;
  return (c == CTag::Element && is_c_tag_ignoring_case(attribute, "is")) ||
         (c == CTag::Component && attribute == "c-is");
}

bool is_event_or_props_attr(std::string_view name) {
  if (name == "$c-props" || name == "c-$c-props") return true;
  if (name.starts_with("c-")) name.remove_prefix(2);
  return name.starts_with('@') || name.starts_with("x-on:");
}

}  // namespace tolvo::template_parser
