// The rewrite of one expression into sandbox calls, on an explicit stack.
//
// Each node is visited (its children pushed so that they are rewritten in a
// fixed order) and, when it is replaced, finished after all its children.
// Replacing moves the rewritten children into the new call; pointers to
// pending siblings stay valid because a replacement only touches its own
// node.
#include "python_safe_eval/transformer.h"

#include <span>
#include <type_traits>
#include <variant>

#include "python_safe_eval/sandbox_call.h"
#include "python_safe_eval/surrogate_escape.h"
#include "vesk_python_ast/debug_text.h"
#include "vesk_support/bounded_quote.h"

namespace tolvo::safe_eval {

using namespace vesk;

namespace {

// The parts of f-string and t-string values, for moving their fields out.
std::span<FStringPart> parts_of(FStringValue& value) {
  // Rewrites an expression tree in place by working through a stack of tasks. Visiting a node
  // pushes its children in reverse, so that they are popped in order, above a `Finish` task if the
  // node needs work after them. Lambdas and comprehensions also push tasks that open and close
  // scopes in `bound_`, so each name is looked up under the bindings that hold where it stands. In
  // check mode the same walk records names and errors but replaces no node.
  if (auto* single = std::get_if<FStringPart>(&value.inner)) return {single, 1};
  return std::get<ThinList<FStringPart>>(value.inner).span();
}
std::span<TString> parts_of(TStringValue& value) {
  if (auto* single = std::get_if<TString>(&value.inner)) return {single, 1};
  return std::get<ThinList<TString>>(value.inner).span();
}
// `std::get` throws if the part is a plain string, as in `'a' f'{b}'`, so callers must skip such
// parts first.
ThinList<InterpolatedStringElement>& elements_of(FStringPart& part) { return std::get<FString>(part).elements; }
ThinList<InterpolatedStringElement>& elements_of(TString& part) { return part.elements; }

// Appends `text` with every brace doubled, so that braces in a text with "{}"
// placeholders read as literal braces.
void append_escaping_braces(std::string& out, std::string_view text) {
  // The text "{x}" becomes "{{x}}". Going byte by byte is enough for UTF-8, where a brace byte
  // never occurs inside a longer character.
  for (char c : text) {
    out += c;
    if (c == '{' || c == '}') out += c;
  }
}

// A conversion as a sandbox argument: its letter, or None.
PyExpr conversion_argument(ConversionFlag conversion, TextRange range) {
  switch (conversion) {
    case ConversionFlag::Str: return make_string("s", range);
    case ConversionFlag::Repr: return make_string("r", range);
    case ConversionFlag::Ascii: return make_string("a", range);
    case ConversionFlag::None: break;
  }
  return make_none(range);
}

// Calls `on_name` for every name a comprehension target binds, left to right.
// Returns the first part of the target that is neither a name nor a tuple, or
// null when there is none. `stack` is scratch space.
template <class F>
const PyExpr* for_each_target_name(const PyExpr& target, std::vector<const PyExpr*>& stack, F&& on_name) {
  // Clearing first lets successive calls share one vector; `on_name` must not use that vector
  // itself.
  stack.clear();
  stack.push_back(&target);
  while (!stack.empty()) {
    const PyExpr* expr = stack.back();
    stack.pop_back();
    if (const auto* name = expr->get_if<ExprName>()) {
      on_name(name->id.view());
    } else if (const auto* tuple = expr->get_if<ExprTuple>()) {
      // Pushed from the right so that the leftmost part is popped first: `(a, (b, c))` reports a,
      // b, c.
      for (uint32_t i = tuple->elts.size(); i-- > 0;) stack.push_back(&tuple->elts[i]);
    } else {
      // Names to the left have been reported by now: for `(a, b[0])`, `on_name` sees a before
      // `b[0]` is returned.
      return expr;
    }
  }
  return nullptr;
}

// The generators of a comprehension node.
ThinList<Comprehension>& generators_of(PyExpr& expr) {
  switch (expr.kind()) {
    case ExprKind::ListComp: return expr.as<ExprListComp>().generators;
    case ExprKind::SetComp: return expr.as<ExprSetComp>().generators;
    case ExprKind::DictComp: return expr.as<ExprDictComp>().generators;
    // Every other kind is taken to be a generator expression, so the caller must pass a
    // comprehension node.
    default: return expr.as<ExprGenerator>().generators;
  }
}

std::string quoted_message(std::string_view head, std::string_view name) {
  std::string message(head);
  message += '\'';
  message += name;
  message += '\'';
  return message;
}

}  // namespace

// The offset is subtracted only when nodes of sandbox calls are built. The checks and the recorded
// names keep ranges of `parsed_text`, from which their text is sliced.
Transformer::Transformer(std::string_view parsed_text, TextSize offset, Mode mode)
    : parsed_text_(parsed_text), offset_(offset), rewrites_(mode == Mode::Rewrite) {}

TextRange Transformer::corrected(TextRange range) const {
  // With an offset of 2, the range 2..5 becomes 0..3. A bound inside the wrapper becomes 0 instead
  // of going below it.
  return TextRange(range.start() > offset_ ? range.start() - offset_ : 0,
                   range.end() > offset_ ? range.end() - offset_ : 0);
}

// Puts `message` in place of an error recorded earlier and drops all pending tasks, which ends the
// loop in `transform_expression`. The caller must return without pushing more. Pending
// `LeaveScope` tasks are dropped too, so `bound_` may still hold names afterwards.
void Transformer::stop_walk(std::string message) {
  error_ = std::move(message);
  stack_.clear();
}

void Transformer::push_visits(ThinList<PyExpr>& exprs) {
  // The test `i-- > 0` compares before it decrements, so an empty list pushes nothing and the
  // unsigned index does not wrap inside the loop.
  for (uint32_t i = exprs.size(); i-- > 0;) push_visit(exprs[i]);
}

// A loop rather than recursion, so the depth of the expression costs entries in `stack_` and not
// call frames. It ends when no task is left.
void Transformer::transform_expression(PyExpr& expr) {
  push_visit(expr);
  while (!stack_.empty()) {
    // Copied out before the pop, because the steps below push new tasks and a reference into the
    // stack would not survive that.
    const Task task = stack_.back();
    stack_.pop_back();
    switch (task.step) {
      case Step::Visit: visit(*task.expr); break;
      case Step::Finish: finish(*task.expr); break;
      case Step::EnterLambda: enter_lambda(*task.expr); break;
      case Step::EnterComprehension: enter_comprehension(*task.expr); break;
      // The only step pushed with a null `expr`, so the pointer must not be followed here.
      case Step::LeaveScope: bound_.close_scope(); break;
    }
  }
}

// `Finish` is pushed before the children and so runs after them. Kinds without it, such as `a +
// b`, keep their own node, and only their children change.
void Transformer::visit(PyExpr& expr) {
  switch (expr.kind()) {
    case ExprKind::BoolOp:
      push_visits(expr.as<ExprBoolOp>().values);
      return;
    case ExprKind::Named:
      // The target is not visited, as it is bound and not read; visiting it would record a
      // variable read. `finish_named` deals with it.
      push(Step::Finish, &expr);
      push_visit(*expr.as<ExprNamed>().value);
      return;
    case ExprKind::BinOp: {
      auto& e = expr.as<ExprBinOp>();
      push_visit(*e.right);
      push_visit(*e.left);
      return;
    }
    case ExprKind::UnaryOp:
      push_visit(*expr.as<ExprUnaryOp>().operand);
      return;
    case ExprKind::Lambda:
      visit_lambda(expr);
      return;
    case ExprKind::If: {
      auto& e = expr.as<ExprIf>();
      push_visit(*e.orelse);
      push_visit(*e.body);
      push_visit(*e.test);
      return;
    }
    case ExprKind::Dict: {
      ThinList<DictItem>& items = expr.as<ExprDict>().items;
      for (uint32_t i = items.size(); i-- > 0;) {
        // The value goes below the key, so the key is rewritten first. An item `**m` has a value
        // but no key.
        push_visit(items[i].value);
        if (items[i].key) push_visit(*items[i].key);
      }
      return;
    }
    case ExprKind::Set:
      push_visits(expr.as<ExprSet>().elts);
      return;
    case ExprKind::List:
      push_visits(expr.as<ExprList>().elts);
      return;
    case ExprKind::Tuple:
      push_visits(expr.as<ExprTuple>().elts);
      return;
    case ExprKind::ListComp:
    case ExprKind::SetComp:
    case ExprKind::DictComp:
    case ExprKind::Generator:
      visit_comprehension(expr);
      return;
    case ExprKind::Await:
    case ExprKind::Yield:
    case ExprKind::YieldFrom:
    case ExprKind::IpyEscapeCommand:
      // Nothing is pushed for these kinds, so names inside them are not recorded as reads.
      record_error("Validation Error: Unsupported expression: " + vesk::bounded_quote(debug_text(expr)));
      return;
    case ExprKind::Compare: {
      auto& e = expr.as<ExprCompare>();
      push_visits(e.comparators);
      push_visit(*e.left);
      return;
    }
    case ExprKind::Call: {
      auto& e = expr.as<ExprCall>();
      push(Step::Finish, &expr);
      // Keywords are walked after all positional arguments: `f(k=c, *b)` reaches f, b, c. Reads
      // can therefore be recorded out of text order, which is why `name_records` sorts them.
      ThinList<Keyword>& keywords = e.arguments.keywords;
      for (uint32_t i = keywords.size(); i-- > 0;) push_visit(keywords[i].value);
      push_visits(e.arguments.args);
      push_visit(*e.func);
      return;
    }
    case ExprKind::FString: {
      FStringValue& value = expr.as<ExprFString>().value;
      // Adjacent literals form one value, so `'a' f'{b}'` has a plain part and an f-string part,
      // each with its own prefix. The escapes are checked now, while the parts are still in the
      // tree.
      for (FStringPart& part : parts_of(value)) {
        if (const auto* literal = std::get_if<StringLiteral>(&part)) {
          check_string_part(*literal);
        } else {
          const FString& fstring = std::get<FString>(part);
          check_elements(fstring.elements, fstring.flags.prefix() != RawPrefix::Regular);
        }
      }
      push(Step::Finish, &expr);
      visit_interpolated(value);
      return;
    }
    case ExprKind::TString: {
      TStringValue& value = expr.as<ExprTString>().value;
      for (const TString& part : parts_of(value)) check_elements(part.elements, part.flags.prefix() != RawPrefix::Regular);
      push(Step::Finish, &expr);
      visit_interpolated(value);
      return;
    }
    case ExprKind::StringLiteral:
      // A string literal stays as it is in the output; only its escapes are checked.
      for (const StringLiteral& part : expr.as<ExprStringLiteral>().value.parts()) check_string_part(part);
      return;
    case ExprKind::BytesLiteral:
    case ExprKind::NumberLiteral:
    case ExprKind::BooleanLiteral:
    case ExprKind::NoneLiteral:
    case ExprKind::EllipsisLiteral:
      return;
    case ExprKind::Attribute:
      push(Step::Finish, &expr);
      push_visit(*expr.as<ExprAttribute>().value);
      return;
    case ExprKind::Subscript: {
      auto& e = expr.as<ExprSubscript>();
      push(Step::Finish, &expr);
      // The slice is an expression of its own: in `a[1:2]` it becomes a `slice` call before
      // `finish` moves it into the `subscript` call.
      push_visit(*e.slice);
      push_visit(*e.value);
      return;
    }
    case ExprKind::Starred:
      // The star node stays around its rewritten value, so `f(*a)` still unpacks when
      // `finish_call` moves the argument.
      push_visit(*expr.as<ExprStarred>().value);
      return;
    case ExprKind::Name:
      visit_name(expr);
      return;
    case ExprKind::Slice: {
      auto& e = expr.as<ExprSlice>();
      push(Step::Finish, &expr);
      // Absent parts are null and are not visited; `finish` puts `None` in their place.
      if (e.step) push_visit(*e.step);
      if (e.upper) push_visit(*e.upper);
      if (e.lower) push_visit(*e.lower);
      return;
    }
  }
}

// The children already have their final form here, so moving them into the new call carries any
// nested sandbox calls along.
void Transformer::finish(PyExpr& expr) {
  // Only an assignment expression has checks left when its children are done.
  if (expr.kind() == ExprKind::Named) return finish_named(expr);
  if (!rewrites_) return;
  switch (expr.kind()) {
    case ExprKind::Call:
      finish_call(expr);
      return;
    case ExprKind::FString:
      finish_fstring(expr);
      return;
    case ExprKind::TString:
      finish_tstring(expr);
      return;
    case ExprKind::Attribute: {
      auto& e = expr.as<ExprAttribute>();
      // The new call is complete before it is assigned to `expr`, which ends the life of the node
      // `e` refers to. For `a.b` the result is `attribute(context, source, (0, 3),
      // variable(context, source, (0, 1), 'a'), 'b')`.
      const TextRange range = corrected(e.range);
      expr = make_sandbox_call(SandboxFunction::Attribute, range, std::move(*e.value),
                               make_string(e.attr.id.view(), range));
      return;
    }
    case ExprKind::Subscript: {
      auto& e = expr.as<ExprSubscript>();
      expr = make_sandbox_call(SandboxFunction::Subscript, corrected(e.range), std::move(*e.value),
                               std::move(*e.slice));
      return;
    }
    case ExprKind::Slice: {
      auto& e = expr.as<ExprSlice>();
      const TextRange range = corrected(e.range);
      // Filling the gaps keeps the three positions fixed: `1:` ends in the arguments `1, None,
      // None`. The added `None` carries the range of the whole slice.
      auto part = [&](OptBox<PyExpr>& box) { return box ? std::move(*box) : make_none(range); };
      PyExpr lower = part(e.lower);
      PyExpr upper = part(e.upper);
      PyExpr step = part(e.step);
      expr = make_sandbox_call(SandboxFunction::Slice, range, std::move(lower), std::move(upper), std::move(step));
      return;
    }
    default:
      // Reached when `visit` pushes `Finish` for a kind that has no case here, so a newly replaced
      // kind needs a case in both switches.
      stop("Expected a node that the rewrite replaces.");
  }
}

void Transformer::visit_name(PyExpr& expr) {
  auto& name = expr.as<ExprName>();
  // A bound name stays a plain name: in `lambda x: x + y` only y becomes a `variable` call.
  if (bound_.lookup(name.id.view())) return;
  // Recorded before the replacement, which destroys `name`, and with the uncorrected range, since
  // `name_records` slices the wrapped text with it.
  variable_reads_.push_back(RecordedName{name.id, name.range});
  if (!rewrites_) return;
  const TextRange range = corrected(name.range);
  expr = make_sandbox_call(SandboxFunction::Variable, range, make_string(name.id.view(), range));
}

void Transformer::finish_named(PyExpr& expr) {
  auto& e = expr.as<ExprNamed>();
  const auto* target = e.target->get_if<ExprName>();
  if (target == nullptr) {
    record_error("Validation Error: Named expression target must be a simple variable name");
    return;
  }
  // Scopes around the assignment are still open at this point, and those inside its value have
  // closed. So `[(x := 1) for x in y]` is refused with the first message and `lambda x: (x := 1)`
  // with the second, while in `(x := (lambda x: x))` the parameter does not count.
  if (const std::optional<Binding> binding = bound_.lookup(target->id.view())) {
    record_error(quoted_message(*binding == Binding::ComprehensionVariable
                                    ? "SyntaxError: assignment expression cannot rebind comprehension iteration variable "
                                    : "SyntaxError: assignment expression cannot rebind lambda parameter ",
                                target->id.view()));
    return;
  }
  // The name is not added to `bound_`, so a later read of it in the same expression still becomes
  // a `variable` call.
  assignment_names_.push_back(RecordedName{target->id, target->range});
  if (!rewrites_) return;
  const TextRange range = corrected(e.range);
  expr = make_sandbox_call(SandboxFunction::Assign, range, make_string(target->id.view(), range),
                           std::move(*e.value));
}

void Transformer::finish_call(PyExpr& expr) {
  auto& e = expr.as<ExprCall>();
  const TextRange range = corrected(e.range);
  ThinList<PyExpr>& own = e.arguments.args;
  // The extra 1 is for the callee. `f(a, k=1)` becomes `call(context, source, (0, 9), ...)` with
  // the rewritten f, the rewritten a and `k=1` at the end.
  ThinList<PyExpr> arguments = sandbox_arguments(range, 1 + own.size());
  arguments.emplace_back(std::move(*e.func));
  for (PyExpr& argument : own) arguments.emplace_back(std::move(argument));
  expr = make_sandbox_call(SandboxFunction::Call, range, std::move(arguments), std::move(e.arguments.keywords));
}

void Transformer::visit_lambda(PyExpr& expr) {
  auto& e = expr.as<ExprLambda>();
  // Pushed in the reverse of the running order, which is defaults, `EnterLambda`, body,
  // `LeaveScope`. In `lambda x=x: x` the default is therefore a variable read, while the body's x
  // is the parameter.
  push(Step::LeaveScope, nullptr);
  push_visit(*e.body);
  push(Step::EnterLambda, &expr);
  if (!e.parameters) return;
  // Defaults belong to the enclosing scope: positional-only, ordinary, then
  // keyword-only ones, each in order.
  for (ThinList<ParameterWithDefault>* kind : {&e.parameters->kwonlyargs, &e.parameters->args,
                                               &e.parameters->posonlyargs}) {
    for (uint32_t i = kind->size(); i-- > 0;) {
      if ((*kind)[i].default_) push_visit(*(*kind)[i].default_);
    }
  }
}

void Transformer::enter_lambda(PyExpr& expr) {
  auto& e = expr.as<ExprLambda>();
  // Opened even for a lambda without parameters, because `visit_lambda` has pushed a `LeaveScope`
  // in either case and the two must pair up.
  bound_.open_scope();
  if (!e.parameters) return;
  auto bind = [this](const Parameter& parameter) {
    check_bindable(parameter.name.id.view());
    bound_.bind(parameter.name.id.view(), Binding::LambdaParameter);
  };
  for (const ParameterWithDefault& parameter : e.parameters->posonlyargs) bind(parameter.parameter);
  for (const ParameterWithDefault& parameter : e.parameters->args) bind(parameter.parameter);
  for (const ParameterWithDefault& parameter : e.parameters->kwonlyargs) bind(parameter.parameter);
  // The names in `*args` and `**kwargs` are parameters like the others: the body reads them
  // unchanged, and `:=` may not rebind them.
  if (e.parameters->vararg) bind(*e.parameters->vararg);
  if (e.parameters->kwarg) bind(*e.parameters->kwarg);
}

// The first iterable is evaluated where the comprehension stands, so it is
// rewritten before the comprehension's targets are bound; the later
// iterables, the conditions and the element see all targets bound.
void Transformer::visit_comprehension(PyExpr& expr) {
  ThinList<Comprehension>& generators = generators_of(expr);
  // All generators are examined before anything is pushed, so an `async for` in a later one is
  // refused before the first iterable is walked.
  for (const Comprehension& generator : generators) {
    if (generator.is_async) {
      record_error("Validation Error: Async comprehensions are not allowed for security reasons");
      return;
    }
  }
  // Target names are checked here, ahead of every iterable, so `enter_comprehension` can bind them
  // without checking again.
  for (const Comprehension& generator : generators) {
    const PyExpr* unsupported =
        for_each_target_name(generator.target, targets_, [this](std::string_view name) { check_bindable(name); });
    if (unsupported != nullptr) {
      stop_walk("Validation Error: Unsupported target type in comprehension: " +
                vesk::bounded_quote(debug_text(*unsupported)));
      return;
    }
  }

  // Also pushed in reverse. `[f(x) for x in a if x for y in b]` runs as a, `EnterComprehension`,
  // the condition x, b, `f(x)`, `LeaveScope`.
  push(Step::LeaveScope, nullptr);
  if (auto* dict = expr.get_if<ExprDictComp>()) {
    push_visit(*dict->value);
    // The key may be null; then only the value is walked.
    if (dict->key) push_visit(*dict->key);
  } else {
    // This is the node's own visitor, not `Transformer::visit`. The `requires` test picks the
    // records with an `elt`, which list, set and generator comprehensions have.
    expr.visit([this](auto& record) {
      if constexpr (requires { record.elt; }) push_visit(*record.elt);
    });
  }
  for (uint32_t i = generators.size(); i-- > 0;) {
    push_visits(generators[i].ifs);
    if (i > 0) push_visit(generators[i].iter);
  }
  push(Step::EnterComprehension, &expr);
  // Pushed last, so it runs before the scope opens: in `[x for x in x]` the last x is a variable
  // read. Indexing 0 relies on a parsed comprehension having at least one generator.
  push_visit(generators[0].iter);
}

// One scope takes the targets of all generators at once, so a later iterable sees even its own
// target as bound: in `[x for x in a for y in y]` the last y stays a plain name.
void Transformer::enter_comprehension(PyExpr& expr) {
  bound_.open_scope();
  for (const Comprehension& generator : generators_of(expr)) {
    for_each_target_name(generator.target, targets_,
                         [this](std::string_view name) { bound_.bind(name, Binding::ComprehensionVariable); });
  }
}

// A bound name hides an outer one of the same spelling. In `lambda variable: x` the rewritten x
// would call the parameter instead of the sandbox function.
void Transformer::check_bindable(std::string_view name) {
  if (is_sandbox_name(name)) {
    record_error(quoted_message("Validation Error: Cannot bind the name ", name) +
                 ": it is reserved for the sandbox");
  }
}

void Transformer::check_string_part(const StringLiteral& part) {
  if (part.flags.prefix() == StringLiteralPrefix::RawLower || part.flags.prefix() == StringLiteralPrefix::RawUpper)
    return;
  const std::string_view escape = find_surrogate_escape(part.range.slice(parsed_text_));
  if (!escape.empty()) record_error("Validation Error: Unsupported surrogate escape in string literal: " + std::string(escape));
}

void Transformer::check_elements(const ThinList<InterpolatedStringElement>& elements, bool raw) {
  if (raw) return;
  // Format specifications nest inside fields; walk them on a stack.
  std::vector<const ThinList<InterpolatedStringElement>*>& pending = element_lists_;
  // `assign` both drops what an earlier use left behind and puts in the starting list.
  pending.assign(1, &elements);
  while (!pending.empty()) {
    // `list` refers to the element list in the tree, not to the entry in `pending`, so it stays
    // valid through the pop and the pushes below.
    const ThinList<InterpolatedStringElement>& list = *pending.back();
    pending.pop_back();
    for (const InterpolatedStringElement& element : list) {
      if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
        const std::string_view escape = find_surrogate_escape(literal->range.slice(parsed_text_));
        if (!escape.empty())
          record_error("Validation Error: Unsupported surrogate escape in string literal: " + std::string(escape));
      } else if (const auto& field = std::get<InterpolatedElement>(element); field.format_spec) {
        pending.push_back(&field.format_spec->elements);
      }
    }
  }
}

