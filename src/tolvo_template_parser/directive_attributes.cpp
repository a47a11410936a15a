// Directive attributes: `c-bind` on control tags, `<c-for>` `each`,
// `<c-fill>` `data` and `fallback`, `cond`, and `c-for` on any element.
#include "tolvo_template_parser/directive_attributes.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <utility>

#include "tolvo_template_parser/expression_parsing.h"
#include "tolvo_template_parser/grammar/template_grammar.h"
#include "tolvo_template_parser/lang/python_language.h"
#include "tolvo_template_parser/match_tokens.h"
#include "tolvo_template_parser/validation.h"
#include "vesk_support/try.h"
#include "vesk_unicode/debug_quote.h"
#include "vesk_unicode/nfkc.h"
#include "vesk_unicode/white_space.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::template_parser {
namespace {

using R = TemplateRule;

// Shared by every value whose shape the binding grammar does not accept. Bad names, duplicates and
// a misplaced rest have messages of their own, raised at the offending name instead of the whole
// value.
constexpr std::string_view kInvalidBinding =
    "Invalid <c-fill> data binding. Use a variable name or one-level destructuring such as '{ root_attrs, "
    "table_attrs as inner_table_attrs, **rest }'.";

// `c-fill` is absent because `parse_fill_tag` gives `c-bind` a meaning there.
bool is_spread_refusing_tag(std::string_view name) {
  return name == "c-if" || name == "c-elif" || name == "c-else" || name == "c-for" || name == "c-empty" ||
         name == "c-raw";
}

std::unexpected<TemplateParseError> fail_at(const ParserContext& context, const Token& token, std::string message) {
  return std::unexpected(error_at_token(context, token, std::move(message)));
}

/// The identifier of an identifier match of the binding grammar, moved from
/// the binding text into the source.
Token identifier_token(const TemplateMatch& match, const Token& value) {
  // The match counts offsets from the start of the attribute value, while errors and introduced
  // variables need offsets in the template.
  Token token = token_from_match(match);
  move_into_source(token, value);
  return token;
}

// Returns the names the loop introduces and records the names it reads on the `each` attribute. A
// missing attribute is reported over the whole tag, since there is no token to point at.
std::expected<std::vector<Token>, TemplateParseError> parse_for_tag(uint64_t tag_start, uint64_t tag_end,
                                                                    std::span<HtmlAttr> attrs,
                                                                    const ParserContext& context) {
  auto each = std::ranges::find_if(attrs, [](const HtmlAttr& attr) { return attr.key.content == "each"; });
  if (each == attrs.end())
    return std::unexpected(error_at_source_range(*context.source, tag_start, tag_end,
                                                 "Tag '<c-for>' must have an 'each' attribute."));
  // Only an absent value is caught here. A blank one goes on to the loop reader, whereas
  // `parse_other_tag` skips blank values.
  if (!each->inner_value) return fail_at(context, each->token, "Tag '<c-for>' attribute 'each' must have a value.");
  LoopVariables loop = TOLVO_TRY(parse_each_attribute(*each->inner_value, context));
  each->kind = HtmlAttrKind::Expression;
  each->used_variables = std::move(loop.used_variables);
  return std::move(loop.loop_variables);
}

// Walks the attributes in order and keeps only the bindings still in effect at the end, so a later
// `data` or `fallback` displaces an earlier one of the same key.
std::expected<std::vector<Token>, TemplateParseError> parse_fill_tag(std::span<HtmlAttr> attrs,
                                                                     const ParserContext& context) {
  // The pending variables of the latest `data` and `fallback` attributes,
  // with the index of the attribute that introduced them.
  using Pending = std::optional<std::pair<size_t, std::vector<Token>>>;
  Pending data, fallback;
  for (size_t i = 0; i < attrs.size(); ++i) {
    HtmlAttr& attr = attrs[i];
    const std::string_view key = attr.key.content;
    if (key == "c-bind") {
      // A spread discards the names gathered so far: `data="a" c-bind="s" fallback="f"` introduces
      // only `f`. The pattern already stored on the `data` attribute stays.
      data.reset();
      fallback.reset();
    } else if (key == "fallback" && attr.inner_value) {
      // The whole value token becomes the variable, with no identifier check at this point.
      fallback.emplace(i, std::vector<Token>{*attr.inner_value});
    } else if (key == "data" && attr.inner_value) {
      // Each `data` value is parsed when met, so an invalid one fails the tag even if a later
      // attribute would have displaced it.
      FillDataBinding binding = TOLVO_TRY(parse_fill_data_pattern(*attr.inner_value, context));
      attr.fill_data_pattern = std::move(binding.pattern);
      data.emplace(i, std::move(binding.introduced));
    }
  }
  // Puts the introduced names in attribute order. With `fallback` at index 0 and `data` at index 2
  // the two are exchanged, after which the variable names no longer tell which is which.
  if (data && fallback && fallback->first < data->first) std::swap(data, fallback);
  std::vector<Token> introduced;
  for (Pending* entry : {&data, &fallback})
    if (*entry) introduced.insert(introduced.end(), std::make_move_iterator((*entry)->second.begin()),
                                  std::make_move_iterator((*entry)->second.end()));
  return introduced;
}

std::expected<std::vector<Token>, TemplateParseError> parse_other_tag(std::string_view tag_name,
                                                                      std::span<HtmlAttr> attrs,
                                                                      const ParserContext& context) {
  // `cond` is read as an expression only on these two tags. On other tags reaching this function
  // it is passed over, while `c-for` is read on all of them.
  const bool conditional = tag_name == "c-if" || tag_name == "c-elif";
  std::vector<Token> introduced;
  for (HtmlAttr& attr : attrs) {
    const std::string_view key = attr.key.content;
    const bool loop = key == "c-for";
    if (!loop && !(conditional && key == "cond")) continue;
    // A missing or blank value is no error here: the attribute keeps its kind and adds no
    // variables.
    if (!attr.inner_value || vesk::trim_white_space(attr.inner_value->content).empty()) continue;
    if (loop) {
      LoopVariables parsed = TOLVO_TRY(parse_each_attribute(*attr.inner_value, context));
      attr.used_variables = std::move(parsed.used_variables);
      // This assigns and does not append, so with two `c-for` attributes the names of the later
      // one are returned.
      introduced = std::move(parsed.loop_variables);
    } else {
      // A condition can only add used variables and comments to its attribute; it introduces no
      // names for the tag.
      ExpressionFindings findings = TOLVO_TRY(parse_with_expression_language(*attr.inner_value, std::nullopt, context));
      attr.used_variables = std::move(findings.used_variables);
      for (Comment& comment : findings.comments) attr.comments.push_back(std::move(comment));
    }
    // Reached only after a successful parse, so skipped attributes keep the kind they came with.
    attr.kind = HtmlAttrKind::Expression;
  }
  return introduced;
}

}  // namespace

