// The parser's entry, its token and node helpers, and the tree's shape.
#include "vesk_js_parser/parser.h"

#include <algorithm>

#include "vesk_js_parser/parser_state.h"
#include "vesk_support/stop.h"
#include "vesk_support/thread_kept.h"

namespace vesk {
namespace {

// Runs one parse of a module and shapes its result. parse_js_module checks the length, takes the
// thread's name tables and builds a parser; parse_program then loads the first token and loops
// over top-level items until Eof, after which the error, the identifier list and the name count go
// into the result. The helpers hold one current token in tok_ and gather child lists on the shared
// scratch_ stack above a mark. A failure turns the current token into Eof, which is what ends the
// parsing loops.
constexpr std::string_view kTooDeep = "Too deeply nested";
constexpr std::string_view kTooLong = "Source too long: offsets are 32-bit";

// A thread keeps the name tables of its last parse while they take no more
// than this, so that the next parse writes into memory already mapped
// instead of paying a page fault per 4 KB of fresh table.
constexpr size_t kKeptNameTableBytes = size_t{16} << 20;

// Kept tables that grew past the cap are dropped.
void trim(JsNameInterner& kept) {
  // bytes() counts capacity, which reset() keeps, so one huge program makes the tables too big to
  // keep even if a later parse used little of them.
  if (kept.bytes() > kKeptNameTableBytes) kept = JsNameInterner();
}

}  // namespace

// depth_ starts at the limit, and a negative value means the nesting is too deep. No token is read
// here: tok_ is meaningful only after parse_program's first next().
JsParser::JsParser(std::string_view source, JsArena& arena, JsNameInterner& names, const JsParseOptions& options)
    : lexer_(source, arena), arena_(arena), depth_(options.max_depth), names_(names) {
  context_.await_allowed = true;  // top-level await
  scratch_.reserve(256);
  // Room for a name per 16 bytes of text (a table of 4-byte slots, at most
  // 2 MB up front): one that needs more grows.
  names_.reset(std::min<size_t>(source.size() / 16 + 1, size_t{1} << 18));
  // The first name interned after a reset gets number 0, so this has to run before any name of the
  // source is numbered.
  const uint32_t arguments = names_.intern("arguments");
  VESK_ASSERT(arguments == kJsArgumentsName);
}

// Reports the limit at the token where it was passed. Callers return error_node() at once, which
// unwinds the recursion instead of deepening it.
bool JsParser::Nest::too_deep() {
  if (parser_.depth_ >= 0) return false;
  parser_.fail(parser_.tok_.start, parser_.tok_.end, kTooDeep);
  return true;
}

void JsParser::next() {
  // Saved before tok_ is replaced, because finish() ends nodes here: white space and comments
  // before the new token stay out of the finished node.
  prev_end_ = tok_.end;
  tok_ = lexer_.next();
}

bool JsParser::eat(JsTokenKind kind) {
  if (tok_.kind != kind) return false;
  next();
  return true;
}

bool JsParser::eat_word(JsWord word) {
  if (!at_word(word)) return false;
  next();
  return true;
}

// Consumes nothing on a mismatch. The error leaves Eof as the current token, so callers may carry
// on without testing the outcome.
void JsParser::expect(JsTokenKind kind) {
  if (!eat(kind)) unexpected();
}

void JsParser::expect_word(JsWord word) {
  if (!eat_word(word)) unexpected();
}

// Automatic semicolon insertion: looks at the current token without consuming it, so a `}` or the
// first token of the next line is left for the caller.
bool JsParser::can_insert_semicolon() const {
  return tok_.kind == JsTokenKind::Eof || tok_.kind == JsTokenKind::RBrace || tok_.newline_before;
}

void JsParser::semicolon() {
  if (eat(JsTokenKind::Semicolon) || can_insert_semicolon()) return;
  unexpected();
}

void JsParser::fail(uint32_t start, uint32_t end, std::string_view message) {
  // The scanner keeps the first error, so a later call changes no message. The token still becomes
  // an empty Eof at the same offset, which keeps the positions of nodes made afterwards in range.
  lexer_.fail(start, end, message);
  tok_ = JsToken{.start = tok_.start, .end = tok_.start};
  tok_.kind = JsTokenKind::Eof;
}

void JsParser::fail_at(const JsNode* node, std::string_view message) { fail(node->start, node->end, message); }

void JsParser::unexpected() {
  if (failed()) {
    // Only Eof follows an error, so that every loop ends.
    tok_ = JsToken{.start = tok_.start, .end = tok_.start};
    return;
  }
  std::string_view message = "Unexpected token";
  switch (tok_.kind) {
    case JsTokenKind::Eof: message = "Unexpected end of input"; break;
    case JsTokenKind::Number: case JsTokenKind::BigInt: message = "Unexpected number"; break;
    case JsTokenKind::String: message = "Unexpected string"; break;
    case JsTokenKind::Template: message = "Unexpected template string"; break;
    case JsTokenKind::Identifier:
      // The escape test comes first because an escaped keyword still carries its word: escaped
      // `if` gets the escape message, plain `static` the strict mode one, plain `if` the reserved
      // one. The range test in the next branch needs Implements to Static to stay contiguous in
      // JsWord.
      if (tok_.escaped && is_reserved_in_module(tok_.word)) {
        message = "Keyword must not contain escaped characters";
      } else if (tok_.word >= JsWord::Implements && tok_.word <= JsWord::Static) {
        message = "Unexpected strict mode reserved word";
      } else if (is_reserved_in_module(tok_.word)) {
        message = "Unexpected reserved word";
      } else {
        message = "Unexpected identifier";
      }
      break;
    default: break;
  }
  fail(tok_.start, tok_.end, message);
}

// The node starts out empty at `start`; its end is set by finish() or by hand. An identifier-like
// node's index is its position in identifiers_, so that list may only be appended to.
JsNode* JsParser::make(JsNodeKind kind, uint32_t start) {
  JsNode* node = arena_.make<JsNode>();
  node->kind = kind;
  node->start = start;
  node->end = start;
  if (is_identifier_like(kind)) {
    node->index = static_cast<uint32_t>(identifiers_.size());
    identifiers_.push_back(node);
  }
  return node;
}

JsNode* JsParser::make_name(JsNodeKind kind, const JsToken& token) {
  JsNode* node = make(kind, token.start);
  node->text = token.value;
  node->end = token.end;
  // Property names, labels and private names carry text but no number; per-name state exists for
  // references and bindings.
  if (kind == JsNodeKind::IdentifierReference || kind == JsNodeKind::BindingIdentifier) number_name(node);
  return node;
}

// waiting_names_ is a ring of kNameLag entries, and names older than that count as numbered
// already. With a lag of 8 and 20 names made, entries 12 to 19 are left, in slots 4 to 7 and then
// 0 to 3. Going oldest first keeps the numbers in order of appearance.
void JsParser::number_waiting_names() {
  for (uint32_t i = names_made_ > kNameLag ? names_made_ - kNameLag : 0; i < names_made_; ++i)
    number_waiting_name(waiting_names_[i % kNameLag]);
  names_made_ = 0;
}

// A node that consumed no token would otherwise end before it starts: made at offset 3 when the
// last token ended at 1, it becomes [3, 3).
JsNode* JsParser::finish(JsNode* node) {
  node->end = prev_end_ > node->start ? prev_end_ : node->start;
  return node;
}

// Stands in for a node that could not be parsed, so callers can read `kind` without a null test.
// Calling it without an earlier error rejects the current token.
JsNode* JsParser::error_node() {
  if (!failed()) unexpected();
  JsNode* node = make(JsNodeKind::NullLiteral, tok_.start);
  return node;
}

// Moves the entries above `mark` into the arena: with mark 2 and five entries, the node gets three
// and the stack returns to two. Inner lists must be taken before the outer one is pushed to again.
// Entries may be null, as for array holes.
void JsParser::take_list(JsNode* node, size_t mark) {
  node->count = static_cast<uint32_t>(scratch_.size() - mark);
  node->items = arena_.copy_array(scratch_.data() + mark, node->count);
  scratch_.resize(mark);
}

JsNode* JsParser::parse_program() {
  next();
  JsNode* program = make(JsNodeKind::Program, 0);
  const size_t mark = list_mark();
  while (!at(JsTokenKind::Eof)) {
    if (at_word(JsWord::Export)) {
      push(parse_export_declaration());
    } else if (at_word(JsWord::Import)) {
      // `import(` and `import.` begin expressions, while anything else begins a declaration.
      // Peeking leaves `import` as the current token for whichever parser takes it.
      const JsToken after = lexer_.peek();
      push(after.kind == JsTokenKind::LParen || after.kind == JsTokenKind::Dot ? parse_statement_list_item()
                                                                               : parse_import_declaration());
    } else {
      push(parse_statement_list_item());
    }
  }
  take_list(program, mark);
  finish(program);
  // Has to follow the last name made and precede the reading of name_count(), or the names still
  // in the ring would stay unnumbered.
  number_waiting_names();
  return program;
}

JsParsedProgram parse_js_module(std::string_view source, const JsParseOptions& options) {
  JsParsedProgram result;
  // max_source_bytes is 64 bits wide and may be set above the offset range, hence the second test.
  // The program node is made straight in the arena here, because no parser exists yet and the
  // result must not hold a null program.
  if (source.size() > options.max_source_bytes || source.size() > UINT32_MAX) {
    result.errors.push_back({0, 0, std::string(kTooLong)});
    JsNode* program = result.arena.make<JsNode>();
    program->kind = JsNodeKind::Program;
    result.program = program;
    return result;
  }
  // The thread's name tables, or a fresh set if they are already taken.
  ThreadKept<JsNameInterner>::Scratch names(&trim);
  JsParser parser(source, result.arena, *names, options);
  JsNode* program = parser.parse_program();
  if (parser.lexer().failed()) {
    const JsRecordedError& recorded = parser.lexer().error();
    result.errors.push_back({recorded.start, recorded.end, std::string(recorded.message)});
  } else {
    // finish() ended the program at its last token; a successful parse widens it over trailing
    // space and comments.
    program->end = static_cast<uint32_t>(source.size());
  }
  result.program = program;
  // Read before the move on the next line empties the parser's list.
  result.identifier_count = static_cast<uint32_t>(parser.identifiers().size());
  result.identifiers = std::move(parser.identifiers());
  result.name_count = parser.name_count();
  return result;
}

size_t js_children_in_order(const JsNode& node, JsNode** out) {
  size_t n = 0;
  auto add = [&](JsNode* child) {
    if (child) out[n++] = child;
  };
  auto add_list = [&] {
    for (uint32_t i = 0; i < node.count; ++i) add(node.items[i]);
  };
  switch (node.kind) {
    // The list lies between `a` and the rest: an arrow function's parameters come before its body,
    // which is in `b`.
    case JsNodeKind::FunctionDeclaration:
    case JsNodeKind::FunctionExpression:
    case JsNodeKind::ArrowFunctionExpression:
    case JsNodeKind::ExportNamedDeclaration:
      add(node.a);
      add_list();
      add(node.b);
      add(node.c);
      add(node.d);
      break;
    case JsNodeKind::ImportDeclaration:
      add_list();
      add(node.a);
      add(node.b);
      add(node.c);
      add(node.d);
      break;
    case JsNodeKind::Property:
      // A shorthand property's key and value are one spelling: the value only.
      if (!node.has(kJsShorthand)) add(node.a);
      add(node.b);
      break;
    // `import { x }` and `export { x }` name one spelling twice: the local
    // name only.
    case JsNodeKind::ImportSpecifier:
      // Equal starts mean both nodes came from one token. `x as y` has two starts, so both names
      // are listed.
      if (!(node.a && node.b && node.a->start == node.b->start)) add(node.a);
      add(node.b);
      break;
    case JsNodeKind::ExportSpecifier:
      add(node.a);
      if (!(node.a && node.b && node.a->start == node.b->start)) add(node.b);
      break;
    default:
      add(node.a);
      add(node.b);
      add(node.c);
      add(node.d);
      add_list();
      break;
  }
  return n;
}

// The macro turns each enumerator into its own spelling. With no default case, compilers that
// check switches over enums can point out a kind missing here; "?" answers a value outside the
// list.
std::string_view js_node_kind_name(JsNodeKind kind) {
  switch (kind) {
#define VESK_JS_KIND(name) \
  case JsNodeKind::name:   \
    return #name;
    VESK_JS_KIND(IdentifierReference) VESK_JS_KIND(BindingIdentifier) VESK_JS_KIND(PropertyName)
    VESK_JS_KIND(LabelIdentifier) VESK_JS_KIND(PrivateName) VESK_JS_KIND(Program)
    VESK_JS_KIND(ExpressionStatement) VESK_JS_KIND(BlockStatement) VESK_JS_KIND(EmptyStatement)
    VESK_JS_KIND(DebuggerStatement) VESK_JS_KIND(ReturnStatement) VESK_JS_KIND(BreakStatement)
    VESK_JS_KIND(ContinueStatement) VESK_JS_KIND(ThrowStatement) VESK_JS_KIND(IfStatement)
    VESK_JS_KIND(SwitchStatement) VESK_JS_KIND(SwitchCase) VESK_JS_KIND(WhileStatement)
    VESK_JS_KIND(DoWhileStatement) VESK_JS_KIND(ForStatement) VESK_JS_KIND(ForInStatement)
    VESK_JS_KIND(ForOfStatement) VESK_JS_KIND(LabeledStatement) VESK_JS_KIND(TryStatement)
    VESK_JS_KIND(CatchClause) VESK_JS_KIND(VariableDeclaration) VESK_JS_KIND(VariableDeclarator)
    VESK_JS_KIND(FunctionDeclaration) VESK_JS_KIND(ClassDeclaration) VESK_JS_KIND(ImportDeclaration)
    VESK_JS_KIND(ImportSpecifier) VESK_JS_KIND(ImportDefaultSpecifier) VESK_JS_KIND(ImportNamespaceSpecifier)
    VESK_JS_KIND(ImportAttributes) VESK_JS_KIND(ImportAttribute) VESK_JS_KIND(ExportNamedDeclaration)
    VESK_JS_KIND(ExportSpecifier) VESK_JS_KIND(ExportDefaultDeclaration) VESK_JS_KIND(ExportAllDeclaration)
    VESK_JS_KIND(ThisExpression) VESK_JS_KIND(Super) VESK_JS_KIND(NullLiteral) VESK_JS_KIND(BooleanLiteral)
    VESK_JS_KIND(NumericLiteral) VESK_JS_KIND(BigIntLiteral) VESK_JS_KIND(StringLiteral)
    VESK_JS_KIND(RegExpLiteral) VESK_JS_KIND(TemplateLiteral) VESK_JS_KIND(TemplateElement)
    VESK_JS_KIND(TaggedTemplate) VESK_JS_KIND(ArrayExpression) VESK_JS_KIND(ObjectExpression)
    VESK_JS_KIND(Property) VESK_JS_KIND(SpreadElement) VESK_JS_KIND(FunctionExpression)
    VESK_JS_KIND(ArrowFunctionExpression) VESK_JS_KIND(ClassExpression) VESK_JS_KIND(MethodDefinition)
    VESK_JS_KIND(PropertyDefinition) VESK_JS_KIND(StaticBlock) VESK_JS_KIND(UnaryExpression)
    VESK_JS_KIND(UpdateExpression) VESK_JS_KIND(BinaryExpression) VESK_JS_KIND(LogicalExpression)
    VESK_JS_KIND(AssignmentExpression) VESK_JS_KIND(ConditionalExpression) VESK_JS_KIND(SequenceExpression)
    VESK_JS_KIND(CallExpression) VESK_JS_KIND(NewExpression) VESK_JS_KIND(MemberExpression)
    VESK_JS_KIND(ChainExpression) VESK_JS_KIND(ParenthesizedExpression) VESK_JS_KIND(YieldExpression)
    VESK_JS_KIND(AwaitExpression) VESK_JS_KIND(MetaProperty) VESK_JS_KIND(ImportExpression)
    VESK_JS_KIND(ObjectPattern) VESK_JS_KIND(ArrayPattern) VESK_JS_KIND(AssignmentPattern)
    VESK_JS_KIND(RestElement)
#undef VESK_JS_KIND
  }
  return "?";
}

}  // namespace vesk
