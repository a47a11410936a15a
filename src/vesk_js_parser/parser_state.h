// The parser's state and its grammar functions (internal to the library).
//
// A recursive-descent parser over one token of lookahead (and `peek` where
// the grammar needs a second). Binary operators are read by precedence
// climbing over an explicit stack, so a flat chain of any length costs no
// stack. Everything that can nest goes through a `Nest` guard, which fails
// the parse cleanly at the configured depth.
//
// The cover grammars: parenthesised lists, array and object literals and
// `async(...)` calls are parsed as expressions and turned into patterns or
// parameters when `=` or `=>` follows. A construct that only a pattern allows
// (`{ a = 1 }`, a second `__proto__`) is remembered in `cover_error_` until
// the outermost assignment expression decides.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "vesk_js_parser/ast.h"
#include "vesk_js_parser/lexer.h"
#include "vesk_js_parser/name_interner.h"
#include "vesk_js_parser/parser.h"

namespace vesk {

class JsParser {
 public:
  /// Parses `source` into `arena`, numbering names in `names` (which it
  /// resets).
  JsParser(std::string_view source, JsArena& arena, JsNameInterner& names, const JsParseOptions& options);

  /// Parses the whole module; the error, if any, is in the lexer.
  JsNode* parse_program();
  const JsLexer& lexer() const { return lexer_; }
  /// The identifier-like nodes made so far, by `index`.
  LargeVector<const JsNode*>& identifiers() { return identifiers_; }
  /// How many distinct names have been numbered so far.
  uint32_t name_count() const { return names_.size(); }

 private:
  static constexpr uint32_t kNone = UINT32_MAX;

  // A reference or binding identifier waiting for its name's number.
  struct WaitingName {
    JsNode* node;
    uint32_t hash;  // JsNameInterner::hash_of(node->text)
  };

  // Pending operands and operators of the binary expressions being read.
  struct BinaryFrame {
    JsNode* left;
    JsTokenKind op;
    uint8_t precedence;
  };

  // What the enclosing function (or class element, or the module) allows.
  struct Context {
    bool await_allowed = true;    // `await` is an operator here
    bool yield_allowed = false;   // `yield` is an operator here
    bool return_allowed = false;
    bool super_property = false;  // `super.x`
    bool super_call = false;      // `super()`
    bool new_target = false;
    bool in_parameters = false;   // `await`/`yield` expressions are errors
    bool in_class_field = false;  // `arguments` is an error
  };

  class Nest {
   public:
    explicit Nest(JsParser& parser) : parser_(parser) { --parser_.depth_; }
    ~Nest() { ++parser_.depth_; }
    Nest(const Nest&) = delete;
    Nest& operator=(const Nest&) = delete;
    /// Whether the limit is passed; reports the error once.
    bool too_deep();

   private:
    JsParser& parser_;
  };

  // Tokens.
  void next();
  bool at(JsTokenKind kind) const { return tok_.kind == kind; }
  bool at_word(JsWord word) const {
    return tok_.kind == JsTokenKind::Identifier && tok_.word == word && !tok_.escaped;
  }
  bool eat(JsTokenKind kind);
  bool eat_word(JsWord word);
  void expect(JsTokenKind kind);
  void expect_word(JsWord word);
  void semicolon();
  bool can_insert_semicolon() const;
  bool failed() const { return lexer_.failed(); }
  void record_cover_error(uint32_t position, std::string_view message);
  bool starts_expression() const;
  JsNode* reduce_binary(const BinaryFrame& frame, JsNode* right);
  void fail(uint32_t start, uint32_t end, std::string_view message);
  void fail_at(const JsNode* node, std::string_view message);
  void unexpected();

  // Nodes.
  JsNode* make(JsNodeKind kind, uint32_t start);
  JsNode* finish(JsNode* node);
  JsNode* error_node();
  /// A node of the identifier-like `kind` spelled by `token`; a reference
  /// or a binding joins the names waiting to be numbered.
  JsNode* make_name(JsNodeKind kind, const JsToken& token);
  /// Makes `node`, a reference or binding identifier, wait for its number.
  void number_name(JsNode* node) {
    WaitingName& slot = waiting_names_[names_made_ % kNameLag];
    if (names_made_ >= kNameLag) number_waiting_name(slot);
    slot = {node, JsNameInterner::hash_of(node->text)};
    ++names_made_;
  }
  /// Numbers the name of `waiting.node`, unless it has become a node that
  /// names nothing.
  void number_waiting_name(const WaitingName& waiting) {
    const JsNodeKind kind = waiting.node->kind;
    if (kind == JsNodeKind::IdentifierReference || kind == JsNodeKind::BindingIdentifier)
      waiting.node->name = names_.intern(waiting.node->text, waiting.hash);
  }
  /// Numbers every name still waiting.
  void number_waiting_names();
  size_t list_mark() const { return scratch_.size(); }
  void push(JsNode* node) { scratch_.push_back(node); }
  void take_list(JsNode* node, size_t mark);

