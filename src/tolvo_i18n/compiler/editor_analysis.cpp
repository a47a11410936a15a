// Editor analysis of one catalog file.
#include "tolvo_i18n/compiler/editor_analysis.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "tolvo_i18n/compiler/catalog_intake.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/param_declarations.h"
#include "tolvo_i18n/compiler/pattern_walk.h"
#include "vesk_json/writer.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// Checks a single catalog and lists where its names are defined and referenced, as JSON.
// analyze_catalog_source wraps the source in a CatalogSpec, has it parsed by the intake step, then
// makes one pass over messages and one over terms, filling a list of definitions and a list of
// references. Both lists hold EditorToken values, which are sorted into source order and then
// written out. The tokens only view text held by the parsed catalog, so that catalog has to stay
// alive until the JSON is complete.
enum class TokenKind : uint8_t { kMessage, kAttribute, kTerm };

// One entry of a result list. Its token text is `prefix` + `head`, then "."
// + `tail` when `tail` is set; the views point into the parsed source, so
// no token text is built until the JSON is written.
struct EditorToken {
  TokenKind kind;
  std::string_view head;
  std::string_view tail;
  bool has_tail = false;
  uint64_t start = 0;
  uint64_t end = 0;

  // Builds the full token for comparison in sort_tokens: message "save" with tail "title" gives
  // "save.title", term "brand" gives "-brand". write_tokens appends the same pieces itself, so a
  // change to the token form has to be made in both places.
  std::string text() const {
    std::string out;
    if (kind == TokenKind::kTerm) out += '-';
    out += head;
    if (has_tail) {
      out += '.';
      out += tail;
    }
    return out;
  }
};

const char* kind_name(TokenKind kind) {
  switch (kind) {
    case TokenKind::kMessage: return "message";
    case TokenKind::kAttribute: return "attribute";
    case TokenKind::kTerm: return "term";
  }
  // Reached only by a value that is none of the enumerators. The switch has no default, so
  // compilers can warn when a new kind is left out.
  return "";
}

// Adds the message and term references of `pattern`, in walk order.
void collect_references(const fl::Pattern& pattern, std::vector<EditorToken>& references) {
  for_each_inline_expression(pattern, [&](const fl::InlineExpression& expression) {
    if (const auto* message = std::get_if<fl::MessageReference>(&expression.value)) {
      // The range first covers the id alone; an attribute then moves only its end. For
      // `save.title` at offset 10 the id gives 10 to 14, and the attribute stretches that to 10 to
      // 20. The kind stays kMessage either way.
      EditorToken token{TokenKind::kMessage, message->id.name.text(), {}, false, message->id.name.start(),
                        message->id.name.end()};
      if (message->attribute) {
        token.tail = message->attribute->name.text();
        token.has_tail = true;
        token.end = message->attribute->name.end();
      }
      references.push_back(token);
    } else if (const auto* term = std::get_if<fl::TermReference>(&expression.value)) {
      // A term reference is recorded by its id alone, even when it names an attribute.
      references.push_back(
          EditorToken{TokenKind::kTerm, term->id.name.text(), {}, false, term->id.name.start(), term->id.name.end()});
    }
  });
}

// Sorts stably by (start, end, token text).
void sort_tokens(std::vector<EditorToken>& tokens) {
  // The text is built only when both offsets are equal, so ordinary comparisons allocate nothing.
  std::stable_sort(tokens.begin(), tokens.end(), [](const EditorToken& a, const EditorToken& b) {
    if (a.start != b.start) return a.start < b.start;
    if (a.end != b.end) return a.end < b.end;
    return a.text() < b.text();
  });
}

