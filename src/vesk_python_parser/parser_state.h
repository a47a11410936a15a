// PyParser: the state of one recursive-descent parse and the grammar that
// runs on it.
//
// One `PyParser` serves one parse (parser.h: `parser_new_at`, then
// `parser_parse`). It owns the token source (lexer plus token list), the
// error lists, the recovery context of the open lists, the nesting budget
// and the scratch stacks that list-like constructs collect their items on.
// The grammar is split by subject into the parser_*.cpp files, all members
// of this class:
//
//   parser_state.cpp        tokens, errors, guards, snapshots (core)
//   parser_list.cpp         the two list drivers and their recovery
//   parser.cpp              entry points, the two top-level loops, finishing
//   parser_expression.cpp   precedence climbing, prefix forms, lambda, if
//   parser_postfix.cpp      calls, attributes, subscripts
//   parser_atom.cpp         names, literals, ( ), [ ], { }
//   parser_number.cpp       values of number literals
//   parser_parameters.cpp   parameter lists
//   parser_arguments.cpp    call arguments
//   parser_comprehension.cpp  comprehension clauses, generators
//   parser_identifier.cpp   identifiers, name interning, NFKC
//   parser_target.cpp       `:=`, target contexts, restricted operands,
//                           subscript elements
//   parser_dictionary.cpp   dict displays and comprehensions
//   parser_string.cpp       string and bytes values, implicit concatenation
//   parser_interpolated_string.cpp  f-strings and t-strings
//   parser_statement.cpp    statement dispatch, simple statements
//   parser_compound.cpp     decorators, def, class, async, if, while, for, try
//   parser_block.cpp        clause bodies (`parse_block`)
//   parser_match.cpp        `match` and its `case` clauses
//   parser_pattern.cpp      match patterns
//   parser_with.cpp         `with`
//   parser_import.cpp       `import`, `from ... import`
//   parser_name_list_statement.cpp  `global`, `nonlocal`, `del`
//   parser_type_params.cpp  type-parameter lists
//   parser_ipython.cpp      IPython escape commands and help-end requests
//
// Where the rest of the grammar plugs in:
//  - String-like literals: the atom grammar calls `parse_strings` at
//    `String`, `FStringStart` and `TStringStart`.
//  - Statements: the module loop (parser.cpp) runs `parse_list` of kind
//    `ModuleStatements` and calls `parse_statement` at every statement-start
//    token. `parse_list` counts stray indents for the two statement list
//    kinds; a block is a `parse_list` of `BlockStatements` ended by
//    `Dedent`, under one unit of the nesting budget.
//  - `def` uses `parse_parameters(FunctionKind::FunctionDef)`, `class`
//    uses `parse_arguments(true)`, assignment and `for` targets use
//    `set_expr_ctx` and `validate_assignment_target`, statement expressions
//    use `parse_expression_list` with the context flags they admit.
//
// Conventions every grammar routine keeps:
//  - It never fails: problems go to `add_error` and a node covering what was
//    read is built anyway; a missing operand is `placeholder_name()`.
//  - A node's range is `node_range(start)`: from its first token's start to
//    `prev_token_end`, the end of the last consumed token other than
//    `Newline`, `Dedent` and `;`.
//  - Loops that must consume input run a `ParserProgress` check per
//    iteration; recursive descents that nesting in the source can repeat run
//    under a `DepthGuard` or the bracket limit.
//  - Scratch stacks are used above the height found on entry and left at
//    that height on return.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "vesk_python_ast/ast.h"
#include "vesk_python_parser/parse_error.h"
#include "vesk_python_parser/parser.h"
#include "vesk_python_parser/recovery.h"
#include "vesk_python_parser/statement_stacks.h"
#include "vesk_python_parser/token_set.h"
#include "vesk_python_parser/token_source.h"
#include "vesk_support/function_ref.h"

