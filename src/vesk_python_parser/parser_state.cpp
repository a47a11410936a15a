// The parser's core operations: construction, consuming tokens, errors,
// guards and snapshots.
#include "vesk_python_parser/parser_state.h"
#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"

namespace vesk {

namespace {

// The working stacks of the last finished parse on this thread, emptied,
// for the next parse to start with: a parse of one short expression then
// allocates only what it returns. (A parse started while another is under
// way finds none and allocates its own.)
struct KeptStacks {
  std::vector<PyExpr> expressions;
  std::vector<PyStmt> statements;
  std::vector<Keyword> keywords;
  std::vector<ParameterWithDefault> parameters;
  bool held = false;
};

thread_local KeptStacks g_kept_stacks;

// Stacks grown beyond this by a large input are freed, not kept.
constexpr size_t kKeptStackBytes = 64 * 1024;

template <typename T>
bool small_enough(const std::vector<T>& stack) {
  return stack.capacity() * sizeof(T) <= kKeptStackBytes;
}

}  // namespace

PyParser::~PyParser() {
  if (g_kept_stacks.held || expression_stack_.capacity() == 0) return;
  expression_stack_.clear();
  statement_stack_.clear();
  keyword_stack_.clear();
  parameter_stack_.clear();
  if (!small_enough(expression_stack_) || !small_enough(statement_stack_) || !small_enough(keyword_stack_) ||
      !small_enough(parameter_stack_))
    return;
  g_kept_stacks.expressions = std::move(expression_stack_);
  g_kept_stacks.statements = std::move(statement_stack_);
  g_kept_stacks.keywords = std::move(keyword_stack_);
  g_kept_stacks.parameters = std::move(parameter_stack_);
  g_kept_stacks.held = true;
}

PyParser::PyParser(std::string_view source, TextSize offset, const ParseOptions& options)
    : source_(source),
      start_offset_(offset),
      options_(options),
      tokens_(source, offset, options.mode),
      depth_remaining_(options.nesting_budget),
      max_bracket_depth_(options.nesting_budget >= 2 ? options.nesting_budget - 2u : 0u) {
  if (g_kept_stacks.held) {
    expression_stack_ = std::move(g_kept_stacks.expressions);
    statement_stack_ = std::move(g_kept_stacks.statements);
    keyword_stack_ = std::move(g_kept_stacks.keywords);
    parameter_stack_ = std::move(g_kept_stacks.parameters);
    g_kept_stacks.held = false;
  }
  // Twelve entries stay under the size of block the allocator keeps in its
  // per-thread cache (about 1 KB), so a parse of one expression does not pay
  // for a large allocation.
  expression_stack_.reserve(12);
  // Only module parses have statements to collect.
  if (options.mode == Mode::Module || options.mode == Mode::Ipython) statement_stack_.reserve(32);
}

std::string_view PyParser::src_text(TextRange range) const {
  if (range.end() > source_.size() || !is_char_boundary(source_, range.start()) ||
      !is_char_boundary(source_, range.end()))
    stop("assertion failed: range lies on character boundaries of the source");
  return range.slice(source_);
}

ParserCheckpoint PyParser::checkpoint() const {
  return ParserCheckpoint{tokens_.checkpoint(),      errors_.size(),  unsupported_syntax_errors_.size(),
                          current_token_id_,         prev_token_end_, recovery_context_};
}

void PyParser::rewind(const ParserCheckpoint& checkpoint) {
  VESK_ASSERT(checkpoint.error_count <= errors_.size());
  VESK_ASSERT(checkpoint.unsupported_count <= unsupported_syntax_errors_.size());
  tokens_.rewind(checkpoint.tokens);
  errors_.erase(errors_.begin() + static_cast<std::ptrdiff_t>(checkpoint.error_count), errors_.end());
  unsupported_syntax_errors_.resize(checkpoint.unsupported_count);
  current_token_id_ = checkpoint.current_token_id;
  prev_token_end_ = checkpoint.prev_token_end;
  recovery_context_ = checkpoint.recovery_context;
}

void PyParser::do_bump(PyTokenKind kind) {
  const PyTokenKind current = current_token_kind();
  if (current != PyTokenKind::Newline && current != PyTokenKind::Dedent && current != PyTokenKind::Semi)
    prev_token_end_ = current_token_range().end();
  tokens_.bump(kind);
  ++current_token_id_;
}

namespace {

// The stop of a failed kind assertion (kept out of the callers' frames).
[[noreturn, gnu::noinline, gnu::cold]] void stop_kind_assertion(const char* relation, PyTokenKind left,
                                                                 PyTokenKind right) {
  std::string message = "assertion `left ";
  message += relation;
  message += " right` failed\n  left: ";
  message += debug_name(left);
  message += "\n right: ";
  message += debug_name(right);
  stop(message);
}

}  // namespace

void PyParser::bump_any() {
  const PyTokenKind kind = current_token_kind();
  if (kind == PyTokenKind::EndOfFile) stop_kind_assertion("!=", kind, PyTokenKind::EndOfFile);
  do_bump(kind);
}

void PyParser::bump(PyTokenKind kind) {
  const PyTokenKind current = current_token_kind();
  if (current != kind) stop_kind_assertion("==", current, kind);
  do_bump(kind);
}

void PyParser::bump_ts(TokenSet set) {
  const PyTokenKind kind = current_token_kind();
  if (!set.contains(kind)) stop("assertion failed: ts.contains(kind)");
  do_bump(kind);
}

void PyParser::bump_soft_keyword_as_name() {
  if (!at_soft_keyword()) stop("assertion failed: self.at_soft_keyword()");
  do_bump(PyTokenKind::Name);
}

bool PyParser::eat(PyTokenKind kind) {
  if (!at(kind)) return false;
  do_bump(kind);
  return true;
}

bool PyParser::expect(PyTokenKind kind) {
  if (eat(kind)) return true;
  add_error(PyParseErrorType::expected_token(kind, current_token_kind()), current_token_range());
  return false;
}

void PyParser::add_error(PyParseErrorType error, TextRange range) {
  if (!errors_.empty() && errors_.back().range.start() == range.start()) return;
  errors_.push_back(PyParseError{std::move(error), range});
}

[[gnu::noinline]] void PyParser::add_error(const char* text, TextRange range) {
  add_error(PyParseErrorType::other(text), range);
}

void PyParser::add_unsupported_syntax_error(UnsupportedSyntaxErrorKind kind, TextRange range) {
  unsupported_syntax_errors_.push_back(UnsupportedSyntaxError{kind, range, options_.target_version});
}

void PyParser::add_unsupported_syntax_error_for_target(UnsupportedSyntaxErrorKind kind, TextRange range) {
  const PythonVersion minimum = unsupported_syntax_minimum_version(kind.code);
  const bool applies = kind.code == 4 ? !target_before(minimum) : target_before(minimum);
  if (applies) add_unsupported_syntax_error(kind, range);
}

void PyParser::too_deeply_nested() {
  add_error(PyParseErrorType::Tag::TooDeeplyNested, current_token_range());
  while (!at(PyTokenKind::EndOfFile)) bump_any();
}

ThinList<PyExpr> PyParser::take_expressions(size_t base) { return take_above(expression_stack_, base); }

PyExpr PyParser::placeholder_name() const {
  return ExprName{.range = TextRange::empty(prev_token_end_), .id = Name(), .ctx = ExprContext::Invalid};
}

void ParserProgress::check(const PyParser& parser) {
  const uint32_t id = parser.current_token_id_;
  if (last_token_id_ == id) {
    const TextRange range = parser.current_token_range();
    std::string message = "The parser is no longer progressing. Stuck at '";
    message += parser.src_text(range);
    message += "' ";
    message += debug_name(parser.current_token_kind());
    message += ':';
    text_range_debug(range, message);
    stop(message);
  }
  last_token_id_ = id;
}

PythonVersion unsupported_syntax_minimum_version(uint8_t code) {
  switch (code) {
    case 1: case 4: case 5: case 7: return {3, 8};
    case 3: case 6: case 13: case 17: return {3, 9};
    case 0: return {3, 10};
    case 2: case 14: case 15: return {3, 11};
    case 8: case 10: case 12: return {3, 12};
    case 11: return {3, 13};
    case 18: case 19: return {3, 14};
    case 9: case 16: return {3, 15};
    default: break;
  }
  stop("assertion failed: unsupported-syntax kind code below 20");
}

}  // namespace vesk