void write_tokens(vesk::json::ObjectWriter& object, std::string_view key, const std::vector<EditorToken>& tokens) {
  // key() hands back the output string, and the value is appended to it directly; the array and
  // its entries therefore all go into the same buffer.
  std::string& out = object.key(key);
  out += '[';
  bool first = true;
  for (const EditorToken& token : tokens) {
    vesk::json::write_separator(out, first);
    vesk::json::ObjectWriter entry(out);
    entry.begin();
    vesk::json::write_string(entry.key("kind"), kind_name(token.kind));
    // Fluent identifiers are ASCII letters, digits, "_" and "-": the token
    // is written between quotes as it is, with nothing to escape.
    std::string& text = entry.key("token");
    text += '"';
    if (token.kind == TokenKind::kTerm) text += '-';
    text += token.head;
    if (token.has_tail) {
      text += '.';
      text += token.tail;
    }
    text += '"';
    vesk::json::write_u64(entry.key("start"), token.start);
    vesk::json::write_u64(entry.key("end"), token.end);
    entry.end();
  }
  out += ']';
}

}  // namespace

std::expected<std::string, I18nError> analyze_catalog_source(std::string_view path, std::string_view source) {
  CatalogSpec catalog;
  catalog.path = std::string(path);
  catalog.package = "tolvo-editor";
  catalog.layer = "tolvo-editor";
  catalog.locale = "en-US";
  catalog.source = std::string(source);
  catalog.precedence = 0;
  catalog.missing_param_type = MissingParamType::kWarning;
  auto parsed = intake_authored_catalog(catalog);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  // The ranges come from the parsed messages, so this has to follow the intake. It also has to
  // come before the loop, whose checks receive `catalog`.
  catalog.message_id_ranges = build_message_id_ranges(*parsed);

  std::vector<EditorToken> definitions;
  std::vector<EditorToken> references;
  // Checks and token gathering share this loop. The first message that fails ends the function,
  // and the tokens gathered so far are dropped with it.
  for (const auto& [id, message] : parsed->messages) {
    auto declared = declared_param_types(*message, catalog);
    if (!declared) return std::unexpected(std::move(declared.error()));
    if (auto unused = check_unused_params(*message, *declared, catalog); !unused)
      return std::unexpected(std::move(unused.error()));
    const fl::SharedSourceSlice& name = message->id.name;
    definitions.push_back(EditorToken{TokenKind::kMessage, name.text(), {}, false, name.start(), name.end()});
    // A message may have attributes and no value; its definition and its attributes are still
    // listed.
    if (message->value) collect_references(*message->value, references);
    for (const fl::Attribute& attribute : message->attributes) {
      const fl::SharedSourceSlice& attribute_name = attribute.id.name;
      // The token reads "id.name", but the range covers only the attribute's name at its
      // definition. In a reference the range runs from the id to the end of the attribute.
      definitions.push_back(EditorToken{TokenKind::kAttribute, name.text(), attribute_name.text(), true,
                                        attribute_name.start(), attribute_name.end()});
      collect_references(attribute.value, references);
    }
  }
  for (const auto& [id, term] : parsed->terms) {
    const fl::SharedSourceSlice& name = term->id.name;
    definitions.push_back(EditorToken{TokenKind::kTerm, name.text(), {}, false, name.start(), name.end()});
    collect_references(term->value, references);
    // Attributes of terms are searched for references but add no definitions of their own.
    for (const fl::Attribute& attribute : term->attributes) collect_references(attribute.value, references);
  }
  // The loops add messages by id and terms after them, so source order exists only after these
  // sorts.
  sort_tokens(definitions);
  sort_tokens(references);

  std::string out;
  // A size estimate, not a limit: three tokens reserve 32 + 64 * 3 = 224 bytes, and the string
  // grows if long names need more.
  out.reserve(32 + 64 * (definitions.size() + references.size()));
  vesk::json::ObjectWriter object(out);
  object.begin();
  write_json_u32_field(object, "schema_version", 1);
  write_tokens(object, "definitions", definitions);
  write_tokens(object, "references", references);
  object.end();
  return out;
}

}  // namespace tolvo::i18n