namespace vesk {

/// Flags a caller hands down the expression routines.
struct ExprParseContext {
  /// `in` ends a comparison chain (for and comprehension targets) and is
  /// refused as an identifier.
  static constexpr uint8_t IN_EXCLUDED = 0x01;
  /// A starred expression is accepted at binding level 0.
  static constexpr uint8_t STARRED_ALLOWED = 0x02;
  /// The value of a starred expression must be a restricted operand.
  static constexpr uint8_t STARRED_RESTRICTED = 0x04;
  /// `yield` and `yield from` are accepted at binding level 0.
  static constexpr uint8_t YIELD_ALLOWED = 0x08;
  /// `for` and `async for` are not identifiers (they start a comprehension).
  static constexpr uint8_t FOR_EXCLUDED = 0x10;

  uint8_t bits = 0;

  constexpr bool has(uint8_t flag) const { return (bits & flag) != 0; }
  constexpr ExprParseContext masked(uint8_t mask) const { return {static_cast<uint8_t>(bits & mask)}; }
};

/// What every expression routine returns: the expression and whether it was
/// written in its own parentheses (carried through chains and postfix forms
/// whose leftmost operand it is).
struct ExprResult {
  PyExpr expr;
  bool in_parentheses = false;
};

/// Binding levels of the precedence climbing; an operator binds when its
/// level is above the minimum of the chain being parsed.
namespace binding {
inline constexpr uint8_t kAny = 0;
inline constexpr uint8_t kOr = 6;
inline constexpr uint8_t kAnd = 7;
inline constexpr uint8_t kNot = 8;
inline constexpr uint8_t kCompare = 9;
inline constexpr uint8_t kBitOr = 10;
inline constexpr uint8_t kBitXor = 11;
inline constexpr uint8_t kBitAnd = 12;
inline constexpr uint8_t kShift = 13;
inline constexpr uint8_t kAdditive = 14;
inline constexpr uint8_t kMultiplicative = 15;
inline constexpr uint8_t kUnary = 16;
inline constexpr uint8_t kPower = 17;
inline constexpr uint8_t kAwait = 18;
}  // namespace binding

/// Which element list of an f-string or t-string is parsed: the string's
/// body or the format spec of one of its replacement fields.
enum class InterpolatedStringElementsKind : uint8_t { Regular = 0, FormatSpec = 1 };

/// Which kind of parameter list is parsed.
enum class FunctionKind : uint8_t { Lambda = 0, FunctionDef = 1 };

/// The clause whose body `parse_block` reads; named by its message
/// "Expected an indented block after {}" (`clause_text`).
enum class ClauseKind : uint8_t { If, Else, Elif, For, With, Class, While, FunctionDef, Case, Try, Except, Finally };
/// The words of `kind` in that message, e.g. "`if` statement".
std::string_view clause_text(ClauseKind kind);

/// Whether a star pattern may stand where a pattern is parsed.
enum class AllowStarPattern : uint8_t { Allowed = 0, NotAllowed = 1 };
/// The brackets around a sequence pattern.
enum class SequenceMatchPatternParentheses : uint8_t { Tuple = 0, List = 1, Bare = 2 };

class PyParser;

/// A loop-local guard: every iteration of a loop that must consume input
/// calls `check` first; an iteration that starts at the token the previous
/// one started at stops the call with "The parser is no longer progressing.
/// Stuck at '{text}' {kind}:{range}".
class ParserProgress {
 public:
  void check(const PyParser& parser);

