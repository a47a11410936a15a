// Deep copy by an explicit stack of (source, destination) pairs.
//
// Copying a node builds a shell of its record at once: scalars, texts and
// identifiers copied, lists allocated at their final length, and every child
// expression (and format specification, which nest through each other) left
// as a placeholder whose copy is pushed. A placeholder lives in heap storage
// that never moves (a box or a list block), so the pushed destination stays
// valid while the shell is moved into its own place. Until the stack is
// empty the copy is a valid tree whose unfinished children are placeholders;
// if the copy stops, dropping it releases everything.
#include "vesk_python_ast/deep_copy.h"

#include "vesk_python_ast/walk_stack.h"

namespace vesk {
namespace {

// Copies expression trees by building one record at a time and leaving its children for later,
// with pending_ as the state that all the builders share. A deep_copy overload either hands a
// whole expression to copy_into or calls a public builder such as parameters() and then run(). The
// loop in run() pops a pair, copy_expr picks the shell overload for the record's kind, and the
// helpers that the shell calls push the next pairs. What a builder returns is therefore unfinished
// until run() has emptied the stack. The source must stay alive and unchanged until then, because
// the pairs hold plain pointers into it.
class CopyWalk {
 public:
  /// Copies `src` into `dst` (which holds a placeholder) and everything
  /// pushed on the way.
  void copy_into(const PyExpr& src, PyExpr& dst) {
    // The root takes the same path as a child, so `dst` must keep its address until run() returns.
    defer(src, dst);
    run();
  }
  /// Runs the copies pushed while a shell was built.
  void run() {
    // Each copy may push more pairs, so the loop ends only when the last record popped had no
    // children left to push. The order of popping does not matter, because every pair writes to a
    // destination of its own.
    while (!pending_.empty()) {
      // The pair is taken off the stack by value before its copy runs, since that copy pushes onto
      // the same stack.
      const Pending next = pending_.pop();
      next.copy(*this, next.src, next.dst);
    }
  }