// The fields' expressions are rewritten in order, each followed by the
// fields nested in its format specification (whose own specifications are
// not carried into the output and are left alone).
template <class Value>
void Transformer::visit_interpolated(Value& value) {
  // Collected in text order first and pushed in reverse afterwards: `f'{a:{b}}{c}'` gathers a, b,
  // c. The vector is used up before this method returns, so nested f-strings visited later can
  // reuse it.
  gathered_.clear();
  for (auto& part : parts_of(value)) {
    // Only the parts of an f-string value can be plain strings. The parts of a t-string value are
    // no variant, so the test must not be compiled for them.
    if constexpr (std::is_same_v<Value, FStringValue>) {
      if (!std::holds_alternative<FString>(part)) continue;
    }
    for (InterpolatedStringElement& element : elements_of(part)) {
      auto* field = std::get_if<InterpolatedElement>(&element);
      if (field == nullptr) continue;
      gathered_.push_back(field->expression.get());
      if (!field->format_spec) continue;
      for (InterpolatedStringElement& nested : field->format_spec->elements) {
        if (auto* inner = std::get_if<InterpolatedElement>(&nested)) gathered_.push_back(inner->expression.get());
      }
    }
  }
  for (size_t i = gathered_.size(); i-- > 0;) push_visit(*gathered_[i]);
}

