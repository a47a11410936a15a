// The scope builder: one explicit-stack pass that opens scopes, declares
// bindings (with the redeclaration, label, export and private-name checks),
// and records references. The parser has numbered the names; the bindings of
// the open scopes hang on per-name chains, and the references of a name wait
// on a per-name list until a scope that binds the name closes. Then the
// per-symbol and unresolved tables are laid out.
#include "vesk_js_scope/scope_analysis.h"

#include <algorithm>
#include <cstdint>

#include "vesk_js_parser/name_interner.h"
#include "vesk_support/stop.h"
#include "vesk_support/thread_kept.h"

namespace vesk {

using N = JsNodeKind;

class JsScopeBuilder {
 public:
  struct Scratch;
  JsScopeBuilder(const JsParsedProgram& parsed, JsScopeAnalysis& out, Scratch& scratch);
  void run();

 private:
  enum class Action : uint8_t { Visit, VisitItems, PopScope, PopJump, PopClass, OpenSwitchScope, OpenFieldScope };
  enum class Access : uint8_t { Read, Write, ReadWrite };
  // Bits of Binding::flags.
  enum : uint8_t { kLexical = 1, kVarHere = 2, kVarThrough = 4, kParameter = 8, kCatchParameter = 16 };
  enum class Jump : uint8_t { Barrier, Loop, Switch, Label };

  // Everything but the node shares one 64-bit word, stored and loaded
  // whole: a frame is often read back right after it is pushed, and a load
  // that spans two narrower stores cannot take its value from them, so it
  // waits until every older store has reached the cache, misses included.
  struct Frame {
    Frame(const JsNode* node, Action action, Access access = Access::Read, bool binding = false,
          bool exported = false, JsDeclarationKind decl = JsDeclarationKind::Var, uint32_t next_item = 0)
        : node(node),
          word(static_cast<uint64_t>(action) | static_cast<uint64_t>(access) << 8 | uint64_t{binding} << 16 |
               uint64_t{exported} << 17 | static_cast<uint64_t>(decl) << 24 | uint64_t{next_item} << 32) {}
    Frame(const JsNode* node, uint64_t word) : node(node), word(word) {}

    Action action() const { return static_cast<Action>(word & 0xff); }
    Access access() const { return static_cast<Access>(word >> 8 & 0xff); }
    bool binding() const { return word >> 16 & 1; }   // binding identifiers below declare `decl`
    bool exported() const { return word >> 17 & 1; }  // and are exported names
    JsDeclarationKind decl() const { return static_cast<JsDeclarationKind>(word >> 24 & 0xff); }
    uint32_t next_item() const { return static_cast<uint32_t>(word >> 32); }  // VisitItems: the next item

    const JsNode* node;
    uint64_t word;
  };
  struct JumpEntry {
    Jump kind;
    bool loop;  // a label of a loop
    std::string_view label;
  };
  // What one open scope knows of one name. The bindings of a name form a
  // chain from the innermost scope outwards; those of a scope are linked
  // for its closing.
  struct Binding {
    uint32_t scope;
    uint32_t name;
    uint32_t symbol;         // the symbol bound here, or kJsNone
    uint32_t below;          // the binding of the same name in an outer scope
    uint32_t next_in_scope;  // the scope's previous binding
    uint8_t flags;
  };
  // Per name number.
  struct NameState {
    uint32_t top = kJsNone;      // the innermost open binding
    uint32_t pending = kJsNone;  // the newest reference not yet resolved
  };
  struct PrivateName {
    std::string_view name;
    uint8_t kind;  // 0 field or method, 1 getter, 2 setter
    bool is_static;
  };

 public:
  // The working tables that grow with the program. They outlive the
  // builder, so that a thread's next analysis writes into memory the last
  // one touched instead of having fresh pages mapped for it: on a large
  // program, first touches of fresh pages cost as much as the analysis.
  struct Scratch {
    LargeVector<Frame> stack;
    LargeVector<NameState> names;           // by name number
    LargeVector<Binding> bindings;          // those of closed scopes stay, unlinked
    LargeVector<uint32_t> scope_bindings;   // per scope: its newest binding
    LargeVector<uint32_t> pending_next;     // per reference: the next older waiting one of its name

    size_t bytes() const {
      return stack.capacity() * sizeof(Frame) + names.capacity() * sizeof(NameState) +
             bindings.capacity() * sizeof(Binding) +
             (scope_bindings.capacity() + pending_next.capacity()) * sizeof(uint32_t);
    }
  };

 private:

