// Directive attributes rewritten to control tags: `<div c-if="ok">` is
// compiled as `<c-if cond="ok"><div></div></c-if>` over the div's range.
#include <algorithm>
#include <utility>

#include "tolvo_template_parser/compiler/lowering.h"
#include "tolvo_template_parser/tag_tables.h"

namespace tolvo::template_parser {
namespace {

bool is_conditional_key(std::string_view key) { return key == "c-if" || key == "c-elif" || key == "c-else"; }
bool is_loop_key(std::string_view key) { return key == "c-for" || key == "c-empty"; }

/// The directive attribute of `attrs`: the first of the conditional family,
/// else the first of the loop family, else none.
std::optional<size_t> directive_index(const std::vector<HtmlAttr>& attrs) {
  for (size_t i = 0; i < attrs.size(); ++i)
    if (is_conditional_key(attrs[i].key.content)) return i;
  for (size_t i = 0; i < attrs.size(); ++i)
    if (is_loop_key(attrs[i].key.content)) return i;
  return std::nullopt;
}

/// The attribute name the control tag `name` takes from its built-in rules:
/// the only name of its only group, or none when it allows no attribute.
std::expected<std::optional<std::string>, TemplateCompileError> control_attribute_name(std::string_view name) {
  auto fail = [&](std::string_view why) {
    return std::unexpected(TemplateCompileError::value("Unexpected TagRules for control flow tag '" +
                                                       std::string(name) + "': " + std::string(why)));
  };
  const TagRules* rules = builtin_tag_rules(name);
  if (rules == nullptr) return fail("not found in rules");
  if (!rules->allowed_attrs) return fail("allows any attributes");
  const auto& groups = *rules->allowed_attrs;
  if (groups.size() > 1 || (groups.size() == 1 && groups[0].size() > 1))
    return fail("tag allows multiple attributes, expected at most one");
  if (groups.empty() || groups[0].empty()) return std::optional<std::string>();
  return std::optional<std::string>(groups[0][0]);
}

/// `used` less every token equal to one of `removed` (text, offsets and
/// line and column).
void remove_tokens(std::vector<Token>& used, const std::vector<Token>& removed) {
  if (removed.empty()) return;
  std::vector<const Token*> sorted;
  sorted.reserve(removed.size());
  for (const Token& token : removed) sorted.push_back(&token);
  auto by_start = [](const Token* a, const Token* b) { return a->start_index < b->start_index; };
  std::sort(sorted.begin(), sorted.end(), by_start);
  std::erase_if(used, [&](const Token& token) {
    auto at = std::lower_bound(sorted.begin(), sorted.end(), &token, by_start);
    for (; at != sorted.end() && (*at)->start_index == token.start_index; ++at)
      if (**at == token) return true;
    return false;
  });
}

/// The control node of `element`'s directive attribute at `index`, with the
/// element as its body.
std::expected<Node, TemplateCompileError> wrap_in_control_node(Node element, size_t index) {
  HtmlStartTag& element_tag = std::visit([](auto& n) -> HtmlStartTag& { return n.start_tag; }, element.value);
  std::vector<HtmlAttr> attrs = element_tag.attrs;
  HtmlAttr directive = std::move(attrs[index]);
  attrs.erase(attrs.begin() + static_cast<ptrdiff_t>(index));
  element_tag.attrs = std::move(attrs);
  const std::string name = directive.key.content.str();
  auto attribute_name = control_attribute_name(name);
  if (!attribute_name) return std::unexpected(std::move(attribute_name.error()));

  NodeWithBody control;
  control.start_tag.token = element_tag.token;
  control.start_tag.name = element_tag.name;
  control.start_tag.name.content = name;
  const auto* with_body = std::get_if<NodeWithBody>(&element.value);
  const uint64_t end = with_body ? with_body->end_tag.token.end_index : element_tag.token.end_index;
  control.end_tag.token = Token{"</" + name + ">", end, end, {}};
  control.end_tag.name = Token{name, end, end, {}};

  std::visit(
      [&](auto& n) {
        std::vector<Token> used = n.used_variables;
        remove_tokens(used, directive.used_variables);
        n.used_variables = std::move(used);
        control.used_variables = n.used_variables;
        control.used_variables.append(directive.used_variables);
        if (name == "c-for") control.introduced_variables = std::exchange(n.introduced_variables, {});
      },
      element.value);
  if (*attribute_name) {
    directive.key.content = std::move(**attribute_name);
    control.start_tag.attrs.push_back(std::move(directive));
  }
  control.body.elements.push_back(TemplateElement{std::move(element)});
  return Node{std::move(control)};
}

}  // namespace

std::expected<std::vector<TemplateElement>, TemplateCompileError> rewrite_directives(
    std::vector<TemplateElement> elements) {
  for (TemplateElement& element : elements) {
    auto* node = element.node();
    if (node == nullptr || is_control_flow_tag(node->start_tag().name.content)) continue;
    const std::optional<size_t> index = directive_index(node->start_tag().attrs);
    if (!index) continue;
    auto control = wrap_in_control_node(std::move(*node), *index);
    if (!control) return std::unexpected(std::move(control.error()));
    element.value = std::move(*control);
  }
  return elements;
}

}  // namespace tolvo::template_parser
