// Display and debug texts of the format and print errors.
#include "vesk_formatter/format_error.h"

#include <utility>
#include <vector>

#include "vesk_unicode/debug_quote.h"

namespace vesk {

// Tests for a tag first, so `tag_kind()` is read only from elements that are tags. The result is
// never `EndOfDocument`: that case has no element to pass in and comes from `end_of_document()`
// instead.
FoundInstead FoundInstead::of(const FormatElement& element) {
  if (!element.is_tag()) return content();
  return element.is_start_tag() ? start(element.tag_kind()) : end(element.tag_kind());
}

// Display.

std::string display_text(const InvalidDocument& error) {
  // `std::visit` needs an overload for every alternative of the variant, so adding an alternative
  // to `InvalidDocument` stops the build until it is handled here and in `invalid_document_value`.
  struct Visitor {
    std::string operator()(const InvalidDocument::StartEndTagMismatch& e) const {
      return "Expected end tag of kind " + std::string(tag_kind_name(e.start_kind)) + " but found " +
             std::string(tag_kind_name(e.end_kind)) + ".";
    }
    std::string operator()(const InvalidDocument::StartTagMissing& e) const {
      return "End tag of kind " + std::string(tag_kind_name(e.kind)) + " without matching start tag.";
    }
    std::string operator()(const InvalidDocument::ExpectedStart& e) const {
      std::string out = "Expected start tag of kind " + std::string(tag_kind_name(e.expected_start));
      // `tag` is read only for `Start` and `End`; the other two kinds carry `Indent` merely as a
      // filler, which must not reach the text. The return after the switch is reached only by a
      // value outside the enumerators and gives the sentence without its second half.
      switch (e.actual.kind) {
        case FoundInstead::Kind::Content:
          return out + " but found non-tag element.";
        case FoundInstead::Kind::Start:
          return out + " but found start tag of kind " + std::string(tag_kind_name(e.actual.tag)) + ".";
        case FoundInstead::Kind::End:
          return out + " but found end tag of kind " + std::string(tag_kind_name(e.actual.tag)) + ".";
        case FoundInstead::Kind::EndOfDocument:
          return out + " but at the end of document.";
      }
      return out;
    }
    std::string operator()(const InvalidDocument::UnknownGroupId& e) const {
      const std::string id = group_id_text(e.group_id);
      return "Encountered unknown group id " + id + ". Ensure that the group with the id " + id +
             " exists and that the group is a parent of or comes before the element referring to it.";
    }
  };
  return std::visit(Visitor{}, error.value);
}

// Adds only the prefix. The same document error inside a `FormatError` gets this prefix too, but
// also a closing note that it is an internal error.
std::string display_text(const PrintError& error) {
  return "Invalid document: " + display_text(error.invalid_document);
}

std::string display_text(const FormatError& error) {
  struct Visitor {
    std::string operator()(const FormatError::SyntaxError& e) const { return "syntax error: " + e.message; }
    std::string operator()(const FormatError::RangeError& e) const {
      return "formatting range " + to_string(e.input) + " is larger than syntax tree " + to_string(e.tree);
    }
    std::string operator()(const InvalidDocument& e) const {
      return "Invalid document: " + display_text(e) +
             "\n\n This is an internal Vesk error. Please report if necessary.";
    }
    std::string operator()(const FormatError::PoorLayout&) const {
      return "Poor layout: The formatter wasn't able to pick a good layout for your document. This is an "
             "internal Vesk error. Please report if necessary.";
    }
  };
  return std::visit(Visitor{}, error.value);
}

// Debug: a value is a bare name, a name with one value in parentheses, or a
// name with named fields in braces.

namespace {

// A small tree that separates what is printed from how it is laid out: the `*_value` functions
// build it, and `write_debug` alone knows about brackets, commas and indentation. `Bare` has no
// fields, `Tuple` has exactly one and `Record` has named ones.
struct DebugValue {
  enum class Shape : uint8_t { Bare, Tuple, Record };
  Shape shape = Shape::Bare;
  std::string name;
  std::vector<std::pair<std::string, DebugValue>> fields;  // the tuple's value has an empty name

