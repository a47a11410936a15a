// Scope and reference analysis of a parsed JavaScript module, with the
// early errors the grammar alone does not catch.
//
// Every identifier reference gets one reference entry, resolved through the
// scopes of module code (module, function, arrow, named function
// expression, class, class field, static block, block, catch, `for` head,
// switch) to the symbol that binds it, or to none. Everything lives in flat
// vectors indexed by id; the tree is only read, and must outlive the result.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vesk_js_parser/ast.h"
#include "vesk_js_parser/parser.h"
#include "vesk_support/large_blocks.h"

namespace vesk {

enum class JsScopeKind : uint8_t {
  Module,
  Function,
  Arrow,
  FunctionName,  // the own scope of a named function expression's name
  Class,
  ClassField,    // a class field's initialiser
  StaticBlock,
  Block,
  Catch,
  For,           // the head of `for (let ...)` / `for (const ...)`
  Switch,
};

enum class JsDeclarationKind : uint8_t {
  Var,
  Let,
  Const,
  Function,
  Class,
  Parameter,
  CatchParameter,
  Import,
  FunctionName,       // a named function expression's own name
  ClassName,          // a class's name inside the class
  ImplicitArguments,  // `arguments` of a non-arrow function (no declaring node)
};

struct JsScope {
  JsScopeKind kind;
  uint32_t parent;      // kJsNone for the module scope
  const JsNode* node;   // the node that opens the scope
  uint32_t body_start;  // function scopes: start of the body; else 0
};

struct JsSymbol {
  std::string_view name;
  const JsNode* declaration;  // the binding identifier; null for implicit `arguments`
  JsDeclarationKind kind;
  uint32_t scope;
};

struct JsReference {
  const JsNode* node;  // the IdentifierReference
  uint32_t symbol;     // kJsNone when it resolves to no declaration
  uint32_t scope;      // the scope it appears in
  bool read;
  bool write;
};

struct JsScopeError {
  uint32_t start = 0;
  uint32_t end = 0;
  std::string message;
};

/// The references of one name that resolve nowhere, in source order.
struct JsUnresolvedName {
  std::string_view name;
  std::span<const uint32_t> references;
};

inline constexpr uint32_t kJsNone = UINT32_MAX;

/// The analysis of one program. Movable; lookups are constant time.
class JsScopeAnalysis {
 public:
  /// Errors found (empty means success); the tables are complete only then.
  std::vector<JsScopeError> errors;
  LargeVector<JsScope> scopes;
  LargeVector<JsSymbol> symbols;
  /// In source order.
  LargeVector<JsReference> references;

  bool ok() const { return errors.empty(); }

  /// The references resolved to `symbol`, in source order.
  std::span<const uint32_t> references_of(uint32_t symbol) const {
    return {symbol_references_.data() + symbol_reference_start_[symbol],
            symbol_reference_start_[symbol + 1] - symbol_reference_start_[symbol]};
  }

  /// The references that resolve nowhere, grouped by name, groups in the
  /// order of their first reference.
  const std::vector<JsUnresolvedName>& unresolved() const { return unresolved_; }

  /// The reference entry of an IdentifierReference node, else kJsNone.
  uint32_t reference_of(const JsNode& identifier) const { return lookup(identifier, JsNodeKind::IdentifierReference); }
  /// The symbol a BindingIdentifier declares, else kJsNone.
  uint32_t symbol_of(const JsNode& binding) const { return lookup(binding, JsNodeKind::BindingIdentifier); }

 private:
  friend class JsScopeBuilder;
  uint32_t lookup(const JsNode& node, JsNodeKind kind) const {
    return node.kind == kind && node.index < entry_of_identifier_.size() ? entry_of_identifier_[node.index] : kJsNone;
  }

  LargeVector<uint32_t> symbol_reference_start_;  // symbols + 1 offsets into symbol_references_
  LargeVector<uint32_t> symbol_references_;
  LargeVector<uint32_t> unresolved_ids_;
  std::vector<JsUnresolvedName> unresolved_;
  // By identifier index: a reference's entry, a binding identifier's
  // symbol (the node's kind says which), else kJsNone.
  LargeVector<uint32_t> entry_of_identifier_;
};

/// Analyses `parsed`, which must have parsed without errors.
JsScopeAnalysis analyze_js_scopes(const JsParsedProgram& parsed);

}  // namespace vesk
