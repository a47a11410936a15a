// Lowering of patterns and inline expressions.
#include "tolvo_i18n/compiler/lowering.h"

#include <cstring>
#include <initializer_list>

#include "tolvo_i18n/compiler/internal_ids.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// What follows a line break of lowered text: the continuation lines of a
// pattern must be indented when the compiled text is parsed again.
constexpr std::string_view kContinuationIndent = "    ";

// Wraps lowering_error so that a function returning any std::expected with an I18nError can return
// it directly. `range` is in byte offsets of the source of the catalog being lowered.
std::unexpected<I18nError> located(const LoweringInputs& inputs, std::string code, std::string message,
                                   SourceRange range) {
  return std::unexpected(lowering_error(inputs, std::move(code), std::move(message), range));
}

// The view points into the catalog's spec, so it holds only as long as `inputs.catalogs` does.
// Offsets of the trees in this catalog are measured on this text.
std::string_view source_of(const LoweringInputs& inputs) { return inputs.catalogs[inputs.catalog].spec.source; }

// Appends `parts` one after another, the room made once: a lowered call is
// a handful of short texts, which appended one by one would each check the
// room again.
void append_all(std::string& out, std::initializer_list<std::string_view> parts) {
  size_t size = 0;
  for (const std::string_view part : parts) size += part.size();
  const size_t old = out.size();
  // The callback receives the buffer with the old text still at its front, writes after it and
  // returns the final length. No part may view into `out` itself: growing can move the buffer and
  // leave that view dangling.
  out.resize_and_overwrite(old + size, [&](char* data, size_t) {
    char* at = data + old;
    for (const std::string_view part : parts) {
      std::memcpy(at, part.data(), part.size());
      at += part.size();
    }
    return old + size;
  });
}

// The type of `name` in the contract, in the optional form of messages:
// Some("type") or None.
std::string optional_type_text(const Contract& contract, std::string_view name) {
  const auto found = contract.find(name);
  return found == contract.end() ? std::string("None") : "Some(\"" + found->second + "\")";
}

// Appends a NUMBER or DATETIME call: one variable of a matching type and
// one literal profile.
std::expected<void, I18nError> append_call(LoweredFragment& fragment, const fl::FunctionReference& call,
                                           SourceRange range, const LoweringInputs& inputs) {
  const std::string_view name = call.id.name.text();
  if (name != "NUMBER" && name != "DATETIME") {
    return located(inputs, "I18N_FUNCTION_UNSUPPORTED",
                   "authored function " + vesk::bounded_quote(name) + " is not supported", range);
  }
  // Stays null both for a wrong number of operands and for an operand that is not a variable, so
  // the single check below answers both.
  const fl::VariableReference* operand = nullptr;
  if (call.arguments.positional.size() == 1) {
    operand = std::get_if<fl::VariableReference>(&call.arguments.positional[0].value);
  }
  if (operand == nullptr) {
    return located(inputs, "I18N_FORMAT_OPERAND", vesk::bounded_quote(name) + " requires exactly one variable operand",
                   range);
  }
  const std::string_view variable = operand->id.name.text();
  const auto type = inputs.contract.find(variable);
  // NUMBER takes int and Decimal, DATETIME only datetime. The end test comes first because `type`
  // may not be dereferenced for a variable the contract lacks; such a variable is reported with
  // type None.
  const bool typed = type != inputs.contract.end() &&
                     (name == "NUMBER" ? (type->second == "int" || type->second == "Decimal") : type->second == "datetime");
  if (!typed) {
    return located(inputs, "I18N_FORMAT_TYPE",
                   std::string(name) + " cannot format $" + vesk::bounded_quote(variable) + " with type " +
                       optional_type_text(inputs.contract, variable),
                   range);
  }
  // The count must be settled before named[0] is read below.
  if (call.arguments.named.size() != 1) {
    return located(inputs, "I18N_FORMAT_PROFILE",
                   std::string(name) + " requires one literal profile and no other options", range);
  }
  const fl::NamedArgument& option = call.arguments.named[0];
  if (option.name.name.text() != "profile") {
    return located(inputs, "I18N_FORMAT_PROFILE", vesk::bounded_quote(name) + " requires a literal profile", range);
  }
  const auto* literal = std::get_if<fl::StringLiteral>(&option.value.value);
  if (literal == nullptr) {
    return located(inputs, "I18N_FORMAT_PROFILE", vesk::bounded_quote(name) + " profile must be a string literal",
                   range);
  }
  const std::string_view profile = literal->value.text();
  // The profile is written between quotes as it stands, without escaping, so it has to pass the
  // name check before it reaches the output.
  if (profile.empty() || !is_profile_name(profile)) {
    return located(inputs, "I18N_FORMAT_PROFILE", "invalid formatter profile " + vesk::bounded_quote(profile), range);
  }
  // Taken before the append, so the piece covers just the call in the lowered text, end exclusive.
  // In an empty fragment "{ " comes first, so NUMBER($n, profile: "x"), 24 characters long, is
  // mapped to 2 up to 26, next to its authored range.
  const uint64_t start = fragment.text.size();
  append_all(fragment.text, {name, "($", variable, ", profile: \"", profile, "\")"});
  fragment.pieces.push_back(SourceMapPiece{name == "NUMBER" ? "number" : "datetime", std::string(profile), range.start,
                                           range.end, start, fragment.text.size()});
  return {};
}

