// The scope builder: one explicit-stack pass that opens scopes, declares
// bindings (with the redeclaration, label, export and private-name checks),
// and records references; then every reference is resolved up its scope
// chain and the per-symbol and unresolved tables are laid out.
#include "vesk_js_scope/scope_analysis.h"

#include <algorithm>

#include "vesk_js_scope/name_table.h"
#include "vesk_support/stop.h"

namespace vesk {

using N = JsNodeKind;

class JsScopeBuilder {
 public:
  JsScopeBuilder(const JsParsedProgram& parsed, JsScopeAnalysis& out) : parsed_(parsed), out_(out) {}
  void run();

 private:
  enum class Action : uint8_t { Visit, PopScope, PopJump, PopClass, OpenSwitchScope, OpenFieldScope };
  enum class Access : uint8_t { Read, Write, ReadWrite };
  // Bits of NameEntry::flags.
  enum : uint8_t { kLexical = 1, kVarHere = 2, kVarThrough = 4, kParameter = 8, kCatchParameter = 16 };
  enum class Jump : uint8_t { Barrier, Loop, Switch, Label };

  struct Frame {
    const JsNode* node;
    Action action = Action::Visit;
    Access access = Access::Read;
    bool binding = false;   // binding identifiers below declare `decl`
    bool exported = false;  // and are exported names
    JsDeclarationKind decl = JsDeclarationKind::Var;
  };
  struct JumpEntry {
    Jump kind;
    bool loop;  // a label of a loop
    std::string_view label;
  };
  struct PrivateName {
    std::string_view name;
    uint8_t kind;  // 0 field or method, 1 getter, 2 setter
    bool is_static;
  };

  void visit(const Frame& frame);
  void push(const JsNode* node, Access access = Access::Read) {
    if (node) stack_.push_back({node, Action::Visit, access});
  }
  void push_binding(const JsNode* node, JsDeclarationKind decl, bool exported, Access access = Access::Read) {
    if (node) stack_.push_back({node, Action::Visit, access, true, exported, decl});
  }
  void push_action(Action action) { stack_.push_back({nullptr, action}); }
  void push_children(const JsNode& node);
  void push_statements(const JsNode& block);

  uint32_t open_scope(JsScopeKind kind, const JsNode* node, uint32_t body_start = 0);
  bool is_var_scope(uint32_t scope) const;
  uint32_t new_symbol(std::string_view name, const JsNode* declaration, JsDeclarationKind kind, uint32_t scope);
  void map_binding(const JsNode& node, uint32_t symbol);
  void declare(const JsNode& node, JsDeclarationKind kind, bool exported);
  void declare_lexical(const JsNode& node, JsDeclarationKind kind);
  void declare_var(const JsNode& node, JsDeclarationKind kind);
  void redeclared(const JsNode& node);
  void error(const JsNode& node, std::string message) {
    out_.errors.push_back({node.start, node.end, std::move(message)});
  }

  void enter_function(const Frame& frame);
  void enter_class(const Frame& frame);
  void check_private_reference(const JsNode& name);
  void check_jump(const JsNode& node);
  void register_export(std::string_view name, const JsNode& node);

  void resolve();
  uint32_t resolve_one(const JsReference& reference);
  void lay_out_tables();