 private:
  std::optional<uint32_t> last_token_id_;
};

/// A snapshot of the parser for speculative parses (`checkpoint`, `rewind`).
struct ParserCheckpoint {
  TokenSourceCheckpoint tokens;
  size_t error_count = 0;
  size_t unsupported_count = 0;
  uint32_t current_token_id = 0;
  TextSize prev_token_end = 0;
  RecoveryContext recovery_context;
};

/// The working storage of one parse: the scratch stacks, the statement
/// grammar's list records, reused text buffers and the interned long names.
/// Nothing a parse returns points into it, so a finished parse hands it,
/// emptied, to the next parse on its thread: a parse of one short expression
/// then sets up and tears down no container of its own.
struct ParserScratch {
  std::vector<PyExpr> expressions;
  std::vector<PyStmt> statements;
  std::vector<Keyword> keywords;
  std::vector<ParameterWithDefault> parameters;
  // The records of the statement grammar's open lists.
  StatementStacks statement;
  // Reused for NFKC results of non-ASCII names.
  std::string name_buffer;
  // Reused for the decoded values of string-like literals.
  std::string string_buffer;
  // Long names seen so far (short ones are held inline and need no sharing);
  // keys view the names' own storage.
  std::unordered_map<std::string_view, Name> long_names;
  // Whether a parse used the statement grammar's records since the scratch
  // was last emptied (expression parses never do).
  bool statements_used = false;
};

/// Sole owner of a `ParserScratch`: takes this thread's spare one (or a new
/// one) and, when destroyed, empties it and keeps it as the thread's spare
/// unless the thread already has one or it grew large.
class ScratchOwner {
 public:
  ScratchOwner();
  ScratchOwner(ScratchOwner&& other) noexcept : scratch_(std::exchange(other.scratch_, nullptr)) {}
  ScratchOwner& operator=(ScratchOwner&&) = delete;
  ~ScratchOwner();

  ParserScratch& operator*() const { return *scratch_; }

 private:
  ParserScratch* scratch_;
};

class PyParser {
 public:
  /// A parser over `source` from `offset` (see `parser_new_at`).
  PyParser(std::string_view source, TextSize offset, const ParseOptions& options);
  PyParser(PyParser&&) = default;
  PyParser& operator=(PyParser&&) = delete;
  PyParser(const PyParser&) = delete;

  /// Runs the grammar of the mode and finishes (`parser_parse`).
  PyParsed parse() &&;

  // ---------------------------------------------------------------------
  // Token queries (parser_state.cpp)

  PyTokenKind current_token_kind() const { return tokens_.current_kind(); }
  TextRange current_token_range() const { return tokens_.current_range(); }
  TokenFlags current_token_flags() const { return tokens_.current_flags(); }
  bool at(PyTokenKind kind) const { return current_token_kind() == kind; }
  bool at_ts(TokenSet set) const { return set.contains(current_token_kind()); }
  bool at_soft_keyword() const { return is_soft_keyword(current_token_kind()); }
  /// Whether the current token can start an expression.
  bool at_expr() const { return token_sets::kExpressionStart.contains(current_token_kind()); }
  /// The start of the current token.
  TextSize node_start() const { return current_token_range().start(); }
  /// start..prev_token_end, or the empty range at `prev_token_end` when
  /// nothing after `start` was consumed.
  TextRange node_range(TextSize start) const {
    return prev_token_end_ > start ? TextRange(start, prev_token_end_) : TextRange::empty(prev_token_end_);
  }
  /// The source text of `range`; stops off a character boundary.
  std::string_view src_text(TextRange range) const;
  /// The source text of the current token (the lexer forms tokens on
  /// character boundaries, so no check is needed).
  std::string_view current_token_text() const { return current_token_range().slice(source_); }
  TextSize prev_token_end() const { return prev_token_end_; }
  uint32_t current_token_id() const { return current_token_id_; }
  Mode mode() const { return options_.mode; }

  // ---------------------------------------------------------------------
  // Lookahead and speculation (parser_state.cpp)

  /// The kind of the next non-trivia token after the current one.
  PyTokenKind peek() { return tokens_.peek(); }
  /// The kinds of the next two non-trivia tokens after the current one.
  std::pair<PyTokenKind, PyTokenKind> peek2() { return tokens_.peek2(); }
  ParserCheckpoint checkpoint() const;
  /// Restores a snapshot: tokens, errors, unsupported-syntax records, token
  /// counter, `prev_token_end` and recovery context.
  void rewind(const ParserCheckpoint& checkpoint);

  // ---------------------------------------------------------------------
  // Consuming (parser_state.cpp)