  // Statements (parser_statement.cpp).
  JsNode* parse_statement_list_item();
  JsNode* parse_statement();
  JsNode* parse_statement_unguarded();
  JsNode* parse_block();
  void parse_statements_until_brace(JsNode* owner);
  JsNode* parse_variable_declaration(JsVariableKind kind, bool in_for);
  JsNode* parse_if();
  JsNode* parse_for();
  JsNode* parse_while();
  JsNode* parse_do_while();
  JsNode* parse_switch();
  JsNode* parse_try();
  JsNode* parse_return();
  JsNode* parse_jump(JsNodeKind kind);
  JsNode* parse_throw();
  JsNode* parse_expression_or_labeled_statement();

  // Modules (parser_module.cpp).
  JsNode* parse_import_declaration();
  JsNode* parse_export_declaration();
  JsNode* parse_module_export_name();
  JsNode* parse_module_source();
  JsNode* parse_import_attributes();

  // Functions, classes and patterns (parser_function.cpp).
  JsNode* parse_function(bool declaration, bool is_async, uint32_t start, bool name_optional);
  void parse_parameters(JsNode* function);
  void parse_function_body(JsNode* function, bool simple_parameters);
  void parse_parameters_and_body(JsNode* function);
  JsNode* parse_class(bool declaration, bool name_optional);
  JsNode* parse_class_member(bool* seen_constructor, bool has_superclass);
  JsNode* parse_method_function(uint32_t start, bool is_async, bool generator, Context context);
  JsNode* parse_property_key(bool* computed, bool allow_private);
  JsNode* parse_binding_target();
  JsNode* parse_binding_element();
  JsNode* parse_binding_identifier();
  JsNode* parse_binding_rest(JsTokenKind closing, std::string_view message);
  JsNode* parse_spread(bool defer_cover);
  JsNode* parse_array_binding();
  JsNode* parse_object_binding();
  bool check_binding_name(const JsToken& token);
  bool check_reference_name(const JsToken& token);

  // Expressions (parser_expression.cpp).
  JsNode* parse_expression(bool no_in = false);
  JsNode* parse_assignment(bool no_in = false, bool defer_cover = false);
  JsNode* parse_yield(bool no_in);
  JsNode* parse_conditional(bool no_in);
  JsNode* parse_binary(bool no_in);
  JsNode* parse_unary();
  JsNode* parse_postfix();
  JsNode* parse_left_hand_side();
  JsNode* parse_subscripts(JsNode* base, uint32_t start, bool no_call);
  JsNode* parse_new();
  JsNode* parse_primary();
  JsNode* parse_identifier_reference();
  JsNode* parse_parenthesized_or_arrow();
  JsNode* parse_array_literal();
  JsNode* parse_object_literal();
  JsNode* parse_object_member();
  JsNode* parse_template(JsNode* tag, uint32_t start);
  JsNode* parse_regexp();
  void parse_arguments(JsNode* call, bool cover);
  JsNode* make_arrow(uint32_t start, size_t parameters_mark, bool is_async);
  JsNode* parse_super();
  JsNode* parse_import_expression_or_meta();
  JsNode* property_name_node(const JsToken& token);

  // Cover grammar conversions (parser_pattern.cpp).
  JsNode* to_pattern(JsNode* node, bool binding);
  JsNode* to_pattern_with_default(JsNode* node, bool binding);
  bool is_simple_target(const JsNode* node) const;
  void check_simple_target(JsNode* node);
  void clear_cover_error_within(const JsNode* node);

  JsLexer lexer_;
  JsArena& arena_;
  JsToken tok_;
  uint32_t prev_end_ = 0;
  int64_t depth_;
  Context context_;
  uint32_t cover_error_ = kNone;  // first pattern-only construct not yet decided
  std::string_view cover_message_;
  uint32_t potential_arrow_at_ = kNone;  // start of the current assignment expression
  // Yield and await expressions read so far in the current function body;
  // a cover list that grows it cannot become arrow parameters.
  uint32_t yield_await_count_ = 0;
  LargeVector<const JsNode*> identifiers_;
  JsNameInterner& names_;  // the names of references and bindings, by number
  // A name is numbered kNameLag names after its node is made (its hash
  // taken then), and a node whose kind has changed by then to one that
  // names nothing (a lone reference that a ":" turns into a label) is
  // skipped. One name of lag is all the labels need: a label is the last
  // name made before its ":" (the parser's tests and the corpus oracles
  // pass with a lag of one). The sixteen were chosen to let each table
  // probe run beside the parsing of the names after it rather than wait on
  // the hash just taken. They stay because no measurement favours a lag of
  // one: one run found it 5 to 9% slower on BM_ParseDeclarations, and later
  // runs of bench/vesk_js_parser (BM_ParseDeclarations, BM_ParseCorpus,
  // BM_ParseLargestFile, both lags in one run) find the two alike, their
  // medians apart either way by no more than the run-to-run noise. A lag of
  // one would save fifteen slots of a small array, and no time.
  static constexpr uint32_t kNameLag = 16;
  WaitingName waiting_names_[kNameLag];
  uint32_t names_made_ = 0;  // nodes that joined waiting_names_ so far
  std::vector<JsNode*> scratch_;
  std::vector<BinaryFrame> binary_stack_;
};

}  // namespace vesk
