// Part writers, the join decision, the joined writer and the part-by-part
// writer of implicit concatenations.
#include "vesk_python_formatter/string/implicit.h"

#include "vesk_python_formatter/string/docstring.h"

#include "vesk_python_ast/node_ref.h"
#include "vesk_python_formatter/builders.h"
#include "vesk_python_formatter/comments/format.h"
#include "vesk_python_formatter/other/interpolated_string_element.h"
#include "vesk_python_formatter/string/normalize.h"
#include "vesk_python_formatter/subtree.h"
#include "vesk_source_file/line_ranges.h"
#include "vesk_support/stop.h"
#include "vesk_unicode/white_space.h"

namespace vesk {
namespace {

using E = FormatElement;

std::string_view slice(const PythonFormatContext& context, TextRange range) {
  return context.source.substr(range.start(), range.length());
}

// Whether a field of `part` makes the part's own quote required: a quote in
// the debug text or format spec, or a triple-quoted string holding its quote.
bool requires_own_quote(StringLikePart part, const PythonFormatContext& context) {
  const TokenFlags flags = string_part_flags(part);
  auto spec_hazard = [&](std::span<const InterpolatedStringElement> elements) {
    for (const InterpolatedStringElement& element : elements) {
      const auto* field = std::get_if<InterpolatedElement>(&element);
      if (field != nullptr && field->format_spec &&
          format_spec_quote_hazard(*field->format_spec, flags, context, field->debug_text.has_value()))
        return true;
    }
    return false;
  };
  if (const auto* f = part.get_if<FString>()) {
    // After Python 3.11 a replacement field may reuse the quotes of its f-string, so only format
    // specs can still tie the part to its own quote. For older targets the debug text and nested
    // triple-quoted strings are checked instead.
    if (context.options.target_version.newer_than_3(11)) return spec_hazard(f->elements);
    return debug_text_quote_hazard(*f, context) || nested_triple_quote_hazard(*f, context);
  }
  if (const auto* t = part.get_if<TString>()) return spec_hazard(t->elements);
  return false;
}

// The bit that a joined literal carries for its kind; a plain string has none, so a `u` prefix
// does not survive joining.
uint16_t kind_prefix_bit(StringLikeKind kind) {
  switch (kind) {
    case StringLikeKind::Bytes:
      return TokenFlags::BYTE_STRING;
    case StringLikeKind::FString:
      return TokenFlags::F_STRING;
    case StringLikeKind::TString:
      return TokenFlags::T_STRING;
    default:
      return 0;
  }
}

const StringLiteral& as_string_literal(StringLikePart part) {
  const auto* literal = part.get_if<StringLiteral>();
  if (literal == nullptr) stop("assertion failed: part.is_string_literal()");
  return *literal;
}

FormatResult format_part(PyFormatter& f, StringLikePart part) {
  switch (part.kind()) {
    case StringLikeKind::String:
      // Docstring treatment is never asked for here: `format_string_like_expression` handles a
      // single-part docstring before it reaches this dispatch.
      return format_string_literal_part(f, as_string_literal(part), false);
    case StringLikeKind::Bytes:
      return format_bytes_literal_part(f, *part.get_if<BytesLiteral>());
    case StringLikeKind::FString:
      return format_f_string_part(f, *part.get_if<FString>());
    case StringLikeKind::TString:
      return format_t_string_part(f, *part.get_if<TString>());
  }
  return {};
}

// The elements of a part written between its quotes under `flags`.
FormatResult write_interpolated_elements(PyFormatter& f, std::span<const InterpolatedStringElement> elements,
                                         TokenFlags flags) {
  // The fields receive the newly chosen flags, not those of the source, so that code nested in
  // them picks its quotes against what is really printed.
  const InterpolationContext inner{flags, interpolation_layout_multiline(elements, f.context())};
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
      TOLVO_TRY_VOID(write_literal_element(f, *literal, flags));
    } else {
      TOLVO_TRY_VOID(format_interpolated_element(f, std::get<InterpolatedElement>(element), inner));
    }
  }
  return {};
}

