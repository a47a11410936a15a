// Building the comparable form of an expression, its arena, and its equality.
//
// The builder keeps an explicit stack of (syntax node, form slot) pairs. It
// converts one expression record at a time: scalars and texts at once, and
// each child expression (and each interpolation, which nest through format
// specifications) as a slot in the arena whose conversion is pushed. Slots
// never move, so the form is built in place and never recurses on depth.
#include "vesk_python_ast/comparable.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "vesk_python_ast/comparable_fields.h"
#include "vesk_python_ast/equality_walk.h"
#include "vesk_python_ast/walk_stack.h"

namespace vesk {

namespace c = comparable;

static_assert(std::is_trivially_destructible_v<c::Expr>, "the arena never runs destructors");
static_assert(std::is_trivially_destructible_v<c::InterpolatedElement>);
static_assert(std::is_trivially_destructible_v<c::ComparableParameters>);

/// One block of the arena; its bytes follow the header.
struct ComparableExpr::Chunk {
  Chunk* next;
  size_t size;
};

// Taking both pointers leaves the source with no chunks to free and a null root, so root() and the
// comparisons must not be used on it afterwards. The chunks stay where they are, which keeps every
// pointer inside the form valid.
ComparableExpr::ComparableExpr(ComparableExpr&& other) noexcept
    : chunks_(std::exchange(other.chunks_, nullptr)), root_(std::exchange(other.root_, nullptr)) {}

ComparableExpr& ComparableExpr::operator=(ComparableExpr&& other) noexcept {
  if (this != &other) {
    // `old` takes over the present arena and frees it at the end of this block, once the new
    // pointers are in place.
    ComparableExpr old(std::move(*this));
    chunks_ = std::exchange(other.chunks_, nullptr);
    root_ = std::exchange(other.root_, nullptr);
  }
  return *this;
}

ComparableExpr::~ComparableExpr() {
  while (chunks_ != nullptr) {
    // The link lies inside the chunk itself, so it has to be read before the chunk is deleted.
    Chunk* next = chunks_->next;
    ::operator delete(chunks_);
    chunks_ = next;
  }
}

// Converts one expression into one form. After build() the chunks belong to the returned form
// while `cursor_` still points into them, so each form needs a new builder, as
// comparable_expr_from() makes.
class ComparableBuilder {
 public:
  ComparableExpr build(const PyExpr& expr) {
    c::Expr* root = make<c::Expr>(1);
    form_.root_ = root;
    defer(expr, *root);
    // Each round fills one slot and may push more work for the children of that slot. The form is
    // complete only when the stack is empty; until then some slots hold just their initial value.
    while (!pending_.empty()) {
      // The entry is taken off by value before it runs, because the conversion pushes onto the
      // same stack.
      const Pending next = pending_.pop();
      next.convert(*this, next.src, next.dst);
    }
    return std::move(form_);
  }

 private:
  using Element = c::ComparableInterpolatedStringElement;

  // The types of `src` and `dst` are erased, so they must be the ones `convert` casts back to. The
  // two defer() overloads are where the pairs are made, one for expressions and one for
  // interpolations.
  struct Pending {
    void (*convert)(ComparableBuilder&, const void* src, void* dst);
    const void* src;
    void* dst;
  };

  // The arena.

  static constexpr size_t kFirstChunk = 1024;
  static constexpr size_t kLargestChunk = 64 * 1024;