  /// Consumes the current token whatever its kind; stops at end of file.
  void bump_any();
  /// Consumes the current token, which must be of `kind` (else a stop).
  void bump(PyTokenKind kind) {
    if (current_token_kind() != kind) stop_kind_mismatch(kind);
    do_bump(kind);
  }
  /// Consumes the current soft keyword, recording it as a `Name` token.
  void bump_soft_keyword_as_name();
  /// Consumes a token of `kind` when current; reports whether it did.
  bool eat(PyTokenKind kind) {
    if (!at(kind)) return false;
    do_bump(kind);
    return true;
  }
  /// As `eat`, but records "Expected {kind}, found {current}" at the current
  /// token when it is of another kind.
  bool expect(PyTokenKind kind);

  // ---------------------------------------------------------------------
  // Errors (parser_state.cpp)

  /// Records an error unless the last recorded one starts where `range`
  /// does.
  void add_error(PyParseErrorType error, TextRange range);
  /// Records `OtherError` with `text`.
  void add_error(std::string text, TextRange range) { add_error(PyParseErrorType::other(std::move(text)), range); }
  /// Records `OtherError` with a copy of `text` (out of line, so that the
  /// recording sites keep small frames).
  void add_error(const char* text, TextRange range);
  void add_error(PyParseErrorType::Tag tag, TextRange range) { add_error(PyParseErrorType(tag), range); }
  /// The errors recorded so far, in recording order.
  const std::vector<PyParseError>& errors() const { return errors_; }
  const std::vector<UnsupportedSyntaxError>& unsupported_syntax_errors() const { return unsupported_syntax_errors_; }
  /// Records unsupported syntax (no duplicate check).
  void add_unsupported_syntax_error(UnsupportedSyntaxErrorKind kind, TextRange range);
  /// Records unsupported syntax when the target version is older than the
  /// minimum version of `kind.code` (for code 4: 3.8 or newer).
  void add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind kind, TextRange range);
  /// Whether the target version is older than `version`.
  bool target_before(PythonVersion version) const { return options_.target_version < version; }

  // ---------------------------------------------------------------------
  // Guards (parser_state.cpp)

  /// A scope that takes one unit of the nesting budget while it lives.
  /// Construct it only after `can_descend()` said yes.
  class DepthGuard {
   public:
    explicit DepthGuard(PyParser& parser) : parser_(parser) { --parser_.depth_remaining_; }
    ~DepthGuard() { ++parser_.depth_remaining_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

   private:
    PyParser& parser_;
  };
  bool can_descend() const { return depth_remaining_ > 0; }
  /// Records "Source is too deeply nested" at the current token and consumes
  /// every token up to end of file.
  void too_deeply_nested();
  /// Whether the bracket just met at a call or subscript opens more levels
  /// than the budget allows (then the caller calls `too_deeply_nested`).
  bool over_bracket_limit() const { return tokens_.nesting() > max_bracket_depth_; }
  /// After a list ended without its closing bracket: see
  /// `TokenSource::re_lex_logical_token`.
  void re_lex_logical_token() { tokens_.re_lex_logical_token(); }
  /// The token source (for the f-string repairs of the lexer).
  TokenSource& token_source() { return tokens_; }

  // ---------------------------------------------------------------------
  // Lists (parser_list.cpp)

  /// A list of items without separators (statements, clauses, elements).
  /// `at_item` tells whether the current token starts an item,
  /// `at_terminator` whether it ends the list (`EndOfFile` always does);
  /// `parse_item` parses one item and must consume at least one token.
  /// The list's flag is in the recovery context while it runs.
  void parse_list(RecoveryContextKind kind, FunctionRef<bool()> at_item, FunctionRef<bool()> at_terminator,
                  FunctionRef<void()> parse_item);
  /// A list of items separated by commas; the caller has consumed what
  /// precedes the first item. Records "Trailing comma not allowed" for the
  /// kinds that refuse one. Returns whether the list ended with a comma.
  bool parse_comma_separated_list(RecoveryContextKind kind, FunctionRef<bool()> at_item,
                                  FunctionRef<bool()> at_terminator, FunctionRef<void()> parse_item);

