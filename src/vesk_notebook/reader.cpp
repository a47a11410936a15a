// The notebook reader: JSON text to a checked NotebookDocument. The parsed
// value's strings, arrays and objects are moved into the document, never
// copied.
#include "vesk_notebook/reader.h"

#include <algorithm>
#include <limits>
#include <span>

namespace vesk {
namespace {

using Checked = std::expected<void, JsonError>;

JsonError mismatch(std::string message) { return JsonError{std::move(message), 0, 0}; }

// Where a message points: a field of the notebook, of its metadata, of a
// cell or of one of a cell's outputs. Written out only for a message.
struct Where {
  const char* top;  // "metadata", "cells", ...
  // The largest size_t stands for "no index", because 0 is a real cell or output number.
  size_t cell = std::numeric_limits<size_t>::max();
  const char* field = nullptr;
  size_t output = std::numeric_limits<size_t>::max();
  // A borrowed view, often of a member's key; that key must outlive this Where.
  std::string_view member;  // a field below `field`, when set

  // Cell 2, field "outputs", output 0 and member "data" give `cells[2].outputs[0].data`, with the
  // backquotes included. Parts that are not set are skipped.
  std::string text() const {
    std::string out = "`";
    out += top;
    if (cell != std::numeric_limits<size_t>::max()) out += "[" + std::to_string(cell) + "]";
    if (field != nullptr) {
      out += ".";
      out += field;
    }
    if (output != std::numeric_limits<size_t>::max()) out += "[" + std::to_string(output) + "]";
    if (!member.empty()) {
      out += ".";
      out += member;
    }
    return out + "`";
  }
  // Returns a copy with `member` replaced, not extended, so a path names at most one member
  // however often this is chained.
  Where at(std::string_view name) const {
    Where w = *this;
    w.member = name;
    return w;
  }
};

// The unexpected value converts to any std::expected whose error is a JsonError, so checks and
// take functions with different results can all return it directly.
std::unexpected<JsonError> fail(const Where& where, std::string_view what) {
  return std::unexpected(mismatch(where.text() + ": " + std::string(what)));
}

// The schema's regular expressions are searched, so "$" also matches before
// one final "\n"; the text a pattern must cover therefore drops it.
std::string_view pattern_subject(std::string_view text) {
  // One line feed at most is dropped: "a\n\n" becomes "a\n", which the callers' patterns then
  // refuse.
  if (text.ends_with('\n')) text.remove_suffix(1);
  return text;
}

// An empty array passes, as all_of is true when there is nothing to test.
bool is_multiline_string(const JsonValue& value) {
  if (value.is_string()) return true;
  if (!value.is_array()) return false;
  return std::all_of(value.as_array().begin(), value.as_array().end(), [](const JsonValue& v) { return v.is_string(); });
}

// Goes by representation, not by numeric value: 3 is a count, while 3.0 is a Float and is refused.
bool is_count(const JsonValue& value) { return value.kind() == JsonValue::Kind::Unsigned; }

bool is_count_or_null(const JsonValue& value) { return value.is_null() || is_count(value); }

// Mime types whose data may be any JSON: ^application/(.*\+)?json$.
bool is_json_mime_type(std::string_view key) {
  key = pattern_subject(key);
  // The prefix has 12 characters and the suffix 4, so a key shorter than 16 must be out before the
  // subtraction below, which would wrap around.
  if (!key.starts_with("application/") || !key.ends_with("json") || key.size() < 16) return false;
  const std::string_view middle = key.substr(12, key.size() - 16);
  // "application/json" leaves an empty middle and "application/geo+json" leaves "geo+", and both
  // pass; "application/xjson" leaves "x" and fails for want of the plus sign.
  return middle.empty() || (middle.back() == '+' && middle.find('\n') == std::string_view::npos);
}

Checked check_mimebundle(const JsonValue& value, const Where& where) {
  if (!value.is_object()) return fail(where, "expected an object of mime types");
  // A JSON mime type exempts its value from the check; under any other key the value must be text.
  for (const JsonMember& m : value.as_object().members())
    if (!is_json_mime_type(m.key) && !is_multiline_string(m.value))
      return fail(where.at(m.key), "expected a string or an array of strings");
  return {};
}

// Checks one output without changing it, so take_cell can move the whole outputs array into the
// cell once every element has passed. The output type picks the list of fields, which serves both
// as the required set and as the allowed set.
Checked check_output(const JsonValue& value, const Where& where) {
  if (!value.is_object()) return fail(where, "expected an object");
  const JsonObject& output = value.as_object();
  const JsonValue* type = output.find("output_type");
  if (type == nullptr) return fail(where, "missing field `output_type`");
  if (!type->is_string()) return fail(where.at("output_type"), "expected a string");
  const std::string& kind = type->as_string();
  // The fields of each output type; all of them are required.
  static constexpr std::string_view kExecuteResult[] = {"output_type", "data", "metadata", "execution_count"};
  static constexpr std::string_view kDisplayData[] = {"output_type", "data", "metadata"};
  static constexpr std::string_view kStream[] = {"output_type", "name", "text"};
  static constexpr std::string_view kError[] = {"output_type", "ename", "evalue", "traceback"};
  std::span<const std::string_view> fields;
  if (kind == "execute_result") fields = kExecuteResult;
  else if (kind == "display_data") fields = kDisplayData;
  else if (kind == "stream") fields = kStream;
  else if (kind == "error") fields = kError;
  else return fail(where.at("output_type"), "expected one of `execute_result`, `display_data`, `stream`, `error`");
  // This loop finds missing fields and the next one unknown fields. As keys are unique, an output
  // that passes both has exactly the listed fields.
  for (std::string_view field : fields)
    if (output.find(field) == nullptr) return fail(where, "missing field `" + std::string(field) + "`");
  for (const JsonMember& m : output.members()) {
    const std::string& key = m.key;
    if (std::find(fields.begin(), fields.end(), key) == fields.end())
      return fail(where, "unknown field `" + key + "`");
    const Where at = where.at(key);
    const JsonValue& v = m.value;
    // Testing the key alone is enough, because the lookup above has already refused keys foreign
    // to this output type: "name" gets here only for a stream.
    if (key == "data") {
      if (auto c = check_mimebundle(v, at); !c) return c;
    } else if (key == "metadata") {
      if (!v.is_object()) return fail(at, "expected an object");
    } else if (key == "execution_count") {
      if (!is_count_or_null(v)) return fail(at, "expected a non-negative integer or null");
    } else if (key == "name" || key == "ename" || key == "evalue") {
      if (!v.is_string()) return fail(at, "expected a string");
    } else if (key == "text") {
      if (!is_multiline_string(v)) return fail(at, "expected a string or an array of strings");
    } else if (key == "traceback") {
      // Unlike "text", a traceback may not be a single string; an empty array is accepted.
      if (!v.is_array() || !std::all_of(v.as_array().begin(), v.as_array().end(),
                                        [](const JsonValue& line) { return line.is_string(); }))
        return fail(at, "expected an array of strings");
    }
  }
  return {};
}

enum class CellKind { Code, Markdown, Raw };

// The metadata entries every cell kind shares, and those of its own kind.
Checked check_cell_metadata(const JsonValue& value, CellKind kind, const Where& where) {
  if (!value.is_object()) return fail(where, "expected an object");
  // Entries that match no branch are accepted with any value, and so is an entry tied to another
  // cell kind, such as "format" in a code cell.
  for (const JsonMember& m : value.as_object().members()) {
    const Where at = where.at(m.key);
    const JsonValue& v = m.value;
    if (m.key == "name") {
      // ^.+$: one or more characters other than "\n".
      const std::string_view name = v.is_string() ? pattern_subject(v.as_string()) : std::string_view();
      // "ab\n" passes because its final line feed is dropped first; "a\nb" and a lone "\n" fail.
      if (!v.is_string() || name.empty() || name.find('\n') != std::string_view::npos)
        return fail(at, "expected a non-empty single-line string");
    } else if (m.key == "tags") {
      if (!v.is_array()) return fail(at, "expected an array of distinct strings without commas");
      std::vector<std::string_view> tags;
      for (const JsonValue& tag : v.as_array()) {
        if (!tag.is_string() || tag.as_string().empty() || tag.as_string().find(',') != std::string::npos)
          return fail(at, "expected an array of distinct strings without commas");
        // The views borrow from the tag strings, which stay put because this function only reads
        // the value.
        tags.push_back(tag.as_string());
      }
      // Sorting brings equal tags together, so comparing neighbours finds any duplicate.
      std::sort(tags.begin(), tags.end());
      if (std::adjacent_find(tags.begin(), tags.end()) != tags.end())
        return fail(at, "expected an array of distinct strings without commas");
    } else if (m.key == "jupyter") {
      if (!v.is_object()) return fail(at, "expected an object");
    } else if (kind == CellKind::Raw && m.key == "format") {
      if (!v.is_string()) return fail(at, "expected a string");
    } else if (kind == CellKind::Code && m.key == "execution") {
      if (!v.is_object()) return fail(at, "expected an object of strings");
      for (const JsonMember& e : v.as_object().members())
        if (!e.value.is_string()) return fail(at, "expected an object of strings");
    } else if (kind == CellKind::Code && m.key == "collapsed") {
      if (!v.is_boolean()) return fail(at, "expected a boolean");
    } else if (kind == CellKind::Code && m.key == "scrolled") {
      if (!v.is_boolean() && !(v.is_string() && v.as_string() == "auto"))
        return fail(at, "expected true, false or \"auto\"");
    }
  }
  return {};
}

// ^[a-zA-Z0-9-_]+$, 1 to 64 characters.
bool is_valid_cell_id(std::string_view id) {
  const std::string_view subject = pattern_subject(id);
  // The length is that of the whole identifier, final line feed included, while the characters are
  // checked without it. Thus 63 letters and a line feed pass, but 64 letters and a line feed do
  // not.
  if (subject.empty() || id.size() > 64) return false;
  return std::all_of(subject.begin(), subject.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

std::expected<CellSource, JsonError> take_source(JsonValue& value, const Where& where) {
  // Moves the text out of the parsed value. A string stays one string and an array stays a list of
  // lines, so the document keeps the form the file used.
  if (value.is_string()) return CellSource(std::move(value.as_string()));
  // The whole array is checked before the first line is moved, because as_string requires a
  // string.
  if (!is_multiline_string(value)) return fail(where, "expected a string or an array of strings");
  std::vector<std::string> lines;
  lines.reserve(value.as_array().size());
  for (JsonValue& line : value.as_array()) lines.push_back(std::move(line.as_string()));
  return CellSource(std::move(lines));
}

// Builds one typed cell by moving the parts out of `value`, which is left partly emptied even on
// failure and should not be read again. The cell type is settled first, as it decides which fields
// are allowed; then one pass takes the members in any order, and the checks after it find what was
// missing.
std::expected<NotebookCell, JsonError> take_cell(JsonValue& value, size_t index, bool ids_required) {
  const Where where{.top = "cells", .cell = index};
  if (!value.is_object()) return fail(where, "expected an object");
  JsonObject& object = value.as_object();
  const JsonValue* type = object.find("cell_type");
  if (type == nullptr) return fail(where, "missing field `cell_type`");
  if (!type->is_string()) return fail(where.at("cell_type"), "expected a string");
  CellKind kind;
  if (type->as_string() == "code") kind = CellKind::Code;
  else if (type->as_string() == "markdown") kind = CellKind::Markdown;
  else if (type->as_string() == "raw") kind = CellKind::Raw;
  else return fail(where.at("cell_type"), "expected one of `code`, `markdown`, `raw`");

  std::optional<std::string> id;
  CellMetadata metadata;
  std::optional<CellSource> source;
  std::optional<std::vector<JsonValue>> outputs;
  // The outer optional records whether the field was present, the inner one whether it held a
  // number. A code cell needs the field, but null is a valid value for it.
  std::optional<std::optional<int64_t>> execution_count;
  std::optional<JsonValue> attachments;
  // A separate flag is needed because an empty metadata object is valid and would look the same as
  // an absent one.
  bool has_metadata = false;
  for (JsonMember& m : object.members()) {
    // Only member values are moved in this loop, so the key and the views of it in `at` stay
    // valid.
    const std::string& key = m.key;
    const Where at = where.at(key);
    JsonValue& v = m.value;
    if (key == "cell_type") continue;
    if (key == "id") {
      if (!v.is_string() || !is_valid_cell_id(v.as_string()))
        return fail(at, "expected 1 to 64 letters, digits, '-' or '_'");
      id = std::move(v.as_string());
    } else if (key == "metadata") {
      // This check must come first: it proves that the value is an object, which the lookup and
      // the move below rely on.
      if (auto c = check_cell_metadata(v, kind, at); !c) return std::unexpected(std::move(c.error()));
      // The language is read before the entries are moved away, and "vscode" itself stays among
      // them. A missing or differently typed value is no error; it just leaves the language unset.
      if (const JsonValue* vscode = v.as_object().find("vscode"); vscode && vscode->is_object())
        if (const JsonValue* language = vscode->as_object().find("languageId"); language && language->is_string())
          metadata.language = language->as_string();
      metadata.entries = std::move(v.as_object());
      has_metadata = true;
    } else if (key == "source") {
      auto s = take_source(v, at);
      if (!s) return std::unexpected(std::move(s.error()));
      source = std::move(*s);
    } else if (kind == CellKind::Code && key == "outputs") {
      if (!v.is_array()) return fail(at, "expected an array of outputs");
      // Every output is checked before the array is moved as a whole, and `i` lets a message name
      // the output at fault.
      for (size_t i = 0; i < v.as_array().size(); ++i) {
        Where output = where;
        output.field = "outputs";
        output.output = i;
        if (auto c = check_output(v.as_array()[i], output); !c) return std::unexpected(std::move(c.error()));
      }
      outputs = std::move(v.as_array());
    } else if (kind == CellKind::Code && key == "execution_count") {
      if (!is_count_or_null(v)) return fail(at, "expected a non-negative integer or null");
      if (v.is_null()) {
        // Emplacing makes the outer optional hold an empty inner one. Assigning std::nullopt would
        // clear the outer one, and the field would then be reported as missing.
        execution_count.emplace(std::nullopt);
      } else {
        // The parser keeps integers up to 64 unsigned bits, but the cell stores a signed one.
        // 9223372036854775807 passes and 9223372036854775808 is refused, so the cast below cannot
        // change the value.
        if (v.as_unsigned() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
          return fail(at, "expected a 64-bit integer");
        execution_count.emplace(static_cast<int64_t>(v.as_unsigned()));
      }
    } else if (kind != CellKind::Code && key == "attachments") {
      if (!v.is_object()) return fail(at, "expected an object");
      // An attachment's value is itself a bundle of mime types, hence the same check as for output
      // data.
      for (const JsonMember& a : v.as_object().members())
        if (auto c = check_mimebundle(a.value, at.at(a.key)); !c) return std::unexpected(std::move(c.error()));
      attachments = std::move(v);
    } else {
      // Fields of another cell kind end up here too, for instance "outputs" in a markdown cell or
      // "attachments" in a code cell.
      return fail(where, "unknown field `" + key + "`");
    }
  }
  // An identifier is optional in older formats, but one that is present has already been checked
  // above whatever the format.
  if (ids_required && !id) return fail(where, "missing field `id`");
  if (!has_metadata) return fail(where, "missing field `metadata`");
  if (!source) return fail(where, "missing field `source`");
  if (kind == CellKind::Code) {
    if (!outputs) return fail(where, "missing field `outputs`");
    if (!execution_count) return fail(where, "missing field `execution_count`");
    // The checks above guarantee that the optionals dereferenced here and in the returns below
    // hold a value.
    return NotebookCell(CodeCell{.execution_count = *execution_count,
                                 .id = std::move(id),
                                 .metadata = std::move(metadata),
                                 .outputs = std::move(*outputs),
                                 .source = std::move(*source)});
  }
  if (kind == CellKind::Markdown)
    return NotebookCell(MarkdownCell{.id = std::move(id),
                                     .metadata = std::move(metadata),
                                     .source = std::move(*source),
                                     .attachments = std::move(attachments)});
  return NotebookCell(RawCell{.id = std::move(id),
                              .metadata = std::move(metadata),
                              .source = std::move(*source),
                              .attachments = std::move(attachments)});
}

std::expected<NotebookMetadata, JsonError> take_metadata(JsonValue& value) {
  const Where where{.top = "metadata"};
  if (!value.is_object()) return fail(where, "expected an object");
  NotebookMetadata metadata;
  // The five named entries are checked and moved to their own fields, and the rest go to `entries`
  // unchecked. Nothing is required here, so an empty object is valid.
  for (JsonMember& m : value.as_object().members()) {
    const Where at = where.at(m.key);
    JsonValue& v = m.value;
    // An absent field passes. The value must already be known to be an object when this is called.
    auto string_field = [&v](std::string_view name) {
      const JsonValue* field = v.as_object().find(name);
      return field == nullptr || field->is_string();
    };
    if (m.key == "kernelspec") {
      if (!v.is_object()) return fail(at, "expected an object");
      for (const char* name : {"name", "display_name"}) {
        const JsonValue* field = v.as_object().find(name);
        if (field == nullptr) return fail(at, "missing field `" + std::string(name) + "`");
        if (!field->is_string()) return fail(at, "`" + std::string(name) + "` should be a string");
      }
      metadata.kernelspec = std::move(v);
    } else if (m.key == "language_info") {
      if (!v.is_object()) return fail(at, "expected an object");
      const JsonValue* name = v.as_object().find("name");
      // Only "name" is required; the loop below then checks its type along with the optional
      // fields.
      if (name == nullptr) return fail(at, "missing field `name`");
      for (const char* field : {"name", "file_extension", "mimetype", "pygments_lexer"})
        if (!string_field(field)) return fail(at, "`" + std::string(field) + "` should be a string");
      if (const JsonValue* mode = v.as_object().find("codemirror_mode"); mode && !mode->is_string() && !mode->is_object())
        return fail(at, "`codemirror_mode` should be a string or an object");
      metadata.language_info = std::move(v);
    } else if (m.key == "orig_nbformat") {
      // Zero is a count but not a positive one, so it needs the second test. The accessor is
      // reached only once the kind is known to be Unsigned.
      if (!is_count(v) || v.as_unsigned() < 1) return fail(at, "expected a positive integer");
      metadata.orig_nbformat = std::move(v);
    } else if (m.key == "title") {
      if (!v.is_string()) return fail(at, "expected a string");
      metadata.title = std::move(v.as_string());
    } else if (m.key == "authors") {
      if (!v.is_array()) return fail(at, "expected an array");
      metadata.authors = std::move(v);
    } else {
      // Both key and value are moved. Adding without a search for duplicates is sound because
      // parse_json refuses repeated keys.
      metadata.entries.add(std::move(m.key), std::move(v));
    }
  }
  return metadata;
}

}  // namespace

// Runs in stages and returns the first failure: syntax, format number, top-level field names,
// minor version, metadata, then the cells in order. Syntax errors become NotJson, another format
// number WrongFormat, and the rest SchemaMismatch. The parsed tree is local, so the take functions
// can strip it for parts, and build_notebook then derives the joined source.
std::expected<NotebookDocument, NotebookReadError> read_notebook_json(std::string_view text) {
  auto parsed = parse_json(text);
  if (!parsed) return std::unexpected(NotebookReadError::not_json(std::move(parsed.error())));
  JsonValue& root = *parsed;
  // Wraps a plain message as a schema error without a position; errors from take_metadata and
  // take_cell are already JsonErrors and are wrapped directly.
  auto schema = [](std::string message) { return std::unexpected(NotebookReadError::schema_mismatch(mismatch(std::move(message)))); };
  if (!root.is_object()) return schema("expected the notebook to be a JSON object");
  JsonObject& object = root.as_object();

  // The format number first: a notebook of another format fails on it alone.
  const JsonValue* nbformat = object.find("nbformat");
  // An absent number is not reported yet; the field checks below do that, after looking for
  // unknown fields.
  if (nbformat != nullptr) {
    if (nbformat->kind() == JsonValue::Kind::Signed)
      return std::unexpected(NotebookReadError::wrong_format(nbformat->as_signed()));
    // 3 is reported as format 3. A number above the signed 64-bit range does not fit the
    // WrongFormat payload, so it becomes a schema error instead.
    if (nbformat->kind() == JsonValue::Kind::Unsigned && nbformat->as_unsigned() != 4) {
      if (nbformat->as_unsigned() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
        return schema("`nbformat`: expected the integer 4");
      return std::unexpected(NotebookReadError::wrong_format(static_cast<int64_t>(nbformat->as_unsigned())));
    }
    // Strings, floats such as 4.0 and other kinds that are not integers are refused here, so past
    // this block a number that is present is exactly 4.
    if (!is_count(*nbformat)) return schema("`nbformat`: expected the integer 4");
  }
  for (const JsonMember& m : object.members())
    if (m.key != "cells" && m.key != "metadata" && m.key != "nbformat" && m.key != "nbformat_minor")
      return schema("unknown field `" + m.key + "`, expected `cells`, `metadata`, `nbformat` or `nbformat_minor`");
  for (const char* field : {"cells", "metadata", "nbformat", "nbformat_minor"})
    if (object.find(field) == nullptr) return schema("missing field `" + std::string(field) + "`");

  // JsonObject::find gives const access only, so this loop collects pointers through which the
  // values can be moved. None stays null, because the loop above has returned if a field was
  // missing.
  JsonValue* minor = nullptr;
  JsonValue* cells = nullptr;
  JsonValue* metadata_value = nullptr;
  for (JsonMember& m : object.members()) {
    if (m.key == "nbformat_minor") minor = &m.value;
    else if (m.key == "cells") cells = &m.value;
    else if (m.key == "metadata") metadata_value = &m.value;
  }
  if (!is_count(*minor) || minor->as_unsigned() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return schema("`nbformat_minor`: expected a non-negative integer");
  const auto nbformat_minor = static_cast<int64_t>(minor->as_unsigned());

  auto metadata = take_metadata(*metadata_value);
  if (!metadata) return std::unexpected(NotebookReadError::schema_mismatch(std::move(metadata.error())));
  if (!cells->is_array()) return schema("`cells`: expected an array of cells");
  std::vector<NotebookCell> read;
  read.reserve(cells->as_array().size());
  for (size_t i = 0; i < cells->as_array().size(); ++i) {
    // Identifiers are required from minor version 5 on, the same limit build_notebook uses for
    // filling them in, so a notebook read here never needs generated ones.
    auto cell = take_cell(cells->as_array()[i], i, nbformat_minor >= 5);
    if (!cell) return std::unexpected(NotebookReadError::schema_mismatch(std::move(cell.error())));
    read.push_back(std::move(*cell));
  }
  // The line feed is looked up in the original text, because the parsed value keeps no trace of
  // the white space after it.
  return build_notebook(std::move(read), std::move(*metadata), 4, nbformat_minor, text.ends_with('\n'));
}

}  // namespace vesk
