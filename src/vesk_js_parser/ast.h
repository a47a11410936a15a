// The JavaScript syntax tree: one node type for every kind, allocated in the
// arena of one parse.
//
// A node holds up to four child slots (`a` to `d`) and one list. Which slot
// holds what is fixed per kind (see `JsNodeKind`); absent children are null,
// and so are holes of array literals and patterns. Every node carries its
// range as UTF-8 byte offsets into the parsed text, half-open; a child's range
// lies inside its parent's.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "vesk_js_parser/token.h"

namespace vesk {

/// The kinds of node. The comment of each names its slots; "list" is the
/// node's list of children. Identifier-like kinds carry their decoded name in
/// `text`; their range covers the spelling as written.
enum class JsNodeKind : uint8_t {
  // Identifier-like nodes.
  IdentifierReference,  // a name read or written
  BindingIdentifier,    // a name declared
  PropertyName,         // an identifier name as key, member name or module export/import name
  LabelIdentifier,      // a label of a statement, break or continue
  PrivateName,          // `#x`: text holds the `#`

  // Statements and module items.
  Program,                   // list: statements
  ExpressionStatement,       // a: expression
  BlockStatement,            // list: statements
  EmptyStatement,            //
  DebuggerStatement,         //
  ReturnStatement,           // a: argument or null
  BreakStatement,            // a: label or null
  ContinueStatement,         // a: label or null
  ThrowStatement,            // a: argument
  IfStatement,               // a: test, b: consequent, c: alternate or null
  SwitchStatement,           // a: discriminant, list: cases
  SwitchCase,                // a: test or null (default), list: consequent
  WhileStatement,            // a: test, b: body
  DoWhileStatement,          // a: body, b: test
  ForStatement,              // a: init, b: test, c: update (each or null), d: body
  ForInStatement,            // a: left, b: right, c: body
  ForOfStatement,            // a: left, b: right, c: body; flag Await for `for await`
  LabeledStatement,          // a: label, b: body
  TryStatement,              // a: block, b: handler or null, c: finalizer or null
  CatchClause,               // a: parameter or null, b: body
  VariableDeclaration,       // op: var, let or const (JsVariableKind); list: declarators
  VariableDeclarator,        // a: target, b: initialiser or null
  FunctionDeclaration,       // a: name or null, list: parameters, b: body; flags Async, Generator
  ClassDeclaration,          // a: name or null, b: superclass or null, list: members
  ImportDeclaration,         // list: specifiers, a: source, b: attributes or null
  ImportSpecifier,           // a: imported (PropertyName or StringLiteral), b: local
  ImportDefaultSpecifier,    // a: local
  ImportNamespaceSpecifier,  // a: local
  ImportAttributes,          // list: ImportAttribute
  ImportAttribute,           // a: key (PropertyName or StringLiteral), b: value (StringLiteral)
  ExportNamedDeclaration,    // a: declaration or null, list: specifiers, b: source or null, c: attributes or null
  ExportSpecifier,           // a: local, b: exported (each PropertyName, IdentifierReference or StringLiteral)
  ExportDefaultDeclaration,  // a: declaration or expression
  ExportAllDeclaration,      // a: exported name or null, b: source, c: attributes or null

  // Expressions.
  ThisExpression,            //
  Super,                     //
  NullLiteral,               //
  BooleanLiteral,            // text: "true" or "false"
  NumericLiteral,            // text: the literal as written
  BigIntLiteral,             // text: the literal as written, with its `n`
  StringLiteral,             // text: the value (escapes decoded)
  RegExpLiteral,             // text: the literal as written
  TemplateLiteral,           // list: TemplateElement and expressions, alternating, elements first and last
  TemplateElement,           // text: the cooked text; flag InvalidEscape when it has none
  TaggedTemplate,            // a: tag, b: quasi (TemplateLiteral)
  ArrayExpression,           // list: elements (null for holes)
  ObjectExpression,          // list: Property or SpreadElement
  Property,                  // a: key, b: value; op: JsPropertyKind; flags Computed, Shorthand, Method
  SpreadElement,             // a: argument
  FunctionExpression,        // a: name or null, list: parameters, b: body; flags Async, Generator
  ArrowFunctionExpression,   // list: parameters, b: body (BlockStatement or expression); flags Async, Expression
  ClassExpression,           // a: name or null, b: superclass or null, list: members
  MethodDefinition,          // a: key, b: value (FunctionExpression); op: JsMethodKind; flags Static, Computed
  PropertyDefinition,        // a: key, b: value or null; flags Static, Computed
  StaticBlock,               // list: statements
  UnaryExpression,           // op: operator token; a: argument
  UpdateExpression,          // op: operator token; a: argument; flag Prefix
  BinaryExpression,          // op: operator token; a: left, b: right
  LogicalExpression,         // op: operator token; a: left, b: right
  AssignmentExpression,      // op: operator token; a: target, b: value
  ConditionalExpression,     // a: test, b: consequent, c: alternate
  SequenceExpression,        // list: expressions
  CallExpression,            // a: callee, list: arguments; flag Optional for `?.(`
  NewExpression,             // a: callee, list: arguments
  MemberExpression,          // a: object, b: property; flags Computed, Optional for `?.`
  ChainExpression,           // a: the chain holding one or more optional links
  ParenthesizedExpression,   // a: expression
  YieldExpression,           // a: argument or null; flag Delegate
  AwaitExpression,           // a: argument
  MetaProperty,              // text: "new.target" or "import.meta"
  ImportExpression,          // a: source, b: options or null