  // ---------------------------------------------------------------------
  // Scratch stacks

  /// The shared expression stack: a construct pushes its items above the
  /// height it found and moves them out with `take_expressions`.
  std::vector<PyExpr>& expression_stack() { return expression_stack_; }
  size_t expression_stack_height() const { return expression_stack_.size(); }
  /// Moves the expressions from `base` to the top into an exactly sized
  /// list, leaving the stack at `base`.
  ThinList<PyExpr> take_expressions(size_t base);
  /// Moves the keywords from `base` to the top into an exactly sized list.
  ThinList<Keyword> take_keywords(size_t base);
  std::vector<ParameterWithDefault>& parameter_stack() { return parameter_stack_; }

  /// The name that stands for a missing operand: empty `id`, ctx `Invalid`,
  /// the empty range at `prev_token_end`.
  PyExpr placeholder_name() const;

  // ---------------------------------------------------------------------
  // Expressions (parser_expression.cpp)

  /// A lambda, or a chain at level 0 optionally followed by
  /// `if test else orelse`.
  ExprResult parse_conditional_expression(ExprParseContext context);
  /// `parse_conditional_expression` in the default context under one unit
  /// of the nesting budget; when none is left, `too_deeply_nested` and the
  /// placeholder name.
  PyExpr parse_guarded_conditional_expression();
  /// A conditional expression, or an unparenthesized tuple when commas
  /// follow it.
  ExprResult parse_expression_list(ExprParseContext context);
  /// One operand at `level`: a prefix form or a primary.
  ExprResult parse_operand(uint8_t level, ExprParseContext context);
  /// Precedence climbing from the operand `lhs` that began at `start`, over
  /// the operators binding tighter than `min_level`; `lhs` becomes the
  /// chain (its `in_parentheses` mark stays).
  void parse_binary_chain(ExprResult& lhs, uint8_t min_level, ExprParseContext context, TextSize start);
  /// An operand at `level` extended by the binary chain at `level`.
  ExprResult parse_chain(uint8_t level, ExprParseContext context);
  /// A prefix form, or an atom with its postfix forms.
  ExprResult parse_primary(uint8_t level, ExprParseContext context, PyTokenKind kind);
  PyExpr parse_unary_expression(UnaryOperator op, ExprParseContext context);
  PyExpr parse_lambda_expression();

  // ---------------------------------------------------------------------
  // Postfix forms (parser_postfix.cpp)

  /// The calls, subscripts and attribute accesses after an atom that began
  /// at `start`; `atom` becomes the whole primary (its `in_parentheses`
  /// mark stays).
  void parse_postfix(ExprResult& atom, TextSize start, ExprParseContext context);
  /// The call, attribute access or subscript of `value`, which began at
  /// `start`; `value` becomes the new node.
  void parse_call(PyExpr& func, TextSize start);
  void parse_attribute(PyExpr& value, TextSize start, ExprParseContext context);
  void parse_subscript(PyExpr& value, TextSize start);

  // ---------------------------------------------------------------------
  // Atoms (parser_atom.cpp)

  ExprResult parse_atom(ExprParseContext context);
  PyExpr parse_name_atom(ExprParseContext context);
  PyExpr parse_ipython_escape_expression();
  ExprResult parse_parenthesized_atom();
  PyExpr parse_list_atom();
  PyExpr parse_brace_atom();

  // ---------------------------------------------------------------------
  // Number values (parser_number.cpp); each consumes its token.

  Int parse_int_literal();
  double parse_float_literal();
  /// The imaginary part of a `Complex` token.
  double parse_complex_literal();

  // ---------------------------------------------------------------------
  // Parameters (parser_parameters.cpp)

  Parameters parse_parameters(FunctionKind kind);
  Parameter parse_parameter(TextSize start, bool annotations_allowed, bool starred_annotation_allowed);
  /// Moves the parameter records from `depth` to the top into an exactly
  /// sized list.
  ThinList<ParameterWithDefault> drain_parameters(size_t depth);

