// Quote censuses, quote choice, hazards, the body rewrite and the writers of
// normalised and joined string text.
#include "vesk_python_formatter/string/normalize.h"

#include <algorithm>
#include <vector>

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_ast/source_order.h"
#include "vesk_source_file/byte_search.h"
#include "vesk_support/hex_digit.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"
#include "vesk_unicode/white_space.h"

namespace vesk {
namespace {

using E = FormatElement;

std::string_view slice(const PythonFormatContext& context, TextRange range) {
  return context.source.substr(range.start(), range.length());
}

// The characters accepted between the braces of a `\N{...}` escape; any other one makes
// `rewrite_string_body` leave the escape as written.
bool is_name_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '-';
}

// The length of the run of backslashes that ends just before `end`.
size_t backslashes_before(std::string_view text, size_t end) {
  // Callers use the parity of this count: after an odd run the next character is escaped, after an
  // even run the backslashes pair up and it is not.
  size_t run = 0;
  while (run < end && text[end - 1 - run] == '\\') ++run;
  return run;
}

// Visits the fields of this one list and does not enter their format specs; callers that need
// nested fields must do so themselves.
template <class Visit>
void for_each_interpolation(std::span<const InterpolatedStringElement> elements, const Visit& visit) {
  for (const InterpolatedStringElement& element : elements)
    if (const auto* field = std::get_if<InterpolatedElement>(&element)) visit(*field);
}

std::span<const InterpolatedStringElement> part_elements(StringLikePart part) {
  if (const auto* f = part.get_if<FString>()) return f->elements;
  if (const auto* t = part.get_if<TString>()) return t->elements;
  return {};
}

}  // namespace

Quote select_quote(const QuoteCensus& census, Quote preferred) {
  // For raw and triple-quoted text the census says whether the preferred quote would break the
  // literal, and if so the source quote stays. For other text the rarer quote character wins, as
  // it needs fewer escapes: one single and two double quotes in the text give single quotes. A tie
  // gives the preferred quote.
  if (census.kind != QuoteCensus::Kind::Counted) return census.holds ? census.source_quote : preferred;
  if (census.single_count > census.double_count) return Quote::Double;
  if (census.single_count < census.double_count) return Quote::Single;
  return preferred;
}

// Counts add up and one hazard is enough for the whole. The source quote is taken from the first
// census, so the order of the arguments matters.
std::optional<QuoteCensus> merge_census(const QuoteCensus& first, const QuoteCensus& second) {
  if (first.kind != second.kind) return std::nullopt;
  QuoteCensus merged = first;
  merged.holds = first.holds || second.holds;
  merged.single_count = first.single_count + second.single_count;
  merged.double_count = first.double_count + second.double_count;
  return merged;
}