  void* allocate(size_t bytes, size_t align) {
    // Rounds the cursor up to a multiple of `align`, which must be a power of two: with align 8,
    // an address ending in 0x03 becomes 0x08, and one ending in 0x08 stays.
    auto at = (reinterpret_cast<uintptr_t>(cursor_) + align - 1) & ~(align - 1);
    if (cursor_ == nullptr || at + bytes > reinterpret_cast<uintptr_t>(end_)) {
      // Chunk sizes double from 1024 bytes and reach the limit of 65536 with the seventh chunk.
      // What is left of the chunk in use is given up, since the cursor moves to the new one.
      next_chunk_ = std::min(next_chunk_ * 2, kLargestChunk);
      // A request larger than the usual chunk gets a chunk of its own size. Adding `align` leaves
      // room for the padding that the rounding below may insert.
      const size_t size = std::max(next_chunk_, bytes + align);
      auto* chunk = static_cast<ComparableExpr::Chunk*>(::operator new(sizeof(ComparableExpr::Chunk) + size));
      // The chunk is linked into the form at once, so the form's destructor frees it even if a
      // later step of the build throws.
      chunk->next = form_.chunks_;
      chunk->size = size;
      form_.chunks_ = chunk;
      cursor_ = reinterpret_cast<char*>(chunk + 1);
      end_ = cursor_ + size;
      at = (reinterpret_cast<uintptr_t>(cursor_) + align - 1) & ~(align - 1);
    }
    cursor_ = reinterpret_cast<char*>(at + bytes);
    return reinterpret_cast<void*>(at);
  }
  /// `count` value-initialized T in the arena.
  template <class T>
  T* make(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    // An empty list takes no arena space and has null `items`; its zero count keeps readers from
    // following the pointer.
    if (count == 0) return nullptr;
    T* items = static_cast<T*>(allocate(sizeof(T) * count, alignof(T)));
    // The objects must be alive before the conversions assign to them. Value-initialization also
    // gives slots that are still waiting a defined content: null references, zero counts and, for
    // an expression, the first variant.
    std::uninitialized_value_construct_n(items, count);
    return items;
  }
  /// Text in the arena, filled by the caller.
  char* text_buffer(size_t length) { return static_cast<char*>(allocate(length, 1)); }

  /// `pieces` as one text: a view when there is one piece, else joined in
  /// the arena.
  c::Text joined(const std::vector<std::string_view>& pieces) {
    // The result refers to the characters and never to the `pieces` vector, so callers may clear
    // the vector afterwards. The pieces "a", "" and "bc" give a total of 3 and the text "abc"; a
    // single piece is not copied.
    if (pieces.empty()) return {};
    if (pieces.size() == 1) return pieces.front();
    size_t total = 0;
    for (std::string_view piece : pieces) total += piece.size();
    char* out = text_buffer(total);
    size_t at = 0;
    for (std::string_view piece : pieces) {
      std::memcpy(out + at, piece.data(), piece.size());
      at += piece.size();
    }
    return {out, total};
  }

  // Children: a slot whose conversion is pushed.

  void defer(const PyExpr& src, c::Expr& dst) { pending_.push(Pending{&convert_expr, &src, &dst}); }
  static void convert_expr(ComparableBuilder& b, const void* src, void* dst) {
    const auto& expr = *static_cast<const PyExpr*>(src);
    // The static type of the record selects the convert() overload, and the type that returns
    // selects the variant of the slot. A record kind without an overload would not compile.
    expr.visit([&](const auto& record) { static_cast<c::Expr*>(dst)->value = b.convert(record); });
  }
  // Returns the address of the child's slot before the child is converted. The parent record can
  // therefore be finished at once, and the content appears when build() reaches the pushed entry.
  c::Ref<c::Expr> child(const PyExpr& src) {
    c::Expr* slot = make<c::Expr>(1);
    defer(src, *slot);
    return {slot};
  }
  // An absent child gets neither a slot nor a stack entry, only a null pointer.
  c::OptRef<c::Expr> child(const OptBox<PyExpr>& src) { return src ? c::OptRef<c::Expr>{child(*src).ptr} : c::OptRef<c::Expr>{}; }
  c::OptRef<c::Expr> child(const std::optional<PyExpr>& src) {
    return src ? c::OptRef<c::Expr>{child(*src).ptr} : c::OptRef<c::Expr>{};
  }
  // The expressions lie side by side in one array, each with its own stack entry. The returned
  // list has its final address and count although its items are still to be filled.
  c::List<c::Expr> exprs(const ThinList<PyExpr>& src) {
    c::Expr* items = make<c::Expr>(src.size());
    for (uint32_t i = 0; i < src.size(); ++i) defer(src[i], items[i]);
    return {items, src.size()};
  }
  // Unlike exprs(), this runs `convert` at once for every item, so it suits records that are not
  // expressions themselves. `convert` may allocate from the arena and push children meanwhile;
  // `items` stays valid because a new chunk does not move the old ones.
  template <class Src, class Dst, class Convert>
  c::List<Dst> list(const ThinList<Src>& src, Convert&& convert) {
    Dst* items = make<Dst>(src.size());
    for (uint32_t i = 0; i < src.size(); ++i) items[i] = convert(src[i]);
    return {items, src.size()};
  }

