// The node table's encoding and lookup, and the numbering walk over a module.
#include "vesk_python_ast/node_index_table.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <variant>

#include "vesk_python_ast/mod.h"
#include "vesk_support/stop.h"

namespace vesk {
namespace {

// Walks a module body in pre-order and builds the table that leads from a stored index back to its
// node. Numbering keeps pending nodes on its own stack and hands each popped one to a NodeIndexer,
// whose flush() packs the collected entries into a block: offsets from a base address with the tag
// in the low five bits, or whole addresses where such offsets do not work. lookup() undoes the
// packing, and node_of_entry() turns tag and address into a NodeRef. The table holds plain
// addresses, so the tree must stay in place while the table is used.
constexpr uint64_t kRawSpread = uint64_t{1} << 61;

// Appends values of `width` bits (1 <= width <= 64; each value fits) to a
// run of zeroed words, low bits first, a whole word at a time.
class BitWriter {
 public:
  // `words` must have room for the total bit count rounded up to whole words; no bound is checked
  // here.
  BitWriter(uint64_t* words, unsigned width) : out_(words), width_(width) {}

  void put(uint64_t value) {
    // `filled_` is below 64 on entry, so the shift is defined; bits pushed past the top are
    // recovered from `value` below.
    acc_ |= value << filled_;
    filled_ += width_;
    if (filled_ >= 64) {
      *out_++ = acc_;
      // With width 10 and 60 bits filled, the word takes the low 4 bits of the value, `filled_`
      // becomes 6, and value >> 4 starts the next word. The zero case is separate because for
      // width 64 the shift would be by 64, which is undefined.
      filled_ -= 64;
      // The bits of `value` that did not fit (none when it ended the word).
      acc_ = filled_ == 0 ? 0 : value >> (width_ - filled_);
    }
  }
  /// Stores the last, partial word.
  void finish() {
    // When the last value ended a word exactly, `out_` already points past the run, so nothing may
    // be written.
    if (filled_ != 0) *out_ = acc_;
  }

 private:
  uint64_t* out_;
  uint64_t acc_ = 0;
  unsigned width_;
  unsigned filled_ = 0;
};

// Declared without a body: a record type that is added to the walk but has no VESK_RECORD_TAG line
// does not build.
template <class R>
constexpr NodeTag record_tag();

#define VESK_RECORD_TAG(Record, Tag) \
  template <>                        \
  constexpr NodeTag record_tag<Record>() { return NodeTag::Tag; }
VESK_RECORD_TAG(ExceptHandler, ExceptHandler)
VESK_RECORD_TAG(PatternArguments, PatternArguments)
VESK_RECORD_TAG(PatternKeyword, PatternKeyword)
VESK_RECORD_TAG(Comprehension, Comprehension)
VESK_RECORD_TAG(Arguments, Arguments)
VESK_RECORD_TAG(Parameters, Parameters)
VESK_RECORD_TAG(Parameter, Parameter)
VESK_RECORD_TAG(ParameterWithDefault, ParameterWithDefault)
VESK_RECORD_TAG(Keyword, Keyword)
VESK_RECORD_TAG(Alias, Alias)
VESK_RECORD_TAG(WithItem, WithItem)
VESK_RECORD_TAG(MatchCase, MatchCase)
VESK_RECORD_TAG(Decorator, Decorator)
VESK_RECORD_TAG(ElifElseClause, ElifElseClause)
VESK_RECORD_TAG(TypeParams, TypeParams)
VESK_RECORD_TAG(FString, FString)
VESK_RECORD_TAG(TString, TString)
VESK_RECORD_TAG(StringLiteral, StringLiteral)
VESK_RECORD_TAG(BytesLiteral, BytesLiteral)
VESK_RECORD_TAG(Identifier, Identifier)
#undef VESK_RECORD_TAG

// One node waiting on the walk's stack: its table entry.
struct WalkItem {
  // For statements, expressions, patterns, type parameters and interpolated elements this is the
  // address of the union object, not of the record inside it; node_of_entry() casts it back on
  // that basis.
  const void* address;
  NodeTag tag;
};

// The numbering walk: pops a node, enters it, and pushes its children so
// that the first child is popped next. Every record type has an overload of
// `children`; a kind without one fails to compile.
class Numbering {
 public:
  explicit Numbering(NodeIndexer& indexer) : indexer_(indexer), stack_(kInitialStack) {
    // These pointers refer to this object's own `stack_` buffer, so a copied Numbering would still
    // point into the original's.
    bottom_ = top_ = stack_.data();
    limit_ = bottom_ + stack_.size();
  }

