// Short constructors of code-generation values, as the compiler builds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/code_node.h"

namespace tolvo::template_parser::code {

inline CodeNode source() { return CodeNode(CodeNode::Kind::Code, "source", 0, {}); }
inline CodeNode text(std::string value) { return CodeNode(CodeNode::Kind::Text, std::move(value), 0, {}); }
inline CodeNode str(std::string value) { return CodeNode(CodeNode::Kind::Str, std::move(value), 0, {}); }
inline CodeNode integer(uint64_t value) { return CodeNode(CodeNode::Kind::Int, {}, value, {}); }
inline CodeNode boolean(bool value) { return CodeNode(CodeNode::Kind::Bool, {}, value ? 1 : 0, {}); }
inline CodeNode tuple(std::vector<CodeNode> items) { return CodeNode(CodeNode::Kind::Tuple, {}, 0, std::move(items)); }
inline CodeNode list(std::vector<CodeNode> items) { return CodeNode(CodeNode::Kind::List, {}, 0, std::move(items)); }
inline CodeNode call(std::string_view name, std::vector<CodeNode> args) {
  return CodeNode(CodeNode::Kind::Call, std::string(name), 0, std::move(args));
}

/// A tuple of values built by brace list (CodeNode is move-only, so an
/// initializer list cannot hold them).
template <class... Nodes>
std::vector<CodeNode> items(Nodes&&... nodes) {
  std::vector<CodeNode> out;
  out.reserve(sizeof...(nodes));
  (out.push_back(std::forward<Nodes>(nodes)), ...);
  return out;
}

/// The pair (start, end) of a range.
inline CodeNode range(uint64_t start, uint64_t end) { return tuple(items(integer(start), integer(end))); }
inline CodeNode range(const Token& token) { return range(token.start_index, token.end_index); }

/// A tuple of `Str`, one per token, holding its text exactly, in order.
inline CodeNode plain_names(const std::vector<Token>& tokens) {
  std::vector<CodeNode> names;
  names.reserve(tokens.size());
  for (const Token& token : tokens) names.push_back(str(token.content));
  return tuple(std::move(names));
}

/// A tuple of `Str`, one per text.
inline CodeNode names(std::vector<std::string> texts) {
  std::vector<CodeNode> out;
  out.reserve(texts.size());
  for (std::string& text : texts) out.push_back(str(std::move(text)));
  return tuple(std::move(out));
}

}  // namespace tolvo::template_parser::code