  void defer(const InterpolatedElement& src, c::InterpolatedElement& dst) {
    pending_.push(Pending{&convert_interpolation, &src, &dst});
  }
  // Does for interpolations what child() does for expressions. Pushing them keeps `f"{x:{y:{z}}}"`
  // from using one level of call stack per nested format specification.
  c::Ref<c::InterpolatedElement> interpolation(const InterpolatedElement& src) {
    c::InterpolatedElement* slot = make<c::InterpolatedElement>(1);
    defer(src, *slot);
    return {slot};
  }
  static void convert_interpolation(ComparableBuilder& b, const void* src, void* dst) {
    const auto& s = *static_cast<const InterpolatedElement*>(src);
    auto& d = *static_cast<c::InterpolatedElement*>(dst);
    d.expression = b.child(*s.expression);
    if (s.debug_text) d.debug_text = c::ComparableDebugText{b.normalized_newlines(s.debug_text->text())};
    d.conversion = s.conversion;
    // A specification without elements becomes a present but empty list, while a missing one
    // leaves the optional unset, so the form keeps the two apart.
    if (s.format_spec) {
      // One entry per element, literal pieces not merged.
      d.format_spec = b.list<InterpolatedStringElement, Element>(
          s.format_spec->elements, [&b](const InterpolatedStringElement& element) -> Element {
            if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
              return Element(std::in_place_index<0>, literal->value.view());
            }
            return Element(std::in_place_index<1>, b.interpolation(std::get<InterpolatedElement>(element)));
          });
    }
  }