  void visit(const Frame& frame);
  void push(const JsNode* node, Access access = Access::Read) {
    if (node) stack_.emplace_back(node, Action::Visit, access);
  }
  void push_binding(const JsNode* node, JsDeclarationKind decl, bool exported, Access access = Access::Read) {
    if (node) stack_.emplace_back(node, Action::Visit, access, true, exported, decl);
  }
  void push_action(Action action) { stack_.emplace_back(nullptr, action); }
  void push_children(const JsNode& node);
  void push_items(const JsNode& node);

  uint32_t open_scope(JsScopeKind kind, const JsNode* node, uint32_t body_start = 0);
  void close_scope();
  bool is_var_scope(uint32_t scope) const;
  uint32_t name_of(const JsNode& identifier);
  uint32_t binding(uint32_t scope, uint32_t name, uint32_t above = kJsNone);
  uint32_t find_binding(uint32_t scope, uint32_t name) const;
  void settle(uint32_t name, uint32_t scope, uint32_t symbol, uint32_t parameters_end);
  void add_implicit_arguments();
  uint32_t new_symbol(std::string_view name, const JsNode* declaration, JsDeclarationKind kind, uint32_t scope);
  void map_binding(const JsNode& node, uint32_t symbol);
  void declare(const JsNode& node, JsDeclarationKind kind, bool exported);
  void declare_lexical(const JsNode& node, uint32_t name, JsDeclarationKind kind);
  void declare_var(const JsNode& node, uint32_t name, JsDeclarationKind kind);
  void redeclared(const JsNode& node);
  void error(const JsNode& node, std::string message) {
    out_.errors.push_back({node.start, node.end, std::move(message)});
  }

  void enter_function(const Frame& frame);
  void enter_class(const Frame& frame);
  void check_private_reference(const JsNode& name);
  void check_jump(const JsNode& node);
  void register_export(std::string_view name, const JsNode& node);

  void lay_out_tables();

