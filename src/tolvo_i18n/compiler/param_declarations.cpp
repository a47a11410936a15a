// `@param` declarations and pattern variables.
#include "tolvo_i18n/compiler/param_declarations.h"

#include <algorithm>
#include <array>
#include <utility>

#include "tolvo_i18n/compiler/pattern_walk.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/text_checks.h"
#include "vesk_support/bounded_quote.h"
#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/white_space.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// Reads typed parameter declarations from the comment attached to a message, and lists the
// variables that patterns reference. Each marked comment line goes through read_declaration, which
// gives either a name with its declaration or a code and text; parse_param_declarations then
// checks for repeated names and adds the place and message id to a failure. The variable lists
// come from one walk over inline expressions, and their sorted, unique form is what the binary
// search in check_unused_params depends on. Names travel as views and become strings when they are
// made map keys.
constexpr std::string_view kParam = "@param";
constexpr std::array<std::string_view, 5> kTypeNames = {"str", "int", "Decimal", "datetime", "Slot"};

// The byte offset of the first White_Space character of `text`, or its size.
size_t first_white_space(std::string_view text) {
  // The offset stands at the start of a character throughout: it moves by one byte for ASCII and
  // by the decoded length otherwise. A multi-byte space such as U+3000 is therefore found at its
  // first byte, and cutting the text there splits no character.
  size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      // ASCII, answered without a property lookup.
      if (vesk::is_ascii_white_space(byte)) break;
      ++at;
      continue;
    }
    const vesk::Utf8Char c = vesk::decode_utf8_at(text, at, text.size());
    if (vesk::is_unicode_white_space(c.code_point)) break;
    at += c.length;
  }
  return at;
}

// ASCII only, with no special rule for the first character: "$2nd" is accepted, while "$user-name"
// and names with accented letters are refused.
constexpr bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// One comment line read as a declaration: its name and declaration, or the
// code and message of its fault.
struct LineError {
  const char* code;
  std::string message;
};

// The line must already be trimmed and begin with the marker, since the marker's length is cut off
// unchecked. The name returned is a view into the line, not a copy.
std::expected<std::pair<std::string_view, ParamDeclaration>, LineError> read_declaration(std::string_view line) {
  const auto syntax = [&] {
    return std::unexpected(LineError{"I18N_PARAM_SYNTAX", "invalid @param declaration " + quoted_form(line)});
  };
  // No space is needed after the marker, so "@param{int} $n" is read like "@param {int} $n". A
  // line such as "@parameter x" also gets here; what is left is "eter x", which fails for want of
  // a brace.
  std::string_view rest = vesk::trim_white_space(line.substr(kParam.size()));
  if (rest.empty() || rest.front() != '{') return syntax();
  const size_t close = rest.find('}');
  if (close == std::string_view::npos) return syntax();
  // The text between the braces is compared as it stands: in "{int} $n" the closing brace is at 4
  // and the three bytes from 1 give "int", while "{ int }" gives a name with spaces and is
  // unsupported.
  const std::string_view type_name = rest.substr(1, close - 1);
  if (std::find(kTypeNames.begin(), kTypeNames.end(), type_name) == kTypeNames.end())
    return std::unexpected(LineError{"I18N_PARAM_TYPE_UNSUPPORTED", "unsupported @param type " + quoted_form(type_name)});

  rest = vesk::trim_white_space(rest.substr(close + 1));
  // The token runs to the next white space, so a dash must be set apart from the name: "$n -
  // total" gives "$n", but "$n- total" gives "$n-", which the name check refuses.
  const std::string_view token = rest.substr(0, first_white_space(rest));
  if (token.empty() || token.front() != '$') return syntax();
  const std::string_view name = token.substr(1);
  if (name.empty() || !std::all_of(name.begin(), name.end(), is_name_char))
    return std::unexpected(LineError{"I18N_PARAM_SYNTAX", "invalid @param variable " + quoted_form(token)});

  ParamDeclaration declaration;
  declaration.type_name = std::string(type_name);
  rest = vesk::trim_white_space(rest.substr(token.size()));
  if (!rest.empty()) {
    if (rest.front() != '-') {
      return std::unexpected(LineError{"I18N_PARAM_SYNTAX", "invalid @param description in " + quoted_form(line) +
                                                                "; expected '-' before the description"});
    }
    // A dash with nothing after it is accepted and leaves the description absent, not empty.
    const std::string_view description = vesk::trim_white_space(rest.substr(1));
    if (!description.empty()) declaration.description = std::string(description);
  }
  return std::pair{name, std::move(declaration)};
}

