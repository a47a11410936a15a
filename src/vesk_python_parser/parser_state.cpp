// The parser's core operations: construction, consuming tokens, errors,
// guards and snapshots.
#include "vesk_python_parser/parser_state.h"

#include <memory>

#include "vesk_source_file/char_boundary.h"
#include "vesk_support/stop.h"
#include "vesk_support/thread_kept.h"

namespace vesk {

namespace {

// A scratch whose containers grew beyond this by a large input is freed, not
// kept.
constexpr size_t kKeptScratchBytes = 64 * 1024;

// Counts capacity, not size, since clearing a vector keeps its memory and that is what a spare
// scratch would hold on to.
template <typename T>
size_t held_bytes(const std::vector<T>& stack) {
  return stack.capacity() * sizeof(T);
}

// Empties `scratch` for the next parse; false when it holds too much memory
// to be worth keeping.
bool empty_for_reuse(ParserScratch& scratch) {
  // The grammar leaves its stacks as it found them, so after a finished
  // parse they are empty; a parse cut short by a stop may leave items.
  scratch.expressions.clear();
  scratch.keywords.clear();
  scratch.parameters.clear();
  scratch.name_buffer.clear();
  scratch.string_buffer.clear();
  if (!scratch.long_names.empty()) scratch.long_names.clear();
  // Measured after the clearing, which does not give the capacity back. For the long names only
  // the bucket array is counted, as one pointer per bucket.
  size_t held = held_bytes(scratch.expressions) + held_bytes(scratch.keywords) + held_bytes(scratch.parameters) +
                scratch.name_buffer.capacity() + scratch.string_buffer.capacity() +
                scratch.long_names.bucket_count() * sizeof(void*);
  // The statement stacks are emptied and counted only if the PyParser constructor marked them as
  // used. The flag is reset so that a later parse of a single expression skips this work.
  if (scratch.statements_used) {
    scratch.statements_used = false;
    scratch.statements.clear();
    StatementStacks& s = scratch.statement;
    s.clauses.clear();
    s.handlers.clear();
    s.decorators.clear();
    s.with_items.clear();
    s.with_items_in_parentheses.clear();
    s.cases.clear();
    s.patterns.clear();
    s.pattern_keywords.clear();
    s.aliases.clear();
    s.identifiers.clear();
    s.type_params.clear();
    s.text.clear();
    // The division by eight counts one bit for each element of `with_items_in_parentheses`.
    held += held_bytes(scratch.statements) + held_bytes(s.clauses) + held_bytes(s.handlers) +
            held_bytes(s.decorators) + held_bytes(s.with_items) + held_bytes(s.cases) + held_bytes(s.patterns) +
            held_bytes(s.pattern_keywords) + held_bytes(s.aliases) + held_bytes(s.identifiers) +
            held_bytes(s.type_params) + s.with_items_in_parentheses.capacity() / 8 + s.text.capacity();
  }
  return held <= kKeptScratchBytes;
}

}  // namespace

// This thread's spare scratch: taken by a parser, put back when it ends.
using SpareScratch = ThreadKept<std::unique_ptr<ParserScratch>>;

ScratchOwner::ScratchOwner() {
  if (const SpareScratch::Lease spare = SpareScratch::lend(); spare && *spare) {
    // Takes ownership and leaves the thread's slot empty, so a second parser started meanwhile on
    // this thread gets a scratch of its own.
    scratch_ = spare->release();
  } else {
    scratch_ = new ParserScratch;
    // Twelve entries stay under the size of block the allocator keeps in
    // its per-thread cache (about 1 KB), so a parse of one expression does
    // not pay for a large allocation.
    scratch_->expressions.reserve(12);
  }
}

ScratchOwner::~ScratchOwner() {
  if (scratch_ == nullptr) return;
  // Kept unless the thread has a spare already or it grew large.
  if (const SpareScratch::Lease spare = SpareScratch::lend(); spare && !*spare && empty_for_reuse(*scratch_)) {
    // Hands ownership back to the slot. The return must follow, or the delete below would free
    // memory that the slot still holds.
    spare->reset(scratch_);
    return;
  }
  delete scratch_;
}

// The stack members are references into the scratch, so they are valid only as long as `scratch_`
// holds it. The bracket limit is two below the nesting budget: 200 gives 198, while 0 and 1 give 0
// because the unsigned subtraction would otherwise wrap around.
PyParser::PyParser(std::string_view source, TextSize offset, const ParseOptions& options)
    : source_(source),
      start_offset_(offset),
      options_(options),
      tokens_(source, offset, options.mode),
      depth_remaining_(options.nesting_budget),
      max_bracket_depth_(options.nesting_budget >= 2 ? options.nesting_budget - 2u : 0u),
      expression_stack_((*scratch_).expressions),
      statement_stack_((*scratch_).statements),
      keyword_stack_((*scratch_).keywords),
      parameter_stack_((*scratch_).parameters),
      statement_stacks_((*scratch_).statement),
      name_buffer_((*scratch_).name_buffer),
      string_buffer_((*scratch_).string_buffer),
      long_names_((*scratch_).long_names) {
  // Only module parses have statements to collect.
  if (options.mode == Mode::Module || options.mode == Mode::Ipython) {
    (*scratch_).statements_used = true;
    statement_stack_.reserve(32);
  }
}

// Ranges count bytes, and a bound inside a multi-byte character would cut it apart, so such a
// range stops the parser. The end is compared with the size first.
std::string_view PyParser::src_text(TextRange range) const {
  if (range.end() > source_.size() || !is_char_boundary(source_, range.start()) ||
      !is_char_boundary(source_, range.end()))
    stop("assertion failed: range lies on character boundaries of the source");
  return range.slice(source_);
}

// Stores the number of errors and not the errors themselves. That is enough because later ones are
// appended at the end.
ParserCheckpoint PyParser::checkpoint() const {
  return ParserCheckpoint{tokens_.checkpoint(),      errors_.size(),  unsupported_syntax_errors_.size(),
                          current_token_id_,         prev_token_end_, recovery_context_};
}

// Errors added since the checkpoint are cut off, which is why the lists must not have become
// shorter. The nesting budget and the scratch stacks are not restored, so the caller has to rewind
// with those as they were at the checkpoint.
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
  // The end of the file cannot be consumed. Loops that call this have to test for it first, as
  // too_deeply_nested does.
  if (kind == PyTokenKind::EndOfFile) stop_kind_assertion("!=", kind, PyTokenKind::EndOfFile);
  do_bump(kind);
}

