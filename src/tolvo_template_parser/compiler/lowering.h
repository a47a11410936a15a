// The pieces of the template compiler's walk: what each kind of node lowers
// to before and after its body is compiled.
//
// The walk (compile_template_nodes.cpp) compiles bodies with an explicit
// stack, so no piece here compiles a body itself: a piece that needs one
// hands its elements back with what is still to be done once the body's
// code values are known.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <variant>
#include <vector>

#include "tolvo_template_parser/ast.h"
#include "tolvo_template_parser/code_node.h"
#include "tolvo_template_parser/compiler/compile_error.h"

namespace tolvo::template_parser {

// ---------------------------------------------------------------- node fields

const SharedList<Token>& node_used_variables(const Node& node);
const SharedList<Token>& node_introduced_variables(const Node& node);
bool node_contains_fills(const Node& node);
/// The node's body, or null for a self-closing node.
Template* node_body(Node& node);
/// The range tuple of a node: its start tag's start to its end tag's end
/// (the start tag's end for a self-closing node).
CodeNode node_range(const Node& node);

// -------------------------------------------------------------------- names

/// Collects name texts in NFKC form, each kept once, in first-seen order.
class BindingNames {
 public:
  void add(const std::vector<Token>& tokens);
  /// The names collected.
  std::vector<std::string> texts() && { return std::move(names_); }
  /// The tuple of `Str` of the names collected.
  CodeNode take() &&;

 private:
  std::vector<std::string> names_;
  std::unordered_set<std::string> seen_;
};

/// The NFKC forms of the tokens' texts, first occurrence of each kept.
std::vector<std::string> binding_names(const std::vector<Token>& tokens);
/// The tuple of `Str` of `binding_names(tokens)`.
CodeNode binding_names_tuple(const std::vector<Token>& tokens);

// --------------------------------------------------------- directive rewriting

/// Replaces each element that carries a control directive attribute
/// (`c-if`, `c-elif`, `c-else`, else `c-for`, `c-empty`) by a control node of
/// that name whose only body item is the element, the directive moved to the
/// control node under the attribute name of the built-in rules (`cond`,
/// `each`, or none) and its variables with it. Control tags and elements
/// without a directive stay as they are. Fails only when the built-in rules
/// do not have the expected shape.
std::expected<std::vector<TemplateElement>, TemplateCompileError> rewrite_directives(
    std::vector<TemplateElement> elements);

// ------------------------------------------------------------------- chains

/// The members of a control chain after its head, and the whitespace-only
/// texts passed over after the last member.
struct ChainContinuations {
  std::vector<Node> members;
  std::vector<std::string> pending_whitespace;
};

/// Takes, from `elements` at `next` onwards, the nodes named exactly one of
/// `continuations` and the whitespace-only texts between them, advancing
/// `next` past what it took. Whitespace before a member is dropped; the
/// scan stops before any other element.
ChainContinuations collect_chain_continuations(std::vector<TemplateElement>& elements, size_t& next,
                                               std::span<const std::string_view> continuations);

/// The `IfNode` or `ForNode` call of a chain, built member by member while
/// the walk compiles each member's body.
class ControlChain {
 public:
  /// Fails when there is no member or the first is not named `head`.
  static std::expected<ControlChain, TemplateCompileError> lower_control_chain(std::vector<Node> members,
                                                                               std::string_view call,
                                                                               std::string_view head);

  bool done() const { return next_ == members_.size(); }

  /// Lowers the attributes and names of the next member and returns the
  /// body elements it leaves to compile (none for a self-closing member, in
  /// which case the member is complete).
  std::expected<std::optional<std::vector<TemplateElement>>, TemplateCompileError> open_member();
  /// Completes the member opened last with its compiled body.
  void close_member(std::vector<CodeNode> body);

  /// The call, once every member is complete.
  CodeNode finish() &&;

 private:
  ControlChain(std::vector<Node> members, std::string_view call) : members_(std::move(members)), call_(call) {}

  std::vector<Node> members_;
  std::string_view call_;
  size_t next_ = 0;
  std::vector<CodeNode> branches_;
  std::vector<CodeNode> open_branch_;  // the opened member's branch, body list last
  std::vector<std::string> names_;     // used variables of every member, first occurrence kept
  std::unordered_set<std::string> seen_names_;
};

// ---------------------------------------------------------------- attributes

/// The `constructor` call of one attribute: source, range, key, value and
/// the names its value reads. Never fails; callers refuse `Meta` first.
CodeNode lower_attribute(const HtmlAttr& attr, std::string_view constructor);
/// The tuple of the constructor calls of `attrs` by kind; fails on a `Meta`
/// attribute.
std::expected<CodeNode, TemplateCompileError> lower_ordinary_attributes(std::span<const HtmlAttr> attrs);

// --------------------------------------------------------- elements and calls

/// A `SlotNode`, `FillNode` or `ComponentNode` call waiting for its body.
struct PendingCall {
  std::string_view name;
  std::vector<CodeNode> args;                        // the body list's place holds an empty list
  size_t body_argument = 0;                          // that place
  std::optional<std::vector<TemplateElement>> body;  // what to compile; none for a self-closing node
  std::string_view component_kind;                   // "range" or "element" for a component
  std::vector<HtmlAttr> meta;                        // a component's `#c-` attributes
};

/// The call with `body` in place; a component's meta attributes are checked
/// now, after its body, and add the meta tuple.
std::expected<CodeNode, TemplateCompileError> finish_call(PendingCall call, std::vector<CodeNode> body);

/// The markup of an HTML element around its body: the code values up to and
/// including the end of the start tag, the body still to compile, and the
/// end tag's text (empty for a void element).
struct HtmlElementParts {
  std::vector<CodeNode> open;
  std::optional<std::vector<TemplateElement>> body;
  std::string close;
};

CodeNode lower_expression(const Expr& expr);
/// The texts of a `c-raw` body; the rest of it is dropped.
std::vector<CodeNode> lower_raw(Node node);
std::expected<PendingCall, TemplateCompileError> lower_slot_or_fill(Node node, std::string_view call);
std::expected<HtmlElementParts, TemplateCompileError> lower_html_element(Node node);
/// `kind` is "range" or "element".
std::expected<PendingCall, TemplateCompileError> lower_component(Node node, std::string_view kind);
std::expected<PendingCall, TemplateCompileError> lower_dynamic_component(Node node);
std::expected<std::variant<PendingCall, HtmlElementParts>, TemplateCompileError> lower_dynamic_element(Node node);

}  // namespace tolvo::template_parser