  // ---------------------------------------------------------------------
  // Call arguments (parser_arguments.cpp)

  /// The argument list from `(` to `)`; `class_definition` applies the
  /// class-bases rule for generators.
  Arguments parse_arguments(bool class_definition);

  // ---------------------------------------------------------------------
  // Comprehensions (parser_comprehension.cpp)

  /// The `for` / `async for` clauses at the current token (none when it is
  /// neither).
  ThinList<Comprehension> parse_comprehension_clauses();
  /// A generator expression of `element`, from `start`; with
  /// `parenthesized` it also consumes the closing `)`.
  PyExpr parse_generator_expression(PyExpr element, TextSize start, bool parenthesized);

  // ---------------------------------------------------------------------
  // Identifiers (parser_identifier.cpp)

  Identifier parse_identifier(ExprParseContext context);
  /// The text of the current `Name` token (NFKC-normalised when it has
  /// non-ASCII characters), interned; consumes the token.
  Name take_name();
  /// `text` as a name, sharing storage with earlier equal long names.
  Name intern(std::string_view text);

  // ---------------------------------------------------------------------
  // Targets and restricted forms (parser_target.cpp)

  ExprResult parse_named_expression_or_higher(ExprParseContext context);
  /// Records "Invalid assignment target" at every part of `expr` that
  /// cannot be assigned to.
  void validate_assignment_target(const PyExpr& expr);
  /// A conditional expression that must not be a boolean, `not`, lambda,
  /// conditional or comparison expression unless parenthesized.
  ExprResult parse_restricted_operand();
  /// Records `kind` for each starred element of an unparenthesized tuple.
  void check_starred_tuple_elements(const PyExpr& expr, UnsupportedSyntaxErrorKind kind);
  /// One element of a subscript: an index expression or a slice.
  PyExpr parse_subscript_element();

  // ---------------------------------------------------------------------
  // Dicts (parser_dictionary.cpp)

  PyExpr parse_dictionary_expression(std::optional<PyExpr> key, PyExpr value, TextSize start);
  PyExpr parse_dictionary_comprehension(std::optional<PyExpr> key, PyExpr value, TextSize start);

  // ---------------------------------------------------------------------
  // String-like literals (parser_string.cpp, parser_interpolated_string.cpp)

  /// One part of a run of adjacent string-like literals.
  using StringType = std::variant<StringLiteral, BytesLiteral, FString, TString>;

  /// A run of adjacent string, bytes, f-string and t-string literals as one
  /// expression, at `String`, `FStringStart` or `TStringStart`; mixtures
  /// Python refuses are recorded and their parts kept as invalid literals.
  PyExpr parse_strings();
  /// One part: the current `String`, f-string or t-string (any other token
  /// stops with "Expected to parse a string").
  StringType parse_string_part();
  /// The current `String` token decoded into a `Str` or `Bytes` part; a
  /// literal that cannot be decoded records its error and becomes an empty
  /// part marked invalid.
  StringType parse_string_literal();
  /// The f-string or t-string at its start token, through its end token.
  StringType parse_interpolated_string(InterpolatedStringKind kind);
  /// The elements of a string of `kind` whose start token had `flags`: its
  /// body up to the end token, or a format spec up to the `}` of its field.
  ThinList<InterpolatedStringElement> parse_interpolated_string_elements(InterpolatedStringKind kind,
                                                                         InterpolatedStringElementsKind elements,
                                                                         TokenFlags flags);

  // ---------------------------------------------------------------------
  // Statements (parser_statement.cpp)

  /// One statement at a statement-start token.
  PyStmt parse_statement();
  /// One simple statement without its terminator (also the statements on a
  /// clause header's line).
  PyStmt parse_simple_statement();
  /// A simple statement and what ends it (a newline or `;`, or an error for
  /// the statement that follows on the same line).
  PyStmt parse_terminated_simple_statement();

  // IPython escapes (parser_ipython.cpp)

