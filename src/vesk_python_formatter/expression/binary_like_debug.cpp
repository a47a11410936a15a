// Debug forms of chain parts, operator symbols and comments. They appear only
// in the messages of broken chain invariants.
#include <string>

#include "vesk_formatter/source_code.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_python_formatter/expression/binary_like.h"

namespace vesk {
namespace {

constexpr std::string_view kBinaryNames[] = {"Add",    "Sub",   "Mult",   "MatMult", "Div",    "Mod",     "Pow",
                                             "LShift", "RShift", "BitOr", "BitXor",  "BitAnd", "FloorDiv"};
constexpr std::string_view kCompareNames[] = {"Eq", "NotEq", "Lt", "LtE", "Gt", "GtE", "Is", "IsNot", "In", "NotIn"};
constexpr std::string_view kBoolNames[] = {"And", "Or"};

void append_comments(std::string& out, std::span<const SourceComment> comments) {
  out += '[';
  for (size_t i = 0; i < comments.size(); ++i) {
    if (i > 0) out += ", ";
    out += debug_text(comments[i]);
  }
  out += ']';
}

std::string plain_text(const BinaryLikePart& part) {
  std::string out;
  auto expression = [&] {
    out += "expression: ";
    out += debug_text(*part.expression);
  };
  switch (part.tag) {
    case BinaryLikePartTag::Left:
      out += "Left { ";
      expression();
      out += ", leading_comments: ";
      append_comments(out, part.comments);
      break;
    case BinaryLikePartTag::Middle:
      out += "Middle { ";
      expression();
      break;
    case BinaryLikePartTag::Right:
      out += "Right { ";
      expression();
      out += ", trailing_comments: ";
      append_comments(out, part.comments);
      break;
    case BinaryLikePartTag::Operator:
      out += "Operator { symbol: ";
      out += debug_text(part.symbol);
      out += ", trailing_comments: ";
      append_comments(out, part.comments);
      break;
  }
  out += " }";
  return out;
}

// Appends a line break and the indentation of `depth` levels.
void new_line(std::string& out, size_t depth) {
  out += '\n';
  out.append(depth * 4, ' ');
}

}  // namespace

std::string debug_text(OperatorSymbol symbol, bool alternate) {
  std::string out;
  switch (symbol.kind) {
    case OperatorSymbolKind::Binary:
      out = "Binary(" + std::string(kBinaryNames[symbol.value]) + ")";
      break;
    case OperatorSymbolKind::Comparator:
      out = "Comparator(" + std::string(kCompareNames[symbol.value]) + ")";
      break;
    case OperatorSymbolKind::Bool:
      out = "Bool(" + std::string(kBoolNames[symbol.value]) + ")";
      break;
  }
  return alternate ? alternate_debug_text(out) : out;
}

std::string debug_text(const SourceComment& comment, bool alternate) {
  std::string out = "SourceComment { slice: " + debug_text(comment.slice) + ", formatted: Cell { value: " +
                    (comment.formatted ? "true" : "false") +
                    " }, line_position: " + (comment.is_own_line() ? "OwnLine" : "EndOfLine") + " }";
  return alternate ? alternate_debug_text(out) : out;
}

std::string debug_text(const BinaryLikePart& part, bool alternate) {
  std::string out = plain_text(part);
  return alternate ? alternate_debug_text(out) : out;
}

// The plain forms are built from three shapes, "Name { field: value, ... }",
// "Name(value)" and "[a, b]", with texts in double quotes; the alternate form
// opens each shape with a line break, puts every field or element on its own
// line, indented one level more and ended by ",", and closes the shape at its
// own indentation. An empty list stays "[]".
std::string alternate_debug_text(std::string_view plain) {
  std::string out;
  out.reserve(plain.size() * 2);
  size_t depth = 0;
  bool in_text = false;
  for (size_t i = 0; i < plain.size(); ++i) {
    const char c = plain[i];
    if (in_text) {
      out += c;
      if (c == '\\' && i + 1 < plain.size()) {
        out += plain[++i];
      } else if (c == '"') {
        in_text = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_text = true;
        out += c;
        break;
      case '{':
        out += '{';
        new_line(out, ++depth);
        if (i + 1 < plain.size() && plain[i + 1] == ' ') ++i;
        break;
      case '(':
      case '[':
        if (c == '[' && i + 1 < plain.size() && plain[i + 1] == ']') {
          out += "[]";
          ++i;
          break;
        }
        out += c;
        new_line(out, ++depth);
        break;
      case ' ':
        // The space before a record's closing brace.
        if (i + 1 < plain.size() && plain[i + 1] == '}') break;
        out += c;
        break;
      case ',':
        out += ',';
        new_line(out, depth);
        if (i + 1 < plain.size() && plain[i + 1] == ' ') ++i;
        break;
      case '}':
      case ')':
      case ']':
        out += ',';
        new_line(out, depth > 0 ? --depth : 0);
        out += c;
        break;
      default:
        out += c;
        break;
    }
  }
  return out;
}

}  // namespace vesk