template <class Part>
FormatResult format_interpolated_part(PyFormatter& f, const Part& part) {
  // This copy of the shared handle keeps the comment lists in `own` alive until the trailing
  // comments are written.
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(part));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  // Only the quotes are chosen for the part as a whole. Its text is rewritten element by element,
  // because the fields between the literal elements are formatted as code.
  const QuoteChoice choice = choose_part_quotes(f.context(), std::nullopt, part);
  const std::string_view prefix = string_prefix_text(choice.flags);
  if (!prefix.empty()) f.write_element(E::static_text(prefix));
  f.write_element(E::static_text(quote_text(choice.flags)));
  TOLVO_TRY_VOID(write_interpolated_elements(f, part.elements, choice.flags));
  f.write_element(E::static_text(quote_text(choice.flags)));
  return format_trailing_comments(f, own.trailing);
}

}  // namespace

StringLikeKind string_like_kind(const PyExpr& expr) {
  switch (expr.kind()) {
    case ExprKind::StringLiteral:
      return StringLikeKind::String;
    case ExprKind::BytesLiteral:
      return StringLikeKind::Bytes;
    case ExprKind::FString:
      return StringLikeKind::FString;
    case ExprKind::TString:
      return StringLikeKind::TString;
    default:
      stop("assertion failed: expression.is_string_like()");
  }
}

StringLikeParts string_like_parts_of(const PyExpr& expr) {
  switch (string_like_kind(expr)) {
    case StringLikeKind::String:
      return string_like_parts(expr.as<ExprStringLiteral>().value);
    case StringLikeKind::Bytes:
      return string_like_parts(expr.as<ExprBytesLiteral>().value);
    case StringLikeKind::FString:
      return string_like_parts(expr.as<ExprFString>().value);
    case StringLikeKind::TString:
      // The t-string case leaves the switch for the return below, so every path of the function
      // ends in a return.
      break;
  }
  return string_like_parts(expr.as<ExprTString>().value);
}

std::optional<JoinedString> join_implicit_concatenation(const PyExpr& expr, const PythonFormatContext& context) {
  const StringLikeParts parts = string_like_parts_of(expr);
  // The checks run from cheap to costly: the count and the multiline test come before the loop
  // over the parts, and the quote censuses are taken only if no part forces a quote.
  if (parts.size() < 2) return std::nullopt;
  if (string_is_multiline(expr, context)) return std::nullopt;
  const CommentsMap& map = context.comments.map();
  std::optional<Quote> required;
  for (const StringLikePart part : parts) {
    const TokenFlags flags = string_part_flags(part);
    // One literal has one set of escape rules: in r"\d" "\n" the first backslash is text and the
    // second starts an escape, so no single prefix suits both. Triple-quoted parts likewise follow
    // other quoting rules than the joined literal, which has single-character quotes.
    if (is_triple_quoted(flags) || is_raw(flags)) return std::nullopt;
    if (!map.empty()) {
      const LeadingDanglingTrailing own = map.leading_dangling_trailing(part);
      // A comment attached to a part would have no place left inside a single literal.
      if (!own.leading.empty() || !own.trailing.empty()) return std::nullopt;
    }
    if (requires_own_quote(part, context)) {
      // Two parts may each insist on a quote as long as it is the same one. If one needs double
      // and another single quotes, no joined literal can satisfy both.
      if (required && *required != quote_of(flags)) return std::nullopt;
      required = quote_of(flags);
    }
  }
  Quote quote;
  if (required) {
    quote = *required;
  } else {
    const PreferredQuoteStyle style = preferred_quote_for_part(context, std::nullopt, parts[0]);
    // When quotes are to be preserved, the first part decides for all: 'a' "b" becomes 'ab'.
    if (style == PreferredQuoteStyle::Preserve) {
      quote = quote_of(string_part_flags(parts[0]));
    } else {
      const Quote preferred = style == PreferredQuoteStyle::Double ? Quote::Double : Quote::Single;
      std::optional<QuoteCensus> merged;
      for (const StringLikePart part : parts) {
        // Raw and triple-quoted parts were turned away above, so each census is a plain count and
        // merging adds them up. With double quotes preferred, 'a"b' "c" counts no single and one
        // double quote, and `select_quote` takes single quotes, which need no escape.
        const QuoteCensus census = census_of_part(part, context, preferred);
        merged = merged ? merge_census(*merged, census) : census;
        if (!merged) return std::nullopt;
      }
      quote = select_quote(*merged, preferred);
    }
  }
  // The flags are built afresh from the kind and the quote, so prefixes of single parts are not
  // carried over. An f-string expression that also has plain parts gets the f prefix for the whole
  // literal.
  const uint16_t bits = kind_prefix_bit(string_like_kind(expr)) | (quote == Quote::Double ? TokenFlags::DOUBLE_QUOTES : 0);
  return JoinedString{&expr, TokenFlags{bits}, false};
}