  // The body is pushed last to first so that its first statement is popped first. Nesting depth
  // uses the vector rather than the call stack.
  void run(const ThinList<PyStmt>& body) {
    for (uint32_t i = body.size(); i-- > 0;) push(&body[i], NodeTag::Stmt);
    while (top_ != bottom_) {
      // Copied out because the first child pushed overwrites the popped slot, while operator()
      // still needs the tag and address. The height below is kept as an offset, not a pointer,
      // since grow() may move the buffer.
      current_ = *--top_;
      // The children are pushed in source order above this height, then
      // turned around so that the first is popped next.
      const size_t base = static_cast<size_t>(top_ - bottom_);
      const void* address = current_.address;
      // The four unions dispatch through their own visit(); the other tags first become a NodeRef.
      // Both ways lead to operator() with the concrete record.
      switch (current_.tag) {
        case NodeTag::Stmt: static_cast<const PyStmt*>(address)->visit(*this); break;
        case NodeTag::Expr: static_cast<const PyExpr*>(address)->visit(*this); break;
        case NodeTag::Pattern: static_cast<const Pattern*>(address)->visit(*this); break;
        case NodeTag::TypeParam: static_cast<const TypeParam*>(address)->visit(*this); break;
        default: visit_node(node_of_entry(current_.tag, address), *this); break;
      }
      // Children a, b, c lie as a b c and become c b a, so a is popped next. Its own children then
      // go above b, which finishes the whole subtree of a before b gets its index.
      std::reverse(bottom_ + base, top_);
    }
  }

  template <class R>
  void operator()(const R& record) {
    // The entry keeps the address that was pushed, while the index cell comes from the record
    // itself; for a union these are different objects.
    indexer_.enter(current_.tag, current_.address, record.node_index);
    children(record);
  }

 private:
  // Statements.
  void children(const StmtFunctionDef& n) {
    // The order of the add() calls in each overload decides the numbering, so it follows the
    // source: decorators stand before the name, and the return annotation before the body.
    add(n.decorator_list);
    add(n.name);
    add(n.type_params);
    add(n.parameters);
    add(n.returns);
    add(n.body);
  }
  void children(const StmtClassDef& n) {
    add(n.decorator_list);
    add(n.name);
    add(n.type_params);
    add(n.arguments);
    add(n.body);
  }
  void children(const StmtReturn& n) { add(n.value); }
  void children(const StmtDelete& n) { add(n.targets); }
  void children(const StmtTypeAlias& n) {
    add(n.name);
    add(n.type_params);
    add(n.value);
  }
  void children(const StmtAssign& n) {
    add(n.targets);
    add(n.value);
  }
  void children(const StmtAugAssign& n) {
    add(n.target);
    add(n.value);
  }
  void children(const StmtAnnAssign& n) {
    add(n.target);
    add(n.annotation);
    add(n.value);
  }
  void children(const StmtFor& n) {
    add(n.target);
    add(n.iter);
    add(n.body);
    add(n.orelse);
  }
  void children(const StmtWhile& n) {
    add(n.test);
    add(n.body);
    add(n.orelse);
  }
  void children(const StmtIf& n) {
    add(n.test);
    add(n.body);
    add(n.elif_else_clauses);
  }
  void children(const StmtWith& n) {
    add(n.items);
    add(n.body);
  }
  void children(const StmtMatch& n) {
    add(n.subject);
    add(n.cases);
  }
  void children(const StmtRaise& n) {
    add(n.exc);
    add(n.cause);
  }
  void children(const StmtTry& n) {
    add(n.body);
    add(n.handlers);
    add(n.orelse);
    add(n.finalbody);
  }
  void children(const StmtAssert& n) {
    add(n.test);
    add(n.msg);
  }
  void children(const StmtImport& n) { add(n.names); }
  void children(const StmtImportFrom& n) {
    add(n.module);
    add(n.names);
  }
  void children(const StmtGlobal& n) { add(n.names); }
  void children(const StmtNonlocal& n) { add(n.names); }
  void children(const StmtExpr& n) { add(n.value); }
  void children(const StmtPass&) {}
  void children(const StmtBreak&) {}
  void children(const StmtContinue&) {}
  void children(const StmtIpyEscapeCommand&) {}

