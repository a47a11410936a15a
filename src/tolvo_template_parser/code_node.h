// CodeNode: the language-neutral value the template compiler lowers a
// template to, and that an expression language renders as source text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tolvo::template_parser {

/// One code-generation value: a literal, a sequence or a call. A node owns
/// its payload; nodes are never shared. Nodes nest as deep as the template
/// they describe, so a node is move-only and its release walks the nesting
/// with an explicit stack.
struct CodeNode {
  /// The variants, in their fixed order.
  enum class Kind : uint8_t {
    Code = 0,   // `text`: host-language source copied unchanged
    Text = 1,   // `text`: arbitrary template text, rendered as an escaped string
    Str = 2,    // `text`: a short string constant, rendered without escaping
    Int = 3,    // `number`: an integer constant
    Bool = 4,   // `number`: 0 or 1
    Tuple = 5,  // `children`: the items of a tuple display
    List = 6,   // `children`: the items of a list display
    Call = 7,   // `text`: the called name; `children`: the positional arguments
  };

  Kind kind = Kind::Code;
  std::string text;
  uint64_t number = 0;
  std::vector<CodeNode> children;

  CodeNode() = default;
  CodeNode(Kind kind, std::string text, uint64_t number, std::vector<CodeNode> children)
      : kind(kind), text(std::move(text)), number(number), children(std::move(children)) {}
  CodeNode(CodeNode&&) noexcept = default;
  CodeNode& operator=(CodeNode&&) noexcept = default;
  CodeNode(const CodeNode&) = delete;
  CodeNode& operator=(const CodeNode&) = delete;
  ~CodeNode();
};

}  // namespace tolvo::template_parser
