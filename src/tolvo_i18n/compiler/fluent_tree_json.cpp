// Writing and reading the Fluent tree, slices and parsed catalogs as JSON.
#include "tolvo_i18n/compiler/fluent_tree_json.h"

#include <span>
#include <string>
#include <type_traits>
#include <variant>

#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;
namespace json = vesk::json;
using json::Field;
using json::Reader;
using json::Result;

// Writers. Tree depth is bounded by whoever built the tree (the parser's
// nesting limit or the reader's), so the writers recurse.

void write_inline(const fl::InlineExpression& expression, std::string& out);
// Declared ahead because the writers call each other in a ring: an inline expression may be a
// placeable, which holds an expression, which holds inline expressions and, through its variants,
// patterns with further placeables.
void write_expression(const fl::Expression& expression, std::string& out);
void write_pattern(const fl::Pattern& pattern, std::string& out);

// An identifier carries no "type" member here. Where one has to be told apart from a number, as in
// a variant key, write_expression writes the tagged form itself.
void write_identifier(const fl::Identifier& id, std::string& out) {
  out += "{\"name\":";
  write_source_slice_json(id.name, out);
  out += '}';
}

// An absent identifier is written as null, so the member is present in every record.
// read_optional_identifier turns the null back into an empty optional.
void write_optional_identifier(const std::optional<fl::Identifier>& id, std::string& out) {
  if (id) {
    write_identifier(*id, out);
  } else {
    json::write_null(out);
  }
}

// {"type":"<type>","value":slice}
void write_tagged_slice(std::string_view type, const fl::SharedSourceSlice& slice, std::string& out) {
  // `type` is appended without escaping, so it has to be a plain name, as the literals passed by
  // the callers are.
  out += "{\"type\":\"";
  out += type;
  out += "\",\"value\":";
  write_source_slice_json(slice, out);
  out += '}';
}

void write_placeable(const fl::Placeable& placeable, std::string& out) {
  out += "{\"type\":\"Placeable\",\"expression\":";
  write_expression(*placeable.expression, out);
  out += '}';
}

// Positional and named arguments go into separate arrays. Order is kept within each array, but not
// between the two kinds.
void write_call_arguments(const fl::CallArguments& arguments, std::string& out) {
  out += "{\"type\":\"CallArguments\",\"positional\":[";
  bool first = true;
  for (const fl::InlineExpression& argument : arguments.positional) {
    json::write_separator(out, first);
    write_inline(argument, out);
  }
  out += "],\"named\":[";
  // write_separator uses `first` to know whether a comma is due, so it is set again for the second
  // array; otherwise that array would open with a comma.
  first = true;
  for (const fl::NamedArgument& argument : arguments.named) {
    json::write_separator(out, first);
    out += "{\"type\":\"NamedArgument\",\"name\":";
    write_identifier(argument.name, out);
    out += ",\"value\":";
    write_inline(argument.value, out);
    out += '}';
  }
  out += "]}";
}

void write_inline(const fl::InlineExpression& expression, std::string& out) {
  // Picks the form by the type the variant holds. The last branch takes whatever is left, which
  // has to be a Placeable: an alternative added to the variant needs its own branch here, a name
  // in kInlineTypes and a case in read_inline.
  std::visit(
      [&](const auto& node) {
        using T = std::decay_t<decltype(node)>;
        if constexpr (std::is_same_v<T, fl::StringLiteral>) {
          write_tagged_slice("StringLiteral", node.value, out);
        } else if constexpr (std::is_same_v<T, fl::NumberLiteral>) {
          write_tagged_slice("NumberLiteral", node.value, out);
        } else if constexpr (std::is_same_v<T, fl::FunctionReference>) {
          out += "{\"type\":\"FunctionReference\",\"id\":";
          write_identifier(node.id, out);
          out += ",\"arguments\":";
          write_call_arguments(node.arguments, out);
          out += '}';
        } else if constexpr (std::is_same_v<T, fl::MessageReference>) {
          out += "{\"type\":\"MessageReference\",\"id\":";
          write_identifier(node.id, out);
          out += ",\"attribute\":";
          write_optional_identifier(node.attribute, out);
          out += '}';
        } else if constexpr (std::is_same_v<T, fl::TermReference>) {
          out += "{\"type\":\"TermReference\",\"id\":";
          write_identifier(node.id, out);
          out += ",\"attribute\":";
          write_optional_identifier(node.attribute, out);
          out += ",\"arguments\":";
          // Null means the reference has no argument list at all. A list that is present but empty
          // is written as a CallArguments object with two empty arrays, so the two stay distinct
          // when read back.
          if (node.arguments) {
            write_call_arguments(*node.arguments, out);
          } else {
            json::write_null(out);
          }
          out += '}';
        } else if constexpr (std::is_same_v<T, fl::VariableReference>) {
          out += "{\"type\":\"VariableReference\",\"id\":";
          write_identifier(node.id, out);
          out += '}';
        } else {
          write_placeable(node, out);
        }
      },
      expression.value);
}