  /// `text` with every CR LF and every lone CR made LF: a view when it holds
  /// no CR.
  c::Text normalized_newlines(std::string_view text) {
    if (text.find('\r') == std::string_view::npos) return text;
    // The result is never longer than the input, as CR LF shrinks from two bytes to one and a lone
    // CR is replaced by one byte. The six bytes a, CR, LF, b, CR, c become the five bytes a, LF,
    // b, LF, c.
    char* out = text_buffer(text.size());
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r') {
        out[n++] = '\n';
        // Skips the LF of a CR LF pair, which the LF just written already stands for. The bounds
        // check covers a CR that is the last byte.
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      } else {
        out[n++] = text[i];
      }
    }
    return {out, n};
  }

  // Records held by expressions.

  c::ComparableParameter parameter(const Parameter& p) {
    return {.arg = p.name.id.view(), .annotation = child(p.annotation)};
  }
  std::optional<c::ComparableParameter> parameter(const OptBox<Parameter>& p) {
    // An absent parameter stays an unset optional instead of a parameter with an empty name.
    if (!p) return std::nullopt;
    return parameter(*p);
  }
  c::List<c::ComparableParameterWithDefault> parameters(const ThinList<ParameterWithDefault>& src) {
    // The parameter records are filled in at once; only their annotation and default expressions
    // go onto the stack.
    return list<ParameterWithDefault, c::ComparableParameterWithDefault>(src, [this](const ParameterWithDefault& p) {
      return c::ComparableParameterWithDefault{.def = parameter(p.parameter), .default_ = child(p.default_)};
    });
  }
  c::List<c::ComparableComprehension> comprehensions(const ThinList<Comprehension>& src) {
    // The clauses keep their source order, and so do the conditions within each clause.
    return list<Comprehension, c::ComparableComprehension>(src, [this](const Comprehension& g) {
      return c::ComparableComprehension{
          .target = child(g.target), .iter = child(g.iter), .ifs = exprs(g.ifs), .is_async = g.is_async};
    });
  }

  // One conversion per expression record.

  c::ExprBoolOp convert(const ExprBoolOp& e) { return {.op = e.op, .values = exprs(e.values)}; }
  c::ExprNamed convert(const ExprNamed& e) { return {.target = child(*e.target), .value = child(*e.value)}; }
  c::ExprBinOp convert(const ExprBinOp& e) { return {.left = child(*e.left), .op = e.op, .right = child(*e.right)}; }
  c::ExprUnaryOp convert(const ExprUnaryOp& e) { return {.op = e.op, .operand = child(*e.operand)}; }
  c::ExprLambda convert(const ExprLambda& e) {
    c::OptRef<c::ComparableParameters> converted;
    // The parameters are optional in the lambda record. When they are absent, `converted` stays
    // null, which the form keeps distinct from a parameters record whose lists are all empty.
    if (const Parameters* p = e.parameters.get()) {
      c::ComparableParameters* slot = make<c::ComparableParameters>(1);
      *slot = {.posonlyargs = parameters(p->posonlyargs),
               .args = parameters(p->args),
               .vararg = parameter(p->vararg),
               .kwonlyargs = parameters(p->kwonlyargs),
               .kwarg = parameter(p->kwarg)};
      converted.ptr = slot;
    }
    return {.parameters = converted, .body = child(*e.body)};
  }
  c::ExprIf convert(const ExprIf& e) {
    return {.test = child(*e.test), .body = child(*e.body), .orelse = child(*e.orelse)};
  }
  c::ExprDict convert(const ExprDict& e) {
    // The item records are built here, while their keys and values get slots of their own. An item
    // without a key keeps a null key, so its place among the other items is not lost.
    return {.items = list<DictItem, c::ComparableDictItem>(e.items, [this](const DictItem& item) {
              return c::ComparableDictItem{.key = child(item.key), .value = child(item.value)};
            })};
  }
  c::ExprSet convert(const ExprSet& e) { return {.elts = exprs(e.elts)}; }
  c::ExprListComp convert(const ExprListComp& e) {
    return {.elt = child(*e.elt), .generators = comprehensions(e.generators)};
  }
  c::ExprSetComp convert(const ExprSetComp& e) {
    return {.elt = child(*e.elt), .generators = comprehensions(e.generators)};
  }
  c::ExprDictComp convert(const ExprDictComp& e) {
    return {.key = child(e.key), .value = child(*e.value), .generators = comprehensions(e.generators)};
  }
  c::ExprGenerator convert(const ExprGenerator& e) {
    return {.elt = child(*e.elt), .generators = comprehensions(e.generators)};
  }
  c::ExprAwait convert(const ExprAwait& e) { return {.value = child(*e.value)}; }
  c::ExprYield convert(const ExprYield& e) { return {.value = child(e.value)}; }
  c::ExprYieldFrom convert(const ExprYieldFrom& e) { return {.value = child(*e.value)}; }
  c::ExprCompare convert(const ExprCompare& e) {
    // The operators are plain enum values and are copied at once; the operands around them are
    // pushed. Operator i belongs to comparator i, so both lists must keep their order.
    return {.left = child(*e.left),
            .ops = list<CompareOperator, CompareOperator>(e.ops, [](CompareOperator op) { return op; }),
            .comparators = exprs(e.comparators)};
  }
  c::ExprCall convert(const ExprCall& e) {
    const Arguments& a = e.arguments;
    return {.func = child(*e.func),
            .arguments = {.args = exprs(a.args),
                          .keywords = list<Keyword, c::ComparableKeyword>(a.keywords, [this](const Keyword& k) {
                            std::optional<c::Text> arg;
                            // The optional is set only for a named keyword, which keeps an
                            // argument without a name apart from any text.
                            if (k.arg) arg = k.arg->id.view();
                            return c::ComparableKeyword{.arg = arg, .value = child(k.value)};
                          })}};
  }

  // Literal runs that follow each other, across part boundaries, merge into
  // one `Literal` entry; a run with no text makes none, as in CPython's tree
  // (`f"{a}" ""` and `f"{a}"` are one value).
  c::ExprFString convert(const ExprFString& e) {
    const auto parts = e.value.parts();
    // An upper limit for the entries: each interpolation makes one, and each literal entry needs
    // at least one piece. For `'a' f'b{x}' 'c'` the parts add 1 + 2 + 1 = 4, while the result has
    // three entries: "ab", the interpolation and "c". The unused tail stays in the arena, outside
    // `count`.
    size_t bound = 0;
    for (const FStringPart& part : parts) {
      const auto* fstring = std::get_if<FString>(&part);
      bound += fstring ? fstring->elements.size() : 1;
    }
    Element* items = make<Element>(bound);
    uint32_t count = 0;
    // `run_` can be shared by all conversions because nested expressions are only pushed here and
    // converted after this call has returned. Two runs are thus never collected at the same time.
    run_.clear();
    auto end_run = [&] {
      // This also holds for a run without pieces, so two interpolations in a row get no entry
      // between them.
      const bool empty = std::ranges::all_of(run_, [](std::string_view piece) { return piece.empty(); });
      if (empty) {
        run_.clear();
        return;
      }
      items[count++] = Element(std::in_place_index<0>, joined(run_));
      run_.clear();
    };
    for (const FStringPart& part : parts) {
      if (const auto* literal = std::get_if<StringLiteral>(&part)) {
        run_.push_back(literal->value.view());
        continue;
      }
      for (const InterpolatedStringElement& element : std::get<FString>(part).elements) {
        if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
          run_.push_back(literal->value.view());
        } else {
          // The text collected so far comes before this interpolation, so its entry has to be
          // written first. Runs end only here and after the last part, which is why two literal
          // entries can never be neighbours.
          end_run();
          items[count++] = Element(std::in_place_index<1>, interpolation(std::get<InterpolatedElement>(element)));
        }
      }
    }
    // Writes the text after the last interpolation, or the whole text when there is none.
    end_run();
    return {.value = {.elements = {items, count}}};
  }
  // `strings[i]` is the literal text before interpolation i; the last entry
  // the text after the last one.
  c::ExprTString convert(const ExprTString& e) {
    const auto parts = e.value.parts();
    // A first pass counts the interpolations, since both arrays below are allocated once at their
    // exact size. Each holds_alternative() result adds 0 or 1.
    uint32_t interpolations = 0;
    for (const TString& part : parts) {
      for (const InterpolatedStringElement& element : part.elements) {
        interpolations += std::holds_alternative<InterpolatedElement>(element);
      }
    }
    Element* strings = make<Element>(interpolations + 1);
    c::InterpolatedElement* converted = make<c::InterpolatedElement>(interpolations);
    uint32_t done = 0;
    run_.clear();
    for (const TString& part : parts) {
      for (const InterpolatedStringElement& element : part.elements) {
        if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
          run_.push_back(literal->value.view());
          continue;
        }
        // An empty run is stored too, unlike in an f-string, because the index ties each text to
        // its interpolation. `t"a{x}{y}b"` gives the strings "a", "" and "b" beside the
        // interpolations x and y.
        strings[done] = Element(std::in_place_index<0>, joined(run_));
        run_.clear();
        // The interpolations lie in one array here, so each is deferred straight into its element
        // instead of into a separate slot from interpolation().
        defer(std::get<InterpolatedElement>(element), converted[done]);
        ++done;
      }
    }
    // `done` now equals the number of interpolations, so this fills the one extra entry.
    strings[done] = Element(std::in_place_index<0>, joined(run_));
    return {.value = {.strings = {strings, interpolations + 1}, .interpolations = {converted, interpolations}}};
  }
  // Uses the value of the whole literal, not of its parts, so the split into pieces leaves no
  // trace in the form.
  c::ExprStringLiteral convert(const ExprStringLiteral& e) { return {.value = {.value = e.value.to_str()}}; }
  c::ExprBytesLiteral convert(const ExprBytesLiteral& e) {
    const auto parts = e.value.parts();
    // A single part is viewed in the tree. Several are measured first and then copied one after
    // the other: `b'a' b'bc'` gives a total of 3 and the bytes "abc".
    if (parts.size() == 1) return {.value = {.value = {parts.front().value.view()}}};
    size_t total = 0;
    for (const BytesLiteral& part : parts) total += part.value.size();
    char* out = text_buffer(total);
    size_t at = 0;
    for (const BytesLiteral& part : parts) {
      std::memcpy(out + at, part.value.data(), part.value.size());
      at += part.value.size();
    }
    return {.value = {.value = {std::string_view(out, total)}}};
  }
  // A literal too large for 64 bits as one spelling of its value: letters
  // (prefix and hex digits) in lower case, no underscores. `0XAB_CD` and
  // `0xabcd` are one value; literals in different bases stay apart.
  std::string_view big_integer_text(std::string_view text) {
    // Dropping underscores can only shorten the text, so its own length is enough for the buffer.
    // The result is an arena copy even when nothing had to change.
    char* out = text_buffer(text.size());
    size_t length = 0;
    for (const char c : text) {
      if (c == '_') continue;
      out[length++] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return {out, length};
  }
  c::ExprNumberLiteral convert(const ExprNumberLiteral& e) {
    if (const Int* i = std::get_if<Int>(&e.value)) {
      if (i->is_big()) return {.value = c::IntValue{.big = big_integer_text(i->big_text()), .is_big = true}};
      // Only the value is kept for an integer that fits in 64 bits, so its base and spelling do
      // not count: `0x10` and `16` both become 16.
      return {.value = c::IntValue{.value = *i->as_u64()}};
    }
    if (const double* f = std::get_if<double>(&e.value)) {
      return {.value = c::FloatBits{std::bit_cast<uint64_t>(*f)}};
    }
    const Complex& z = std::get<Complex>(e.value);
    return {.value = c::ComplexBits{std::bit_cast<uint64_t>(z.real), std::bit_cast<uint64_t>(z.imag)}};
  }
  c::ExprBoolLiteral convert(const ExprBooleanLiteral& e) { return {.value = e.value}; }
  // This literal and the ellipsis have no content to copy; the variant they select says
  // everything.
  c::NoneLiteral convert(const ExprNoneLiteral&) { return {}; }
  c::EllipsisLiteral convert(const ExprEllipsisLiteral&) { return {}; }
  c::ExprAttribute convert(const ExprAttribute& e) { return {.value = child(*e.value), .attr = e.attr.id.view()}; }
  c::ExprSubscript convert(const ExprSubscript& e) { return {.value = child(*e.value), .slice = child(*e.slice)}; }
  c::ExprStarred convert(const ExprStarred& e) { return {.value = child(*e.value)}; }
  c::ExprName convert(const ExprName& e) { return {.id = e.id.view()}; }
  c::ExprList convert(const ExprList& e) { return {.elts = exprs(e.elts)}; }
  c::ExprTuple convert(const ExprTuple& e) { return {.elts = exprs(e.elts)}; }
  c::ExprSlice convert(const ExprSlice& e) {
    // Each bound is optional on its own, so a null pointer marks exactly which of the three was
    // left out.
    return {.lower = child(e.lower), .upper = child(e.upper), .step = child(e.step)};
  }
  c::ExprIpyEscapeCommand convert(const ExprIpyEscapeCommand& e) { return {.kind = e.kind, .value = e.value.view()}; }

  ComparableExpr form_;
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  // allocate() doubles this before each new chunk, so starting at half makes the first chunk
  // kFirstChunk bytes.
  size_t next_chunk_ = kFirstChunk / 2;
  detail::WalkStack<Pending> pending_;
  // The literal pieces of the run being collected (f-strings, t-strings).
  std::vector<std::string_view> run_;
};

