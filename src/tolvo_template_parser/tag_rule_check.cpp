// Checking the attribute names of a tag against its tag rules.
#include <algorithm>
#include <ranges>
#include <string>
#include <unordered_set>

#include "tolvo_template_parser/tag_tables.h"
#include "tolvo_template_parser/validation.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

// The names of a message, joined and bounded: a caller's rules or a tag may
// hold names of any length, and any number of them.
void append_joined(std::string& out, const auto& names, std::string_view separator) {
  vesk::append_bounded_join(out, names, separator);
}

}  // namespace

// Judges a tag in three steps, each relying on the ones before: unknown attributes first, then
// clashes within a group of exclusive names, then missing required ones. The first failing step
// returns an error covering the whole start tag. A tag without rules passes untouched.
std::expected<void, TemplateParseError> check_tag_rules(const Node& node, const TagRulesMap& user_rules,
                                                        std::string_view source) {
  const HtmlStartTag& tag = node.start_tag();
  const std::string_view name = tag.name.content;
  const TagRules* rules = tag_rules_for(name, user_rules);
  if (rules == nullptr) return {};

  // Event and props attributes are exempt on components only. This flag is false for `c-element`
  // and the structural tags, so `@click` on a `c-if` is judged and rejected.
  const bool component = is_component_tag_name(name);
  bool has_bind = false;
  for (const HtmlAttr& attr : tag.attrs.flat()) has_bind |= attr.key.content == "c-bind";
  // The attribute names the rules judge, read in place.
  auto is_candidate = [&](const HtmlAttr& attr) {
    const std::string_view key = attr.key.content;
    if (attr.kind == HtmlAttrKind::Meta || key == "c-bind" || key == "$c-props" || key == "c-$c-props") return false;
    return !(component && is_event_or_props_attr(key));
  };
  // The view is lazy and stores nothing, so each pass below filters the attributes anew. It refers
  // to `tag` and to the local lambda, and its names point into the node.
  auto candidates = tag.attrs.flat() | std::views::filter(is_candidate) |
                    std::views::transform([](const HtmlAttr& attr) { return std::string_view(attr.key.content); });
  auto fail = [&](std::string message) {
    return std::unexpected(
        error_at_source_range(source, tag.token.start_index, tag.token.end_index, std::move(message)));
  };

  if (rules->allowed_attrs) {
    // The few names of the built-in rules are searched in order; a long
    // list of the caller's is hashed once.
    size_t members = 0;
    // The total over all groups picks the lookup method. A present but empty list gives 0 members,
    // and the search then matches nothing, so every candidate is invalid.
    for (const auto& group : *rules->allowed_attrs) members += group.size();
    std::unordered_set<std::string_view> allowed_set;
    if (members > 32)
      for (const auto& group : *rules->allowed_attrs) allowed_set.insert(group.begin(), group.end());
    auto allowed = [&](std::string_view key) {
      if (members > 32) return allowed_set.contains(key);
      return std::ranges::any_of(*rules->allowed_attrs,
                                 [&](const auto& group) { return std::ranges::find(group, key) != group.end(); });
    };
    std::vector<std::string_view> invalid;
    // All invalid names are gathered before failing, so one message lists them together.
    for (std::string_view key : candidates)
      if (!allowed(key)) invalid.push_back(key);
    if (!invalid.empty()) {
      std::string message = "Tag '<" + vesk::bounded_quote(name) + ">' can only have the following attributes: '";
      append_joined(message, *rules->allowed_attrs | std::views::join, "', '");
      message += "'. Found invalid attributes: ";
      append_joined(message, invalid, ", ");
      message += '.';
      return fail(std::move(message));
    }
    for (const auto& group : *rules->allowed_attrs) {
      const auto in_group = [&](std::string_view key) { return std::ranges::find(group, key) != group.end(); };
      // Occurrences are counted, not distinct names, so `name` written twice fails just as `name`
      // with `c-name` does.
      if (std::ranges::count_if(candidates, in_group) < 2) continue;
      std::vector<std::string_view> found;
      for (std::string_view key : candidates)
        if (in_group(key)) found.push_back(key);
      std::string message = "Tag '<" + vesk::bounded_quote(name) + ">' must have only one of the attributes: ";
      append_joined(message, group, ", ");
      message += ", but found multiple: ";
      append_joined(message, found, ", ");
      message += '.';
      return fail(std::move(message));
    }
  }

  // A `c-bind` may supply the missing names, so requirements are not judged when one is present.
  // This is also how a "c-bind" entry in a required group takes effect, since the candidates leave
  // that attribute out.
  if (rules->required_attrs.empty() || has_bind) return {};
  // Built-in rules win, so the rules found are `c-element`'s exactly for
  // that tag.
  static const TagRules* const kElementRules = builtin_tag_rules("c-element");
  const bool element = rules == kElementRules;
  for (const auto& group : rules->required_attrs) {
    const bool satisfied = std::ranges::any_of(group, [&](const std::string& member) {
      // For `c-element` the names `is` and `c-is` match in any ASCII case, so `IS` meets the
      // requirement there. Elsewhere the spelling must be exact.
      return std::ranges::any_of(candidates, [&](std::string_view key) {
        if (element && member == "is") return is_dynamic_tag_is_attr(name, key);
        if (element && member == "c-is") return is_dynamic_tag_c_is_attr(name, key);
        return key == member;
      });
    });
    // One present name is enough for a group. An empty group is met by nothing and therefore fails
    // the tag.
    if (satisfied) continue;
    if (group.size() == 1) return fail("Tag '<" + vesk::bounded_quote(name) + ">' must have a '" +
                                       vesk::bounded_quote(group[0]) + "' attribute.");
    std::string message = "Tag '<" + vesk::bounded_quote(name) + ">' must have one of the following attributes: '";
    append_joined(message, group, "', '");
    message += "'.";
    return fail(std::move(message));
  }
  return {};
}

}  // namespace tolvo::template_parser