QuoteCensus census_of_text(std::string_view text, TokenFlags flags, Quote preferred) {
  QuoteCensus census;
  census.source_quote = quote_of(flags);
  // Raw and triple-quoted text is searched for this quote only; the plain count below covers both
  // quotes and does not depend on the preference.
  const char q = quote_char(preferred);
  const size_t n = text.size();
  if (is_raw(flags)) {
    census.kind = QuoteCensus::Kind::Raw;
    const bool triple = is_triple_quoted(flags);
    for (size_t i = 0; i < n;) {
      const char c = text[i];
      if (c == '\\') {
        // In a raw string a backslash still keeps the next quote from closing the literal, so the
        // two are stepped over together. A step past the end is harmless, as the loop tests `i`
        // first.
        i += 2;
        continue;
      }
      if (c != q) {
        ++i;
        continue;
      }
      // In a raw string with single-character quotes no escape can be added, so one bare preferred
      // quote rules that quote out. In a triple-quoted one, a quote at the very end would merge
      // with the closing quotes.
      if (!triple || i + 1 == n) {
        census.holds = true;
        break;
      }
      if (text[i + 1] != q) {
        i += 1;
        continue;
      }
      // Two quotes at the end or three in a row would close the literal early. Two quotes followed
      // by other text are harmless and are skipped as a pair.
      if (i + 2 == n || text[i + 2] == q) {
        census.holds = true;
        break;
      }
      i += 2;
    }
    return census;
  }
  if (is_triple_quoted(flags)) {
    census.kind = QuoteCensus::Kind::Triple;
    for (size_t i = 0; i < n; ++i) {
      const char c = text[i];
      if (c == '\\') {
        // The escaped character is passed over with its backslash, so text ending in `\"` does not
        // count as ending in a bare double quote.
        if (i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\')) ++i;
        continue;
      }
      if (c != q) continue;
      // The same hazards as in raw text: the preferred quote as the last character, two of them at
      // the end, or three in a row. A lone quote in the middle does no harm.
      if (i + 1 == n || (text[i + 1] == q && (i + 2 == n || text[i + 2] == q))) {
        census.holds = true;
        break;
      }
    }
    return census;
  }
  census.kind = QuoteCensus::Kind::Counted;
  // Escaped quotes are counted too, because the rewrite adds or removes their backslashes to suit
  // the chosen quote.
  for (const char c : text) {
    census.single_count += c == '\'';
    census.double_count += c == '"';
  }
  return census;
}

QuoteCensus fold_census_over_elements(QuoteCensus census, std::span<const InterpolatedStringElement> elements,
                                      TokenFlags flags, const PythonFormatContext& context, Quote preferred) {
  // Format specs nest: their element lists wait on a stack, which is only
  // allocated when a field has a spec.
  std::vector<std::span<const InterpolatedStringElement>> pending;
  for (;;) {
    for (const InterpolatedStringElement& element : elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        const std::optional<QuoteCensus> merged =
            merge_census(census, census_of_text(slice(context, literal->range), flags, preferred));
        if (!merged) stop("Merge to succeed because all parts have the same flags");
        census = *merged;
        continue;
      }
      const auto& field = std::get<InterpolatedElement>(element);
      // A field with debug text must keep its source text, so the quotes in its spec cannot be
      // rewritten and are not counted. `format_spec_quote_hazard` looks at those specs instead.
      if (!field.debug_text && field.format_spec) pending.push_back(field.format_spec->elements);
    }
    if (pending.empty()) return census;
    // The order in which specs are taken does not matter, since merging only adds counts and
    // combines hazards.
    elements = pending.back();
    pending.pop_back();
  }
}

QuoteCensus census_of_part(StringLikePart part, const PythonFormatContext& context, Quote preferred) {
  const TokenFlags flags = string_part_flags(part);
  if (part.kind() == StringLikeKind::String || part.kind() == StringLikeKind::Bytes)
    return census_of_text(slice(context, string_part_content_range(part)), flags, preferred);
  // Starting from the census of an empty text sets the kind and source quote even for a part
  // without literal elements.
  return fold_census_over_elements(census_of_text({}, flags, preferred), part_elements(part), flags, context,
                                   preferred);
}

bool holds_other_quote(std::string_view text, TokenFlags flags) {
  const char other = quote_char(other_quote(quote_of(flags)));
  // A triple-quoted literal is endangered only by three of the other quote in a row; shorter runs
  // are ignored here.
  if (is_triple_quoted(flags)) {
    const char triple[] = {other, other, other};
    return text.find(std::string_view(triple, 3)) != std::string_view::npos;
  }
  for (size_t at = text.find(other); at != std::string_view::npos; at = text.find(other, at + 1)) {
    // An escaped quote is no hazard unless the text is raw: in `\"` the run before the quote is 1,
    // which is odd, and the search goes on.
    if (is_raw(flags) || backslashes_before(text, at) % 2 == 0) return true;
  }
  return false;
}