  // Companions of statements.
  void children(const Decorator& n) { add(n.expression); }
  void children(const TypeParams& n) { add(n.type_params); }
  void children(const TypeParamTypeVar& n) {
    add(n.name);
    add(n.bound);
    add(n.default_);
  }
  void children(const TypeParamTypeVarTuple& n) {
    add(n.name);
    add(n.default_);
  }
  void children(const TypeParamParamSpec& n) {
    add(n.name);
    add(n.default_);
  }
  void children(const ElifElseClause& n) {
    // An `else` clause has no test and contributes only its body.
    if (n.test) add(*n.test);
    add(n.body);
  }
  void children(const WithItem& n) {
    add(n.context_expr);
    add(n.optional_vars);
  }
  void children(const MatchCase& n) {
    add(n.pattern);
    add(n.guard);
    add(n.body);
  }
  void children(const ExceptHandler& n) {
    add(n.type);
    add(n.name);
    add(n.body);
  }
  void children(const Alias& n) {
    add(n.name);
    add(n.asname);
  }

  // Expressions.
  void children(const ExprBoolOp& n) { add(n.values); }
  void children(const ExprNamed& n) {
    add(n.target);
    add(n.value);
  }
  void children(const ExprBinOp& n) {
    add(n.left);
    add(n.right);
  }
  void children(const ExprUnaryOp& n) { add(n.operand); }
  void children(const ExprLambda& n) {
    add(n.parameters);
    add(n.body);
  }
  void children(const ExprIf& n) {
    // Python writes `body if test else orelse`, so the body is numbered before the test.
    add(n.body);
    add(n.test);
    add(n.orelse);
  }
  void children(const ExprDict& n) {
    for (const DictItem& item : n.items) {
      // An entry without a key, as in `{**other}`, contributes only its value.
      if (item.key) add(*item.key);
      add(item.value);
    }
  }
  void children(const ExprSet& n) { add(n.elts); }
  void children(const ExprListComp& n) {
    add(n.elt);
    add(n.generators);
  }
  void children(const ExprSetComp& n) {
    add(n.elt);
    add(n.generators);
  }
  void children(const ExprDictComp& n) {
    add(n.key);
    add(n.value);
    add(n.generators);
  }
  void children(const ExprGenerator& n) {
    add(n.elt);
    add(n.generators);
  }
  void children(const ExprAwait& n) { add(n.value); }
  void children(const ExprYield& n) { add(n.value); }
  void children(const ExprYieldFrom& n) { add(n.value); }
  void children(const ExprCompare& n) {
    add(n.left);
    add(n.comparators);
  }
  void children(const ExprCall& n) {
    add(n.func);
    add(n.arguments);
  }
  void children(const ExprFString& n) {
    // Visiting the variant pushes the alternative it holds, so the entry gets that record's own
    // tag and address instead of the variant's.
    for (const FStringPart& part : n.value.parts()) std::visit([this](const auto& p) { add(p); }, part);
  }
  void children(const ExprTString& n) { add_all(n.value.parts()); }
  void children(const ExprStringLiteral& n) { add_all(n.value.parts()); }
  void children(const ExprBytesLiteral& n) { add_all(n.value.parts()); }
  void children(const ExprNumberLiteral&) {}
  void children(const ExprBooleanLiteral&) {}
  void children(const ExprNoneLiteral&) {}
  void children(const ExprEllipsisLiteral&) {}
  void children(const ExprAttribute& n) {
    add(n.value);
    add(n.attr);
  }
  void children(const ExprSubscript& n) {
    add(n.value);
    add(n.slice);
  }
  void children(const ExprStarred& n) { add(n.value); }
  void children(const ExprName&) {}
  void children(const ExprList& n) { add(n.elts); }
  void children(const ExprTuple& n) { add(n.elts); }
  void children(const ExprSlice& n) {
    add(n.lower);
    add(n.upper);
    add(n.step);
  }
  void children(const ExprIpyEscapeCommand&) {}