template <class Visit>
void for_each_message_pattern(const fl::Message& message, Visit&& visit) {
  // A message may have attributes and no value, so the value is tested first. The value comes
  // before the attributes, which keep their listed order.
  if (message.value) visit(*message.value);
  for (const fl::Attribute& attribute : message.attributes) visit(attribute.value);
}

// Appends the names of the variables `pattern` references, in walk order.
void append_pattern_variables(const fl::Pattern& pattern, std::vector<std::string_view>& names) {
  for_each_inline_expression(pattern, [&](const fl::InlineExpression& expression) {
    if (const auto* variable = std::get_if<fl::VariableReference>(&expression.value))
      names.push_back(variable->id.name.text());
  });
}

// Sorting must come first, because std::unique drops only neighbouring repetitions.
void sort_unique(std::vector<std::string_view>& names) {
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

}  // namespace

std::expected<ParamDeclarations, I18nError> parse_param_declarations(const fl::Message& message,
                                                                     const CatalogSpec& catalog) {
  ParamDeclarations declarations;
  if (!message.comment) return declarations;
  for (const fl::SharedSourceSlice& content : message.comment->content) {
    const std::string_view line = vesk::trim_white_space(content.text());
    // Other comment lines are ordinary prose and are passed over without any check.
    if (!line.starts_with(kParam)) continue;
    auto read = read_declaration(line);
    std::optional<LineError> fault;
    if (!read) {
      fault = std::move(read.error());
    } else if (declarations.contains(read->first)) {
      // Tested before the insertion below, since emplace on a name already present would keep the
      // first declaration and drop the second without a sign.
      fault = LineError{"I18N_PARAM_DUPLICATE", "duplicate @param for $" + vesk::bounded_quote(read->first)};
    }
    if (fault) {
      I18nError error(fault->code, std::move(fault->message));
      error = attach_location(std::move(error), catalog.path, catalog.source, content.start(), content.end());
      return std::unexpected(set_error_message_id(std::move(error), message.id.name.text()));
    }
    // The offsets are set here because read_declaration sees only the trimmed text and has no
    // position in the catalog.
    read->second.start = content.start();
    read->second.end = content.end();
    declarations.emplace(std::string(read->first), std::move(read->second));
  }
  return declarations;
}

std::expected<ParamTypes, I18nError> declared_param_types(const fl::Message& message, const CatalogSpec& catalog) {
  auto declarations = parse_param_declarations(message, catalog);
  if (!declarations) return std::unexpected(std::move(declarations.error()));
  ParamTypes types;
  // The declarations come in the same byte-wise order as the result, so the hint at the end is
  // right for every name. The type names can be moved out because the declarations are dropped on
  // return.
  for (auto& [name, declaration] : *declarations) types.emplace_hint(types.end(), name, std::move(declaration.type_name));
  return types;
}

std::vector<std::string_view> collect_pattern_variables(const fl::Pattern& pattern) {
  std::vector<std::string_view> names;
  append_pattern_variables(pattern, names);
  return names;
}

std::vector<std::string_view> pattern_variables(const fl::Pattern& pattern) {
  std::vector<std::string_view> names = collect_pattern_variables(pattern);
  sort_unique(names);
  return names;
}

namespace detail {

std::vector<std::string_view> message_variables(const fl::Message& message) {
  std::vector<std::string_view> names;
  // Value and attributes are gathered into one list, so a parameter that only an attribute uses
  // still counts as used.
  for_each_message_pattern(message, [&](const fl::Pattern& pattern) { append_pattern_variables(pattern, names); });
  sort_unique(names);
  return names;
}

I18nError unused_param_error(const fl::Message& message, std::string_view name, const CatalogSpec& catalog) {
  const std::string_view id = message.id.name.text();
  return locate_message_definition("I18N_PARAM_UNUSED",
                                   "source message " + quoted_form(id) + " declares unused $" + vesk::bounded_quote(name),
                                   catalog, id);
}

}  // namespace detail
}  // namespace tolvo::i18n
