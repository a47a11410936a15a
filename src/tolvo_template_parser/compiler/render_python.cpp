// Writing code-generation values as Python source, without recursion.
#include "tolvo_template_parser/compiler/render_python.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace tolvo::template_parser {
namespace {

/// The escape of each byte inside a string literal, or empty when the byte
/// stands for itself. `Str` also escapes line feeds: it is written between
/// single double quotes.
struct EscapeTable {
  std::array<std::string_view, 256> text{};
  std::array<std::string_view, 256> str{};

  constexpr EscapeTable() {
    for (auto* table : {&text, &str}) {
      (*table)['\\'] = "\\\\";
      (*table)['"'] = "\\\"";
      (*table)['\r'] = "\\r";
      (*table)['\0'] = "\\x00";
    }
    str['\n'] = "\\n";
  }
};
constexpr EscapeTable kEscapes;

void append_escaped(std::string& out, std::string_view payload, const std::array<std::string_view, 256>& escapes) {
  size_t run = 0;
  for (size_t i = 0; i < payload.size(); ++i) {
    const std::string_view escape = escapes[static_cast<unsigned char>(payload[i])];
    if (escape.empty()) continue;
    out.append(payload.data() + run, i - run);
    out.append(escape);
    run = i + 1;
  }
  out.append(payload.data() + run, payload.size() - run);
}

/// One open display or call: its items and the next one to write.
struct OpenSequence {
  const std::vector<CodeNode>* items;
  CodeNode::Kind kind;
  size_t next = 0;
};

class Renderer {
 public:
  explicit Renderer(std::string& out) : out_(out) {}

  /// Writes the items and the closing bracket of a `kind` sequence whose
  /// opening is already written.
  void write_sequence(const std::vector<CodeNode>& items, CodeNode::Kind kind) {
    open(items, kind);
    drain();
  }

  void write(const CodeNode& node) {
    write_one(node);
    drain();
  }

  size_t deepest() const { return deepest_; }

 private:
  void open(const std::vector<CodeNode>& items, CodeNode::Kind kind) {
    stack_.push_back(OpenSequence{&items, kind});
    deepest_ = std::max(deepest_, stack_.size());
  }

  /// Writes a leaf whole, or the opening of a sequence (pushed on the stack).
  void write_one(const CodeNode& node) {
    using Kind = CodeNode::Kind;
    switch (node.kind) {
      case Kind::Code:
        out_ += node.text;
        return;
      case Kind::Text:
        out_ += "\"\"\"";
        append_escaped(out_, node.text, kEscapes.text);
        out_ += "\"\"\"";
        return;
      case Kind::Str:
        out_ += '"';
        append_escaped(out_, node.text, kEscapes.str);
        out_ += '"';
        return;
      case Kind::Int: {
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, node.number).ptr;
        out_.append(digits, end);
        return;
      }
      case Kind::Bool:
        out_ += node.number != 0 ? "True" : "False";
        return;
      case Kind::Tuple:
        out_ += '(';
        break;
      case Kind::List:
        out_ += '[';
        break;
      case Kind::Call:
        out_ += node.text;
        out_ += '(';
        break;
    }
    open(node.children, node.kind);
  }

  void drain() {
    while (!stack_.empty()) {
      OpenSequence& top = stack_.back();
      if (top.next < top.items->size()) {
        if (top.next > 0) out_ += ", ";
        // `write_one` may push and so move `top`; the index is taken first.
        const CodeNode& item = (*top.items)[top.next++];
        write_one(item);
        continue;
      }
      const bool empty = top.items->empty();
      switch (top.kind) {
        case CodeNode::Kind::Tuple:
          out_ += empty ? ")" : ",)";
          break;
        case CodeNode::Kind::List:
          out_ += empty ? "]" : ",]";
          break;
        default:
          out_ += ')';
          break;
      }
      stack_.pop_back();
    }
  }

  std::string& out_;
  std::vector<OpenSequence> stack_;
  size_t deepest_ = 0;
};

}  // namespace

std::string render_code_node(const CodeNode& node) {
  std::string out;
  Renderer(out).write(node);
  return out;
}

std::string render_python_list(const std::vector<CodeNode>& nodes) {
  std::string out;
  append_python_list(out, nodes);
  return out;
}

size_t append_python_list(std::string& out, const std::vector<CodeNode>& nodes) {
  out += '[';
  Renderer renderer(out);
  renderer.write_sequence(nodes, CodeNode::Kind::List);
  return renderer.deepest();
}

std::expected<std::string, std::string> generate_python_module(std::vector<CodeNode> nodes) {
  std::string module = "def generate_template():\n    body = ";
  const size_t depth = append_python_list(module, nodes);
  if (depth > kMaxPythonBracketDepth) {
    return std::unexpected("template nests too deeply for Python source: " + std::to_string(depth) +
                           " nested brackets, at most " + std::to_string(kMaxPythonBracketDepth));
  }
  module += "\n    return body\n";
  return module;
}

}  // namespace tolvo::template_parser