  // The record is returned by value and may be moved by the caller. That is harmless because the
  // pairs pushed here point into boxes and list blocks deeper down, not at fields of the
  // Parameters itself.
  Parameters parameters(const Parameters& s) {
    return Parameters{.range = s.range,
                      .node_index = s.node_index,
                      .posonlyargs = parameters_with_default(s.posonlyargs),
                      .args = parameters_with_default(s.args),
                      .vararg = optional_parameter(s.vararg),
                      .kwonlyargs = parameters_with_default(s.kwonlyargs),
                      .kwarg = optional_parameter(s.kwarg)};
  }
  Parameter parameter(const Parameter& s) {
    return Parameter{.range = s.range, .node_index = s.node_index, .name = s.name, .annotation = boxed(s.annotation)};
  }
  ThinList<Comprehension> comprehensions(const ThinList<Comprehension>& src) {
    ThinList<Comprehension> out;
    // Reserving the full length first keeps the block in place while the loop appends. Without it,
    // a later emplace_back could move the elements and leave the addresses already pushed
    // dangling.
    out.reserve(src.size());
    for (const Comprehension& s : src) {
      // exprs() pushes the conditions while this temporary is still being built. Those
      // destinations lie in the block of the `ifs` list, which goes along unchanged when the
      // Comprehension moves into `out`.
      Comprehension& c = out.emplace_back(Comprehension{.range = s.range,
                                                        .node_index = s.node_index,
                                                        .target = placeholder(),
                                                        .iter = placeholder(),
                                                        .ifs = exprs(s.ifs),
                                                        .is_async = s.is_async});
      // target and iter are stored inside the Comprehension itself, so their addresses are final
      // only once the element is in the list. Pushing them from the temporary would leave dangling
      // pointers. Two generators without conditions push four pairs.
      defer(s.target, c.target);
      defer(s.iter, c.iter);
    }
    return out;
  }
  ThinList<InterpolatedStringElement> elements(const ThinList<InterpolatedStringElement>& src) {
    ThinList<InterpolatedStringElement> out;
    out.reserve(src.size());
    for (const InterpolatedStringElement& s : src) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&s)) {
        out.emplace_back(*literal);
      } else {
        // The interpolation may be moved into the list after its pairs are pushed, because its
        // expression and format specification both sit in boxes.
        out.emplace_back(interpolation(std::get<InterpolatedElement>(s)));
      }
    }
    return out;
  }
  ThinList<FStringPart> fstring_parts(const ThinList<FStringPart>& src) {
    ThinList<FStringPart> out;
    out.reserve(src.size());
    // Calls go from a part to its f-string, its elements and their interpolations, and stop there,
    // because interpolation() pushes its children instead of descending. The C stack depth is the
    // same for every f-string.
    for (const FStringPart& part : src) out.emplace_back(fstring_part(part));
    return out;
  }
  ThinList<TString> tstrings(const ThinList<TString>& src) {
    ThinList<TString> out;
    out.reserve(src.size());
    for (const TString& part : src) out.emplace_back(tstring(part));
    return out;
  }
  /// A list of values that copy themselves (literal parts, operators).
  template <class T>
  static ThinList<T> copied(const ThinList<T>& src) {
    // The copy constructor of T must give a finished copy, since nothing is pushed here. A type
    // that holds expressions needs a builder of its own. Being static, this also serves callers
    // that have no walk.
    ThinList<T> out;
    out.reserve(src.size());
    for (const T& value : src) out.emplace_back(value);
    return out;
  }

 private:
  // One deferred copy with its types erased, so that expressions and format specifications share a
  // stack. `src` and `dst` must both point to the type that `copy` casts to; the compiler cannot
  // check this. Neither pointer owns anything.
  struct Pending {
    void (*copy)(CopyWalk&, const void* src, void* dst);
    const void* src;
    void* dst;
  };

  // A None literal has no children, so a placeholder is itself a complete expression that pushes
  // nothing. copy_expr later overwrites it by assignment.
  static PyExpr placeholder() { return ExprNoneLiteral{}; }

  // Only addresses are kept, so `dst` must already be in storage that stays put until the pair is
  // popped.
  void defer(const PyExpr& src, PyExpr& dst) { pending_.push(Pending{&copy_expr, &src, &dst}); }
  static void copy_expr(CopyWalk& walk, const void* src, void* dst) {
    // visit passes the concrete record, and overload resolution selects its shell; a new
    // expression kind needs an overload too. The lambda names PyExpr as its return type so that
    // all kinds give one type. The shell is complete before it is assigned over the placeholder.
    const auto& s = *static_cast<const PyExpr*>(src);
    *static_cast<PyExpr*>(dst) = s.visit([&walk](const auto& record) -> PyExpr { return walk.shell(record); });
  }
  // Does for a format specification what copy_expr does for an expression. For f"{x:{w}}" the
  // interpolation pushes the specification and then x; x is popped first, then the specification,
  // whose single element in turn pushes w.
  static void copy_format_spec(CopyWalk& walk, const void* src, void* dst) {
    const auto& s = *static_cast<const InterpolatedStringFormatSpec*>(src);
    *static_cast<InterpolatedStringFormatSpec*>(dst) = InterpolatedStringFormatSpec{
        .range = s.range, .node_index = s.node_index, .elements = walk.elements(s.elements)};
  }

  Box<PyExpr> boxed(const Box<PyExpr>& src) {
    // The box is allocated with its placeholder before the push, so `*out` is a heap address that
    // survives returning the box.
    Box<PyExpr> out(placeholder());
    defer(*src, *out);
    return out;
  }
  OptBox<PyExpr> boxed(const OptBox<PyExpr>& src) {
    // An absent child stays absent and pushes nothing.
    if (!src) return {};
    // The value is built in a Box and converted on return. The pushed address relies on that
    // conversion taking over the same allocation.
    Box<PyExpr> out(placeholder());
    defer(*src, *out);
    return out;
  }
  ThinList<PyExpr> exprs(const ThinList<PyExpr>& src) {
    ThinList<PyExpr> out;
    out.reserve(src.size());
    // All slots are filled before any address is taken, so `out[i]` is final when it is pushed.
    // For three elements this makes three placeholders and then three pairs, popped from the last
    // to the first, each writing its own slot. An empty list pushes nothing.
    for (uint32_t i = 0; i < src.size(); ++i) out.emplace_back(placeholder());
    for (uint32_t i = 0; i < src.size(); ++i) defer(src[i], out[i]);
    return out;
  }
  ThinList<ParameterWithDefault> parameters_with_default(const ThinList<ParameterWithDefault>& src) {
    ThinList<ParameterWithDefault> out;
    out.reserve(src.size());
    for (const ParameterWithDefault& s : src) {
      // The annotation and the default are boxed, so their pairs may be pushed before the element
      // reaches its place in the list.
      out.emplace_back(ParameterWithDefault{
          .range = s.range, .node_index = s.node_index, .parameter = parameter(s.parameter), .default_ = boxed(s.default_)});
    }
    return out;
  }
  OptBox<Parameter> optional_parameter(const OptBox<Parameter>& src) {
    if (!src) return {};
    return parameter(*src);
  }
  Arguments arguments(const Arguments& s) {
    ThinList<Keyword> keywords;
    keywords.reserve(s.keywords.size());
    for (const Keyword& k : s.keywords) {
      Keyword& copy =
          keywords.emplace_back(Keyword{.range = k.range, .node_index = k.node_index, .arg = k.arg, .value = placeholder()});
      // The value lies inside the Keyword, so it is pushed through the reference to the stored
      // element, and the reserve above keeps that reference valid. In f(a, k=b), b is pushed here
      // and a afterwards by exprs(), so a is copied first.
      defer(k.value, copy.value);
    }
    return Arguments{.range = s.range, .node_index = s.node_index, .args = exprs(s.args), .keywords = std::move(keywords)};
  }
  ThinList<DictItem> dict_items(const ThinList<DictItem>& src) {
    ThinList<DictItem> out;
    out.reserve(src.size());
    for (const DictItem& s : src) {
      DictItem& item = out.emplace_back(
          DictItem{.key = s.key ? std::optional<PyExpr>(placeholder()) : std::nullopt, .value = placeholder()});
      // An item without a key, such as `**d` in a dict display, pushes its value alone. {1: a,
      // **d} thus pushes three pairs.
      if (s.key) defer(*s.key, *item.key);
      defer(s.value, item.value);
    }
    return out;
  }
  InterpolatedElement interpolation(const InterpolatedElement& s) {
    OptBox<InterpolatedStringFormatSpec> format_spec;
    if (s.format_spec) {
      format_spec = InterpolatedStringFormatSpec{};
      // Calling elements() here instead would recurse through interpolation() once per nested
      // specification. The pointer from get() stays valid when the box is moved into the record
      // below.
      pending_.push(Pending{&copy_format_spec, s.format_spec.get(), format_spec.get()});
    }
    return InterpolatedElement{.range = s.range,
                               .node_index = s.node_index,
                               .expression = boxed(s.expression),
                               .debug_text = s.debug_text,
                               .conversion = s.conversion,
                               .format_spec = std::move(format_spec)};
  }
  FString fstring(const FString& s) {
    return FString{.range = s.range, .node_index = s.node_index, .elements = elements(s.elements), .flags = s.flags};
  }
  TString tstring(const TString& s) {
    return TString{.range = s.range, .node_index = s.node_index, .elements = elements(s.elements), .flags = s.flags};
  }
  FStringPart fstring_part(const FStringPart& part) {
    if (const auto* literal = std::get_if<StringLiteral>(&part)) return *literal;
    return fstring(std::get<FString>(part));
  }

  // One shell per expression record.
  ExprBoolOp shell(const ExprBoolOp& s) {
    // In this and the following shells, the designated initializers must keep the order in which
    // the record declares its fields, or the code does not compile.
    return {.node_index = s.node_index, .range = s.range, .op = s.op, .values = exprs(s.values)};
  }
  ExprNamed shell(const ExprNamed& s) {
    return {.node_index = s.node_index, .range = s.range, .target = boxed(s.target), .value = boxed(s.value)};
  }
  ExprBinOp shell(const ExprBinOp& s) {
    return {.node_index = s.node_index, .range = s.range, .left = boxed(s.left), .op = s.op, .right = boxed(s.right)};
  }
  ExprUnaryOp shell(const ExprUnaryOp& s) {
    return {.node_index = s.node_index, .range = s.range, .op = s.op, .operand = boxed(s.operand)};
  }
  ExprLambda shell(const ExprLambda& s) {
    // A lambda without a parameter record keeps none, which is distinct from holding an empty one.
    // Moving the finished Parameters into the box leaves its pending pairs valid.
    OptBox<Parameters> copied_parameters;
    if (s.parameters) copied_parameters = parameters(*s.parameters);
    return {.node_index = s.node_index, .range = s.range, .parameters = std::move(copied_parameters), .body = boxed(s.body)};
  }
  ExprIf shell(const ExprIf& s) {
    return {.node_index = s.node_index,
            .range = s.range,
            .test = boxed(s.test),
            .body = boxed(s.body),
            .orelse = boxed(s.orelse)};
  }
  ExprDict shell(const ExprDict& s) { return {.node_index = s.node_index, .range = s.range, .items = dict_items(s.items)}; }
  ExprSet shell(const ExprSet& s) { return {.node_index = s.node_index, .range = s.range, .elts = exprs(s.elts)}; }
  ExprListComp shell(const ExprListComp& s) {
    return {.node_index = s.node_index, .range = s.range, .elt = boxed(s.elt), .generators = comprehensions(s.generators)};
  }
  ExprSetComp shell(const ExprSetComp& s) {
    return {.node_index = s.node_index, .range = s.range, .elt = boxed(s.elt), .generators = comprehensions(s.generators)};
  }
  ExprDictComp shell(const ExprDictComp& s) {
    return {.node_index = s.node_index,
            .range = s.range,
            .key = boxed(s.key),
            .value = boxed(s.value),
            .generators = comprehensions(s.generators)};
  }
  ExprGenerator shell(const ExprGenerator& s) {
    return {.node_index = s.node_index,
            .range = s.range,
            .elt = boxed(s.elt),
            .generators = comprehensions(s.generators),
            .parenthesized = s.parenthesized};
  }
  ExprAwait shell(const ExprAwait& s) { return {.node_index = s.node_index, .range = s.range, .value = boxed(s.value)}; }
  ExprYield shell(const ExprYield& s) { return {.node_index = s.node_index, .range = s.range, .value = boxed(s.value)}; }
  ExprYieldFrom shell(const ExprYieldFrom& s) {
    return {.node_index = s.node_index, .range = s.range, .value = boxed(s.value)};
  }
  ExprCompare shell(const ExprCompare& s) {
    // Operators are complete at once, while operands are deferred: a < b <= c copies two operators
    // and pushes three expressions.
    return {.node_index = s.node_index,
            .range = s.range,
            .left = boxed(s.left),
            .ops = copied(s.ops),
            .comparators = exprs(s.comparators)};
  }
  ExprCall shell(const ExprCall& s) {
    return {.node_index = s.node_index, .range = s.range, .func = boxed(s.func), .arguments = arguments(s.arguments)};
  }
  ExprFString shell(const ExprFString& s) {
    // Alternative 1 of `inner` holds the list of parts and alternative 0 a single part. The test
    // must come first, because std::get throws on the alternative that is not active.
    FStringValue value = s.value.is_implicit_concatenated()
                             ? FStringValue::concatenated(fstring_parts(std::get<1>(s.value.inner)))
                             : FStringValue::single(fstring_part(std::get<0>(s.value.inner)));
    return {.node_index = s.node_index, .range = s.range, .value = std::move(value)};
  }
  ExprTString shell(const ExprTString& s) {
    TStringValue value = s.value.is_implicit_concatenated()
                             ? TStringValue::concatenated(tstrings(std::get<1>(s.value.inner)))
                             : TStringValue::single(tstring(std::get<0>(s.value.inner)));
    return {.node_index = s.node_index, .range = s.range, .value = std::move(value)};
  }
  ExprStringLiteral shell(const ExprStringLiteral& s) {
    // strings() supplies the separate parts, and the new value is built from them alone.
    StringLiteralValue value =
        s.value.is_implicit_concatenated()
            ? StringLiteralValue::concatenated(copied(std::get<1>(s.value.inner).strings()))
            : StringLiteralValue::single(std::get<0>(s.value.inner));
    return {.node_index = s.node_index, .range = s.range, .value = std::move(value)};
  }
  ExprBytesLiteral shell(const ExprBytesLiteral& s) {
    BytesLiteralValue value = s.value.is_implicit_concatenated()
                                  ? BytesLiteralValue::concatenated(copied(std::get<1>(s.value.inner)))
                                  : BytesLiteralValue::single(std::get<0>(s.value.inner));
    return {.node_index = s.node_index, .range = s.range, .value = std::move(value)};
  }
  // Records without children copy themselves.
  ExprNumberLiteral shell(const ExprNumberLiteral& s) { return s; }
  ExprBooleanLiteral shell(const ExprBooleanLiteral& s) { return s; }
  ExprNoneLiteral shell(const ExprNoneLiteral& s) { return s; }
  ExprEllipsisLiteral shell(const ExprEllipsisLiteral& s) { return s; }
  ExprName shell(const ExprName& s) { return s; }
  ExprIpyEscapeCommand shell(const ExprIpyEscapeCommand& s) { return s; }
  ExprAttribute shell(const ExprAttribute& s) {
    return {.node_index = s.node_index, .range = s.range, .value = boxed(s.value), .attr = s.attr, .ctx = s.ctx};
  }
  ExprSubscript shell(const ExprSubscript& s) {
    return {.node_index = s.node_index,
            .range = s.range,
            .value = boxed(s.value),
            .slice = boxed(s.slice),
            .ctx = s.ctx};
  }
  ExprStarred shell(const ExprStarred& s) {
    return {.node_index = s.node_index, .range = s.range, .value = boxed(s.value), .ctx = s.ctx};
  }
  ExprList shell(const ExprList& s) {
    return {.node_index = s.node_index, .range = s.range, .elts = exprs(s.elts), .ctx = s.ctx};
  }
  ExprTuple shell(const ExprTuple& s) {
    return {.node_index = s.node_index,
            .range = s.range,
            .elts = exprs(s.elts),
            .ctx = s.ctx,
            .parenthesized = s.parenthesized};
  }
  ExprSlice shell(const ExprSlice& s) {
    // Absent bounds stay absent: the slice in x[1:] pushes its lower bound and nothing else.
    return {.node_index = s.node_index,
            .range = s.range,
            .lower = boxed(s.lower),
            .upper = boxed(s.upper),
            .step = boxed(s.step)};
  }

  // Work still to be done, shared by all builders of one walk. Dropping it with entries left
  // releases no nodes, since the partial copy owns them.
  detail::WalkStack<Pending> pending_;
};