// An expression gets no tag of its own. An inline expression is written with its own "type", while
// a select is an object with "selector" and "variants" and no "type"; read_expression tells them
// apart by that shape.
void write_expression(const fl::Expression& expression, std::string& out) {
  if (const auto* inline_expression = std::get_if<fl::InlineExpression>(&expression.value)) {
    write_inline(*inline_expression, out);
    return;
  }
  const auto& select = std::get<fl::SelectExpression>(expression.value);
  out += "{\"selector\":";
  write_inline(select.selector, out);
  out += ",\"variants\":[";
  bool first = true;
  for (const fl::Variant& variant : select.variants) {
    json::write_separator(out, first);
    out += "{\"type\":\"Variant\",\"key\":";
    // The key is tagged because it may be a name or a number: `[one]` becomes an Identifier with a
    // "name" slice, `[1]` a NumberLiteral with a "value" slice. read_variant chooses its reader by
    // this tag.
    if (const auto* name = std::get_if<fl::Identifier>(&variant.key)) {
      out += "{\"type\":\"Identifier\",\"name\":";
      write_source_slice_json(name->name, out);
      out += '}';
    } else {
      write_tagged_slice("NumberLiteral", std::get<fl::NumberLiteral>(variant.key).value, out);
    }
    out += ",\"value\":";
    write_pattern(variant.value, out);
    out += ",\"default\":";
    json::write_bool(out, variant.is_default);
    out += '}';
  }
  out += "]}";
}

// Text and placeables stay in one array in their original order, each with its tag. A pattern
// without elements becomes {"elements":[]}.
void write_pattern(const fl::Pattern& pattern, std::string& out) {
  out += "{\"elements\":[";
  bool first = true;
  for (const fl::PatternElement& element : pattern.elements) {
    json::write_separator(out, first);
    if (const auto* text = std::get_if<fl::TextElement>(&element.value)) {
      write_tagged_slice("TextElement", text->value, out);
    } else {
      write_placeable(std::get<fl::Placeable>(element.value), out);
    }
  }
  out += "]}";
}

void write_attributes(const fl::List<fl::Attribute>& attributes, std::string& out) {
  out += '[';
  bool first = true;
  for (const fl::Attribute& attribute : attributes) {
    json::write_separator(out, first);
    out += "{\"id\":";
    write_identifier(attribute.id, out);
    out += ",\"value\":";
    write_pattern(attribute.value, out);
    out += '}';
  }
  out += ']';
}

// A comment is written as a list of line slices even when it has one line. The single slice that
// read_comment_content also accepts is not produced here.
void write_comment(const fl::OptionalBox<fl::Comment>& comment, std::string& out) {
  if (!comment) {
    json::write_null(out);
    return;
  }
  out += "{\"content\":[";
  bool first = true;
  for (const fl::SharedSourceSlice& line : comment->content) {
    json::write_separator(out, first);
    write_source_slice_json(line, out);
  }
  out += "]}";
}

