// Attribute parsing.
#include "tolvo_template_parser/attribute_parser.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>

#include "tolvo_template_parser/expression_parsing.h"
#include "tolvo_template_parser/grammar/utf8.h"
#include "tolvo_template_parser/match_children.h"
#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/template_builder.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/try.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::template_parser {
namespace {

// Turns the grammar matches of one start tag's attributes into HtmlAttr records. For each match
// that is not spacing, parse_attribute reads the key, lets read_value fill the value fields, then
// has decide_kind pick the kind and parse a directive value as an expression or a nested template.
// That order matters, because decide_kind tells a bare attribute from one with a value by looking
// at inner_value. Variables introduced inside a template value are stored in the context's
// nested_template_variables map under the attribute's token range, where collect_nested_variables
// finds them again when it walks an enclosing template.
constexpr std::string_view kValueRules = "double_quoted_value, single_quoted_value, or unquoted_value";

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Fills `value`, `inner_value` and `quote_char` of `attr` from the value
// match of an attribute.
std::expected<void, TemplateParseError> read_value(const ParserContext& context, const TemplateMatch& value_match,
                                                   HtmlAttr& attr) {
  if (value_match.inner().empty())
    return std::unexpected(error_at_match(
        context, value_match, "html_attribute_value should contain " + std::string(kValueRules)));
  const TemplateMatch form = value_match.inner().front();
  switch (form.rule()) {
    case TemplateRule::double_quoted_value:
    case TemplateRule::single_quoted_value: {
      Token value = shifted_token_from_match(context, form);
      const size_t size = value.content.size();
      // Between the quotes: on the quote's line, one column on, unless the
      // byte after the quote is no character boundary (text that is not
      // UTF-8), which `slice_token` answers with the whole token.
      if (size >= 2 && !peg::is_utf8_continuation(static_cast<unsigned char>(value.content[1])))
        attr.inner_value.emplace(value.content.sub(1, size - 2), value.start_index + 1, value.end_index - 1,
                                 LineCol{value.line_col.line, value.line_col.column + 1});
      else
        attr.inner_value = slice_token(value, 1, size > 0 ? size - 1 : 0);
      // The whole token is moved away last, since the inner value above is derived from its
      // content and positions.
      attr.value = std::move(value);
      attr.quote_char = form.rule() == TemplateRule::double_quoted_value ? U'"' : U'\'';
      return {};
    }
    case TemplateRule::unquoted_value:
      attr.value = shifted_token_from_match(context, form);
      // Without quotes the two values are the same text at the same place, and quote_char is left
      // as it was.
      attr.inner_value = attr.value;
      return {};
    default:
      return std::unexpected(error_at_match(
          context, form, "Expected " + std::string(kValueRules) + ", got " + std::string(rule_name(form.rule()))));
  }
}

// Gives `attr` the used variables and comments of its value, read as an
// expression.
std::expected<void, TemplateParseError> parse_expression_value(const ParserContext& context, HtmlAttr& attr) {
  // The inner value is dereferenced unchecked, so a caller must have made sure it exists:
  // decide_kind rejects a '#c-key' without one and returns early for a bare 'c-' key.
  ExpressionFindings findings = TOLVO_TRY(parse_with_expression_language(*attr.inner_value, {}, context));
  attr.used_variables = std::move(findings.used_variables);
  attr.comments = std::move(findings.comments);
  return {};
}

// The value of a `c-` attribute: a template value, or an expression.
std::expected<void, TemplateParseError> parse_directive_value(const ParserContext& context, HtmlAttr& attr,
                                                              std::vector<StaticNamedSlot>& slots) {
  const Token& inner = *attr.inner_value;
  const StrippedValue stripped = strip_fragment_value(inner.content);
  // The fragment test comes first because it is a plain string comparison, while is_markup_value
  // may run the whole grammar over the text.
  if (!stripped.fragment && !is_markup_value(inner.content)) {
    attr.kind = HtmlAttrKind::Expression;
    return parse_expression_value(context, attr);
  }
  const TokenText& key = attr.key.content;
  // These keys are refused before the nested parse, so the error names the misuse of the directive
  // and not some fault inside the template value.
  if (key == "c-if" || key == "c-elif")
    return std::unexpected(error_at_token(
        context, attr.token, "'" + key + "' condition must be an expression; template values are not allowed."));
  if (key == "c-for")
    return std::unexpected(error_at_token(
        context, attr.token, "'c-for' must contain a for-loop clause expression; template values are not allowed."));
  attr.kind = HtmlAttrKind::Template;
  // The fragment's offsets count from the start of the untrimmed inner text, which is what slicing
  // this token needs. Markup that is no fragment is passed on whole, with its surrounding white
  // space.
  const Token content =
      stripped.fragment ? slice_token(inner, stripped.fragment->start, stripped.fragment->end) : inner;
  Template nested = TOLVO_TRY(parse_nested_template(content, context));
  // The variables have to be collected while the nested tree exists. It is dropped on return, and
  // a later walk over the enclosing template sees just the attribute and this registered list.
  register_attribute_variables(context, attr.token.start_index, attr.token.end_index,
                               collect_nested_variables(nested, context));
  // The attribute keeps what the nested template found, not its tree.
  attr.comments = std::move(nested.comments);
  attr.used_variables = std::move(nested.used_variables);
  // Slots are appended, so those of earlier attributes of the same tag stay in front.
  for (const StaticNamedSlot& slot : nested.slots) slots.push_back(slot);
  return {};
}

// Decides the kind of `attr` by its key and parses its value accordingly.
std::expected<void, TemplateParseError> decide_kind(const ParserContext& context, bool meta_name, HtmlAttr& attr,
                                                    std::vector<StaticNamedSlot>& slots) {
  const TokenText& key = attr.key.content;
  const bool has_value = attr.inner_value.has_value();
  // This test stands before the general 'c-' branch, which would otherwise accept the value and
  // parse it.
  if ((key == "c-else" || key == "c-empty") && has_value)
    return std::unexpected(
        error_at_token(context, attr.token, "'" + key + "' takes no value. Write it as a bare control-flow marker."));
  if (meta_name) {
    if (key == "#c-key") {
      if (!has_value || vesk::is_blank(attr.inner_value->content))
        return std::unexpected(error_at_token(
            context, attr.token,
            "'#c-key' must have an expression value whose result is the node's key, e.g. #c-key=\"item.id\"."));
      attr.kind = HtmlAttrKind::Meta;
      return parse_expression_value(context, attr);
    }
    if (key == "#c-ignore") {
      if (has_value)
        return std::unexpected(error_at_token(context, attr.token,
                                              "'#c-ignore' takes no value. Write the bare marker ('#c-ignore') to "
                                              "opt the element subtree or component range out of morphing."));
      attr.kind = HtmlAttrKind::Meta;
      return {};
    }
    // The error points at the key alone, not at the whole attribute, because the name is what is
    // wrong.
    return std::unexpected(error_at_token(
        context, attr.key,
        "Unknown '#c-*' attribute '" + vesk::bounded_quote(key) +
            "'. The '#c-*' channel is reserved for framework metadata about the node, and has exactly two members: "
            "'#c-key' and '#c-ignore'."));
  }
  if (key.starts_with("c-")) {
    // A bare directive such as 'c-else' becomes an Expression without any parsing, so its
    // variables and comments stay empty.
    if (!has_value) {
      attr.kind = HtmlAttrKind::Expression;
      return {};
    }
    return parse_directive_value(context, attr, slots);
  }
  // Key comparison is case-sensitive, so a key like 'C-if' ends up here as static text and its
  // value is not parsed.
  attr.kind = HtmlAttrKind::Static;
  return {};
}

}  // namespace