  // Companions of expressions.
  void children(const Arguments& n) {
    // Positional arguments and keywords are stored in two lists but can alternate in source: `f(a,
    // k=1, *b)` has a and *b in one list and k in the other, and is numbered a, k, *b.
    interleave_by_start(n.args, n.keywords, [](const Keyword& k) { return k.range.start(); },
                        [](const PyExpr& e) { return e.range().start(); });
  }
  void children(const Keyword& n) {
    add(n.arg);
    add(n.value);
  }
  void children(const Comprehension& n) {
    add(n.target);
    add(n.iter);
    add(n.ifs);
  }
  void children(const Parameters& n) {
    // Parameters are stored by group, so the iterator supplies the source order. A variadic one
    // such as `*args` is pushed as a bare Parameter, the others as ParameterWithDefault.
    ParametersInSourceOrder parameters(n);
    while (auto parameter = parameters.next()) {
      if (parameter->variadic()) {
        add(*parameter->variadic());
      } else {
        add(*parameter->with_default());
      }
    }
  }
  void children(const ParameterWithDefault& n) {
    add(n.parameter);
    add(n.default_);
  }
  void children(const Parameter& n) {
    add(n.name);
    add(n.annotation);
  }

  // Strings.
  void children(const StringLiteral&) {}
  void children(const BytesLiteral&) {}
  void children(const FString& n) { add(n.elements); }
  void children(const TString& n) { add(n.elements); }
  void children(const InterpolatedStringLiteralElement&) {}
  void children(const InterpolatedElement& n) {
    // In `f"{x:>5}"` the interpolation is followed by x and then by the literal element `>5`.
    add(n.expression);
    // The format spec itself takes no index: its elements follow directly.
    if (n.format_spec) add(n.format_spec->elements);
  }

  // Patterns.
  void children(const PatternMatchValue& n) { add(n.value); }
  void children(const PatternMatchSingleton&) {}
  void children(const PatternMatchSequence& n) { add(n.patterns); }
  void children(const PatternMatchMapping& n) {
    // Keys and patterns alternate in source, so they are added pairwise. Lists of unequal length
    // lose nothing: two keys and one pattern give key 0, pattern 0, key 1, then the rest name.
    const uint32_t pairs = std::min(n.keys.size(), n.patterns.size());
    for (uint32_t i = 0; i < pairs; ++i) {
      add(n.keys[i]);
      add(n.patterns[i]);
    }
    for (uint32_t i = pairs; i < n.keys.size(); ++i) add(n.keys[i]);
    for (uint32_t i = pairs; i < n.patterns.size(); ++i) add(n.patterns[i]);
    add(n.rest);
  }
  void children(const PatternMatchClass& n) {
    add(n.cls);
    add(n.arguments);
  }
  void children(const PatternArguments& n) {
    // Merged by start offset in the same way as call arguments.
    interleave_by_start(n.patterns, n.keywords, [](const PatternKeyword& k) { return k.range.start(); },
                        [](const Pattern& p) { return p.range().start(); });
  }
  void children(const PatternKeyword& n) {
    add(n.attr);
    add(n.pattern);
  }
  void children(const PatternMatchStar& n) { add(n.name); }
  void children(const PatternMatchAs& n) {
    add(n.pattern);
    add(n.name);
  }
  void children(const PatternMatchOr& n) { add(n.patterns); }

  void children(const Identifier&) {}

  // Never on the stack: the walk starts below the module, and a format
  // specification is stepped over.
  [[noreturn]] void children(const ModModule&) { never_numbered(); }
  [[noreturn]] void children(const ModExpression&) { never_numbered(); }
  [[noreturn]] void children(const InterpolatedStringFormatSpec&) { never_numbered(); }
  [[noreturn]] static void never_numbered() { stop("node numbering reached a node kind that takes no index"); }