namespace {

// Tells the equality walk which types to compare directly and how. A type added to `is_leaf` also
// needs a leaf_eq() overload that accepts it.
struct ComparableLeaves {
  using Walk = detail::EqualityWalk<ComparableLeaves>;

  template <class T>
  static constexpr bool is_leaf = std::is_enum_v<T> || detail::is_one_of<T, bool, c::Text, c::ByteString,
                                                                        c::ComparableNumber, c::NoneLiteral,
                                                                        c::EllipsisLiteral>;

  // The constraint limits this template to enums and bool; the other leaf types have overloads of
  // their own below.
  template <class T>
    requires std::is_enum_v<T> || std::is_same_v<T, bool>
  static bool leaf_eq(Walk&, T a, T b) {
    return a == b;
  }
  // Compares length and characters, not addresses, so a text viewed in a tree equals the same text
  // joined in an arena.
  static bool leaf_eq(Walk&, c::Text a, c::Text b) { return a == b; }
  static bool leaf_eq(Walk&, c::ByteString a, c::ByteString b) { return a.bytes == b.bytes; }
  static bool leaf_eq(Walk&, const c::ComparableNumber& a, const c::ComparableNumber& b) {
    // Numbers of different kinds differ here, so `1` and `1.0` are unequal. The check also
    // guarantees that the std::get calls below find the same alternative in `b`.
    if (a.index() != b.index()) return false;
    if (const auto* i = std::get_if<c::IntValue>(&a)) {
      const auto& j = std::get<c::IntValue>(b);
      // `is_big` is compared first and then decides which field counts; the other one holds only
      // its default.
      return i->is_big == j.is_big && (i->is_big ? i->big == j.big : i->value == j.value);
    }
    if (const auto* f = std::get_if<c::FloatBits>(&a)) return f->bits == std::get<c::FloatBits>(b).bits;
    const auto& z = std::get<c::ComplexBits>(a);
    const auto& w = std::get<c::ComplexBits>(b);
    return z.real == w.real && z.imag == w.imag;
  }
  static bool leaf_eq(Walk&, c::NoneLiteral, c::NoneLiteral) { return true; }
  static bool leaf_eq(Walk&, c::EllipsisLiteral, c::EllipsisLiteral) { return true; }
};

}  // namespace

// The temporary builder is gone when this returns, but the arena has moved into the result, so the
// form's pointers stay valid.
ComparableExpr comparable_expr_from(const PyExpr& expr) { return ComparableBuilder().build(expr); }

bool comparable::operator==(const Expr& a, const Expr& b) {
  return detail::EqualityWalk<ComparableLeaves>().equal(a, b);
}

// Compares the contents below the two roots through comparable::operator==, so forms in different
// arenas can be equal.
bool comparable_expr_eq(const ComparableExpr& a, const ComparableExpr& b) { return a.root() == b.root(); }

bool operator==(const ComparableExpr& a, const ComparableExpr& b) { return a.root() == b.root(); }

}  // namespace vesk