bool format_spec_quote_hazard(const InterpolatedStringFormatSpec& spec, TokenFlags flags,
                              const PythonFormatContext& context, bool in_debug) {
  struct Pending {
    const InterpolatedStringFormatSpec* spec;
    bool in_debug;
  };
  std::vector<Pending> stack{{&spec, in_debug}};
  while (!stack.empty()) {
    const Pending pending = stack.back();
    stack.pop_back();
    for (const InterpolatedStringElement& element : pending.spec->elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        // Only specs under a debug field count, because their text is kept as written. In
        // f'{x=:"^10}' the spec holds a double quote, so changing the outer quotes to double would
        // clash with it.
        if (pending.in_debug && holds_other_quote(slice(context, literal->range), flags)) return true;
        continue;
      }
      const auto& field = std::get<InterpolatedElement>(element);
      // The debug state passes down: once a field has debug text, the specs nested below it count
      // as debug text too.
      if (field.format_spec) stack.push_back({field.format_spec.get(), pending.in_debug || field.debug_text.has_value()});
    }
  }
  return false;
}

bool debug_text_quote_hazard(const FString& part, const PythonFormatContext& context) {
  const TokenFlags flags = string_part_flags(part);
  for (const InterpolatedStringElement& element : part.elements) {
    const auto* field = std::get_if<InterpolatedElement>(&element);
    // The whole field is searched, not just its debug text: f'{d["a"]=}' has its double quotes in
    // the expression, and they too must stay as written.
    if (field != nullptr && field->debug_text && holds_other_quote(slice(context, field->range), flags)) return true;
  }
  return false;
}

namespace {

// Whether a triple-quoted part (of a string, bytes or f-string expression met
// inside a replacement field) holds its own quote character.
bool triple_part_holds_own_quote(StringLikePart part, const PythonFormatContext& context) {
  const TokenFlags flags = string_part_flags(part);
  if (!is_triple_quoted(flags)) return false;
  const char own = quote_char(quote_of(flags));
  // For an f-string only the literal text is searched, since quotes inside its fields belong to
  // nested code. For strings and bytes the whole content is searched, and an escaped quote counts
  // as well.
  if (const auto* f = part.get_if<FString>()) {
    for (const InterpolatedStringElement& element : f->elements) {
      const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element);
      if (literal != nullptr && slice(context, literal->range).find(own) != std::string_view::npos) return true;
    }
    return false;
  }
  return slice(context, string_part_content_range(part)).find(own) != std::string_view::npos;
}

}  // namespace

bool nested_triple_quote_hazard(const FString& part, const PythonFormatContext& context) {
  // A triple-quoted string inside a field shows as three quotes in the
  // field's text: without them there is nothing to walk.
  const bool any_triple = std::any_of(part.elements.begin(), part.elements.end(), [&](const InterpolatedStringElement& e) {
    const auto* field = std::get_if<InterpolatedElement>(&e);
    if (field == nullptr) return false;
    const std::string_view text = slice(context, field->range);
    return text.find("\"\"\"") != std::string_view::npos || text.find("'''") != std::string_view::npos;
  });
  if (!any_triple) return false;
  std::vector<NodeRef> stack;
  // The work has two stages. This list reaches the fields of nested format specs and collects
  // their expressions; the second loop then walks those expressions and their children.
  std::vector<std::span<const InterpolatedStringElement>> lists{part.elements};
  while (!lists.empty()) {
    const std::span<const InterpolatedStringElement> list = lists.back();
    lists.pop_back();
    for_each_interpolation(list, [&](const InterpolatedElement& field) {
      stack.push_back(expr_as_node(*field.expression));
      if (field.format_spec) lists.push_back(field.format_spec->elements);
    });
  }
  while (!stack.empty()) {
    const NodeRef node = stack.back();
    stack.pop_back();
    std::optional<StringLikeParts> parts;
    if (const auto* s = node.get_if<ExprStringLiteral>()) parts = string_like_parts(s->value);
    if (const auto* b = node.get_if<ExprBytesLiteral>()) parts = string_like_parts(b->value);
    if (const auto* f = node.get_if<ExprFString>()) parts = string_like_parts(f->value);
    if (parts) {
      for (const StringLikePart nested : *parts)
        if (triple_part_holds_own_quote(nested, context)) return true;
      // A string expression is settled by the check of its parts, so the walk does not go on into
      // its children.
      continue;
    }
    append_child_nodes(node, stack);
  }
  return false;
}