void PyParser::stop_kind_mismatch(PyTokenKind expected) const {
  stop_kind_assertion("==", current_token_kind(), expected);
}

void PyParser::bump_soft_keyword_as_name() {
  if (!at_soft_keyword()) stop("assertion failed: self.at_soft_keyword()");
  // Consumes the token as a Name, for places where a word like `match` is an ordinary identifier.
  do_bump(PyTokenKind::Name);
}

bool PyParser::expect(PyTokenKind kind) {
  if (eat(kind)) return true;
  // The unexpected token is not consumed, so the caller can continue with it. The error names both
  // the expected and the found kind.
  add_error(PyParseErrorType::expected_token(kind, current_token_kind()), current_token_range());
  return false;
}

void PyParser::add_error(PyParseErrorType error, TextRange range) {
  // One error per start position, compared with the latest error only. The first report wins, so
  // callers put the more specific message first and let follow-up errors at the same token drop
  // out.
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
  // Most kinds are recorded when the target is older than the minimum: code 14 needs 3.11, so it
  // is recorded for 3.10 and not for 3.11. Code 4 is the reverse and is recorded from 3.8 on.
  const bool applies = kind.code == 4 ? !target_before(minimum) : target_before(minimum);
  if (applies) add_unsupported_syntax_error(kind, range);
}

void PyParser::too_deeply_nested() {
  // Added before the skipping starts, so the range is the token at which the limit was reached. At
  // the end of the file the grammar's loops find nothing more to read, and the recursion unwinds.
  add_error(PyParseErrorType::Tag::TooDeeplyNested, current_token_range());
  while (!at(PyTokenKind::EndOfFile)) bump_any();
}

// Removes what was pushed above `base` and returns it, so the caller must have noted the height
// before pushing.
ThinList<PyExpr> PyParser::take_expressions(size_t base) { return take_above(expression_stack_, base); }

PyExpr PyParser::placeholder_name() const {
  return ExprName{.range = TextRange::empty(prev_token_end_), .id = Name(), .ctx = ExprContext::Invalid};
}

void ParserProgress::check(const PyParser& parser) {
  const uint32_t id = parser.current_token_id_;
  // Compares token ids between two rounds of one loop. An unchanged id means the round consumed
  // nothing and the loop would run forever, so the parser stops with the text and kind of the
  // token.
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

// Covers every code from 0 to 19, and a larger one stops. A new kind needs an entry here before
// add_unsupported_syntax_error_for_target can be called with it.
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