FormatResult write_joined_string(PyFormatter& f, const JoinedString& joined) {
  const StringLikeParts parts = string_like_parts_of(*joined.expr);
  const TokenFlags flags = joined.flags;
  const std::string_view prefix = string_prefix_text(flags);
  if (!prefix.empty()) f.write_element(E::static_text(prefix));
  f.write_element(E::static_text(quote_text(flags)));
  // For a docstring, blank parts at the end are dropped first, so that the end is trimmed on the
  // last part with text. If every part is blank, the count falls to 0 and only the prefix and
  // quotes are written.
  uint32_t count = parts.size();
  if (joined.docstring) {
    while (count > 0 && is_blank(slice(f.context(), string_part_content_range(parts[count - 1])))) --count;
  }
  // Leading white space is trimmed from each part up to and including the first one with text: "
  // " " a" " b" gives "a b".
  bool seen_content = false;
  for (uint32_t i = 0; i < count; ++i) {
    const StringLikePart part = parts[i];
    if (part.kind() == StringLikeKind::String || part.kind() == StringLikeKind::Bytes) {
      const TextRange range = string_part_content_range(part);
      // This must be built before `seen_content` is updated below; otherwise the first part with
      // text would count as seen and keep its leading blanks.
      const JoinedPartText text{range, flags, false, joined.docstring && !seen_content,
                                joined.docstring && i + 1 == count};
      const std::string_view content = slice(f.context(), range);
      // A part has content when its leading white space does not cover all of it.
      seen_content = seen_content || leading_white_space(content) != content.size();
      TOLVO_TRY_VOID(write_joined_part_text(f, text));
      continue;
    }
    const std::span<const InterpolatedStringElement> elements =
        part.kind() == StringLikeKind::FString ? std::span<const InterpolatedStringElement>(part.get_if<FString>()->elements)
                                               : std::span<const InterpolatedStringElement>(part.get_if<TString>()->elements);
    // The layout is worked out for each part from its own elements, while the flags are those of
    // the whole joined literal.
    const InterpolationContext inner{flags, interpolation_layout_multiline(elements, f.context())};
    for (const InterpolatedStringElement& element : elements) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        // The third value marks text from an f-string or t-string, whose braces are already
        // doubled in the source. Plain parts pass false and have their braces doubled when the
        // joined literal is interpolated.
        TOLVO_TRY_VOID(write_joined_part_text(f, JoinedPartText{literal->range, flags, true, false, false}));
      } else {
        TOLVO_TRY_VOID(format_interpolated_element(f, std::get<InterpolatedElement>(element), inner));
      }
    }
  }
  f.write_element(E::static_text(quote_text(flags)));
  return {};
}

FormatResult format_implicit_concatenation(PyFormatter& f, const PyExpr& expr) {
  if (string_like_parts_of(expr).size() < 2) stop("assertion failed: string.is_implicit_concatenated()");
  const std::optional<JoinedString> joined = join_implicit_concatenation(expr, f.context());
  // With no joined form to choose, the parts are written once, and line breaks between them in the
  // source count as a wish to keep them apart.
  if (!joined) return write_concatenation_parts(f, expr, ConcatenationLayout::KeepParts);
  // Both forms are written to the output. The printer keeps this one if the enclosing group is
  // flat and the one below if it is expanded, so exactly one of them appears.
  f.write_element(E::start_conditional_content(Condition{GroupId::None, PrintMode::Flat}));
  TOLVO_TRY_VOID(write_joined_string(f, *joined));
  f.write_element(E::end(TagKind::ConditionalContent));
  f.write_element(E::start_conditional_content(Condition{GroupId::None, PrintMode::Expanded}));
  TOLVO_TRY_VOID(write_concatenation_parts(f, expr, ConcatenationLayout::MayJoin));
  f.write_element(E::end(TagKind::ConditionalContent));
  return {};
}

FormatResult write_concatenation_parts(PyFormatter& f, const PyExpr& expr, ConcatenationLayout layout) {
  const StringLikeParts parts = string_like_parts_of(expr);
  if (layout == ConcatenationLayout::KeepParts) {
    // One line break in a gap between two parts is enough to expand the group, so the search ends
    // at the first. With `MayJoin` this step is left out, since it would rule out the flat form.
    for (uint32_t i = 1; i < parts.size(); ++i) {
      if (contains_line_break(f.context().source, TextRange(parts[i - 1].range().end(), parts[i].range().start()))) {
        f.write_element(E::expand_enclosing());
        break;
      }
    }
  }
  for (uint32_t i = 0; i < parts.size(); ++i) {
    if (i > 0) parenthesized_only_line_break(f, true);
    TOLVO_TRY_VOID(format_part(f, parts[i]));
  }
  return {};
}