// Readers. Every nested node sits inside a JSON container, so the reader's
// nesting limit bounds the recursion.

Result<fl::InlineExpression> read_inline(Reader& reader);
// Declared ahead for the same ring of calls as in the writers: read_placeable needs the expression
// reader, which leads back to inline expressions and patterns.
Result<fl::Expression> read_expression(Reader& reader);

Result<fl::Identifier> read_identifier(Reader& reader) {
  // The position of a name in kFields is the index the callback receives. With a single field the
  // index carries no information, so the callback leaves it unnamed; in the readers with several
  // fields, reordering the table means changing the branches too.
  static constexpr Field kFields[] = {{"name"}};
  fl::Identifier id;
  TOLVO_TRY_VOID(json::read_record(reader, {"Identifier", kFields, true}, [&](size_t) -> Result<void> {
    id.name = TOLVO_TRY(read_source_slice_json(reader));
    return {};
  }));
  return id;
}

Result<void> read_optional_identifier(Reader& reader, std::optional<fl::Identifier>& id) {
  // A null is consumed and `id` is left as it was, which is empty for the freshly made nodes of
  // the callers.
  if (TOLVO_TRY(reader.read_null_if_present())) return {};
  id = TOLVO_TRY(read_identifier(reader));
  return {};
}

// A record whose one field `value` is a slice (TextElement, StringLiteral,
// NumberLiteral).
Result<fl::SharedSourceSlice> read_value_slice(Reader& reader, std::string_view record) {
  // The "type" member is not among the fields, so it is not compared with `record` here. The
  // callers have already chosen this reader through read_type_tag.
  static constexpr Field kFields[] = {{"value"}};
  fl::SharedSourceSlice slice;
  TOLVO_TRY_VOID(json::read_record(reader, {record, kFields, true}, [&](size_t) -> Result<void> {
    slice = TOLVO_TRY(read_source_slice_json(reader));
    return {};
  }));
  return slice;
}

// The index in `variants` of the "type" member of the object at the
// reader's position; the reader is left where it was. The members may come
// in any order, so the object is looked through first.
Result<size_t> read_type_tag(Reader& reader, std::string_view record, std::span<const std::string_view> variants) {
  // The kind is checked before the object is opened, so that a number or a list in this place is
  // reported as a wrong type, with the expected record named.
  const json::ValueKind kind = TOLVO_TRY(reader.peek());
  if (kind != json::ValueKind::kObject) {
    std::string expected = "struct ";
    expected += record;
    return std::unexpected(reader.invalid_type(kind, expected));
  }
  // The mark is taken before the opening brace. After the reset the caller can therefore read the
  // whole object again from its start, including members that were skipped on the way to "type".
  const Reader::Mark start = reader.mark();
  TOLVO_TRY_VOID(reader.begin_object(""));
  bool first = true;
  while (const auto key = TOLVO_TRY(reader.next_key(first))) {
    // Members ahead of the tag are passed over without being interpreted. With kInlineTypes,
    // {"value":["7",3,4],"type":"NumberLiteral"} skips "value", matches the tag at index 1 and
    // returns 1 with the reader back at the brace.
    if (*key != "type") {
      TOLVO_TRY_VOID(reader.skip_value());
      continue;
    }
    const std::string_view tag = TOLVO_TRY(reader.read_string_view());
    for (size_t i = 0; i < variants.size(); ++i) {
      if (variants[i] == tag) {
        reader.reset(start);
        return i;
      }
    }
    // An unknown tag is an error at once, so callers only ever receive an index within `variants`.
    return std::unexpected(reader.error_here(json::unknown_variant_text(tag, variants)));
  }
  // The object ended without a "type" member.
  return std::unexpected(reader.error_here("missing field `type`"));
}