// Declared ahead because the two functions call each other: a placeable holds an inline
// expression, which can itself be a placeable.
std::expected<void, I18nError> append_inline_expression(LoweredFragment& fragment,
                                                        const fl::InlineExpression& expression,
                                                        const LoweringInputs& inputs);

// Appends "{ " + the lowered expression (a select or an inline expression)
// + " }".
std::expected<void, I18nError> append_placeable(LoweredFragment& fragment, const fl::Expression& expression,
                                                const LoweringInputs& inputs) {
  // A select is lowered by its own function, which writes into the same fragment, so offsets of
  // the pieces keep counting from the start of the whole text. A failure returns before the
  // closing brace is written.
  if (const auto* select = std::get_if<fl::SelectExpression>(&expression.value)) {
    fragment.text += "{ ";
    TOLVO_TRY_VOID(append_lowered_select(fragment, *select, inputs));
  } else {
    fragment.text += "{ ";
    TOLVO_TRY_VOID(append_inline_expression(fragment, std::get<fl::InlineExpression>(expression.value), inputs));
  }
  fragment.text += " }";
  return {};
}

// Appends the lowering of one inline expression: its text at the end of
// the fragment's text and its pieces at their place there. On an error the
// fragment is left partly written (callers drop it).
std::expected<void, I18nError> append_inline_expression(LoweredFragment& fragment,
                                                        const fl::InlineExpression& expression,
                                                        const LoweringInputs& inputs) {
  // Found once up front, since the errors and source map pieces of the branches below point at
  // this authored range.
  const SourceRange range = TOLVO_TRY(inline_expression_span(expression, source_of(inputs)));
  if (const auto* literal = std::get_if<fl::StringLiteral>(&expression.value)) {
    const std::string_view raw = literal->value.text();
    if (!inputs.bidi_checked && literal_has_bidi_control(raw)) {
      return located(inputs, "I18N_BIDI_CONTROL_CATALOG",
                     "decoded Fluent string contains a prohibited bidi-control character", range);
    }
    // The raw form goes back between quotes with its escapes untouched, for the parser of the
    // compiled text to decode. Literals and numbers leave no source map piece.
    fragment.text.append("\"").append(raw).append("\"");
    return {};
  }
  if (const auto* number = std::get_if<fl::NumberLiteral>(&expression.value)) {
    fragment.text += number->value.text();
    return {};
  }
  if (const auto* variable = std::get_if<fl::VariableReference>(&expression.value)) {
    const std::string_view name = variable->id.name.text();
    const auto type = inputs.contract.find(name);
    // A variable without a type here is an internal error, not an authoring mistake, so it carries
    // no source location.
    if (type == inputs.contract.end()) {
      return std::unexpected(I18nError("I18N_INTERNAL_CONTRACT", "no source type for $" + vesk::bounded_quote(name)));
    }
    std::string_view function;
    std::string_view kind;
    // The contract type picks the wrapper: $name of type str becomes TOLVO_TEXT($name), and a Slot
    // becomes SLOT($name). Any other type, such as int, needs a profile and so cannot stand bare;
    // the author must call NUMBER or DATETIME.
    if (type->second == "str" || type->second == "scalar") {
      function = "TOLVO_TEXT";
      kind = "scalar";
    } else if (type->second == "Slot") {
      function = "SLOT";
      kind = "slot";
    } else {
      return located(inputs, "I18N_FORMAT_REQUIRED",
                     "$" + vesk::bounded_quote(name) + " has type " + type->second + " and must use NUMBER or DATETIME", range);
    }
    const uint64_t start = fragment.text.size();
    append_all(fragment.text, {function, "($", name, ")"});
    fragment.pieces.push_back(
        SourceMapPiece{kind, std::string(name), range.start, range.end, start, fragment.text.size()});
    return {};
  }
  if (const auto* call = std::get_if<fl::FunctionReference>(&expression.value))
    return append_call(fragment, *call, range, inputs);
  if (const auto* message = std::get_if<fl::MessageReference>(&expression.value)) {
    // A message and each of its attributes are separate outputs, so the attribute belongs to the
    // key. A key the linked outputs lack is an internal error.
    OutputKey key{std::string(message->id.name.text()), std::nullopt};
    if (message->attribute) key.attribute = std::string(message->attribute->name.text());
    std::string name = output_name(key);
    const auto served = inputs.outputs.outputs.find(key);
    if (served == inputs.outputs.outputs.end())
      return std::unexpected(
          I18nError("I18N_INTERNAL_GRAPH", "linked graph omitted public reference " + vesk::bounded_quote(name)));
    // The identifier depends on the catalog that serves the output, which need not be the one
    // being lowered. It comes from the prepared ids when there are any and is otherwise worked out
    // in place.
    const InternalId id =
        inputs.ids != nullptr
            ? inputs.ids->output_id(inputs.outputs.locale, key, served->second)
            : output_internal_id_in_place(inputs.outputs.locale, key, inputs.catalogs[served->second.catalog].spec);
    emit_mapped_text(fragment, id.view(), "public-reference", std::move(name), range);
    return {};
  }
  if (const auto* term = std::get_if<fl::TermReference>(&expression.value)) {
    if (term->attribute || term->arguments) {
      return located(inputs, "I18N_PHASE0_SUBSET_EXPRESSION",
                     "term attributes and term arguments are outside this compiler slice", range);
    }
    const std::string_view id = term->id.name.text();
    // Unlike a message reference, a term is resolved against the current catalog,
    // `inputs.catalog`, so its internal id stays private to that catalog.
    const InternalId internal =
        inputs.ids != nullptr
            ? inputs.ids->term_id(inputs.outputs.locale, id, inputs.catalog)
            : private_term_internal_id_in_place(inputs.outputs.locale, id, inputs.catalogs[inputs.catalog].spec);
    emit_mapped_text(fragment, internal.view(), "private-term", "-" + std::string(id), range);
    return {};
  }
  // What is left is a nested placeable. The enclosing call has already written its own "{ ", so
  // the authored { { $x } } keeps both pairs of braces around the lowered variable.
  return append_placeable(fragment, *std::get<fl::Placeable>(expression.value).expression, inputs);
}

}  // namespace