  /// The kind and text of the current IPython escape command token, which
  /// it consumes; `statement_form` admits the two-character escapes and help
  /// requests of a statement.
  struct IpyEscapeCommand {
    IpyEscapeKind kind;
    Text value;
  };
  IpyEscapeCommand take_ipy_escape_command(bool statement_form);
  /// `obj?` / `obj??` in IPython mode: the expression statement `expression`
  /// (begun at `start`) becomes a help request; the current token is `?`.
  PyStmt parse_help_end_escape(PyExpr expression, bool in_parentheses, TextSize start);

  // Compound statements (parser_compound.cpp). `start` is where the
  // statement's range begins (its first decorator or `async`, if any).
  PyStmt parse_decorated_statement();
  PyStmt parse_async_statement();
  PyStmt parse_function_definition(ThinList<Decorator> decorators, TextSize start, bool is_async);
  PyStmt parse_class_definition(ThinList<Decorator> decorators, TextSize start);
  PyStmt parse_if_statement();
  /// An `elif` or `else` clause, pushed on the clause stack.
  void parse_elif_else_clause(bool is_else);
  PyStmt parse_while_statement();
  PyStmt parse_for_statement(TextSize start, bool is_async);
  PyStmt parse_try_statement();

  // Blocks (parser_block.cpp)

  /// The body after a clause header's `:` (or where it was expected): an
  /// indented block, or simple statements on the header's line. Never
  /// fails; the list may be empty.
  ThinList<PyStmt> parse_block(ClauseKind clause);
  /// Moves the statements from `base` to the top into an exactly sized list.
  ThinList<PyStmt> take_statements(size_t base);

  // `match` and `with` (parser_match.cpp, parser_with.cpp)

  /// The statement at a `match` token: a match statement, or, when `match`
  /// is a name here, the simple statement it begins.
  PyStmt parse_match_statement();
  PyExpr parse_match_subject();
  ThinList<MatchCase> parse_match_body();
  PyStmt parse_with_statement(TextSize start, bool is_async);

  // Patterns (parser_pattern.cpp)

  /// One pattern with its `|` alternatives and `as` name; spends one unit
  /// of the nesting budget.
  Pattern parse_match_pattern(AllowStarPattern allow_star);
  /// One closed pattern with its class arguments and complex-literal tail.
  Pattern parse_match_pattern_lhs(AllowStarPattern allow_star);
  /// The rest of a sequence pattern whose first element is parsed; `start`
  /// is the opening bracket's, or the first element's when bare.
  Pattern parse_sequence_match_pattern(Pattern first, TextSize start, SequenceMatchPatternParentheses parentheses);
  /// The name after `as` or `**`.
  Identifier parse_match_pattern_name();

  // Imports, `global`, `nonlocal`, `del` (parser_import.cpp,
  // parser_name_list_statement.cpp)

  PyStmt parse_import_statement(TextSize start, bool is_lazy);
  PyStmt parse_from_import_statement(TextSize start, bool is_lazy);
  /// A name with its dots as one identifier (`a.b.c`).
  Identifier parse_dotted_name();
  PyStmt parse_global_statement();
  PyStmt parse_nonlocal_statement();
  PyStmt parse_delete_statement();

  // Type parameters (parser_type_params.cpp)

  /// The bracketed type-parameter list at the current token; none (nothing
  /// consumed) when the current token is not `[`.
  OptBox<TypeParams> parse_type_params();

 private:
  friend class ParserProgress;