  const JsParsedProgram& parsed_;
  JsScopeAnalysis& out_;
  LargeVector<Frame>& stack_;
  uint32_t current_ = kJsNone;
  LargeVector<NameState>& names_;
  LargeVector<Binding>& bindings_;
  LargeVector<uint32_t>& scope_bindings_;
  LargeVector<uint32_t>& pending_next_;
  bool implicit_arguments_ = false;         // some reference waits for its implicit `arguments`
  std::vector<JumpEntry> jumps_;
  std::vector<std::vector<PrivateName>> classes_;
  JsNameInterner export_names_;
  std::vector<uint8_t> exported_;  // by number in export_names_
  std::vector<const JsNode*> export_locals_;
};

JsScopeBuilder::JsScopeBuilder(const JsParsedProgram& parsed, JsScopeAnalysis& out, Scratch& scratch)
    : parsed_(parsed),
      out_(out),
      stack_(scratch.stack),
      names_(scratch.names),
      bindings_(scratch.bindings),
      scope_bindings_(scratch.scope_bindings),
      pending_next_(scratch.pending_next) {
  stack_.clear();
  names_.clear();
  bindings_.clear();
  scope_bindings_.clear();
  pending_next_.clear();
}

// A reference resolved to the implicit `arguments` of a scope holds this bit
// and the scope's number until the symbols are made, in reference order.
constexpr uint32_t kImplicitArguments = 0x80000000u;

namespace {

bool is_loop(JsNodeKind kind) {
  return kind == N::ForStatement || kind == N::ForInStatement || kind == N::ForOfStatement ||
         kind == N::WhileStatement || kind == N::DoWhileStatement;
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// The starts of a counting sort: `start[key + 1]` holds the count of `key`
// on entry and the start of `key + 1` on return.
void sum_counts(LargeVector<uint32_t>& start) {
  for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
}

// Placing with `start[key]++` leaves each start at the next key's; this puts
// them back.
void restore_starts(LargeVector<uint32_t>& start) {
  for (size_t i = start.size() - 1; i > 0; --i) start[i] = start[i - 1];
  start[0] = 0;
}

}  // namespace

uint32_t JsScopeBuilder::open_scope(JsScopeKind kind, const JsNode* node, uint32_t body_start) {
  const uint32_t id = static_cast<uint32_t>(out_.scopes.size());
  VESK_ASSERT(id < kImplicitArguments);
  out_.scopes.push_back({kind, current_, node, body_start});
  scope_bindings_.push_back(kJsNone);
  current_ = id;
  push_action(Action::PopScope);
  return id;
}

// Every binding of the closing scope is final: nothing declares into a scope
// once it is closed. The references waiting on a bound name that lie inside
// the scope resolve to it; the rest wait for an outer scope.
void JsScopeBuilder::close_scope() {
  const uint32_t scope = current_;
  const JsScope& info = out_.scopes[scope];
  const bool function = info.kind == JsScopeKind::Function || info.kind == JsScopeKind::Arrow;
  for (uint32_t id = scope_bindings_[scope]; id != kJsNone; id = bindings_[id].next_in_scope) {
    const Binding& entry = bindings_[id];
    VESK_ASSERT(names_[entry.name].top == id);
    names_[entry.name].top = entry.below;
    if (entry.symbol == kJsNone) continue;
    // A parameter default does not see the body's declarations.
    uint32_t parameters_end = 0;
    if (function) {
      const JsNode* declaration = out_.symbols[entry.symbol].declaration;
      if (declaration && declaration->start >= info.body_start) parameters_end = info.body_start;
    }
    settle(entry.name, scope, entry.symbol, parameters_end);
  }
  if (info.kind == JsScopeKind::Function && names_[kJsArgumentsName].pending != kJsNone)
    settle(kJsArgumentsName, scope, kImplicitArguments | scope, 0);
  current_ = info.parent;
}

// Resolves to `symbol` the waiting references of `name` that lie in `scope`
// or below it, except those that start before `parameters_end`. They are the
// newest ones: a reference joins its list while its scope is open, and every
// scope opened later has a higher number.
void JsScopeBuilder::settle(uint32_t name, uint32_t scope, uint32_t symbol, uint32_t parameters_end) {
  uint32_t kept = kJsNone;
  uint32_t id = names_[name].pending;
  while (id != kJsNone && out_.references[id].scope >= scope) {
    const uint32_t next = pending_next_[id];
    if (parameters_end != 0 && out_.references[id].node->start < parameters_end) {
      kept = id;
    } else {
      out_.references[id].symbol = symbol;
      if (symbol & kImplicitArguments) {
        implicit_arguments_ = true;
      } else {
        ++out_.symbol_reference_start_[symbol + 1];
      }
      (kept == kJsNone ? names_[name].pending : pending_next_[kept]) = next;
    }
    id = next;
  }
}

// The implicit `arguments` symbols, made in the order of their first
// reference.
void JsScopeBuilder::add_implicit_arguments() {
  if (!implicit_arguments_) return;
  std::vector<uint32_t> symbol_of_scope(out_.scopes.size(), kJsNone);
  for (JsReference& reference : out_.references) {
    if (reference.symbol == kJsNone || !(reference.symbol & kImplicitArguments)) continue;
    const uint32_t scope = reference.symbol & ~kImplicitArguments;
    if (symbol_of_scope[scope] == kJsNone)
      symbol_of_scope[scope] = new_symbol("arguments", nullptr, JsDeclarationKind::ImplicitArguments, scope);
    reference.symbol = symbol_of_scope[scope];
    ++out_.symbol_reference_start_[reference.symbol + 1];
  }
}

// The number of the name of a reference or binding identifier.
uint32_t JsScopeBuilder::name_of(const JsNode& identifier) {
  VESK_ASSERT(identifier.name < names_.size());
  return identifier.name;
}

// The binding of `name` in the open scope `scope`, added when missing. The
// walk down the name's chain starts below `above` (a binding of a scope
// inside `scope`), or at the innermost one.
uint32_t JsScopeBuilder::binding(uint32_t scope, uint32_t name, uint32_t above) {
  uint32_t at = above == kJsNone ? names_[name].top : bindings_[above].below;
  while (at != kJsNone && bindings_[at].scope > scope) {
    above = at;
    at = bindings_[at].below;
  }
  if (at != kJsNone && bindings_[at].scope == scope) return at;
  const uint32_t id = static_cast<uint32_t>(bindings_.size());
  bindings_.push_back({scope, name, kJsNone, at, scope_bindings_[scope], 0});
  scope_bindings_[scope] = id;
  (above == kJsNone ? names_[name].top : bindings_[above].below) = id;
  return id;
}

uint32_t JsScopeBuilder::find_binding(uint32_t scope, uint32_t name) const {
  uint32_t at = names_[name].top;
  while (at != kJsNone && bindings_[at].scope > scope) at = bindings_[at].below;
  return at != kJsNone && bindings_[at].scope == scope ? at : kJsNone;
}

bool JsScopeBuilder::is_var_scope(uint32_t scope) const {
  switch (out_.scopes[scope].kind) {
    case JsScopeKind::Module: case JsScopeKind::Function: case JsScopeKind::Arrow: case JsScopeKind::ClassField:
    case JsScopeKind::StaticBlock:
      return true;
    default:
      return false;
  }
}

uint32_t JsScopeBuilder::new_symbol(std::string_view name, const JsNode* declaration, JsDeclarationKind kind,
                                    uint32_t scope) {
  out_.symbols.push_back({name, declaration, kind, scope});
  out_.symbol_reference_start_.push_back(0);
  return static_cast<uint32_t>(out_.symbols.size() - 1);
}

void JsScopeBuilder::map_binding(const JsNode& node, uint32_t symbol) {
  VESK_ASSERT(node.kind == N::BindingIdentifier && node.index < out_.entry_of_identifier_.size());
  out_.entry_of_identifier_[node.index] = symbol;
}

void JsScopeBuilder::redeclared(const JsNode& node) {
  error(node, "Identifier " + quoted(node.text) + " has already been declared");
}

void JsScopeBuilder::declare_lexical(const JsNode& node, uint32_t name, JsDeclarationKind kind) {
  Binding& entry = bindings_[binding(current_, name)];
  if (entry.flags & (kLexical | kVarHere | kVarThrough | kParameter | kCatchParameter)) {
    redeclared(node);
    return;
  }
  // The block of a catch clause may not redeclare the catch parameter.
  const JsScope& scope = out_.scopes[current_];
  if (scope.kind == JsScopeKind::Block && scope.parent != kJsNone &&
      out_.scopes[scope.parent].kind == JsScopeKind::Catch && out_.scopes[scope.parent].node->b == scope.node) {
    const uint32_t parameter = find_binding(scope.parent, name);
    if (parameter != kJsNone && (bindings_[parameter].flags & kCatchParameter)) {
      redeclared(node);
      return;
    }
  }
  entry.flags |= kLexical;
  entry.symbol = new_symbol(node.text, &node, kind, current_);
  map_binding(node, entry.symbol);
}

void JsScopeBuilder::declare_var(const JsNode& node, uint32_t name, JsDeclarationKind kind) {
  uint32_t scope = current_;
  uint32_t above = kJsNone;
  for (;;) {
    above = binding(scope, name, above);
    Binding& entry = bindings_[above];
    if (entry.flags & kLexical) {
      redeclared(node);
      return;
    }
    if (is_var_scope(scope)) {
      if (entry.symbol == kJsNone) {
        entry.symbol = new_symbol(node.text, &node, kind, scope);
        entry.flags |= kVarHere;
      }
      map_binding(node, entry.symbol);
      return;
    }
    entry.flags |= kVarThrough;
    scope = out_.scopes[scope].parent;
  }
}

void JsScopeBuilder::declare(const JsNode& node, JsDeclarationKind kind, bool exported) {
  if (exported) register_export(node.text, node);
  const uint32_t name = name_of(node);
  switch (kind) {
    case JsDeclarationKind::Var:
      declare_var(node, name, kind);
      return;
    case JsDeclarationKind::Function: {
      // Top-level functions of a function body are var-like; in module code's
      // top level and in blocks they are lexical.
      const JsScopeKind scope = out_.scopes[current_].kind;
      if (scope == JsScopeKind::Function || scope == JsScopeKind::Arrow || scope == JsScopeKind::StaticBlock) {
        declare_var(node, name, kind);
      } else {
        declare_lexical(node, name, kind);
      }
      return;
    }
    case JsDeclarationKind::Parameter:
    case JsDeclarationKind::CatchParameter: {
      const uint8_t flag = kind == JsDeclarationKind::Parameter ? kParameter : kCatchParameter;
      Binding& entry = bindings_[binding(current_, name)];
      if (entry.flags & flag) {
        error(node, kind == JsDeclarationKind::Parameter ? "Duplicate parameter name not allowed in this context"
                                                          : "Identifier " + quoted(node.text) + " has already been declared");
        return;
      }
      entry.flags |= flag;
      entry.symbol = new_symbol(node.text, &node, kind, current_);
      map_binding(node, entry.symbol);
      return;
    }
    case JsDeclarationKind::FunctionName:
    case JsDeclarationKind::ClassName: {
      Binding& entry = bindings_[binding(current_, name)];
      entry.symbol = new_symbol(node.text, &node, kind, current_);
      map_binding(node, entry.symbol);
      return;
    }
    default:
      declare_lexical(node, name, kind);
      return;
  }
}

void JsScopeBuilder::register_export(std::string_view name, const JsNode& node) {
  const uint32_t id = export_names_.intern(name);
  if (id >= exported_.size()) exported_.resize(id + 1, 0);
  if (exported_[id]) {
    error(node, "Duplicate export of " + quoted(name));
    return;
  }
  exported_[id] = 1;
}

void JsScopeBuilder::push_children(const JsNode& node) {
  // The slots before the list and after it, as js_children_in_order has them.
  int list_after = 4;
  switch (node.kind) {
    case N::ExportNamedDeclaration: list_after = 1; break;
    case N::ImportDeclaration: list_after = 0; break;
    default: break;
  }
  const JsNode* slots[4] = {node.a, node.b, node.c, node.d};
  for (int i = 3; i >= list_after; --i) push(slots[i]);
  push_items(node);
  for (int i = list_after - 1; i >= 0; --i) push(slots[i]);
}

// The node's items, in order. One frame stands for the whole list, so that
// a list of any length takes one slot of the stack, and the stack stays
// small and warm.
void JsScopeBuilder::push_items(const JsNode& node) {
  if (node.count > 0) stack_.emplace_back(&node, Action::VisitItems);
}

void JsScopeBuilder::enter_function(const Frame& frame) {
  const JsNode& node = *frame.node;
  if (node.kind == N::FunctionDeclaration && node.a) declare(*node.a, JsDeclarationKind::Function, frame.exported());
  if (node.kind == N::FunctionExpression && node.a) {
    open_scope(JsScopeKind::FunctionName, &node);
    declare(*node.a, JsDeclarationKind::FunctionName, false);
  }
  const bool arrow = node.kind == N::ArrowFunctionExpression;
  open_scope(arrow ? JsScopeKind::Arrow : JsScopeKind::Function, &node, node.b ? node.b->start : node.end);
  jumps_.push_back({Jump::Barrier, false, {}});
  push_action(Action::PopJump);
  if (node.b) {
    if (node.b->kind == N::BlockStatement && !node.has(kJsExpressionBody)) {
      push_items(*node.b);
    } else {
      push(node.b);
    }
  }
  for (uint32_t i = node.count; i > 0; --i) push_binding(node.items[i - 1], JsDeclarationKind::Parameter, false);
}

void JsScopeBuilder::enter_class(const Frame& frame) {
  const JsNode& node = *frame.node;
  if (node.kind == N::ClassDeclaration && node.a) declare(*node.a, JsDeclarationKind::Class, frame.exported());
  const uint32_t outer_symbol = node.a ? out_.symbol_of(*node.a) : kJsNone;
  open_scope(JsScopeKind::Class, &node);
  if (node.a) {
    declare(*node.a, JsDeclarationKind::ClassName, false);
    // A class declaration's name maps to its outer binding.
    if (node.kind == N::ClassDeclaration && outer_symbol != kJsNone) map_binding(*node.a, outer_symbol);
  }
  // The private names the body declares; a getter and a setter may share one.
  std::vector<PrivateName> names;
  for (const JsNode* member : node.list()) {
    if ((member->kind != N::MethodDefinition && member->kind != N::PropertyDefinition) || !member->a ||
        member->a->kind != N::PrivateName)
      continue;
    uint8_t kind = 0;
    if (member->kind == N::MethodDefinition) {
      if (member->op == static_cast<uint8_t>(JsMethodKind::Get)) kind = 1;
      if (member->op == static_cast<uint8_t>(JsMethodKind::Set)) kind = 2;
    }
    const bool is_static = member->has(kJsStatic);
    bool duplicate = false;
    for (PrivateName& seen : names) {
      if (seen.name != member->a->text) continue;
      if (seen.kind != 0 && kind != 0 && seen.kind != kind && seen.is_static == is_static) {
        seen.kind = 3;  // both accessors now
      } else {
        duplicate = true;
      }
      break;
    }
    if (duplicate) {
      error(*member->a, "Identifier " + quoted(member->a->text) + " has already been declared");
      continue;
    }
    if (std::none_of(names.begin(), names.end(), [&](const PrivateName& n) { return n.name == member->a->text; }))
      names.push_back({member->a->text, kind, is_static});
  }
  classes_.push_back(std::move(names));
  push_action(Action::PopClass);
  for (uint32_t i = node.count; i > 0; --i) push(node.items[i - 1]);
  push(node.b);
}

void JsScopeBuilder::check_private_reference(const JsNode& name) {
  for (auto frame = classes_.rbegin(); frame != classes_.rend(); ++frame)
    for (const PrivateName& declared : *frame)
      if (declared.name == name.text) return;
  error(name, "Private field " + quoted(name.text) + " must be declared in an enclosing class");
}

void JsScopeBuilder::check_jump(const JsNode& node) {
  const bool is_break = node.kind == N::BreakStatement;
  const JsNode* label = node.a;
  for (auto entry = jumps_.rbegin(); entry != jumps_.rend(); ++entry) {
    if (entry->kind == Jump::Barrier) break;
    if (label) {
      if (entry->kind == Jump::Label && entry->label == label->text) {
        if (!is_break && !entry->loop) break;
        return;
      }
    } else if (entry->kind == Jump::Loop || (is_break && entry->kind == Jump::Switch)) {
      return;
    }
  }
  if (label) {
    error(node, is_break ? "Undefined label " + quoted(label->text)
                         : "Illegal continue statement: " + quoted(label->text) + " does not denote an iteration statement");
  } else {
    error(node, is_break ? "Illegal break statement" : "Illegal continue statement: no surrounding iteration statement");
  }
}

void JsScopeBuilder::visit(const Frame& frame) {
  const JsNode& node = *frame.node;
  switch (node.kind) {
    case N::IdentifierReference: {
      const uint32_t id = static_cast<uint32_t>(out_.references.size());
      const uint32_t name = name_of(node);
      out_.references.push_back({&node, kJsNone, current_, frame.access() != Access::Write, frame.access() != Access::Read});
      pending_next_.push_back(names_[name].pending);
      names_[name].pending = id;
      VESK_ASSERT(node.index < out_.entry_of_identifier_.size());
      out_.entry_of_identifier_[node.index] = id;
      return;
    }
    case N::BindingIdentifier:
      if (frame.binding()) declare(node, frame.decl(), frame.exported());
      return;
    case N::PropertyName: case N::LabelIdentifier: case N::PrivateName:
      return;
    case N::FunctionDeclaration: case N::FunctionExpression: case N::ArrowFunctionExpression:
      enter_function(frame);
      return;
    case N::ClassDeclaration: case N::ClassExpression:
      enter_class(frame);
      return;
    case N::MethodDefinition:
      push(node.b);
      if (node.has(kJsComputed)) push(node.a);
      return;
    case N::PropertyDefinition:
      // The computed key reads in the class scope, the initialiser in its own.
      if (node.b) stack_.emplace_back(&node, Action::OpenFieldScope);
      if (node.has(kJsComputed)) push(node.a);
      return;
    case N::StaticBlock:
      open_scope(JsScopeKind::StaticBlock, &node);
      jumps_.push_back({Jump::Barrier, false, {}});
      push_action(Action::PopJump);
      push_items(node);
      return;
    case N::BlockStatement:
      open_scope(JsScopeKind::Block, &node);
      push_items(node);
      return;
    case N::ForStatement: case N::ForInStatement: case N::ForOfStatement: {
      if (node.a && node.a->kind == N::VariableDeclaration && node.a->op != static_cast<uint8_t>(JsVariableKind::Var))
        open_scope(JsScopeKind::For, &node);
      jumps_.push_back({Jump::Loop, false, {}});
      push_action(Action::PopJump);
      if (node.kind == N::ForStatement) {
        push(node.d);
        push(node.c);
        push(node.b);
        push(node.a);
      } else {
        push(node.c);
        push(node.b);
        push(node.a, Access::Write);
      }
      return;
    }
    case N::WhileStatement: case N::DoWhileStatement:
      jumps_.push_back({Jump::Loop, false, {}});
      push_action(Action::PopJump);
      push(node.b);
      push(node.a);
      return;
    case N::SwitchStatement:
      jumps_.push_back({Jump::Switch, false, {}});
      push_action(Action::PopJump);
      stack_.emplace_back(&node, Action::OpenSwitchScope);
      push(node.a);
      return;
    case N::CatchClause:
      open_scope(JsScopeKind::Catch, &node);
      push(node.b);
      push_binding(node.a, JsDeclarationKind::CatchParameter, false);
      return;
    case N::LabeledStatement: {
      for (auto entry = jumps_.rbegin(); entry != jumps_.rend() && entry->kind != Jump::Barrier; ++entry) {
        if (entry->kind == Jump::Label && entry->label == node.a->text) {
          error(*node.a, "Label " + quoted(node.a->text) + " has already been declared");
          break;
        }
      }
      const JsNode* body = node.b;
      while (body->kind == N::LabeledStatement) body = body->b;
      jumps_.push_back({Jump::Label, is_loop(body->kind), node.a->text});
      push_action(Action::PopJump);
      push(node.b);
      return;
    }
    case N::BreakStatement: case N::ContinueStatement:
      check_jump(node);
      return;
    case N::VariableDeclaration: {
      const auto kind = static_cast<JsVariableKind>(node.op);
      const JsDeclarationKind decl = kind == JsVariableKind::Var   ? JsDeclarationKind::Var
                                     : kind == JsVariableKind::Let ? JsDeclarationKind::Let
                                                                   : JsDeclarationKind::Const;
      for (uint32_t i = node.count; i > 0; --i) {
        const JsNode* declarator = node.items[i - 1];
        push(declarator->b);
        push_binding(declarator->a, decl, frame.exported());
      }
      return;
    }
    case N::AssignmentExpression:
      push(node.b);
      push(node.a, node.op_token() == JsTokenKind::Eq ? Access::Write : Access::ReadWrite);
      return;
    case N::UpdateExpression:
      push(node.a, Access::ReadWrite);
      return;
    case N::ParenthesizedExpression:
      push(node.a, frame.access());
      return;
    case N::ObjectPattern: case N::ArrayPattern:
      for (uint32_t i = node.count; i > 0; --i) {
        const JsNode* item = node.items[i - 1];
        if (!item) continue;
        if (item->kind == N::Property) {
          stack_.emplace_back(item->b, Action::Visit, frame.access(), frame.binding(), frame.exported(), frame.decl());
          if (item->has(kJsComputed)) push(item->a);
        } else {
          stack_.emplace_back(item, Action::Visit, frame.access(), frame.binding(), frame.exported(), frame.decl());
        }
      }
      return;
    case N::AssignmentPattern:
      push(node.b);
      stack_.emplace_back(node.a, Action::Visit, frame.access(), frame.binding(), frame.exported(), frame.decl());
      return;
    case N::RestElement:
      stack_.emplace_back(node.a, Action::Visit, frame.access(), frame.binding(), frame.exported(), frame.decl());
      return;
    case N::MemberExpression:
      if (node.b && node.b->kind == N::PrivateName) check_private_reference(*node.b);
      push_children(node);
      return;
    case N::BinaryExpression:
      if (node.op_token() == JsTokenKind::In && node.a->kind == N::PrivateName) check_private_reference(*node.a);
      push_children(node);
      return;
    case N::ImportDeclaration:
      for (uint32_t i = node.count; i > 0; --i) {
        const JsNode* specifier = node.items[i - 1];
        push_binding(specifier->kind == N::ImportSpecifier ? specifier->b : specifier->a, JsDeclarationKind::Import,
                     false);
      }
      return;
    case N::ExportNamedDeclaration:
      if (node.a) stack_.emplace_back(node.a, Action::Visit, Access::Read, false, true);
      for (uint32_t i = node.count; i > 0; --i) {
        const JsNode* specifier = node.items[i - 1];
        register_export(specifier->b->text, *specifier->b);
        if (specifier->a->kind == N::IdentifierReference) {
          export_locals_.push_back(specifier->a);
          push(specifier->a);
        }
      }
      return;
    case N::ExportDefaultDeclaration:
      register_export("default", node);
      push(node.a);
      return;
    case N::ExportAllDeclaration:
      if (node.a) register_export(node.a->text, *node.a);
      return;
    default:
      push_children(node);
      return;
  }
}

void JsScopeBuilder::run() {
  out_.entry_of_identifier_.assign(parsed_.identifier_count, kJsNone);
  // Every reference and nearly every symbol is one identifier node, and so
  // are names and, nearly always, bindings; room reserved but not touched
  // costs nothing, while growing twice over writes each table twice.
  out_.references.reserve(parsed_.identifier_count);
  out_.symbols.reserve(parsed_.identifier_count);
  // Per symbol, the count of its references until they are laid out.
  out_.symbol_reference_start_.reserve(parsed_.identifier_count + 1);
  out_.symbol_reference_start_.assign(1, 0);
  pending_next_.reserve(parsed_.identifier_count);
  bindings_.reserve(parsed_.identifier_count);
  VESK_ASSERT(parsed_.identifiers.size() == parsed_.identifier_count && parsed_.name_count > kJsArgumentsName);
  names_.assign(parsed_.name_count, NameState{});
  const JsNode& program = *parsed_.program;
  open_scope(JsScopeKind::Module, &program);
  push_items(program);
  while (!stack_.empty()) {
    const Frame& top = stack_.back();
    const Frame frame(top.node, top.word);
    stack_.pop_back();
    switch (frame.action()) {
      case Action::Visit:
        visit(frame);
        break;
      case Action::VisitItems: {
        const JsNode* item = frame.node->items[frame.next_item()];
        if (frame.next_item() + 1 < frame.node->count) {
          stack_.emplace_back(frame.node, Action::VisitItems, Access::Read, false, false, JsDeclarationKind::Var,
                              frame.next_item() + 1);
        }
        if (item) visit(Frame(item, Action::Visit));
        break;
      }
      case Action::PopScope:
        close_scope();
        break;
      case Action::PopJump:
        jumps_.pop_back();
        break;
      case Action::PopClass:
        classes_.pop_back();
        break;
      case Action::OpenSwitchScope:
        // After the discriminant: the cases share one block scope.
        open_scope(JsScopeKind::Switch, frame.node);
        for (uint32_t i = frame.node->count; i > 0; --i) push(frame.node->items[i - 1]);
        break;
      case Action::OpenFieldScope:
        open_scope(JsScopeKind::ClassField, frame.node, frame.node->b->start);
        jumps_.push_back({Jump::Barrier, false, {}});
        push_action(Action::PopJump);
        push(frame.node->b);
        break;
    }
  }
  add_implicit_arguments();
  for (const JsNode* local : export_locals_) {
    const uint32_t reference = out_.reference_of(*local);
    const uint32_t symbol = out_.references[reference].symbol;
    if (symbol == kJsNone || out_.symbols[symbol].scope != 0)
      error(*local, "Export " + quoted(local->text) + " is not defined in module");
  }
  lay_out_tables();
}

void JsScopeBuilder::lay_out_tables() {
  const LargeVector<JsReference>& references = out_.references;
  // Each symbol's references, in source order; they were counted as they
  // resolved.
  LargeVector<uint32_t>& start = out_.symbol_reference_start_;
  VESK_ASSERT(start.size() == out_.symbols.size() + 1);
  sum_counts(start);
  out_.symbol_references_.resize(start.back());
  for (uint32_t id = 0; id < references.size(); ++id)
    if (references[id].symbol != kJsNone) out_.symbol_references_[start[references[id].symbol]++] = id;
  restore_starts(start);

  // The references still waiting are those that resolve nowhere, newest
  // first on their name's list: one group per name, groups in the order of
  // their first reference.
  struct Group {
    uint32_t first;  // the oldest reference
    uint32_t name;
    uint32_t count;
  };
  std::vector<Group> groups;
  size_t total = 0;
  for (uint32_t name = 0; name < names_.size(); ++name) {
    uint32_t id = names_[name].pending;
    if (id == kJsNone) continue;
    Group group{id, name, 0};
    for (; id != kJsNone; id = pending_next_[id]) {
      group.first = id;
      ++group.count;
    }
    groups.push_back(group);
    total += group.count;
  }
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) { return a.first < b.first; });
  out_.unresolved_ids_.resize(total);
  out_.unresolved_.clear();
  out_.unresolved_.reserve(groups.size());
  uint32_t* at = out_.unresolved_ids_.data();
  for (const Group& group : groups) {
    uint32_t* fill = at + group.count;
    for (uint32_t id = names_[group.name].pending; id != kJsNone; id = pending_next_[id]) *--fill = id;
    out_.unresolved_.push_back({references[group.first].node->text, {at, group.count}});
    at += group.count;
  }
}

namespace {

// A thread keeps its scratch tables only while they take no more than this
// (those of some 250,000 lines of declarations), so that one huge program
// does not leave its tables behind.
constexpr size_t kKeptScratchBytes = size_t{32} << 20;

// Kept tables that grew past the cap are dropped.
void trim(JsScopeBuilder::Scratch& kept) {
  if (kept.bytes() > kKeptScratchBytes) kept = {};
}

}  // namespace

JsScopeAnalysis analyze_js_scopes(const JsParsedProgram& parsed) {
  JsScopeAnalysis analysis;
  VESK_ASSERT(parsed.ok() && parsed.program);
  // The thread's scratch tables, or a fresh set if they are already taken.
  ThreadKept<JsScopeBuilder::Scratch>::Scratch scratch(&trim);
  JsScopeBuilder builder(parsed, analysis, *scratch);
  builder.run();
  return analysis;
}

}  // namespace vesk
