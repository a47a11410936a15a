// Nested-form writers of the template syntax tree.
#include "tolvo_template_parser/ast_debug.h"

#include <unicode/uchar.h>

#include <charconv>
#include <variant>

#include "vesk_unicode/utf8_decode.h"
#include "vesk_unicode/utf8_encode.h"

namespace tolvo::template_parser {
namespace {

// Whether a character outside ASCII is written as `\u{...}`.
bool needs_unicode_escape(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_SPACE_SEPARATOR:
      return true;
    default:
      return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND);
  }
}

// The hex digits are lower case and unpadded. A 32-bit value needs at most 8 of them, so the
// buffer always suffices and `ec` can go unchecked.
void write_unicode_escape(std::string& out, char32_t c) {
  char digits[8];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, static_cast<uint32_t>(c), 16);
  out += "\\u{";
  out.append(digits, end);
  out += '}';
}

// Appends the escape of `c` and returns true, or returns false when `c` is
// copied as it is. `quote` is the delimiter that must be escaped.
bool write_escape(std::string& out, char32_t c, char quote) {
  switch (c) {
    case '\0':
      out += "\\0";
      return true;
    case '\t':
      out += "\\t";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case '\\':
      out += "\\\\";
      return true;
    default:
      break;
  }
  // Only the active delimiter is escaped: a double quote inside a single-quoted character falls
  // through and is copied.
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
    return true;
  }
  // ASCII is settled by range alone, which keeps the plain space as it is and skips the ICU
  // lookup.
  bool escape = c < 0x80 ? (c < 0x20 || c == 0x7f) : needs_unicode_escape(c);
  if (escape) write_unicode_escape(out, c);
  return escape;
}

// The part of a bodied node before its body's element list, and the part
// after it (the template's other lists, then the node's own).
void write_with_body_head(std::string& out, const NodeWithBody& node) {
  // Leaves two braces open, the node's and its body template's. The caller must append the element
  // list and then `write_with_body_tail`, which closes both.
  out += "WithBody { ";
  write_fields(out, RecordLayout::Nested,
               std::tuple(DebugField{"start_tag", node.start_tag}, DebugField{"end_tag", node.end_tag}));
  out += ", body: Template { elements: ";
}

// Closes the `Template {` that the caller opened; used both for a node's body and for a template
// printed by itself.
void write_template_tail(std::string& out, const Template& t) {
  out += ", ";
  write_fields(out, RecordLayout::Nested,
               std::tuple(DebugField{"comments", t.comments}, DebugField{"used_variables", t.used_variables},
                          DebugField{"slots", t.slots}));
  out += " }";
}

void write_with_body_tail(std::string& out, const NodeWithBody& node) {
  // The body's lists come first because its brace is the inner one. `used_variables` and
  // `comments` therefore appear twice in a bodied node: the body's, then the node's own.
  write_template_tail(out, node.body);
  out += ", ";
  write_fields(out, RecordLayout::Nested,
               std::tuple(DebugField{"used_variables", node.used_variables},
                          DebugField{"introduced_variables", node.introduced_variables},
                          DebugField{"comments", node.comments}, DebugField{"contains_fills", node.contains_fills}));
  out += " }";
}

void write_self_closing(std::string& out, const NodeSelfClosing& node) {
  write_record(out, "SelfClosing", RecordLayout::Nested,
               std::tuple(DebugField{"start_tag", node.start_tag}, DebugField{"used_variables", node.used_variables},
                          DebugField{"introduced_variables", node.introduced_variables},
                          DebugField{"comments", node.comments}, DebugField{"contains_fills", node.contains_fills}));
}

}  // namespace

void write_debug_text(std::string& out, std::string_view text) {
  out += '"';
  size_t i = 0;
  // Each round copies a possibly empty run, then handles the one character that stopped it. For
  // `a"b` that gives `a`, then `\"`, then `b`, and the check after the run ends the loop.
  while (i < text.size()) {
    // Runs of printable ASCII are copied at once.
    size_t run = i;
    while (run < text.size()) {
      auto byte = static_cast<unsigned char>(text[run]);
      // Stops at every byte that may need an escape and at every byte of a multi-byte character,
      // so `i` always lands on the start of a character.
      if (byte < 0x20 || byte >= 0x7f || byte == '"' || byte == '\\') break;
      ++run;
    }
    out.append(text, i, run - i);
    i = run;
    if (i == text.size()) break;
    vesk::Utf8Char c = vesk::decode_utf8_at(text, i, text.size());
    if (!write_escape(out, c.code_point, '"')) vesk::append_utf8(c.code_point, out);
    // Advances by the bytes read, not by those written: a replacement character takes three bytes
    // in the output but may stand for a single source byte.
    i += c.length;
  }
  out += '"';
}

void write_debug_char(std::string& out, char32_t c) {
  out += '\'';
  if (!write_escape(out, c, '\'')) vesk::append_utf8(c, out);
  out += '\'';
}