namespace {

// `preferred_quote_for_part` of a part whose flags are `flags`.
PreferredQuoteStyle preferred_quote_with_flags(const PythonFormatContext& context,
                                               std::optional<PreferredQuoteStyle> style, StringLikePart part,
                                               TokenFlags flags) {
  const PreferredQuoteStyle preferred = style.value_or(context.options.quote_style);
  const bool modern = context.options.target_version.newer_than_3(11);
  const InterpolatedStringState state = context.interpolated_string_state;
  // For targets up to 3.11 a string nested this deep cannot reuse the quotes around it, so no
  // change is tried.
  if (!modern && state.kind == InterpolatedStringState::Kind::NestedInsideElement) return PreferredQuoteStyle::Preserve;
  if (state.is_inside()) {
    const TokenFlags enclosing{state.enclosing_flags};
    // A string inside a field must avoid the enclosing quotes unless those are triple and its own
    // are not: within an f""" string, a part in plain double quotes is no danger. That case goes
    // on to the general rules below.
    if (!is_triple_quoted(enclosing) || is_triple_quoted(flags)) {
      const PreferredQuoteStyle opposite =
          quote_of(enclosing) == Quote::Double ? PreferredQuoteStyle::Single : PreferredQuoteStyle::Double;
      // For older targets this comes before the user's settings, even the one to preserve quotes,
      // because reusing the enclosing quote would be a syntax error there.
      if (!modern) return opposite;
      if (preferred == PreferredQuoteStyle::Preserve) return PreferredQuoteStyle::Preserve;
      // With this setting the part may take the configured quote even if the enclosing string uses
      // the same one.
      if (context.options.nested_quote_reuse == 1) return preferred;
      return opposite;
    }
  }
  if (preferred == PreferredQuoteStyle::Preserve) return PreferredQuoteStyle::Preserve;
  auto spec_hazard = [&](std::span<const InterpolatedStringElement> elements) {
    bool hazard = false;
    for_each_interpolation(elements, [&](const InterpolatedElement& field) {
      hazard = hazard || (field.format_spec &&
                          format_spec_quote_hazard(*field.format_spec, flags, context, field.debug_text.has_value()));
    });
    return hazard;
  };
  if (const auto* t = part.get_if<TString>()) {
    if (spec_hazard(t->elements)) return PreferredQuoteStyle::Preserve;
  } else if (const auto* f = part.get_if<FString>()) {
    if (!modern && (debug_text_quote_hazard(*f, context) || nested_triple_quote_hazard(*f, context)))
      return PreferredQuoteStyle::Preserve;
    if (spec_hazard(f->elements)) return PreferredQuoteStyle::Preserve;
  }
  // Triple quotes ignore the configured single or double style and prefer double, except in code
  // within a docstring that itself uses double quotes, where three more of them would end it.
  if (is_triple_quoted(flags))
    return context.enclosing_docstring_quote == DocstringQuote::Double ? PreferredQuoteStyle::Single
                                                                        : PreferredQuoteStyle::Double;
  return preferred;
}

// `choose_part_quotes` of a part whose flags are `flags` and whose content
// (between its quotes) is `content`.
QuoteChoice choose_quotes_with(const PythonFormatContext& context, std::optional<PreferredQuoteStyle> style,
                               StringLikePart part, TokenFlags flags, std::string_view content) {
  QuoteChoice choice;
  choice.flags = flags;
  // The first quote, backslash or carriage return: one pass over a short
  // content, two byte searches that take many bytes per step over a long one.
  size_t first = content.size();
  if (content.size() <= 16) {
    for (size_t i = 0; i < content.size(); ++i) {
      const char c = content[i];
      if (c == '"' || c == '\'' || c == '\\' || c == '\r') {
        first = i;
        break;
      }
    }
  } else {
    first = find_any_byte(content, 0, content.size(), '"', '\'', '\\');
    // The second search covers only the bytes before the first hit, so the result is the earlier
    // of the two. With a quote at 30 and a carriage return at 20, `first` becomes 20.
    first = find_byte(content, 0, first, '\r');
  }
  choice.has_special = first != content.size();
  choice.first_special = choice.has_special ? static_cast<uint32_t>(first) : 0;
  const PreferredQuoteStyle preferred_style = preferred_quote_with_flags(context, style, part, flags);
  // The position found above is still returned, so the caller normalises escapes and line ends
  // even when the quotes stay.
  if (preferred_style == PreferredQuoteStyle::Preserve) return choice;
  const Quote preferred = preferred_style == PreferredQuoteStyle::Double ? Quote::Double : Quote::Single;
  // With no quote or backslash in the content, either quote fits, and neither a census nor a
  // rewrite is needed.
  if (!choice.has_special) {
    choice.flags = with_quote(choice.flags, preferred);
    return choice;
  }
  // In f-strings and t-strings only literal elements may be counted, as quotes in fields belong to
  // code. Other parts are counted from the first special byte, since nothing before it can affect
  // a census.
  const QuoteCensus census = part.kind() == StringLikeKind::FString || part.kind() == StringLikeKind::TString
                                 ? census_of_part(part, context, preferred)
                                 : census_of_text(content.substr(first), choice.flags, preferred);
  choice.flags = with_quote(choice.flags, select_quote(census, preferred));
  return choice;
}

}  // namespace