  const JsParsedProgram& parsed_;
  JsScopeAnalysis& out_;
  std::vector<Frame> stack_;
  uint32_t current_ = kJsNone;
  JsNameTable names_;
  std::vector<JumpEntry> jumps_;
  std::vector<std::vector<PrivateName>> classes_;
  std::vector<std::string_view> exported_names_;
  JsNameTable exported_table_;  // exported names, in scope 0
  std::vector<const JsNode*> export_locals_;
  std::vector<uint32_t> arguments_symbol_;  // per scope
};

namespace {

bool is_loop(JsNodeKind kind) {
  return kind == N::ForStatement || kind == N::ForInStatement || kind == N::ForOfStatement ||
         kind == N::WhileStatement || kind == N::DoWhileStatement;
}

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

}  // namespace

uint32_t JsScopeBuilder::open_scope(JsScopeKind kind, const JsNode* node, uint32_t body_start) {
  const uint32_t id = static_cast<uint32_t>(out_.scopes.size());
  out_.scopes.push_back({kind, current_, node, body_start});
  arguments_symbol_.push_back(kJsNone);
  current_ = id;
  push_action(Action::PopScope);
  return id;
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
  return static_cast<uint32_t>(out_.symbols.size() - 1);
}

void JsScopeBuilder::map_binding(const JsNode& node, uint32_t symbol) {
  VESK_ASSERT(node.index < out_.symbol_of_identifier_.size());
  out_.symbol_of_identifier_[node.index] = symbol;
}

void JsScopeBuilder::redeclared(const JsNode& node) {
  error(node, "Identifier " + quoted(node.text) + " has already been declared");
}

void JsScopeBuilder::declare_lexical(const JsNode& node, JsDeclarationKind kind) {
  JsNameEntry& entry = names_.entry(current_, node.text);
  if (entry.flags & (kLexical | kVarHere | kVarThrough | kParameter | kCatchParameter)) {
    redeclared(node);
    return;
  }
  // The block of a catch clause may not redeclare the catch parameter.
  const JsScope& scope = out_.scopes[current_];
  if (scope.kind == JsScopeKind::Block && scope.parent != kJsNone &&
      out_.scopes[scope.parent].kind == JsScopeKind::Catch && out_.scopes[scope.parent].node->b == scope.node) {
    const JsNameEntry* parameter = names_.find(scope.parent, node.text);
    if (parameter && (parameter->flags & kCatchParameter)) {
      redeclared(node);
      return;
    }
  }
  entry.flags |= kLexical;
  entry.symbol = new_symbol(node.text, &node, kind, current_);
  map_binding(node, entry.symbol);
}

void JsScopeBuilder::declare_var(const JsNode& node, JsDeclarationKind kind) {
  uint32_t scope = current_;
  for (;;) {
    JsNameEntry& entry = names_.entry(scope, node.text);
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
  switch (kind) {
    case JsDeclarationKind::Var:
      declare_var(node, kind);
      return;
    case JsDeclarationKind::Function: {
      // Top-level functions of a function body are var-like; in module code's
      // top level and in blocks they are lexical.
      const JsScopeKind scope = out_.scopes[current_].kind;
      if (scope == JsScopeKind::Function || scope == JsScopeKind::Arrow || scope == JsScopeKind::StaticBlock) {
        declare_var(node, kind);
      } else {
        declare_lexical(node, kind);
      }
      return;
    }
    case JsDeclarationKind::Parameter:
    case JsDeclarationKind::CatchParameter: {
      const uint8_t flag = kind == JsDeclarationKind::Parameter ? kParameter : kCatchParameter;
      JsNameEntry& entry = names_.entry(current_, node.text);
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
      JsNameEntry& entry = names_.entry(current_, node.text);
      entry.symbol = new_symbol(node.text, &node, kind, current_);
      map_binding(node, entry.symbol);
      return;
    }
    default:
      declare_lexical(node, kind);
      return;
  }
}

void JsScopeBuilder::register_export(std::string_view name, const JsNode& node) {
  JsNameEntry& entry = exported_table_.entry(0, name);
  if (entry.flags) {
    error(node, "Duplicate export of " + quoted(name));
    return;
  }
  entry.flags = 1;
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
  for (uint32_t i = node.count; i > 0; --i) push(node.items[i - 1]);
  for (int i = list_after - 1; i >= 0; --i) push(slots[i]);
}

void JsScopeBuilder::push_statements(const JsNode& block) {
  for (uint32_t i = block.count; i > 0; --i) push(block.items[i - 1]);
}

void JsScopeBuilder::enter_function(const Frame& frame) {
  const JsNode& node = *frame.node;
  if (node.kind == N::FunctionDeclaration && node.a) declare(*node.a, JsDeclarationKind::Function, frame.exported);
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
      push_statements(*node.b);
    } else {
      push(node.b);
    }
  }
  for (uint32_t i = node.count; i > 0; --i) push_binding(node.items[i - 1], JsDeclarationKind::Parameter, false);
}