  // Defined below the class: clang needs the type complete to destroy `fields`.
  static DebugValue bare(std::string name);
  static DebugValue tuple(std::string name, DebugValue value);
  static DebugValue record(std::string name, std::vector<std::pair<std::string, DebugValue>> fields);
};

// The text is later printed verbatim, so anything that needs quotes must be quoted before it gets
// here.
DebugValue DebugValue::bare(std::string name) { return {Shape::Bare, std::move(name), {}}; }

DebugValue DebugValue::tuple(std::string name, DebugValue value) {
  DebugValue v{Shape::Tuple, std::move(name), {}};
  v.fields.emplace_back(std::string(), std::move(value));
  return v;
}

DebugValue DebugValue::record(std::string name, std::vector<std::pair<std::string, DebugValue>> fields) {
  return {Shape::Record, std::move(name), std::move(fields)};
}

// Appends `value` to `out` depth first. `indent` is the column where the closing bracket goes, not
// the column of the name, which is written wherever `out` currently ends. On one line, a record
// with two fields reads `RangeError { input: A, tree: B }`, and a tuple reads `Start(A)` without
// inner spaces.
void write_debug(const DebugValue& value, bool multiline, size_t indent, std::string& out) {
  out += value.name;
  // Leaves before any bracket is written, so a bare value looks the same in both modes.
  if (value.shape == DebugValue::Shape::Bare) return;
  const bool record = value.shape == DebugValue::Shape::Record;
  out += record ? " {" : "(";
  for (size_t i = 0; i < value.fields.size(); ++i) {
    if (multiline) {
      out += '\n';
      // Fields sit four columns deeper than the closing bracket. For a record nested in a
      // top-level tuple, the record's name starts at column 4, its fields at 8 and its closing
      // brace back at 4.
      out.append(indent + 4, ' ');
    } else {
      // The first field follows a space in a record and nothing in a tuple; later fields follow a
      // comma and a space.
      out += i == 0 ? (record ? " " : "") : ", ";
    }
    if (record) out += value.fields[i].first + ": ";
    write_debug(value.fields[i].second, multiline, indent + 4, out);
    // The last field gets a comma as well, unlike in the one-line form.
    if (multiline) out += ',';
  }
  if (multiline) {
    out += '\n';
    out.append(indent, ' ');
  } else if (record) {
    out += ' ';
  }
  out += record ? "}" : ")";
}

std::string render(const DebugValue& value, bool multiline) {
  std::string out;
  write_debug(value, multiline, 0, out);
  return out;
}

DebugValue kind_value(TagKind kind) { return DebugValue::bare(std::string(tag_kind_name(kind))); }

// `EndOfDocument` leaves the switch for the shared return below, which also gives the function a
// result on every path.
DebugValue found_value(FoundInstead found) {
  switch (found.kind) {
    case FoundInstead::Kind::Content:
      return DebugValue::bare("Content");
    case FoundInstead::Kind::Start:
      return DebugValue::tuple("Start", kind_value(found.tag));
    case FoundInstead::Kind::End:
      return DebugValue::tuple("End", kind_value(found.tag));
    case FoundInstead::Kind::EndOfDocument:
      break;
  }
  return DebugValue::bare("EndOfDocument");
}

// The names of alternatives and fields are plain strings here, so renaming a member in the header
// does not change the debug text.
DebugValue invalid_document_value(const InvalidDocument& error) {
  struct Visitor {
    DebugValue operator()(const InvalidDocument::StartEndTagMismatch& e) const {
      return DebugValue::record("StartEndTagMismatch",
                                {{"start_kind", kind_value(e.start_kind)}, {"end_kind", kind_value(e.end_kind)}});
    }
    DebugValue operator()(const InvalidDocument::StartTagMissing& e) const {
      return DebugValue::record("StartTagMissing", {{"kind", kind_value(e.kind)}});
    }
    DebugValue operator()(const InvalidDocument::ExpectedStart& e) const {
      return DebugValue::record("ExpectedStart",
                                {{"expected_start", kind_value(e.expected_start)}, {"actual", found_value(e.actual)}});
    }
    DebugValue operator()(const InvalidDocument::UnknownGroupId& e) const {
      return DebugValue::record("UnknownGroupId", {{"group_id", DebugValue::bare(group_id_text(e.group_id))}});
    }
  };
  return std::visit(Visitor{}, error.value);
}

DebugValue format_error_value(const FormatError& error) {
  struct Visitor {
    DebugValue operator()(const FormatError::SyntaxError& e) const {
      std::string quoted;
      // `write_debug` adds no quotes of its own, so the message is quoted here and then stored as
      // a bare value.
      append_debug_quoted(quoted, e.message);
      return DebugValue::record("SyntaxError", {{"message", DebugValue::bare(std::move(quoted))}});
    }
    DebugValue operator()(const FormatError::RangeError& e) const {
      return DebugValue::record("RangeError", {{"input", DebugValue::bare(to_string(e.input))},
                                               {"tree", DebugValue::bare(to_string(e.tree))}});
    }
    DebugValue operator()(const InvalidDocument& e) const {
      // Wraps the document error just as the `PrintError` overload of `debug_text` does, so both
      // error types give the same debug text for the same document error.
      return DebugValue::tuple("InvalidDocument", invalid_document_value(e));
    }
    DebugValue operator()(const FormatError::PoorLayout&) const { return DebugValue::bare("PoorLayout"); }
  };
  return std::visit(Visitor{}, error.value);
}

}  // namespace

std::string debug_text(FoundInstead found, bool multiline) { return render(found_value(found), multiline); }

std::string debug_text(const InvalidDocument& error, bool multiline) {
  return render(invalid_document_value(error), multiline);
}

std::string debug_text(const PrintError& error, bool multiline) {
  // `PrintError` is a plain struct without a variant to visit, so the `InvalidDocument` wrapper is
  // built by hand.
  return render(DebugValue::tuple("InvalidDocument", invalid_document_value(error.invalid_document)), multiline);
}

std::string debug_text(const FormatError& error, bool multiline) {
  return render(format_error_value(error), multiline);
}

}  // namespace vesk