PreferredQuoteStyle preferred_quote_for_part(const PythonFormatContext& context,
                                             std::optional<PreferredQuoteStyle> style, StringLikePart part) {
  return preferred_quote_with_flags(context, style, part, string_part_flags(part));
}

// The text before `start` must need no change, as it is copied unread. `flags` holds the target
// quotes, not those of the source. Until the first change nothing is allocated and the result just
// refers to `text`, which must then outlive it.
RewrittenText rewrite_string_body(std::string_view text, size_t start, TokenFlags flags, bool escape_braces) {
  RewrittenText result;
  result.borrowed = text;
  std::string& out = result.owned;
  const char q = quote_char(quote_of(flags));
  const char o = quote_char(other_quote(quote_of(flags)));
  const bool raw = is_raw(flags);
  const bool triple = is_triple_quoted(flags);
  const bool bytes = flags.intersects(TokenFlags::BYTE_STRING);
  const size_t n = text.size();
  size_t last = 0;
  bool changed = false;
  // Everything before `last` is already in the output or dropped on purpose. This appends the
  // source up to `end`; callers that replace or drop bytes then move `last` past them.
  auto copy_to = [&](size_t end) {
    if (!changed) {
      out.reserve(n + 8);
      changed = true;
    }
    out.append(text.substr(last, end - last));
    last = end;
  };
  size_t i = start;
  while (i < n) {
    const char c = text[i];
    if (escape_braces && (c == '{' || c == '}')) {
      // Copies up to and including the brace and then adds it once more, so "{a}" becomes "{{a}}".
      copy_to(i + 1);
      out.push_back(c);
      ++i;
      continue;
    }
    // A carriage return before a line feed is dropped, and the line feed is copied later from the
    // source. A lone one turns into a line feed. This precedes the raw check, so raw text gets the
    // same line ends.
    if (c == '\r') {
      copy_to(i);
      last = i + 1;
      if (i + 1 < n && text[i + 1] == '\n') {
        i += 2;
      } else {
        out.push_back('\n');
        ++i;
      }
      continue;
    }
    // In raw text a backslash is plain content and no escape can be added, so quotes and
    // backslashes stay as they are.
    if (raw) {
      ++i;
      continue;
    }
    if (c == '\\' && i + 1 < n) {
      const char next = text[i + 1];
      // Taking the pair as one unit keeps its second backslash from being read as the start of
      // another escape.
      if (next == '\\') {
        i += 2;
        continue;
      }
      if (next == 'x' || (!bytes && (next == 'u' || next == 'U'))) {
        const size_t digits = next == 'x' ? 2 : next == 'u' ? 4 : 8;
        const size_t first = i + 2;
        bool valid = first + digits <= n;
        bool upper = false;
        // Of the hexadecimal digits, only the upper-case letters lack the
        // 0x20 bit; setting it lowers them and keeps the others.
        for (size_t k = first; valid && k < first + digits; ++k) {
          valid = is_hex_digit(text[k]);
          upper = upper || (text[k] & 0x20) == 0;
        }
        // A complete escape gets lower-case digits: `\xAB` becomes `\xab`. With too few digits or
        // a wrong one it is left alone, and the scan resumes after the backslash.
        if (valid) {
          if (upper) {
            copy_to(first);
            for (size_t k = first; k < first + digits; ++k) out.push_back(static_cast<char>(text[k] | 0x20));
            last = first + digits;
          }
          i = first + digits;
          continue;
        }
      } else if (next == 'N' && !bytes) {
        const size_t brace = i + 2;
        if (brace < n && text[brace] == '{') {
          size_t k = brace + 1;
          bool lower = false;
          while (k < n && is_name_char(text[k])) {
            lower = lower || (text[k] >= 'a' && text[k] <= 'z');
            ++k;
          }
          // Asks for a closing brace and at least two characters between the braces. The name is
          // then put in capitals: `\N{bullet}` becomes `\N{BULLET}`.
          if (k < n && text[k] == '}' && k - brace >= 3) {
            if (lower) {
              copy_to(brace);
              for (size_t m = brace; m <= k; ++m)
                out.push_back(text[m] >= 'a' && text[m] <= 'z' ? static_cast<char>(text[m] - 'a' + 'A') : text[m]);
              last = k + 1;
            }
            i = k + 1;
            continue;
          }
        }
      }
      // In triple-quoted text escaped quotes are left as they are; removing a backslash could
      // create a run of quotes that closes the literal.
      if (!triple) {
        // The other quote needs no escape, so the backslash is dropped and the quote kept: `it\'s`
        // becomes `it's` between double quotes.
        if (next == o) {
          copy_to(i);
          last = i + 1;
          i += 2;
          continue;
        }
        if (next == q) {
          i += 2;
          continue;
        }
      }
      // Moves past the backslash alone, so the next character is still examined. A backslash
      // before a carriage return and line feed thus gets its line end normalised as well.
      ++i;
      continue;
    }
    // A bare quote of the target kind would end the literal. This arises when the quotes change:
    // 'a"b' written in double quotes becomes "a\"b".
    if (c == q && !triple) {
      copy_to(i);
      out.push_back('\\');
      out.push_back(q);
      last = i + 1;
      ++i;
      continue;
    }
    ++i;
  }
  if (!changed) return result;
  out.append(text.substr(last));
  result.changed = true;
  return result;
}