Result<fl::CallArguments> read_call_arguments(Reader& reader) {
  static constexpr Field kFields[] = {{"positional"}, {"named"}};
  static constexpr Field kNamedFields[] = {{"name"}, {"value"}};
  fl::CallArguments arguments;
  TOLVO_TRY_VOID(json::read_record(reader, {"CallArguments", kFields, true}, [&](size_t i) -> Result<void> {
    // Index 0 is "positional" and 1 is "named", following kFields.
    if (i == 0) {
      return json::read_sequence(reader, [&]() -> Result<void> {
        arguments.positional.push_back(TOLVO_TRY(read_inline(reader)));
        return {};
      });
    }
    return json::read_sequence(reader, [&]() -> Result<void> {
      // Made anew for each element, so nothing of one argument carries over to the next. It is
      // added to the list only after its record has been read without error.
      fl::NamedArgument named{};
      TOLVO_TRY_VOID(json::read_record(reader, {"NamedArgument", kNamedFields, true}, [&](size_t k) -> Result<void> {
        if (k == 0) {
          named.name = TOLVO_TRY(read_identifier(reader));
        } else {
          named.value = TOLVO_TRY(read_inline(reader));
        }
        return {};
      }));
      arguments.named.push_back(std::move(named));
      return {};
    });
  }));
  return arguments;
}

Result<fl::Placeable> read_placeable(Reader& reader) {
  static constexpr Field kFields[] = {{"expression"}};
  // Optional because the expression is known only once its field has been read. The dereference at
  // the end depends on read_record failing when the required field "expression" is missing.
  std::optional<fl::Expression> expression;
  TOLVO_TRY_VOID(json::read_record(reader, {"Placeable", kFields, true}, [&](size_t) -> Result<void> {
    expression = TOLVO_TRY(read_expression(reader));
    return {};
  }));
  return fl::Placeable{fl::Box<fl::Expression>(std::move(*expression))};
}

// The order is a contract with read_inline, whose case numbers are indexes into this table.
// "Placeable" comes last and is handled by the default case, so a new name has to be added
// together with its case.
constexpr std::string_view kInlineTypes[] = {"StringLiteral",    "NumberLiteral",     "FunctionReference",
                                             "MessageReference", "TermReference",     "VariableReference",
                                             "Placeable"};

Result<fl::InlineExpression> read_inline(Reader& reader) {
  // Only looks ahead: the reader is back at the start of the object, and the case chosen below
  // reads the object in full.
  const size_t type = TOLVO_TRY(read_type_tag(reader, "InlineExpression", kInlineTypes));
  switch (type) {
    case 0: {
      fl::SharedSourceSlice value = TOLVO_TRY(read_value_slice(reader, "StringLiteral"));
      return fl::InlineExpression{fl::StringLiteral{std::move(value)}};
    }
    case 1: {
      fl::SharedSourceSlice value = TOLVO_TRY(read_value_slice(reader, "NumberLiteral"));
      return fl::InlineExpression{fl::NumberLiteral{std::move(value)}};
    }
    case 2: {
      static constexpr Field kFields[] = {{"id"}, {"arguments"}};
      fl::FunctionReference node;
      TOLVO_TRY_VOID(json::read_record(reader, {"FunctionReference", kFields, true}, [&](size_t i) -> Result<void> {
        if (i == 0) {
          node.id = TOLVO_TRY(read_identifier(reader));
        } else {
          node.arguments = TOLVO_TRY(read_call_arguments(reader));
        }
        return {};
      }));
      return fl::InlineExpression{std::move(node)};
    }
    case 3: {
      // The `false` marks "attribute" as not required. A missing member and an explicit null both
      // leave the optional empty.
      static constexpr Field kFields[] = {{"id"}, {"attribute", false}};
      fl::MessageReference node;
      TOLVO_TRY_VOID(json::read_record(reader, {"MessageReference", kFields, true}, [&](size_t i) -> Result<void> {
        if (i == 0) {
          node.id = TOLVO_TRY(read_identifier(reader));
          return {};
        }
        return read_optional_identifier(reader, node.attribute);
      }));
      return fl::InlineExpression{std::move(node)};
    }
    case 4: {
      static constexpr Field kFields[] = {{"id"}, {"attribute", false}, {"arguments", false}};
      fl::TermReference node;
      TOLVO_TRY_VOID(json::read_record(reader, {"TermReference", kFields, true}, [&](size_t i) -> Result<void> {
        if (i == 0) {
          node.id = TOLVO_TRY(read_identifier(reader));
          return {};
        }
        if (i == 1) return read_optional_identifier(reader, node.attribute);
        // Null arguments leave the optional empty, matching what write_inline writes for a term
        // reference without an argument list.
        if (TOLVO_TRY(reader.read_null_if_present())) return {};
        node.arguments = TOLVO_TRY(read_call_arguments(reader));
        return {};
      }));
      return fl::InlineExpression{std::move(node)};
    }
    case 5: {
      static constexpr Field kFields[] = {{"id"}};
      fl::VariableReference node;
      TOLVO_TRY_VOID(json::read_record(reader, {"VariableReference", kFields, true}, [&](size_t) -> Result<void> {
        node.id = TOLVO_TRY(read_identifier(reader));
        return {};
      }));
      return fl::InlineExpression{std::move(node)};
    }
    // Index 6, "Placeable", is the only one left, because read_type_tag has already refused
    // unknown names.
    default: {
      fl::Placeable placeable = TOLVO_TRY(read_placeable(reader));
      return fl::InlineExpression{std::move(placeable)};
    }
  }
}