  // A type without its own overload matches this template exactly, which also prevents an implicit
  // conversion from quietly choosing another overload.
  template <class R>
  void children(const R&) = delete;

  void push(const void* address, NodeTag tag) {
    // Growing comes before the write, so `top_` may equal `limit_` between pushes.
    if (top_ == limit_) [[unlikely]] grow();
    *top_++ = WalkItem{address, tag};
  }
  [[gnu::noinline]] void grow() {
    // The height must be taken before the resize, which may move the buffer and leave all three
    // pointers stale. `stack_.size()` is the number of usable slots, not of pending nodes: 1024
    // becomes 2048 on the first growth.
    const size_t size = static_cast<size_t>(top_ - bottom_);
    stack_.resize(stack_.size() * 2);
    bottom_ = stack_.data();
    top_ = bottom_ + size;
    limit_ = bottom_ + stack_.size();
  }

  // The address of `n` goes on the stack and later into the table, so `n` must be an object inside
  // the tree, never a temporary.
  void add(const PyStmt& n) { push(&n, NodeTag::Stmt); }
  void add(const PyExpr& n) { push(&n, NodeTag::Expr); }
  void add(const Pattern& n) { push(&n, NodeTag::Pattern); }
  void add(const TypeParam& n) { push(&n, NodeTag::TypeParam); }
  void add(const InterpolatedStringElement& n) { push(&n, NodeTag::InterpolatedElement); }
  template <class R>
    requires is_node_record<R>
  void add(const R& n) {
    push(&n, record_tag<R>());
  }
  template <class T>
  void add(const Box<T>& n) {
    add(*n);
  }
  template <class T>
  void add(const OptBox<T>& n) {
    // An absent optional child takes no index and leaves no gap in the numbering.
    if (n) add(*n);
  }
  template <class T>
  void add(const std::optional<T>& n) {
    if (n) add(*n);
  }
  template <class T>
  void add(const ThinList<T>& n) {
    add_all(n.span());
  }
  template <class T>
  void add_all(std::span<const T> nodes) {
    for (const T& node : nodes) add(node);
  }

  // The positional entries, each after the keywords that start before it,
  // then the remaining keywords.
  template <class Positional, class Named, class NamedStart, class PositionalStart>
  void interleave_by_start(const ThinList<Positional>& positional, const ThinList<Named>& named,
                           NamedStart named_start, PositionalStart positional_start) {
    // One cursor runs through `named` across all positional entries, so each keyword is added
    // once. The result is in source order only if both lists are sorted by start; on equal starts
    // the positional entry goes first.
    uint32_t k = 0;
    for (const Positional& entry : positional) {
      const TextSize start = positional_start(entry);
      while (k < named.size() && named_start(named[k]) < start) add(named[k++]);
      add(entry);
    }
    while (k < named.size()) add(named[k++]);
  }

  // Enough for the pending nodes of most modules without growing.
  static constexpr size_t kInitialStack = 1024;