QuoteChoice choose_part_quotes(const PythonFormatContext& context, std::optional<PreferredQuoteStyle> style,
                               StringLikePart part) {
  return choose_quotes_with(context, style, part, string_part_flags(part),
                            slice(context, string_part_content_range(part)));
}

NormalizedPart normalize_string_part(const PythonFormatContext& context, std::optional<PreferredQuoteStyle> style,
                                     StringLikePart part) {
  const TokenFlags flags = string_part_flags(part);
  const TextRange range = string_part_content_range(part, flags);
  const std::string_view content = slice(context, range);
  const QuoteChoice choice = choose_quotes_with(context, style, part, flags, content);
  NormalizedPart normalized{RewrittenText{content, {}, false}, range, choice.flags};
  // Starting at the first special byte avoids a second scan of the text before it. Without such a
  // byte the content is kept as a view of the source.
  if (choice.has_special) normalized.text = rewrite_string_body(content, choice.first_special, choice.flags, false);
  return normalized;
}

std::string_view string_prefix_text(TokenFlags flags) {
  // A plain string (or one with the `u` prefix, which is dropped) has none.
  if (!flags.intersects(TokenFlags::BYTE_STRING | TokenFlags::F_STRING | TokenFlags::T_STRING | TokenFlags::RAW_STRING))
    return {};
  const AnyStringPrefix prefix = prefix_from_flags(flags);
  return prefix.variant == PrefixVariant::Unicode ? std::string_view() : prefix.text();
}