Result<fl::Pattern> read_pattern(Reader& reader) {
  static constexpr Field kFields[] = {{"elements"}};
  static constexpr std::string_view kElementTypes[] = {"TextElement", "Placeable"};
  fl::Pattern pattern;
  TOLVO_TRY_VOID(json::read_record(reader, {"Pattern", kFields, true}, [&](size_t) -> Result<void> {
    return json::read_sequence(reader, [&]() -> Result<void> {
      // Index 0 is "TextElement"; any other result can only be "Placeable". The elements are
      // appended as they are read, so the pattern keeps their order.
      if (TOLVO_TRY(read_type_tag(reader, "PatternElement", kElementTypes)) == 0) {
        fl::SharedSourceSlice value = TOLVO_TRY(read_value_slice(reader, "TextElement"));
        pattern.elements.push_back(fl::PatternElement{fl::TextElement{std::move(value)}});
      } else {
        fl::Placeable placeable = TOLVO_TRY(read_placeable(reader));
        pattern.elements.push_back(fl::PatternElement{std::move(placeable)});
      }
      return {};
    });
  }));
  return pattern;
}

Result<fl::Variant> read_variant(Reader& reader) {
  static constexpr Field kFields[] = {{"key"}, {"value"}, {"default"}};
  static constexpr std::string_view kKeyTypes[] = {"Identifier", "NumberLiteral"};
  fl::Variant variant;
  TOLVO_TRY_VOID(json::read_record(reader, {"Variant", kFields, true}, [&](size_t i) -> Result<void> {
    if (i == 0) {
      // The tag decides which alternative the key holds: index 0 reads a "name" slice, index 1 a
      // "value" slice.
      if (TOLVO_TRY(read_type_tag(reader, "VariantKey", kKeyTypes)) == 0) {
        variant.key = TOLVO_TRY(read_identifier(reader));
      } else {
        variant.key = fl::NumberLiteral{TOLVO_TRY(read_value_slice(reader, "NumberLiteral"))};
      }
    } else if (i == 1) {
      variant.value = TOLVO_TRY(read_pattern(reader));
    } else {
      variant.is_default = TOLVO_TRY(reader.read_bool());
    }
    return {};
  }));
  return variant;
}

Result<fl::SelectExpression> read_select(Reader& reader) {
  static constexpr Field kFields[] = {{"selector"}, {"variants"}};
  // Held in an optional until its field has been read. As in read_placeable, the dereference at
  // the end depends on read_record refusing a record without "selector".
  std::optional<fl::InlineExpression> selector;
  fl::List<fl::Variant> variants;
  TOLVO_TRY_VOID(json::read_record(reader, {"SelectExpression", kFields, true}, [&](size_t i) -> Result<void> {
    if (i == 0) {
      selector = TOLVO_TRY(read_inline(reader));
      return {};
    }
    return json::read_sequence(reader, [&]() -> Result<void> {
      variants.push_back(TOLVO_TRY(read_variant(reader)));
      return {};
    });
  }));
  return fl::SelectExpression{std::move(*selector), std::move(variants)};
}