// Gives an error its path, its place in the catalog's source and the id of the message being
// lowered. An error raised without it, like the internal ones above, has none of these.
I18nError lowering_error(const LoweringInputs& inputs, std::string code, std::string message, SourceRange range) {
  const CatalogSpec& spec = inputs.catalogs[inputs.catalog].spec;
  I18nError error =
      attach_location(I18nError(std::move(code), std::move(message)), spec.path, spec.source, range.start, range.end);
  return set_error_message_id(std::move(error), inputs.key.message_id);
}

// Appends `text` and records which authored range it came from. The offset is read before the
// append: 10 characters added to a fragment of 2 are mapped to 2 up to 12.
void emit_mapped_text(LoweredFragment& fragment, std::string_view text, std::string_view kind,
                      std::optional<std::string> detail, SourceRange authored) {
  const uint64_t start = fragment.text.size();
  fragment.text += text;
  fragment.pieces.push_back(
      SourceMapPiece{kind, std::move(detail), authored.start, authored.end, start, fragment.text.size()});
}

// Appends to whatever `fragment` already holds and leaves partial text there on an error. Text
// elements are copied with their line breaks indented; the others go through append_placeable.
// "Hi\n" followed by "there" becomes "Hi", a line break, four spaces and "there".
std::expected<void, I18nError> lower_pattern(const fl::Pattern& pattern, const LoweringInputs& inputs,
                                             LoweredFragment& fragment) {
  bool line_open = false;  // the text so far ends with a line break
  for (const fl::PatternElement& element : pattern.elements) {
    // The indent waits until another element follows, so a pattern ending in a line break gets no
    // trailing spaces.
    if (line_open) fragment.text += kContinuationIndent;
    if (const auto* text = std::get_if<fl::TextElement>(&element.value)) {
      const std::string_view value = text->value.text();
      if (!inputs.bidi_checked && contains_bidi_control(value)) {
        return located(inputs, "I18N_BIDI_CONTROL_CATALOG",
                       "decoded catalog text contains a prohibited bidi-control character",
                       SourceRange{text->value.start(), text->value.end()});
      }
      // A line break inside one element (trees not made by the parser,
      // which ends each element at its line break) is indented the same way.
      size_t from = 0;
      // Only breaks with text after them are handled here; a final one is left to `line_open`. For
      // "a\nb\nc" the loop copies "a\n" and "b\n", each followed by the indent, and the append
      // after it adds "c".
      for (size_t at = value.find('\n'); at != std::string_view::npos && at + 1 < value.size();
           at = value.find('\n', from)) {
        fragment.text.append(value.substr(from, at + 1 - from)).append(kContinuationIndent);
        from = at + 1;
      }
      fragment.text.append(value.substr(from));
      // An empty element clears the flag as well: the indent owed to it was written at the top of
      // the loop, and a second one would add spaces to the text.
      line_open = !value.empty() && value.back() == '\n';
    } else {
      TOLVO_TRY_VOID(append_placeable(fragment, *std::get<fl::Placeable>(element.value).expression, inputs));
      // A placeable ends with " }", so whatever follows it continues the same line.
      line_open = false;
    }
  }
  return {};
}

}  // namespace tolvo::i18n