// Builds the copy's shell with `make`, then runs the copies it pushed.
template <class Make>
auto copy_with(Make&& make) {
  CopyWalk walk;
  // `make` must return a value whose pending destinations lie in boxes or list blocks, not
  // directly inside it, so that `out` can be moved freely.
  auto out = make(walk);
  // Without this call the result would keep None placeholders where its children belong.
  walk.run();
  return out;
}

}  // namespace

PyExpr deep_copy(const PyExpr& expr) {
  // Here the root itself is the destination, so it needs a placeholder to be overwritten. It is
  // complete before it is returned.
  PyExpr out = ExprNoneLiteral{};
  CopyWalk().copy_into(expr, out);
  return out;
}

Parameters deep_copy(const Parameters& parameters) {
  return copy_with([&](CopyWalk& walk) { return walk.parameters(parameters); });
}

Parameter deep_copy(const Parameter& parameter) {
  return copy_with([&](CopyWalk& walk) { return walk.parameter(parameter); });
}

ThinList<Comprehension> deep_copy(const ThinList<Comprehension>& generators) {
  return copy_with([&](CopyWalk& walk) { return walk.comprehensions(generators); });
}

ThinList<InterpolatedStringElement> deep_copy(const ThinList<InterpolatedStringElement>& elements) {
  return copy_with([&](CopyWalk& walk) { return walk.elements(elements); });
}

// String parts hold no expressions, so no walk is started and nothing is deferred.
ThinList<StringLiteral> deep_copy(const ThinList<StringLiteral>& parts) { return CopyWalk::copied(parts); }

ThinList<BytesLiteral> deep_copy(const ThinList<BytesLiteral>& parts) { return CopyWalk::copied(parts); }

ThinList<FStringPart> deep_copy(const ThinList<FStringPart>& parts) {
  return copy_with([&](CopyWalk& walk) { return walk.fstring_parts(parts); });
}

ThinList<TString> deep_copy(const ThinList<TString>& parts) {
  return copy_with([&](CopyWalk& walk) { return walk.tstrings(parts); });
}

}  // namespace vesk