// A select expression if the value reads as one, else an inline expression.
Result<fl::Expression> read_expression(Reader& reader) {
  // Without a tag the form is found by trying. Each attempt may stop anywhere inside the value, so
  // the reader goes back to this mark before the next one. An inline expression as written has no
  // "selector", so the first attempt fails and the second reads it.
  const Reader::Mark start = reader.mark();
  if (auto select = read_select(reader)) return fl::Expression{std::move(*select)};
  reader.reset(start);
  if (auto expression = read_inline(reader)) return fl::Expression{std::move(*expression)};
  reader.reset(start);
  // Stepping over the value first lets malformed JSON report its own error. If the value is well
  // formed but fits neither form, the general message below replaces the errors of both attempts,
  // so a select with one bad variant is reported this way too.
  TOLVO_TRY_VOID(reader.skip_value());
  return std::unexpected(reader.error_here("data matched no form of an expression"));
}

Result<fl::List<fl::Attribute>> read_attributes(Reader& reader) {
  static constexpr Field kFields[] = {{"id"}, {"value"}};
  fl::List<fl::Attribute> attributes;
  TOLVO_TRY_VOID(json::read_sequence(reader, [&]() -> Result<void> {
    // A new attribute for each element; it joins the list only when both its id and its pattern
    // have been read.
    fl::Attribute attribute;
    TOLVO_TRY_VOID(json::read_record(reader, {"Attribute", kFields, true}, [&](size_t i) -> Result<void> {
      if (i == 0) {
        attribute.id = TOLVO_TRY(read_identifier(reader));
      } else {
        attribute.value = TOLVO_TRY(read_pattern(reader));
      }
      return {};
    }));
    attributes.push_back(std::move(attribute));
    return {};
  }));
  return attributes;
}

// A comment's content: a list of slices, or one slice read as one line.
Result<fl::List<fl::SharedSourceSlice>> read_comment_content(Reader& reader) {
  const Reader::Mark start = reader.mark();
  fl::List<fl::SharedSourceSlice> lines;
  // A single slice is itself an array, so the list form has to fail before it is tried. For
  // ["Hi",0,2] the first element is a string where a slice is expected, the sequence fails, and
  // after the rewind the whole array is read as one line. An empty array is accepted here as a
  // comment without lines.
  auto list = json::read_sequence(reader, [&]() -> Result<void> {
    lines.push_back(TOLVO_TRY(read_source_slice_json(reader)));
    return {};
  });
  if (list) return lines;
  reader.reset(start);
  // Returns a new list rather than `lines`, which may still hold slices from the failed attempt.
  if (auto line = read_source_slice_json(reader)) return fl::List<fl::SharedSourceSlice>{std::move(*line)};
  reader.reset(start);
  TOLVO_TRY_VOID(reader.skip_value());
  return std::unexpected(reader.error_here("data matched no form of a comment"));
}

Result<void> read_optional_comment(Reader& reader, fl::OptionalBox<fl::Comment>& comment) {
  static constexpr Field kFields[] = {{"content"}};
  // Null means no comment and leaves `comment` untouched. It is assigned only at the end, after
  // the whole record has been read.
  if (TOLVO_TRY(reader.read_null_if_present())) return {};
  fl::Comment read;
  TOLVO_TRY_VOID(json::read_record(reader, {"Comment", kFields, true}, [&](size_t) -> Result<void> {
    read.content = TOLVO_TRY(read_comment_content(reader));
    return {};
  }));
  comment = std::move(read);
  return {};
}

}  // namespace