std::expected<std::vector<Token>, TemplateParseError> parse_directive_attribute(std::string_view tag_name,
                                                                              uint64_t tag_start, uint64_t tag_end,
                                                                              std::span<HtmlAttr> attrs,
                                                                              const ParserContext& context) {
  // Runs before the per-tag parsing, so a `<c-for>` with `c-bind` and no `each` reports the
  // spread, not the missing attribute.
  if (is_spread_refusing_tag(tag_name))
    for (const HtmlAttr& attr : attrs)
      if (attr.key.content == "c-bind")
        return fail_at(context, attr.token,
                       "'c-bind' is not supported directly on '<" + vesk::bounded_quote(tag_name) +
                           ">'. Put the spread on an element or component inside it, or write control flow on the "
                           "spread host (for example, '<div c-if=\"...\" c-bind=\"...\">').");
  if (tag_name == "c-for") return parse_for_tag(tag_start, tag_end, attrs, context);
  if (tag_name == "c-fill") return parse_fill_tag(attrs, context);
  return parse_other_tag(tag_name, attrs, context);
}

std::expected<LoopVariables, TemplateParseError> parse_each_attribute(const Token& value,
                                                                      const ParserContext& context) {
  auto extracted = read_loop_variables(value.content, context);
  if (!extracted) return fail_at(context, value, "Failed to parse 'each' attribute: " + extracted.error());
  LoopVariables loop = std::move(*extracted);
  // A clause binds a handful of names, most often: up to a few, a list
  // searched in order beats a hash set.
  constexpr size_t kListed = 8;
  // Decided once from the total count, so a clause uses one container throughout: 8 names go to
  // the list, 9 to the set.
  const bool listed = loop.loop_variables.size() <= kListed;
  std::vector<std::string> list;
  std::unordered_set<std::string> set;
  if (listed) list.reserve(loop.loop_variables.size());
  // Returns false when the name was already added, whichever container is in use.
  const auto add_name = [&](std::string name) {
    if (!listed) return set.insert(std::move(name)).second;
    if (std::ranges::find(list, name) != list.end()) return false;
    list.push_back(std::move(name));
    return true;
  };
  for (Token& variable : loop.loop_variables) {
    // The token must be moved before the duplicate test, because a failure reports its position in
    // the source.
    move_into_source(variable, value);
    // Python compares identifiers by NFKC form, so a name written with the single character `ﬁ` is
    // the same variable as plain `fi`.
    if (!add_name(vesk::to_nfkc(variable.content)))
      return fail_at(context, variable,
                     "Cannot define variable '" + vesk::bounded_quote(variable.content) +
                         "' more than once in a '<c-for>' clause. Use a distinct name for each loop target.");
  }
  // Used names may repeat, so they are only moved, not tested.
  for (Token& used : loop.used_variables) move_into_source(used, value);
  return loop;
}