// No specification gives '', one without fields its text, and one with
// fields the tuple of its text (with "{}" for each field and its literal
// braces doubled) and the fields' expressions.
PyExpr Transformer::format_spec_argument(OptBox<InterpolatedStringFormatSpec>& spec, TextRange range) {
  // The specification `>10` gives '>10', and `>{w}` gives the tuple of '>{}' and the rewritten w.
  if (!spec) return make_string("", range);
  uint32_t fields = 0;
  for (const InterpolatedStringElement& element : spec->elements)
    fields += std::holds_alternative<InterpolatedElement>(element) ? 1 : 0;
  std::string text;
  // This text has no placeholders, so its braces are not doubled.
  if (fields == 0) {
    for (const InterpolatedStringElement& element : spec->elements)
      text += std::get<InterpolatedStringLiteralElement>(element).value.view();
    return make_string(text, range);
  }
  ThinList<PyExpr> elts;
  elts.reserve(1 + fields);
  elts.emplace_back(make_none(range));  // the text, set below
  for (InterpolatedStringElement& element : spec->elements) {
    if (auto* field = std::get_if<InterpolatedElement>(&element)) {
      text += "{}";
      elts.emplace_back(std::move(*field->expression));
    } else {
      append_escaping_braces(text, std::get<InterpolatedStringLiteralElement>(element).value.view());
    }
  }
  elts[0] = make_string(text, range);
  return ExprTuple{.range = range, .elts = std::move(elts), .ctx = ExprContext::Load};
}