// A slice becomes [text, start, end], for example ["save",10,14]. Since the text travels with its
// offsets, the tree can be read back without the catalog source.
void write_source_slice_json(const fl::SharedSourceSlice& slice, std::string& out) {
  out += '[';
  json::write_string(out, slice.text());
  out += ',';
  json::write_u64(out, slice.start());
  out += ',';
  json::write_u64(out, slice.end());
  out += ']';
}

Result<fl::SharedSourceSlice> read_source_slice_json(Reader& reader) {
  std::string text;
  uint64_t start = 0;
  uint64_t end = 0;
  // Element 0 is the text, 1 the start and 2 the end, in the order write_source_slice_json writes
  // them.
  TOLVO_TRY_VOID(json::read_tuple(reader, 3, [&](size_t i) -> Result<void> {
    if (i == 0) {
      text = TOLVO_TRY(reader.read_string());
    } else {
      (i == 1 ? start : end) = TOLVO_TRY(reader.read_u64());
    }
    return {};
  }));
  // The order is tested first because the subtraction is unsigned: start 5 and end 3 would wrap to
  // a huge length. The length is counted in bytes, so ["save",10,14] passes with 14 - 10 = 4 and
  // ["save",10,15] is refused.
  if (end < start || end - start != text.size())
    return std::unexpected(reader.error_here("invalid compiled Fluent source range"));
  // The new string holds only the bytes of this slice, while the offsets still refer to the whole
  // source. Passing `start` again as the last argument says where in the source that string
  // begins. Each slice read this way has a string of its own instead of sharing one source text.
  return fl::SharedSourceSlice(std::make_shared<const std::string>(std::move(text)), start, end, start);
}

void write_message_json(const fl::Message& message, std::string& out) {
  out += "{\"id\":";
  write_identifier(message.id, out);
  out += ",\"value\":";
  // A message with attributes only has no value and gets null here, which read_message_json
  // accepts.
  if (message.value) {
    write_pattern(*message.value, out);
  } else {
    json::write_null(out);
  }
  out += ",\"attributes\":";
  write_attributes(message.attributes, out);
  out += ",\"comment\":";
  write_comment(message.comment, out);
  out += '}';
}

// Differs from write_message_json in the value: a term has one in every case, so there is no null
// form.
void write_term_json(const fl::Term& term, std::string& out) {
  out += "{\"id\":";
  write_identifier(term.id, out);
  out += ",\"value\":";
  write_pattern(term.value, out);
  out += ",\"attributes\":";
  write_attributes(term.attributes, out);
  out += ",\"comment\":";
  write_comment(term.comment, out);
  out += '}';
}

Result<fl::Message> read_message_json(Reader& reader) {
  // "value" and "comment" may be missing or null; "id" and "attributes" are required, so a message
  // without attributes still needs an empty array. The order of the names fixes the case numbers
  // below.
  static constexpr Field kFields[] = {{"id"}, {"value", false}, {"attributes"}, {"comment", false}};
  fl::Message message;
  TOLVO_TRY_VOID(json::read_record(reader, {"Message", kFields, true}, [&](size_t i) -> Result<void> {
    switch (i) {
      case 0:
        message.id = TOLVO_TRY(read_identifier(reader));
        return {};
      case 1:
        if (TOLVO_TRY(reader.read_null_if_present())) return {};
        message.value = TOLVO_TRY(read_pattern(reader));
        return {};
      case 2:
        message.attributes = TOLVO_TRY(read_attributes(reader));
        return {};
      default:
        return read_optional_comment(reader, message.comment);
    }
  }));
  return message;
}

Result<fl::Term> read_term_json(Reader& reader) {
  // Unlike in a message, "value" is required, and its case does not accept null.
  static constexpr Field kFields[] = {{"id"}, {"value"}, {"attributes"}, {"comment", false}};
  fl::Term term;
  TOLVO_TRY_VOID(json::read_record(reader, {"Term", kFields, true}, [&](size_t i) -> Result<void> {
    switch (i) {
      case 0:
        term.id = TOLVO_TRY(read_identifier(reader));
        return {};
      case 1:
        term.value = TOLVO_TRY(read_pattern(reader));
        return {};
      case 2:
        term.attributes = TOLVO_TRY(read_attributes(reader));
        return {};
      default:
        return read_optional_comment(reader, term.comment);
    }
  }));
  return term;
}