  // Helpers of the expression routines, kept out of the frames of the
  // routines that every level of nesting passes through.
  void parse_conditional_rest(ExprResult& body, TextSize start);
  void parse_tuple_rest(ExprResult& first, ExprParseContext context, TextSize start);
  ExprResult parse_atom_and_postfix(ExprParseContext context);
  PyExpr parse_prefix_operation(uint8_t level, ExprParseContext context, PyTokenKind kind);
  PyExpr parse_await_operand(uint8_t level);
  PyExpr parse_yield_operand(uint8_t level, ExprParseContext context);
  PyExpr parse_starred_operand(uint8_t level, ExprParseContext context);
  PyExpr parse_lambda_operand();
  PyExpr parse_power_operand(ExprParseContext context);
  void finish_named_expression(ExprResult& target, TextSize start);
  void finish_parenthesized_atom(ExprResult& first, bool empty, TextSize start);
  void finish_subscript(PyExpr& value, PyExpr slice, TextSize start, TextSize slice_start);
  PyExpr finish_list_atom(ExprResult& first, TextSize start);
  PyExpr finish_brace_atom(ExprResult& first, TextSize start);
  PyExpr parse_brace_unpacking(TextSize start);
  struct ArgumentOrder;
  void parse_call_argument(ArgumentOrder& order);
  void finish_call_argument(ExprResult& argument, ArgumentOrder& order, TextSize argument_start);

  void report_unusable_token(RecoveryContextKind kind);
  struct ParameterListState;
  void parse_parameter_element(ParameterListState& state);
  void parse_star_parameter(ParameterListState& state);
  void parse_slash_separator(ParameterListState& state);
  void parse_double_star_parameter(ParameterListState& state);
  void parse_plain_parameter(ParameterListState& state);
  void finish_plain_parameter(ParameterListState& state, size_t index, TextSize element_start);
  void finish_arguments(Arguments& arguments, bool class_definition, bool trailing_comma);
  InterpolatedStringLiteralElement parse_interpolated_literal_element(TokenFlags flags);
  void parse_interpolated_element(ThinList<InterpolatedStringElement>& elements, InterpolatedStringKind kind,
                                  TokenFlags flags);
  void finish_interpolated_element(InterpolatedElement& element, TextSize start, InterpolatedStringKind kind,
                                   TokenFlags flags);
  void parse_interpolated_conversion(InterpolatedElement& element, InterpolatedStringKind kind);
  void record_fstring_field_syntax(TextRange examined, TokenFlags flags);

  PyMod parse_expression_mode();
  PyMod parse_module_mode();
  // Consumes the current token, recording it as `kind`.
  void do_bump(PyTokenKind kind) {
    const PyTokenKind current = current_token_kind();
    if (current != PyTokenKind::Newline && current != PyTokenKind::Dedent && current != PyTokenKind::Semi)
      prev_token_end_ = current_token_range().end();
    tokens_.bump(kind);
    ++current_token_id_;
  }
  // The stop of `bump` at a token of another kind than `expected`.
  [[noreturn]] void stop_kind_mismatch(PyTokenKind expected) const;

  std::string_view source_;
  TextSize start_offset_;
  ParseOptions options_;
  TokenSource tokens_;
  std::vector<PyParseError> errors_;
  std::vector<UnsupportedSyntaxError> unsupported_syntax_errors_;
  // The lists open at the current point.
  RecoveryContext recovery_context_;
  // End of the last consumed token other than `Newline`, `Dedent`, `;`.
  TextSize prev_token_end_ = 0;
  // Consumed non-trivia tokens (for the progress guard).
  uint32_t current_token_id_ = 0;
  uint16_t depth_remaining_;
  uint32_t max_bracket_depth_;

  // The working storage, owned (see `ParserScratch`); the references below
  // name its parts.
  ScratchOwner scratch_;
  std::vector<PyExpr>& expression_stack_;
  std::vector<PyStmt>& statement_stack_;
  std::vector<Keyword>& keyword_stack_;
  std::vector<ParameterWithDefault>& parameter_stack_;
  StatementStacks& statement_stacks_;
  std::string& name_buffer_;
  std::string& string_buffer_;
  std::unordered_map<std::string_view, Name>& long_names_;
};

/// Sets the context of a target expression: names, attributes and
/// subscripts get `ctx`; starred, list and tuple expressions get it and pass
/// it to their elements; a unary operation passes it to its operand.
void set_expr_ctx(PyExpr& expr, ExprContext ctx);

/// The text of a number literal without `_` separators: `text` itself when
/// it has none (no copy), else a copy in `scratch`.
std::string_view number_digits(std::string_view text, std::string& scratch);

}  // namespace vesk