  // Patterns.
  ObjectPattern,      // list: Property (value: pattern) or RestElement
  ArrayPattern,       // list: patterns (null for holes)
  AssignmentPattern,  // a: target, b: default value
  RestElement,        // a: target
};

/// Bits of `JsNode::flags`.
enum JsNodeFlag : uint16_t {
  kJsComputed = 1 << 0,
  kJsOptional = 1 << 1,
  kJsShorthand = 1 << 2,
  kJsMethod = 1 << 3,
  kJsStatic = 1 << 4,
  kJsAsync = 1 << 5,
  kJsGenerator = 1 << 6,
  kJsPrefix = 1 << 7,
  kJsDelegate = 1 << 8,
  kJsAwait = 1 << 9,
  kJsExpressionBody = 1 << 10,
  kJsInvalidEscape = 1 << 11,
  /// Parser-internal: an array or object literal with a comma after a spread
  /// element, which cannot become a pattern.
  kJsCommaAfterSpread = 1 << 12,
  /// Parser-internal: a parenthesised list that only an arrow's parameters
  /// allow (empty, a rest element or a trailing comma).
  kJsArrowOnly = 1 << 13,
};

/// `op` of a VariableDeclaration.
enum class JsVariableKind : uint8_t { Var, Let, Const };
/// `op` of a Property.
enum class JsPropertyKind : uint8_t { Init, Get, Set };
/// `op` of a MethodDefinition.
enum class JsMethodKind : uint8_t { Method, Get, Set, Constructor };

/// `JsNode::name` of a node that names nothing.
inline constexpr uint32_t kJsNoName = UINT32_MAX;
/// The name number of `arguments`, whether or not the program spells it.
inline constexpr uint32_t kJsArgumentsName = 0;

/// One node. Plain data in the parse's arena; never freed one by one.
struct JsNode {
  JsNodeKind kind;
  /// Operator token (JsTokenKind) or JsVariableKind/JsPropertyKind/JsMethodKind.
  uint8_t op = 0;
  uint16_t flags = 0;
  uint32_t start = 0;
  uint32_t end = 0;
  uint32_t count = 0;  // length of `items`
  /// Identifier-like nodes: their number among the program's identifier-like
  /// nodes (0 to JsParsedProgram::identifier_count - 1), for side tables.
  uint32_t index = 0;
  /// Identifier references and binding identifiers: the number of their name
  /// among the program's distinct names (0 to JsParsedProgram::name_count -
  /// 1), dense and in order of first appearance, so that per-name state can
  /// live in plain arrays; kJsNoName on every other node.
  uint32_t name = kJsNoName;
  std::string_view text;
  JsNode* a = nullptr;
  JsNode* b = nullptr;
  JsNode* c = nullptr;
  JsNode* d = nullptr;
  JsNode** items = nullptr;

  bool has(JsNodeFlag flag) const { return (flags & flag) != 0; }
  std::span<JsNode* const> list() const { return {items, count}; }
  JsTokenKind op_token() const { return static_cast<JsTokenKind>(op); }
};

/// Whether `kind` is one of the five identifier-like kinds.
constexpr bool is_identifier_like(JsNodeKind kind) { return kind <= JsNodeKind::PrivateName; }

/// Whether `kind` is a function: declaration, expression or arrow.
constexpr bool is_function(JsNodeKind kind) {
  return kind == JsNodeKind::FunctionDeclaration || kind == JsNodeKind::FunctionExpression ||
         kind == JsNodeKind::ArrowFunctionExpression;
}

/// The name of `kind`, as in the kind's enumerator ("CallExpression").
std::string_view js_node_kind_name(JsNodeKind kind);

/// The children of `node` in source order, nulls left out, into `out`
/// (which must hold 4 + node.count pointers); returns how many.
size_t js_children_in_order(const JsNode& node, JsNode** out);

}  // namespace vesk