// Messages and terms are written as objects keyed by id, in the order in which the catalog holds
// them. Each record repeats its id as a slice, because the key alone carries no source offsets.
void write_parsed_catalog_json(const ParsedCatalog& catalog, std::string& out) {
  out += "{\"digest\":";
  json::write_string(out, catalog.digest.hex());
  out += ",\"messages\":{";
  bool first = true;
  for (const auto& [id, message] : catalog.messages) {
    json::write_separator(out, first);
    json::write_string(out, id);
    out += ':';
    write_message_json(*message, out);
  }
  out += "},\"terms\":{";
  first = true;
  for (const auto& [id, term] : catalog.terms) {
    json::write_separator(out, first);
    json::write_string(out, id);
    out += ':';
    write_term_json(*term, out);
  }
  out += "}}";
}

// On a failure inside an entry's record, `failed_entry` is set to a text such as "message save" or
// "term -brand". Other failures, for instance in the digest, leave it as it was, so a caller
// should pass an empty string to tell the two apart.
Result<ParsedCatalog> read_parsed_catalog_noting_entry(Reader& reader, std::string& failed_entry) {
  static constexpr Field kFields[] = {{"digest"}, {"messages"}, {"terms"}};
  ParsedCatalog catalog;
  // The entry whose record fails is named: its id is kept until its record
  // is read.
  const auto read_entry = [&](auto& entries, std::string&& id, auto read, std::string_view kind) -> Result<void> {
    // `id` is moved into the catalog only after this read has succeeded, since the error branch
    // still needs it.
    auto entry = read(reader);
    if (!entry) {
      failed_entry.assign(kind).append(id);
      return std::unexpected(std::move(entry.error()));
    }
    using Entry = std::remove_cvref_t<decltype(*entry)>;
    // Entries are stored behind shared pointers to const, so holders can share a message or term
    // but not change it through them.
    entries.add(std::move(id), std::make_shared<const Entry>(std::move(*entry)));
    return {};
  };
  TOLVO_TRY_VOID(json::read_record(reader, {"ParsedCatalog", kFields, true}, [&](size_t i) -> Result<void> {
    if (i == 0) {
      catalog.digest = SourceDigest(TOLVO_TRY(reader.read_string()));
      return {};
    }
    if (i == 1) {
      return json::read_map(reader, [&](std::string&& id) -> Result<void> {
        return read_entry(catalog.messages, std::move(id), read_message_json, "message ");
      });
    }
    return json::read_map(reader, [&](std::string&& id) -> Result<void> {
      return read_entry(catalog.terms, std::move(id), read_term_json, "term -");
    });
  }));
  // Entries arrive in the order of the JSON members, which need not be id order. Sorting once
  // after all have been added makes the result independent of that order, and operator== relies on
  // it when it compares entries by position.
  catalog.messages.sort();
  catalog.terms.sort();
  return catalog;
}

Result<ParsedCatalog> read_parsed_catalog(Reader& reader) {
  // For callers that need only the error: the name of the failing entry is collected and dropped.
  std::string failed_entry;
  return read_parsed_catalog_noting_entry(reader, failed_entry);
}

bool ParsedCatalog::operator==(const ParsedCatalog& other) const {
  auto same = [](const auto& a, const auto& b) {
    // Equal sizes are established first, because the loop tests only `i` against its end and
    // advances `j` along with it.
    if (a.size() != b.size()) return false;
    // Compares ids and then the messages or terms themselves, not their pointers, so a catalog
    // read back from JSON can equal the one it was written from. The comparison goes by position
    // and expects both lists in the same order.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
      if (i->first != j->first || !(*i->second == *j->second)) return false;
    return true;
  };
  return digest == other.digest && same(messages, other.messages) && same(terms, other.terms);
}

}  // namespace tolvo::i18n