void write_debug(std::string& out, uint64_t value) {
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
  char digits[20];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void write_debug(std::string& out, const LineCol& line_col) {
  out += '(';
  write_debug(out, line_col.line);
  out += ", ";
  write_debug(out, line_col.column);
  out += ')';
}

void write_debug(std::string& out, const Token& token) {
  // Field names and their order come from `debug_fields`, so a field added to a record is printed
  // only once it is listed there too.
  write_record(out, "Token", RecordLayout::Nested, debug_fields(token));
}

void write_debug(std::string& out, const Comment& comment) {
  write_record(out, "Comment", RecordLayout::Nested, debug_fields(comment));
}

void write_debug(std::string& out, const Text& text) {
  write_record(out, "Text", RecordLayout::Nested, debug_fields(text));
}

void write_debug(std::string& out, const Expr& expr) {
  write_record(out, "Expr", RecordLayout::Nested, debug_fields(expr));
}

void write_debug(std::string& out, HtmlAttrKind kind) {
  // There is no default case: a value outside the four enumerators appends nothing.
  switch (kind) {
    case HtmlAttrKind::Static:
      out += "Static";
      return;
    case HtmlAttrKind::Expression:
      out += "Expression";
      return;
    case HtmlAttrKind::Template:
      out += "Template";
      return;
    case HtmlAttrKind::Meta:
      out += "Meta";
      return;
  }
}

void write_debug(std::string& out, const FillDataField& field) {
  write_record(out, "FillDataField", RecordLayout::Nested, debug_fields(field));
}

void write_debug(std::string& out, const FillDataPattern& pattern) {
  write_record(out, "FillDataPattern", RecordLayout::Nested, debug_fields(pattern));
}

void write_debug(std::string& out, const HtmlAttr& attr) {
  // `quote_char` goes through the `char32_t` overload and prints as a quoted character, such as
  // `Some('"')`, not as a number.
  write_record(out, "HtmlAttr", RecordLayout::Nested, debug_fields(attr));
}

void write_debug(std::string& out, const HtmlStartTag& tag) {
  write_record(out, "HtmlStartTag", RecordLayout::Nested, debug_fields(tag));
}

void write_debug(std::string& out, const HtmlEndTag& tag) {
  write_record(out, "HtmlEndTag", RecordLayout::Nested, debug_fields(tag));
}

void write_debug(std::string& out, const StaticNamedSlot& slot) {
  write_record(out, "StaticNamedSlot", RecordLayout::Nested, debug_fields(slot));
}

// Each frame is one element list being written; a frame opened for a body
// remembers its node, whose remaining fields follow the list's `]`.
void write_debug(std::string& out, const SharedList<TemplateElement>& elements) {
  struct Frame {
    SharedList<TemplateElement>::const_iterator next;
    bool first;
    // Null for the outermost list, whose surrounding text is written by the caller.
    const NodeWithBody* owner;
  };
  std::vector<Frame> stack;
  stack.push_back({elements.begin(), true, nullptr});
  out += '[';
  while (!stack.empty()) {
    Frame& frame = stack.back();
    // A default-constructed iterator marks the end of a list, so a frame need not store one. An
    // empty list matches at once and prints `[]`.
    if (frame.next == SharedList<TemplateElement>::const_iterator()) {
      out += ']';
      // Copied out first, because `pop_back` destroys the frame that `frame` refers to.
      const NodeWithBody* owner = frame.owner;
      stack.pop_back();
      if (owner != nullptr) {
        write_with_body_tail(out, *owner);
        // Matches the `Node(` written before this body's frame was pushed.
        out += ')';
      }
      continue;
    }
    const TemplateElement& element = *frame.next;
    // The frame is advanced and `first` cleared before any push: pushing may reallocate the stack
    // and leave `frame` dangling, and the parent must resume after this node once its body is
    // done.
    ++frame.next;
    if (!frame.first) out += ", ";
    frame.first = false;
    if (const Node* node = element.node()) {
      out += "Node(";
      if (const NodeWithBody* body_node = std::get_if<NodeWithBody>(&node->value)) {
        write_with_body_head(out, *body_node);
        out += '[';
        // The body's elements are written by the following rounds. The node's tail and closing
        // parenthesis wait until this new frame runs out.
        stack.push_back({body_node->body.elements.begin(), true, body_node});
        continue;
      }
      write_self_closing(out, std::get<NodeSelfClosing>(node->value));
      out += ')';
    } else if (const Expr* expr = std::get_if<Expr>(&element.value)) {
      out += "Expr(";
      write_debug(out, *expr);
      out += ')';
    } else {
      out += "Text(";
      write_debug(out, std::get<Text>(element.value));
      out += ')';
    }
  }
}

void write_debug(std::string& out, const Template& t) {
  out += "Template { elements: ";
  // Overload resolution prefers the non-template element-list writer to the generic `SharedList`
  // one, which keeps nested bodies on the explicit stack.
  write_debug(out, t.elements);
  write_template_tail(out, t);
}

void write_debug(std::string& out, const Node& node) {
  if (const NodeWithBody* body_node = std::get_if<NodeWithBody>(&node.value)) {
    write_with_body_head(out, *body_node);
    // Only this outermost body is entered by a call; deeper ones are handled inside the list
    // writer. The text must match what that writer produces for a nested node, hence the shared
    // head and tail.
    write_debug(out, body_node->body.elements);
    write_with_body_tail(out, *body_node);
  } else {
    write_self_closing(out, std::get<NodeSelfClosing>(node.value));
  }
}

void write_debug(std::string& out, const TemplateElement& element) {
  // The variant's wrapper name is added here, since the `Node` overload writes only `WithBody {
  // ... }` or `SelfClosing { ... }`.
  if (const Node* node = element.node()) {
    out += "Node(";
    write_debug(out, *node);
  } else if (const Expr* expr = std::get_if<Expr>(&element.value)) {
    out += "Expr(";
    write_debug(out, *expr);
  } else {
    out += "Text(";
    write_debug(out, std::get<Text>(element.value));
  }
  out += ')';
}

}  // namespace tolvo::template_parser