void JsScopeBuilder::enter_class(const Frame& frame) {
  const JsNode& node = *frame.node;
  if (node.kind == N::ClassDeclaration && node.a) declare(*node.a, JsDeclarationKind::Class, frame.exported);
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
      out_.references.push_back({&node, kJsNone, current_, frame.access != Access::Write, frame.access != Access::Read});
      VESK_ASSERT(node.index < out_.reference_of_identifier_.size());
      out_.reference_of_identifier_[node.index] = id;
      return;
    }
    case N::BindingIdentifier:
      if (frame.binding) declare(node, frame.decl, frame.exported);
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
      if (node.b) stack_.push_back({&node, Action::OpenFieldScope});
      if (node.has(kJsComputed)) push(node.a);
      return;
    case N::StaticBlock:
      open_scope(JsScopeKind::StaticBlock, &node);
      jumps_.push_back({Jump::Barrier, false, {}});
      push_action(Action::PopJump);
      push_statements(node);
      return;
    case N::BlockStatement:
      open_scope(JsScopeKind::Block, &node);
      push_statements(node);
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
      stack_.push_back({&node, Action::OpenSwitchScope});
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
        push_binding(declarator->a, decl, frame.exported);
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
      push(node.a, frame.access);
      return;
    case N::ObjectPattern: case N::ArrayPattern:
      for (uint32_t i = node.count; i > 0; --i) {
        const JsNode* item = node.items[i - 1];
        if (!item) continue;
        if (item->kind == N::Property) {
          stack_.push_back({item->b, Action::Visit, frame.access, frame.binding, frame.exported, frame.decl});
          if (item->has(kJsComputed)) push(item->a);
        } else {
          stack_.push_back({item, Action::Visit, frame.access, frame.binding, frame.exported, frame.decl});
        }
      }
      return;
    case N::AssignmentPattern:
      push(node.b);
      stack_.push_back({node.a, Action::Visit, frame.access, frame.binding, frame.exported, frame.decl});
      return;
    case N::RestElement:
      stack_.push_back({node.a, Action::Visit, frame.access, frame.binding, frame.exported, frame.decl});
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
      if (node.a) stack_.push_back({node.a, Action::Visit, Access::Read, false, true});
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
  out_.reference_of_identifier_.assign(parsed_.identifier_count, kJsNone);
  out_.symbol_of_identifier_.assign(parsed_.identifier_count, kJsNone);
  // Every reference and declared name is one identifier node.
  out_.references.reserve(parsed_.identifier_count);
  const JsNode& program = *parsed_.program;
  open_scope(JsScopeKind::Module, &program);
  push_statements(program);
  while (!stack_.empty()) {
    const Frame frame = stack_.back();
    stack_.pop_back();
    switch (frame.action) {
      case Action::Visit:
        visit(frame);
        break;
      case Action::PopScope:
        current_ = out_.scopes[current_].parent;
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
  resolve();
  for (const JsNode* local : export_locals_) {
    const uint32_t reference = out_.reference_of(*local);
    const uint32_t symbol = out_.references[reference].symbol;
    if (symbol == kJsNone || out_.symbols[symbol].scope != 0)
      error(*local, "Export " + quoted(local->text) + " is not defined in module");
  }
  lay_out_tables();
}

uint32_t JsScopeBuilder::resolve_one(const JsReference& reference) {
  const std::string_view name = reference.node->text;
  for (uint32_t scope = reference.scope; scope != kJsNone; scope = out_.scopes[scope].parent) {
    const JsScope& info = out_.scopes[scope];
    const JsNameEntry* entry = names_.find(scope, name);
    if (entry && entry->symbol != kJsNone) {
      // A parameter default does not see the body's declarations.
      const bool in_parameters = (info.kind == JsScopeKind::Function || info.kind == JsScopeKind::Arrow) &&
                                 reference.node->start < info.body_start;
      if (!in_parameters) return entry->symbol;
      const JsNode* declaration = out_.symbols[entry->symbol].declaration;
      if (!declaration || declaration->start < info.body_start) return entry->symbol;
    }
    if (info.kind == JsScopeKind::Function && name == "arguments") {
      if (arguments_symbol_[scope] == kJsNone)
        arguments_symbol_[scope] = new_symbol("arguments", nullptr, JsDeclarationKind::ImplicitArguments, scope);
      return arguments_symbol_[scope];
    }
  }
  return kJsNone;
}

void JsScopeBuilder::resolve() {
  for (JsReference& reference : out_.references) reference.symbol = resolve_one(reference);
}

void JsScopeBuilder::lay_out_tables() {
  // Each symbol's references, in source order (counting sort by symbol).
  const size_t symbol_count = out_.symbols.size();
  out_.symbol_reference_start_.assign(symbol_count + 1, 0);
  for (const JsReference& reference : out_.references)
    if (reference.symbol != kJsNone) ++out_.symbol_reference_start_[reference.symbol + 1];
  for (size_t i = 0; i < symbol_count; ++i) out_.symbol_reference_start_[i + 1] += out_.symbol_reference_start_[i];
  out_.symbol_references_.resize(out_.symbol_reference_start_[symbol_count]);
  std::vector<uint32_t> fill(out_.symbol_reference_start_.begin(), out_.symbol_reference_start_.end() - 1);
  // The unresolved ones, grouped by name in the order of first appearance.
  JsNameTable groups;
  std::vector<uint32_t> group_of;  // per unresolved reference, in order
  std::vector<uint32_t> group_size;
  std::vector<std::string_view> group_name;
  for (uint32_t id = 0; id < out_.references.size(); ++id) {
    const JsReference& reference = out_.references[id];
    if (reference.symbol != kJsNone) {
      out_.symbol_references_[fill[reference.symbol]++] = id;
      continue;
    }
    JsNameEntry& entry = groups.entry(0, reference.node->text);
    if (entry.symbol == kJsNone) {
      entry.symbol = static_cast<uint32_t>(group_size.size());
      group_size.push_back(0);
      group_name.push_back(reference.node->text);
    }
    ++group_size[entry.symbol];
    group_of.push_back(entry.symbol);
  }
  std::vector<uint32_t> group_start(group_size.size() + 1, 0);
  for (size_t g = 0; g < group_size.size(); ++g) group_start[g + 1] = group_start[g] + group_size[g];
  out_.unresolved_ids_.resize(group_start.back());
  std::vector<uint32_t> group_fill(group_start.begin(), group_start.end() - 1);
  size_t next_unresolved = 0;
  for (uint32_t id = 0; id < out_.references.size(); ++id) {
    if (out_.references[id].symbol != kJsNone) continue;
    out_.unresolved_ids_[group_fill[group_of[next_unresolved++]]++] = id;
  }
  out_.unresolved_.clear();
  for (size_t g = 0; g < group_size.size(); ++g)
    out_.unresolved_.push_back({group_name[g], {out_.unresolved_ids_.data() + group_start[g], group_size[g]}});
}

JsScopeAnalysis analyze_js_scopes(const JsParsedProgram& parsed) {
  JsScopeAnalysis analysis;
  VESK_ASSERT(parsed.ok() && parsed.program);
  JsScopeBuilder builder(parsed, analysis);
  builder.run();
  return analysis;
}

}  // namespace vesk