std::expected<void, TemplateParseError> parse_attribute(std::span<const TemplateMatch> pairs,
                                                        const ParserContext& context, ParsedAttributes& out) {
  const auto is_spacing = [](const TemplateMatch& match) {
    return match.rule() == TemplateRule::spacing || match.rule() == TemplateRule::spacing_with_whitespace;
  };
  // Spacing matches produce no record, so 5 pairs of which 2 are spacing reserve room for 3. The
  // count cannot exceed the size, so the subtraction does not wrap.
  out.attrs.reserve(pairs.size() - static_cast<size_t>(std::ranges::count_if(pairs, is_spacing)));
  for (const TemplateMatch& match : pairs) {
    if (is_spacing(match)) continue;
    if (match.rule() != TemplateRule::html_attribute)
      return std::unexpected(unexpected_rule_error(context, match, TemplateRule::html_attribute));
    // The record is filled in place through this reference, so nothing may be appended to
    // out.attrs until the loop body is done with it. An error further down leaves the half-filled
    // record in the list.
    HtmlAttr& attr = out.attrs.emplace_back();
    attr.token = shifted_token_from_match(context, match);
    const TemplateMatchList inner = match.inner();
    if (inner.empty())
      return std::unexpected(error_at_match(context, match, "html_attribute should contain html_attribute_name"));
    auto next = inner.begin();
    const TemplateMatch name = TOLVO_TRY(expect_one_of(
        context, *next, {TemplateRule::html_attribute_name, TemplateRule::html_meta_attribute_name}));
    attr.key = shifted_token_from_match(context, name);
    // A bare attribute has a name and no second child, so read_value is skipped and inner_value
    // stays empty.
    if (++next != inner.end()) TOLVO_TRY_VOID(read_value(context, *next, attr));
    TOLVO_TRY_VOID(
        decide_kind(context, name.rule() == TemplateRule::html_meta_attribute_name, attr, out.slots));
  }
  return {};
}