// `format(context, source, range, text, (value, conversion, spec), ...)`: the
// text joins the literal pieces with their braces doubled and "{}" for each
// field. A self-documenting field (`{x=}`) puts its text before its "{}" and,
// with neither a conversion nor a specification, converts with repr as
// Python does.
void Transformer::finish_fstring(PyExpr& expr) {
  auto& e = expr.as<ExprFString>();
  const TextRange range = corrected(e.range);
  std::span<FStringPart> parts = parts_of(e.value);
  // Counted ahead so that the argument list is reserved once, with one tuple per field besides the
  // text.
  uint32_t fields = 0;
  for (FStringPart& part : parts) {
    if (!std::holds_alternative<FString>(part)) continue;
    for (const InterpolatedStringElement& element : elements_of(part))
      fields += std::holds_alternative<InterpolatedElement>(element) ? 1 : 0;
  }
  ThinList<PyExpr> arguments = sandbox_arguments(range, 1 + fields);
  // A placeholder holds the text's position while the field tuples are appended behind it.
  // `f'a{b}'` ends as `format(context, source, (0, 7), 'a{}', (variable(context, source, (4, 5),
  // 'b'), None, ''))`.
  arguments.emplace_back(make_none(range));  // the text, set below
  std::string text;
  for (FStringPart& part : parts) {
    if (const auto* literal = std::get_if<StringLiteral>(&part)) {
      append_escaping_braces(text, literal->value.view());
      continue;
    }
    for (InterpolatedStringElement& element : elements_of(part)) {
      auto* field = std::get_if<InterpolatedElement>(&element);
      if (field == nullptr) {
        append_escaping_braces(text, std::get<InterpolatedStringLiteralElement>(element).value.view());
        continue;
      }
      ConversionFlag conversion = field->conversion;
      // `f'{x=}'` gives the text 'x={}' with the conversion 'r'; `f'{x=:>5}'` gives the same text
      // with no conversion, because a specification is present.
      if (field->debug_text) {
        append_escaping_braces(text, field->debug_text->text());
        if (conversion == ConversionFlag::None && !field->format_spec) conversion = ConversionFlag::Repr;
      }
      text += "{}";
      ThinList<PyExpr> tuple;
      tuple.reserve(3);
      tuple.emplace_back(std::move(*field->expression));
      tuple.emplace_back(conversion_argument(conversion, range));
      // The tuple and its conversion and specification carry the range of the whole f-string,
      // whereas `finish_tstring` uses the range of each field.
      tuple.emplace_back(format_spec_argument(field->format_spec, range));
      arguments.emplace_back(ExprTuple{.range = range, .elts = std::move(tuple), .ctx = ExprContext::Load});
    }
  }
  arguments[3] = make_string(text, range);
  expr = make_sandbox_call(SandboxFunction::Format, range, std::move(arguments));
}