// The results are views of string literals and so last for the whole run, as fits the static text
// elements made from them.
std::string_view quote_text(TokenFlags flags) {
  const bool dbl = quote_of(flags) == Quote::Double;
  if (is_triple_quoted(flags)) return dbl ? "\"\"\"" : "'''";
  return dbl ? "\"" : "'";
}

FormatResult write_text_or_slice(PyFormatter& f, const RewrittenText& text, TextRange range) {
  const PythonFormatContext& context = f.context();
  const uint8_t tab = context.options.indent_width;
  if (!text.changed) {
    // Unchanged text is written as a reference to the source and not copied. `range` must
    // therefore cover exactly the text that was passed to the rewrite.
    f.write_element(E::source_code_slice(source_code_slice(context.source, range), short_text_width(text.borrowed, tab)));
  } else {
    f.write_element(E::owned_text(text.owned, short_text_width(text.owned, tab)));
  }
  return {};
}

FormatResult write_normalized_part(PyFormatter& f, const NormalizedPart& part) {
  const std::string_view prefix = string_prefix_text(part.flags);
  if (!prefix.empty()) f.write_element(E::static_text(prefix));
  f.write_element(E::static_text(quote_text(part.flags)));
  if (!part.text.text().empty()) TOLVO_TRY_VOID(write_text_or_slice(f, part.text, part.content_range));
  f.write_element(E::static_text(quote_text(part.flags)));
  return {};
}

bool needs_guard_space(TokenFlags flags, std::string_view text) {
  if (text.empty()) return false;
  // An odd run of backslashes at the end would escape the closing quote, so `abc\` needs a space
  // after it.
  if (backslashes_before(text, text.size()) % 2 == 1) return true;
  // A bare quote at the end would join the closing three: `say "hi"` before `"""` would put four
  // in a row. If the quote is already escaped, as in `hi\"`, no space is needed.
  if (is_triple_quoted(flags) && text.back() == quote_char(quote_of(flags)))
    return text.size() == 1 || backslashes_before(text, text.size() - 1) % 2 == 0;
  return false;
}

FormatResult write_joined_part_text(PyFormatter& f, const JoinedPartText& part) {
  const std::string_view source_text = f.context().source.substr(part.range.start(), part.range.length());
  // Text from a plain part turns into f-string or t-string text here, so its braces must be
  // doubled to stay literal.
  const bool braces = part.joined_flags.intersects(TokenFlags::F_STRING | TokenFlags::T_STRING) &&
                      !part.from_interpolated;
  RewrittenText text = rewrite_string_body(source_text, 0, part.joined_flags, braces);
  std::string_view view = text.text();
  const size_t before = view.size();
  // Trimming follows the rewrite, so the white space is measured on the text that will be printed.
  if (part.trim_start) view.remove_prefix(leading_white_space(view));
  if (part.trim_end) view.remove_suffix(trailing_white_space(view));
  if (view.empty()) return {};
  if (view.size() != before) {
    // After trimming, `range` no longer describes the text, so an owned copy is written instead of
    // a source slice. The new string is complete before the assignment, which matters because
    // `view` may point into `text.owned`.
    text.owned = std::string(view);
    text.changed = true;
  }
  TOLVO_TRY_VOID(write_text_or_slice(f, text, part.range));
  // Only a trimmed end gets the guard space, and it is tested on the final text, since trimming
  // can expose a quote or backslash that had blanks after it.
  if (part.trim_end && needs_guard_space(part.joined_flags, text.text())) f.write_element(E::space());
  return {};
}

}  // namespace vesk