FormatResult format_string_like_expression(PyFormatter& f, const PyExpr& expr, bool docstring) {
  const StringLikeParts parts = string_like_parts_of(expr);
  if (parts.size() == 1) {
    // Only a plain string literal can be a docstring; `as_string_literal` stops for any other kind
    // of part.
    if (docstring) return format_string_literal_part(f, as_string_literal(parts[0]), true);
    return format_part(f, parts[0]);
  }
  if (!f.context().node_level.is_parenthesized()) {
    // Outside parentheses a concatenation cannot break: join it when that is safe.
    if (std::optional<JoinedString> joined = join_implicit_concatenation(expr, f.context())) {
      // The join decision leaves this flag false. Setting it here makes the writer trim the ends
      // and drop blank trailing parts.
      joined->docstring = docstring;
      return write_joined_string(f, *joined);
    }
    if (docstring) {
      // A docstring that cannot be joined is given parentheses of its own, because without them
      // its parts could not go on separate lines.
      auto parts_content = [&](PyFormatter& inner) {
        return write_concatenation_parts(inner, expr, ConcatenationLayout::KeepParts);
      };
      return breaking_parentheses_group(f, parts_content, true);
    }
  }
  // Reached inside parentheses, and outside them by a concatenation that cannot be joined and is
  // no docstring. The group created here is the one whose flat or expanded state picks between the
  // two forms.
  auto content = [&](PyFormatter& inner) { return format_implicit_concatenation(inner, expr); };
  return parenthesized_only_group(f, content);
}

FormatResult format_string_literal_expression(PyFormatter& f, const PyExpr& string, bool docstring) {
  return format_string_like_expression(f, string, docstring);
}

FormatResult format_string_literal_part(PyFormatter& f, const StringLiteral& part, bool docstring) {
  const PythonFormatContext& context = f.context();
  SharedComments held;  // keeps the map of `own` alive while it is written
  LeadingDanglingTrailing own;
  // In a file without comments the lists in `own` stay empty, and neither the handle copy nor the
  // lookup is needed.
  if (!context.comments.empty()) {
    held = context.comments;
    own = held->leading_dangling_trailing(NodeRef(part));
  }
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  std::optional<PreferredQuoteStyle> style;
  // A docstring prefers double quotes even if the options ask for single ones; only the option to
  // preserve quotes is left in force. The content can still lead to another choice in
  // `select_quote`.
  if (docstring && context.options.quote_style != PreferredQuoteStyle::Preserve) style = PreferredQuoteStyle::Double;
  const NormalizedPart normalized = normalize_string_part(context, style, part);
  // Both writers get the same normalised quotes and escapes; the docstring writer differs in how
  // it lays out the text.
  TOLVO_TRY_VOID(docstring ? write_docstring(f, normalized) : write_normalized_part(f, normalized));
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_bytes_literal_part(PyFormatter& f, const BytesLiteral& part) {
  const SharedComments comments = f.context().comments;
  const LeadingDanglingTrailing own = comments->leading_dangling_trailing(NodeRef(part));
  TOLVO_TRY_VOID(format_leading_comments(f, own.leading));
  TOLVO_TRY_VOID(write_normalized_part(f, normalize_string_part(f.context(), std::nullopt, part)));
  return format_trailing_comments(f, own.trailing);
}

FormatResult format_f_string_part(PyFormatter& f, const FString& part) { return format_interpolated_part(f, part); }

FormatResult format_t_string_part(PyFormatter& f, const TString& part) { return format_interpolated_part(f, part); }

FormatResult write_literal_element(PyFormatter& f, const InterpolatedStringLiteralElement& literal,
                                   TokenFlags flags) {
  const std::string_view text = slice(f.context(), literal.range);
  if (text.empty()) return {};
  // The rewrite starts at 0, as no earlier scan has found the first special byte of this element.
  // Braces are left alone because the source already doubles them.
  return write_text_or_slice(f, rewrite_string_body(text, 0, flags, false), literal.range);
}

}  // namespace vesk