// `template(context, source, range, ...)` with one argument per element: a
// string for literal text, an `interpolation` call over the field's range
// for a replacement field.
void Transformer::finish_tstring(PyExpr& expr) {
  auto& e = expr.as<ExprTString>();
  const TextRange range = corrected(e.range);
  std::span<TString> parts = parts_of(e.value);
  uint32_t count = 0;
  // Elements are counted over all parts and not merged: `t'a' t'b'` gives two string arguments.
  for (const TString& part : parts) count += part.elements.size();
  ThinList<PyExpr> arguments = sandbox_arguments(range, count);
  for (TString& part : parts) {
    for (InterpolatedStringElement& element : part.elements) {
      auto* field = std::get_if<InterpolatedElement>(&element);
      if (field == nullptr) {
        // Passed with its braces as they are, since this string is an argument of its own and not
        // a text with "{}" placeholders.
        arguments.emplace_back(make_string(std::get<InterpolatedStringLiteralElement>(element).value.view(), range));
        continue;
      }
      const TextRange field_range = corrected(field->range);
      PyExpr spec = format_spec_argument(field->format_spec, field_range);
      // `{x!r}` becomes an `interpolation` call whose own arguments are the rewritten x, '', 'r'
      // and ''.
      arguments.emplace_back(make_sandbox_call(SandboxFunction::Interpolation, field_range,
                                               std::move(*field->expression), make_string("", field_range),
                                               conversion_argument(field->conversion, field_range), std::move(spec)));
    }
  }
  expr = make_sandbox_call(SandboxFunction::Template, range, std::move(arguments));
}

}  // namespace tolvo::safe_eval