std::expected<FillDataBinding, TemplateParseError> parse_fill_data_pattern(const Token& value,
                                                                          const ParserContext& context) {
  const TemplateGrammarResult run = run_template_grammar(R::fill_data_pattern, value.content);
  // The checks run left to right and guard the `front()` calls here and below, which need a
  // non-empty list.
  if (!run || run->top_level().empty() || run->top_level().front().inner().empty())
    return fail_at(context, value, std::string(kInvalidBinding));
  const TemplateMatch form = run->top_level().front().inner().front();
  FillDataBinding binding;
  binding.pattern.token = value;
  if (form.rule() == R::fill_data_identifier) {
    Token name = identifier_token(form, value);
    TOLVO_TRY_VOID(check_python_identifier(name, context));
    // Copied into the pattern first, since the next line moves `name` away.
    binding.pattern.whole = name;
    binding.introduced.push_back(std::move(name));
    return binding;
  }
  const TemplateMatchList items = form.inner();
  const size_t count = items.size();
  // Sources are compared as written and targets by NFKC form, so the two sets hold different kinds
  // of key.
  std::unordered_set<std::string_view> sources;
  std::unordered_set<std::string> targets;
  size_t k = 0;
  for (const TemplateMatch item : items) {
    ++k;
    if (item.inner().empty()) return fail_at(context, value, std::string(kInvalidBinding));
    const TemplateMatch entry = item.inner().front();
    if (entry.rule() == R::fill_data_rest) {
      Token rest = identifier_token(entry.inner().front(), value);
      TOLVO_TRY_VOID(check_python_identifier(rest, context));
      // `k` counts from 1, so it equals `count` only at the last item. In `{ **rest, a }` the rest
      // has `k` 1 against a count of 2 and fails.
      if (k != count)
        return fail_at(context, rest, "The '**rest' binding must be the last item in a <c-fill> data binding.");
      // Only targets matter: `{ a, **a }` fails, while `{ a as b, **a }` passes because `a` is
      // merely a source there. The rest is not added to the set, as no item can follow it.
      if (targets.contains(vesk::to_nfkc(rest.content)))
        return fail_at(context, rest,
                       "Cannot define variable '" + vesk::bounded_quote(rest.content) +
                       "' more than once in a <c-fill> data binding.");
      binding.pattern.rest = rest;
      continue;
    }
    const TemplateMatchList names = entry.inner();
    auto next = names.begin();
    Token source = identifier_token(*next, value);
    // Without an alias the source doubles as the target: `a` gives `a` and `a`, `b as c` gives `b`
    // and `c`.
    Token target = ++next != names.end() ? identifier_token(*next, value) : source;
    TOLVO_TRY_VOID(check_python_identifier(source, context));
    TOLVO_TRY_VOID(check_python_identifier(target, context));
    // The set stores views, so the key comes from the match text and not from `source`, which is
    // moved away at the end of the loop body.
    if (!sources.insert((*names.begin()).text()).second)
      return fail_at(context, source,
                     "Cannot read slot-data field '" + vesk::bounded_quote(source.content) +
                     "' more than once in a <c-fill> data binding.");
    // `{ a, b as a }` fails here at the second `a`, whereas `{ a as x, a as y }` has already
    // failed on its source.
    if (!targets.insert(vesk::to_nfkc(target.content)).second)
      return fail_at(context, target,
                     "Cannot define variable '" + vesk::bounded_quote(target.content) +
                     "' more than once in a <c-fill> data binding.");
    // The copy must precede the next line, which moves `target` into the pattern.
    binding.introduced.push_back(target);
    binding.pattern.fields.push_back(FillDataField{std::move(source), std::move(target)});
  }
  // Added after the loop so that it follows the fields: `{ a, b as c, **rest }` introduces `a`,
  // `c`, `rest`.
  if (binding.pattern.rest) binding.introduced.push_back(*binding.pattern.rest);
  return binding;
}

std::expected<void, TemplateParseError> check_python_identifier(const Token& identifier,
                                                                const ParserContext& context) {
  const TokenText& text = identifier.content;
  auto parsed = parse_python_expression(text);
  if (parsed && parsed->used_variables.size() == 1 && parsed->assigned_variables.empty() &&
      parsed->comments.empty()) {
    const Token& used = parsed->used_variables.front();
    // The span test rejects text that merely contains one variable: in `(a)` the variable starts
    // at 1, not 0. Offsets are compared with the bare text, since `text` is parsed on its own.
    if (used.content == text && used.start_index == 0 && used.end_index == text.size()) return {};
  }
  // A parse failure and a parse with the wrong findings both end here, and the parser's own
  // message is dropped.
  std::string message = "<c-fill> data bindings require valid Python identifiers, got ";
  vesk::append_bounded_debug_quoted(message, text);
  message += '.';
  return fail_at(context, identifier, std::move(message));
}

}  // namespace tolvo::template_parser