StrippedValue strip_fragment_value(std::string_view text) {
  // The leading white space is measured separately because trimming loses it. For two spaces
  // followed by a fragment holding hi, lead is 2, the trimmed text is 7 bytes and the content 2,
  // so start is 4 and end is 6.
  const size_t lead = vesk::leading_white_space(text);
  const std::string_view trimmed = vesk::trim_white_space(text);
  StrippedValue out{trimmed, std::nullopt};
  // The opening and closing marks take 5 bytes together, so the size test keeps the subtraction
  // below from wrapping, and a fragment of exactly 5 bytes has empty content.
  if (trimmed.size() >= 5 && trimmed.starts_with("<>") && trimmed.ends_with("</>")) {
    const std::string_view content = trimmed.substr(2, trimmed.size() - 5);
    out.fragment = FragmentValue{content, lead + 2, lead + 2 + content.size()};
  }
  return out;
}

bool is_markup_value(std::string_view text) {
  const std::string_view trimmed = vesk::trim_white_space(text);
  // This cheap test turns away most plain expressions without running the grammar.
  if (trimmed.size() < 2 || trimmed[0] != '<' || !is_ascii_letter(trimmed[1])) return false;
  const TemplateGrammarResult tree = run_template_grammar(TemplateRule::template_, trimmed);
  if (!tree || tree->top_level().empty()) return false;
  // The last template element decides, because an expression can begin like a tag but is unlikely
  // to end like one. Other matches at the top level are passed over.
  std::optional<TemplateMatch> last;
  for (const TemplateMatch match : tree->top_level().front().inner())
    if (match.rule() == TemplateRule::template_element) last = match;
  if (!last || last->inner().empty()) return false;
  const TemplateMatch element = last->inner().front();
  switch (element.rule()) {
    case TemplateRule::html_raw:
    case TemplateRule::html_text_container:
      return true;
    case TemplateRule::html_tag: {
      if (element.inner().empty()) return false;
      const TemplateMatch tag = element.inner().front();
      if (tag.rule() == TemplateRule::html_end_tag || tag.rule() == TemplateRule::html_self_closing_tag) return true;
      if (tag.rule() != TemplateRule::html_start_tag) return false;
      // The first tag name found settles the answer: br, being void, stands complete as a lone
      // start tag, while div would still need its end tag.
      for (const TemplateMatch part : tag.inner())
        if (part.rule() == TemplateRule::html_tag_name) return is_void_element(part.text());
      return false;
    }
    default:
      return false;
  }
}

std::expected<Template, TemplateParseError> parse_nested_template(const Token& token, const ParserContext& context) {
  // Values nest inside values only by alternating quotes, and an unquoted
  // value holds no "<", so this recursion is at most two levels deep.
  return build_template(token.content, context.nested(token));
}

std::vector<Token> collect_nested_variables(const Template& t, const ParserContext& context) {
  std::vector<Token> out;
  // Each entry: the next element to visit of one element list.
  using Next = SharedList<TemplateElement>::const_iterator;
  // Open lists are kept here and not on the call stack, so deep nesting of bodies costs no
  // recursion.
  std::vector<Next> stack;
  stack.push_back(t.elements.begin());
  while (!stack.empty()) {
    Next& next = stack.back();
    // A default-constructed iterator serves as the end mark of a list.
    if (next == Next()) {
      stack.pop_back();
      continue;
    }
    const Node* node = next->node();
    // The entry is advanced before a body is pushed, since push_back may reallocate the stack and
    // leave this reference dangling. It also makes the walk resume at the next sibling once the
    // body is done.
    ++next;
    if (node == nullptr) continue;
    const HtmlStartTag& start_tag = node->start_tag();
    const Template* body = nullptr;
    std::visit(
        [&](const auto& variant) {
          out.insert(out.end(), variant.introduced_variables.begin(), variant.introduced_variables.end());
          if constexpr (std::is_same_v<std::decay_t<decltype(variant)>, NodeWithBody>) body = &variant.body;
        },
        node->value);
    // Attribute lists are added after the node's own variables and before its body, which is
    // pushed below and visited next. An attribute without a registered list adds nothing.
    for (const HtmlAttr& attr : start_tag.attrs) {
      auto found = context.nested_template_variables->find({attr.token.start_index, attr.token.end_index});
      if (found != context.nested_template_variables->end())
        out.insert(out.end(), found->second.begin(), found->second.end());
    }
    if (body != nullptr && !body->elements.empty()) stack.push_back(body->elements.begin());
  }
  return out;
}

// The map is reached through a pointer in the context, so a const context still allows the write,
// and contexts holding the same pointer see the new list.
void register_attribute_variables(const ParserContext& context, uint64_t start, uint64_t end,
                                  std::vector<Token> tokens) {
  (*context.nested_template_variables)[{start, end}] = std::move(tokens);
}

}  // namespace tolvo::template_parser