  NodeIndexer& indexer_;
  // The entry popped last. visit() passes only the record, so operator() reads the tag and address
  // from here.
  WalkItem current_{};
  // The pending nodes: stack_[0 .. top_ - bottom_), bottom_ = stack_.data().
  std::vector<WalkItem> stack_;
  // bottom_ <= top_ <= limit_ holds throughout; `top_` is one past the last pending node, and top_
  // == bottom_ ends the walk.
  WalkItem* bottom_;
  WalkItem* top_;
  WalkItem* limit_;
};

}  // namespace

// The tag alone decides the cast, so it must be the one stored together with this address; a
// mismatched pair would read the memory as the wrong type.
NodeRef node_of_entry(NodeTag tag, const void* address) {
  switch (tag) {
    case NodeTag::Stmt: return NodeRef(*static_cast<const PyStmt*>(address));
    case NodeTag::Expr: return NodeRef(*static_cast<const PyExpr*>(address));
    case NodeTag::Pattern: return NodeRef(*static_cast<const Pattern*>(address));
    case NodeTag::TypeParam: return NodeRef(*static_cast<const TypeParam*>(address));
    case NodeTag::InterpolatedElement:
      // The variant is opened here so that the NodeRef refers to the element it holds.
      return std::visit([](const auto& element) { return NodeRef(element); },
                        *static_cast<const InterpolatedStringElement*>(address));
    case NodeTag::ExceptHandler: return NodeRef(*static_cast<const ExceptHandler*>(address));
    case NodeTag::PatternArguments: return NodeRef(*static_cast<const PatternArguments*>(address));
    case NodeTag::PatternKeyword: return NodeRef(*static_cast<const PatternKeyword*>(address));
    case NodeTag::Comprehension: return NodeRef(*static_cast<const Comprehension*>(address));
    case NodeTag::Arguments: return NodeRef(*static_cast<const Arguments*>(address));
    case NodeTag::Parameters: return NodeRef(*static_cast<const Parameters*>(address));
    case NodeTag::Parameter: return NodeRef(*static_cast<const Parameter*>(address));
    case NodeTag::ParameterWithDefault: return NodeRef(*static_cast<const ParameterWithDefault*>(address));
    case NodeTag::Keyword: return NodeRef(*static_cast<const Keyword*>(address));
    case NodeTag::Alias: return NodeRef(*static_cast<const Alias*>(address));
    case NodeTag::WithItem: return NodeRef(*static_cast<const WithItem*>(address));
    case NodeTag::MatchCase: return NodeRef(*static_cast<const MatchCase*>(address));
    case NodeTag::Decorator: return NodeRef(*static_cast<const Decorator*>(address));
    case NodeTag::ElifElseClause: return NodeRef(*static_cast<const ElifElseClause*>(address));
    case NodeTag::TypeParams: return NodeRef(*static_cast<const TypeParams*>(address));
    case NodeTag::FString: return NodeRef(*static_cast<const FString*>(address));
    case NodeTag::TString: return NodeRef(*static_cast<const TString*>(address));
    case NodeTag::StringLiteral: return NodeRef(*static_cast<const StringLiteral*>(address));
    case NodeTag::BytesLiteral: return NodeRef(*static_cast<const BytesLiteral*>(address));
    case NodeTag::Identifier: return NodeRef(*static_cast<const Identifier*>(address));
  }
  // Reached for a tag value without a case: five bits can hold up to 31, and the switch names
  // fewer tags than that.
  stop("node table entry has an unknown tag");
}

// Packs the pending entries into one block. Apart from the last, every block must hold
// kBlockEntries entries, because entry() and size() find positions by dividing and multiplying
// with that number.
void NodeIndexer::flush() {
  if (pending_count_ == 0) return;
  std::vector<uint64_t>& words = table_.words;
  const size_t w = words.size();
  // A block stores its word offset in 32 bits, so a larger offset would be cut off by the casts
  // below.
  if (w > std::numeric_limits<uint32_t>::max()) stop("indexed AST bitstream should fit in u32 words");
  const auto count = static_cast<uint8_t>(pending_count_);
  uint64_t lo = std::numeric_limits<uint64_t>::max(), hi = 0;
  bool aligned = true;
  for (uint32_t i = 0; i < pending_count_; ++i) {
    const auto address = reinterpret_cast<uint64_t>(pending_[i].address);
    lo = std::min(lo, address);
    hi = std::max(hi, address);
    // Offsets are stored divided by 4, so a single address that is not a multiple of 4 sends the
    // whole block to the raw form.
    aligned &= address % 4 == 0;
  }
  // A spread below 2^61 gives a divided offset of at most 59 bits, which with the 5 tag bits still
  // fits the 64 that BitWriter can take.
  if (aligned && hi - lo < kRawSpread) {
    // For addresses 0x1000 and 0x1010 the spread is 16, divided by 4 is 4, which needs 3 bits, so
    // each entry takes 8. A block with one entry has spread 0 and needs only the 5 tag bits.
    const auto bits = static_cast<uint8_t>(5 + std::bit_width((hi - lo) / 4));
    table_.blocks.push_back({lo, static_cast<uint32_t>(w), bits, count, 0});
    // Rounded up to whole words: 3 entries of 30 bits make 90 bits and take 2 words.
    words.resize(w + (uint64_t{count} * bits + 63) / 64, 0);
    BitWriter out(words.data() + w, bits);
    // Multiplying by 32 leaves the low five bits free for the tag: 0x1010 over base 0x1000 becomes
    // 4 * 32 + tag. A tag of 32 or more would spill into the offset.
    for (uint32_t i = 0; i < pending_count_; ++i)
      out.put((reinterpret_cast<uint64_t>(pending_[i].address) - lo) / 4 * 32 + static_cast<uint64_t>(pending_[i].tag));
    out.finish();
  } else {
    // The raw form stores `count` full addresses, one per word, followed by the tags packed in 5
    // bits each; the base is unused and stays 0.
    table_.blocks.push_back({0, static_cast<uint32_t>(w), 5, count, 1});
    words.resize(w + count + (uint64_t{count} * 5 + 63) / 64, 0);
    for (uint32_t i = 0; i < pending_count_; ++i) words[w + i] = reinterpret_cast<uint64_t>(pending_[i].address);
    BitWriter tags(words.data() + w + count, 5);
    for (uint32_t i = 0; i < pending_count_; ++i) tags.put(static_cast<uint64_t>(pending_[i].tag));
    tags.finish();
  }
  pending_count_ = 0;
}

NodeIndexTable NodeIndexer::finish() {
  // The table is moved out below, so an indexer can be finished only once.
  if (finished_) stop("top-level AST visitor should collect indexed nodes");
  // The last block is usually partial and would be missing from the table without this flush; it
  // must also come before the vectors are trimmed.
  flush();
  finished_ = true;
  table_.blocks.shrink_to_fit();
  table_.words.shrink_to_fit();
  return std::move(table_);
}

uint32_t NodeIndexTable::size() const {
  // Needed before `blocks.back()`, which is undefined on an empty vector.
  if (blocks.empty()) return 0;
  // Only the last block may be partial: three blocks ending with one of 7 entries give 2 *
  // kBlockEntries + 7.
  return static_cast<uint32_t>((blocks.size() - 1) * NodeIndexer::kBlockEntries + blocks.back().count);
}

// `e` is the zero-based index and must be below size(); it is not checked here, but lookup() does
// so before calling.
NodeEntry NodeIndexTable::entry(uint32_t e) const {
  const NodeBlock& block = blocks[e / NodeIndexer::kBlockEntries];
  const uint32_t slot = e % NodeIndexer::kBlockEntries;
  if (block.raw) {
    // The tags start after the `count` address words: with word offset 10, count 3 and slot 2, the
    // tag is at bit 64 * 13 + 10 = 842.
    const auto tag = bits_at(uint64_t{64} * (block.word_offset + block.count) + uint64_t{5} * slot, 5);
    return {static_cast<NodeTag>(tag), reinterpret_cast<const void*>(words[block.word_offset + slot])};
  }
  // Reverses the packing in flush(): with 8-bit entries over base 0x1000, the value 4 * 32 + tag
  // gives back the tag as the remainder and 0x1000 + 4 * 4 = 0x1010 as the address.
  const uint64_t value = bits_at(uint64_t{64} * block.word_offset + uint64_t{slot} * block.bits, block.bits);
  return {static_cast<NodeTag>(value % 32), reinterpret_cast<const void*>(block.base + value / 32 * 4)};
}

NodeRef NodeIndexTable::lookup(uint32_t stored) const {
  // Takes the stored form k + 1, so stored 1 is entry 0. Zero and values past the table, which
  // include the unset form for any table of ordinary size, give an empty NodeRef instead of a
  // stop.
  if (stored == 0 || stored - 1 >= size()) return NodeRef();
  const NodeEntry found = entry(stored - 1);
  return node_of_entry(found.tag, found.address);
}

NodeIndexTable number_module_nodes(const ThinList<PyStmt>& body, NodeIndexer& indexer) {
  // The walk must be complete before finish(), which moves the table out. The caller's indexer is
  // spent afterwards, and a second call with it stops.
  Numbering(indexer).run(body);
  return indexer.finish();
}

NodeIndexTable number_module_nodes(const ThinList<PyStmt>& body) {
  NodeIndexer indexer;
  return number_module_nodes(body, indexer);
}

}  // namespace vesk
