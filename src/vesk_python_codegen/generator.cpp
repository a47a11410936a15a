// The expression walk of the source generator.
//
// The walk keeps an explicit stack of tasks. Expanding a node lays out its
// pieces in order (texts, child expressions, literal parts); the leading
// pieces that need no walk are written at once, and the rest go on the stack
// in reverse so that they come off it in order. The depth of the tree
// therefore only grows the stack, never the C call stack.
//
// A replacement field `{...}` of an f-string or t-string opens with "{" and
// records where its expression starts. When the expression is written, the
// field is finished: if the expression begins with "{" a blank goes after the
// opening brace (so that the two do not read as an escaped brace), and the
// text recorded before a self-documenting expression follows it; both are
// inserted at the recorded offset, moving only the field's own text.
#include "vesk_python_codegen/generator.h"

#include <cstring>

#include "vesk_python_ast/literal_helpers.h"
#include "vesk_python_codegen/literal.h"
#include "vesk_python_codegen/precedence.h"
#include "vesk_python_literal/escape.h"

namespace vesk {
namespace {

enum class TaskOp : uint8_t {
  Expr,                // print `node` (a PyExpr) at `level`
  Text,                // write `size` bytes at `node`
  StringPart,          // write the plain string part `node` (a StringLiteral)
  InterpolatedText,    // write the literal element `node` for `quote`, raw when kRaw
  FieldStart,          // open the replacement field `node` (an InterpolatedElement)
  FieldEnd,            // finish the replacement field `node`
};

/// Flags of a task.
enum : uint8_t {
  // The expression stands in a replacement field outside any bracket, where a
  // lambda's colon would start the format specifier.
  kFieldTop = 0x01,
  // The literal text or field belongs to a raw f-string or t-string part.
  kRaw = 0x02,
};

}  // namespace

struct Generator::Task {
  const void* node;
  uint32_t size;
  TaskOp op;
  uint8_t level;
  uint8_t flags;
  // The quote of the enclosing f-string or t-string part.
  char quote;
};

namespace {

using Task = Generator::Task;

constexpr std::string_view kBinaryOperatorText[] = {" + ",  " - ",  " * ", " @ ", " / ", " % ",  " ** ",
                                                     " << ", " >> ", " | ", " ^ ", " & ", " // "};
constexpr std::string_view kCompareOperatorText[] = {" == ", " != ", " < ",      " <= ", " > ",
                                                     " >= ", " is ", " is not ", " in ", " not in "};
constexpr std::string_view kUnaryOperatorText[] = {"~", "not ", "+", "-"};
constexpr std::string_view kIpyEscapeText[] = {"!", "!!", "?", "??", "%", "%%", ",", ";", "/"};

bool has_starred(const ThinList<PyExpr>& elts) {
  for (const PyExpr& elt : elts)
    if (elt.is<ExprStarred>()) return true;
  return false;
}

class Walk;

// The pieces of one node in order. Pieces that need no walk are written at
// once while nothing before them waits on the stack; from the first piece that
// must wait, every piece is queued, and `~Pieces` pushes the queue onto the
// stack in reverse.
class Pieces {
 public:
  explicit Pieces(Walk& walk);
  ~Pieces();
  Pieces(const Pieces&) = delete;
  Pieces& operator=(const Pieces&) = delete;

  void text(std::string_view text);
  void expr(const PyExpr& expr, uint8_t level, uint8_t flags = 0);
  void string_part(const StringLiteral& part);
  // The literal texts and replacement fields of an f-string or t-string part
  // or of a format specifier; `quote` and `flags` are those of the part.
  void interpolated_elements(const ThinList<InterpolatedStringElement>& elements, char quote, uint8_t flags);

  void open(bool wrap) {
    if (wrap) text("(");
  }
  void close(bool wrap) {
    if (wrap) text(")");
  }

 private:
  void add(const Task& task);

  Walk& walk_;
  bool queued_ = false;
};

class Walk {
 public:
  Walk(std::string& out, std::vector<Task>& stack, std::vector<Task>& pieces, std::vector<size_t>& field_starts)
      : out_(out), stack_(stack), pieces_(pieces), field_starts_(field_starts) {}

  void run(const PyExpr& root, uint8_t level) {
    const size_t base = stack_.size();
    stack_.push_back(Task{&root, 0, TaskOp::Expr, level, 0, 0});
    while (stack_.size() > base) {
      const Task task = stack_.back();
      stack_.pop_back();
      perform(task);
    }
  }

  // Performs a task that needs no walk right away; false for one that expands
  // into further tasks.
  bool perform_leaf(const Task& task) {
    switch (task.op) {
      case TaskOp::Text:
        out_.append(static_cast<const char*>(task.node), task.size);
        return true;
      case TaskOp::StringPart:
        append_string_part(out_, *static_cast<const StringLiteral*>(task.node));
        return true;
      case TaskOp::InterpolatedText:
        append_interpolated_text(out_, static_cast<const InterpolatedStringLiteralElement*>(task.node)->value.view(),
                                 task.quote, task.flags & kRaw);
        return true;
      case TaskOp::FieldStart:
        out_ += '{';
        field_starts_.push_back(out_.size());
        return true;
      case TaskOp::Expr:
      case TaskOp::FieldEnd:
        return false;
    }
    return false;
  }

  // Writes `expr` when it is a leaf (a literal, a name or an escape command,
  // whatever the level); false for any other expression.
  bool write_leaf(const PyExpr& expr) {
    switch (expr.kind()) {
      case ExprKind::StringLiteral:
        append_string_value(out_, expr.as<ExprStringLiteral>().value);
        return true;
      case ExprKind::BytesLiteral:
        append_bytes_value(out_, expr.as<ExprBytesLiteral>().value);
        return true;
      case ExprKind::NumberLiteral:
        append_number(out_, expr.as<ExprNumberLiteral>().value);
        return true;
      case ExprKind::BooleanLiteral:
        out_ += expr.as<ExprBooleanLiteral>().value ? "True" : "False";
        return true;
      case ExprKind::NoneLiteral:
        out_ += "None";
        return true;
      case ExprKind::EllipsisLiteral:
        out_ += "...";
        return true;
      case ExprKind::Name:
        out_ += expr.as<ExprName>().id.view();
        return true;
      case ExprKind::IpyEscapeCommand: {
        const auto& command = expr.as<ExprIpyEscapeCommand>();
        out_ += kIpyEscapeText[static_cast<size_t>(command.kind)];
        out_ += command.value.view();
        return true;
      }
      default:
        return false;
    }
  }

  std::vector<Task>& stack() { return stack_; }
  std::vector<Task>& pieces() { return pieces_; }

 private:
  void perform(const Task& task) {
    if (perform_leaf(task)) return;
    if (task.op == TaskOp::Expr) {
      expand(*static_cast<const PyExpr*>(task.node), task.level, task.flags);
    } else {
      finish_field(*static_cast<const InterpolatedElement*>(task.node), task.quote, task.flags);
    }
  }

  void finish_field(const InterpolatedElement& field, char quote, uint8_t flags) {
    const size_t start = field_starts_.back();
    field_starts_.pop_back();
    const bool blank = start < out_.size() && out_[start] == '{';
    const std::string_view leading = field.debug_text ? field.debug_text->leading() : std::string_view();
    if (blank || !leading.empty()) {
      out_.insert(start, (blank ? 1 : 0) + leading.size(), ' ');
      if (!leading.empty()) std::memcpy(&out_[start + (blank ? 1 : 0)], leading.data(), leading.size());
    }
    Pieces p(*this);
    if (field.debug_text) p.text(field.debug_text->trailing());
    switch (field.conversion) {
      case ConversionFlag::None: break;
      case ConversionFlag::Str: p.text("!s"); break;
      case ConversionFlag::Ascii: p.text("!a"); break;
      case ConversionFlag::Repr: p.text("!r"); break;
    }
    if (field.format_spec) {
      p.text(":");
      p.interpolated_elements(field.format_spec->elements, quote, flags);
    }
    p.text("}");
  }

  template <class Part>
  void interpolated_part(Pieces& p, const Part& part) {
    const TokenFlags flags = string_part_flags(part);
    const bool double_quotes = part.flags.quote_style() == QuoteStyle::Double;
    const std::string_view quotes = quotes_text(double_quotes, part.flags.triple_quoted());
    p.text(prefix_from_flags(flags).text());
    p.text(quotes);
    p.interpolated_elements(part.elements, double_quotes ? '"' : '\'',
                            part.flags.prefix() == RawPrefix::Regular ? 0 : kRaw);
    p.text(quotes);
  }

  void comprehensions(Pieces& p, const ThinList<Comprehension>& generators) {
    for (const Comprehension& clause : generators) {
      p.text(clause.is_async ? " async for " : " for ");
      p.expr(clause.target, level::kTuple);
      p.text(" in ");
      p.expr(clause.iter, level::kComprehensionIter);
      for (const PyExpr& condition : clause.ifs) {
        p.text(" if ");
        p.expr(condition, level::kComprehensionIter);
      }
    }
  }

  // `prefix` and `operand` at `level`, in parentheses when `wrap`.
  void prefixed(Pieces& p, bool wrap, std::string_view prefix, const PyExpr& operand, uint8_t level) {
    p.open(wrap);
    p.text(prefix);
    p.expr(operand, level);
    p.close(wrap);
  }

  // A list, set or generator comprehension between `open` and `close`.
  template <class Record>
  void comprehension(Pieces& p, std::string_view open, const Record& e, std::string_view close) {
    p.text(open);
    p.expr(*e.elt, level::kLambdaBody);
    comprehensions(p, e.generators);
    p.text(close);
  }

  void parameter(Pieces& p, const Parameter& parameter) {
    p.text(parameter.name.id.view());
    if (parameter.annotation) {
      p.text(": ");
      p.expr(*parameter.annotation, level::kElement);
    }
  }

  void parameter_with_default(Pieces& p, const ParameterWithDefault& parameter) {
    this->parameter(p, parameter.parameter);
    if (parameter.default_) {
      p.text("=");
      p.expr(*parameter.default_, level::kElement);
    }
  }

  void parameters(Pieces& p, const Parameters& parameters) {
    bool first = true;
    auto separate = [&] {
      if (!first) p.text(", ");
      first = false;
    };
    for (const ParameterWithDefault& parameter : parameters.posonlyargs) {
      separate();
      parameter_with_default(p, parameter);
    }
    if (!parameters.posonlyargs.empty()) p.text(", /");
    for (const ParameterWithDefault& parameter : parameters.args) {
      separate();
      parameter_with_default(p, parameter);
    }
    if (parameters.vararg || !parameters.kwonlyargs.empty()) {
      separate();
      p.text("*");
      if (parameters.vararg) parameter(p, *parameters.vararg);
    }
    for (const ParameterWithDefault& parameter : parameters.kwonlyargs) {
      p.text(", ");
      parameter_with_default(p, parameter);
    }
    if (parameters.kwarg) {
      separate();
      p.text("**");
      parameter(p, *parameters.kwarg);
    }
  }

  void keyword(Pieces& p, const Keyword& keyword) {
    if (keyword.arg) {
      p.text(keyword.arg->id.view());
      p.text("=");
      p.expr(keyword.value, level::kElement);
    } else {
      p.text("**");
      p.expr(keyword.value, level::kAtom);
    }
  }

  void call(Pieces& p, const ExprCall& call) {
    p.expr(*call.func, level::kAtom);
    p.text("(");
    const ThinList<PyExpr>& args = call.arguments.args;
    const ThinList<Keyword>& keywords = call.arguments.keywords;
    if (args.size() == 1 && keywords.empty() && args[0].is<ExprGenerator>()) {
      // The sole generator argument shares the call's parentheses.
      const auto& generator = args[0].as<ExprGenerator>();
      p.expr(*generator.elt, level::kElement);
      comprehensions(p, generator.generators);
    } else {
      // Positional and keyword arguments in source order.
      uint32_t a = 0;
      uint32_t k = 0;
      while (a < args.size() || k < keywords.size()) {
        if (a + k > 0) p.text(", ");
        if (k == keywords.size() || (a < args.size() && args[a].range().start() <= keywords[k].range.start())) {
          p.expr(args[a++], level::kElement);
        } else {
          keyword(p, keywords[k++]);
        }
      }
    }
    p.text(")");
  }

  void elements(Pieces& p, const ThinList<PyExpr>& elts, uint8_t flags = 0) {
    for (uint32_t i = 0; i < elts.size(); ++i) {
      if (i > 0) p.text(", ");
      p.expr(elts[i], level::kElement, flags);
    }
  }

  void expand(const PyExpr& expr, uint8_t at, uint8_t flags) {
    if (write_leaf(expr)) return;
    Pieces p(*this);
    switch (expr.kind()) {
      case ExprKind::BoolOp: {
        const auto& e = expr.as<ExprBoolOp>();
        const uint8_t precedence = e.op == BoolOperator::And ? level::kAnd : level::kOr;
        const bool wrap = at > precedence;
        p.open(wrap);
        for (uint32_t i = 0; i < e.values.size(); ++i) {
          if (i > 0) p.text(e.op == BoolOperator::And ? " and " : " or ");
          p.expr(e.values[i], precedence + 1);
        }
        p.close(wrap);
        return;
      }
      case ExprKind::Named: {
        const auto& e = expr.as<ExprNamed>();
        const bool wrap = at >= level::kNamed;
        p.open(wrap);
        p.expr(*e.target, level::kNamedTarget);
        p.text(" := ");
        // The value is an element: a tuple or `yield` keeps its parentheses
        // (`x := a, b` is a tuple; `x := yield` does not parse).
        p.expr(*e.value, level::kElement);
        p.close(wrap);
        return;
      }
      case ExprKind::BinOp: {
        const auto& e = expr.as<ExprBinOp>();
        const uint8_t precedence = level::binary(e.op);
        const bool wrap = at > precedence;
        // `**` groups to the right, every other operator to the left.
        const bool right = e.op == BinaryOperator::Pow;
        p.open(wrap);
        p.expr(*e.left, right ? precedence + 1 : precedence);
        p.text(kBinaryOperatorText[static_cast<size_t>(e.op)]);
        p.expr(*e.right, right ? precedence : precedence + 1);
        p.close(wrap);
        return;
      }
      case ExprKind::UnaryOp: {
        const auto& e = expr.as<ExprUnaryOp>();
        const uint8_t precedence = e.op == UnaryOperator::Not ? level::kNot : level::kUnary;
        prefixed(p, at > precedence, kUnaryOperatorText[static_cast<size_t>(e.op)], *e.operand, precedence);
        return;
      }
      case ExprKind::Lambda: {
        const auto& e = expr.as<ExprLambda>();
        const bool wrap = at >= level::kConditional || (flags & kFieldTop);
        p.open(wrap);
        p.text("lambda");
        if (e.parameters) {
          p.text(" ");
          parameters(p, *e.parameters);
        }
        p.text(": ");
        p.expr(*e.body, level::kLambdaBody);
        p.close(wrap);
        return;
      }
      case ExprKind::If: {
        const auto& e = expr.as<ExprIf>();
        const bool wrap = at >= level::kConditional;
        p.open(wrap);
        p.expr(*e.body, level::kConditional);
        p.text(" if ");
        p.expr(*e.test, level::kConditional);
        p.text(" else ");
        p.expr(*e.orelse, level::kLambdaBody, wrap ? 0 : flags & kFieldTop);
        p.close(wrap);
        return;
      }
      case ExprKind::Dict: {
        const auto& e = expr.as<ExprDict>();
        p.text("{");
        for (uint32_t i = 0; i < e.items.size(); ++i) {
          if (i > 0) p.text(", ");
          const DictItem& item = e.items[i];
          if (item.key) {
            p.expr(*item.key, level::kElement);
            p.text(": ");
            p.expr(item.value, level::kElement);
          } else {
            p.text("**");
            p.expr(item.value, level::kAtom);
          }
        }
        p.text("}");
        return;
      }
      case ExprKind::Set: {
        const auto& e = expr.as<ExprSet>();
        if (e.elts.empty()) {
          p.text("set()");
          return;
        }
        p.text("{");
        elements(p, e.elts);
        p.text("}");
        return;
      }
      case ExprKind::ListComp:
        comprehension(p, "[", expr.as<ExprListComp>(), "]");
        return;
      case ExprKind::SetComp:
        comprehension(p, "{", expr.as<ExprSetComp>(), "}");
        return;
      case ExprKind::DictComp: {
        const auto& e = expr.as<ExprDictComp>();
        p.text("{");
        if (e.key) {
          p.expr(*e.key, level::kLambdaBody);
          p.text(": ");
        } else {
          p.text("**");
        }
        p.expr(*e.value, level::kLambdaBody);
        comprehensions(p, e.generators);
        p.text("}");
        return;
      }
      case ExprKind::Generator:
        // A generator expression always carries its own parentheses.
        comprehension(p, "(", expr.as<ExprGenerator>(), ")");
        return;
      case ExprKind::Await:
        prefixed(p, at >= level::kAwait, "await ", *expr.as<ExprAwait>().value, level::kAtom);
        return;
      case ExprKind::Yield: {
        const auto& e = expr.as<ExprYield>();
        const bool wrap = at >= level::kYield;
        p.open(wrap);
        p.text("yield");
        if (e.value) {
          p.text(" ");
          p.expr(*e.value, level::kYield);
        }
        p.close(wrap);
        return;
      }
      case ExprKind::YieldFrom:
        prefixed(p, at >= level::kYield, "yield from ", *expr.as<ExprYieldFrom>().value, level::kAtom);
        return;
      case ExprKind::Compare: {
        const auto& e = expr.as<ExprCompare>();
        const bool wrap = at > level::kCompare;
        p.open(wrap);
        p.expr(*e.left, level::kCompare + 1);
        for (uint32_t i = 0; i < e.ops.size() && i < e.comparators.size(); ++i) {
          p.text(kCompareOperatorText[static_cast<size_t>(e.ops[i])]);
          p.expr(e.comparators[i], level::kCompare + 1);
        }
        p.close(wrap);
        return;
      }
      case ExprKind::Call:
        call(p, expr.as<ExprCall>());
        return;
      case ExprKind::FString: {
        const auto parts = expr.as<ExprFString>().value.parts();
        for (size_t i = 0; i < parts.size(); ++i) {
          if (i > 0) p.text(" ");
          if (const auto* literal = std::get_if<StringLiteral>(&parts[i])) {
            p.string_part(*literal);
          } else {
            interpolated_part(p, std::get<FString>(parts[i]));
          }
        }
        return;
      }
      case ExprKind::TString: {
        const auto parts = expr.as<ExprTString>().value.parts();
        for (size_t i = 0; i < parts.size(); ++i) {
          if (i > 0) p.text(" ");
          interpolated_part(p, parts[i]);
        }
        return;
      }
      case ExprKind::Attribute: {
        const auto& e = expr.as<ExprAttribute>();
        const auto* number = e.value->get_if<ExprNumberLiteral>();
        // `1.real` would read as the float `1.` followed by a name.
        const bool integer = number && std::holds_alternative<Int>(number->value);
        p.open(integer);
        p.expr(*e.value, level::kAtom);
        p.close(integer);
        p.text(".");
        p.text(e.attr.id.view());
        return;
      }
      case ExprKind::Subscript: {
        const auto& e = expr.as<ExprSubscript>();
        p.expr(*e.value, level::kAtom);
        p.text("[");
        p.expr(*e.slice, level::kSubscript);
        p.text("]");
        return;
      }
      case ExprKind::Starred:
        p.text("*");
        p.expr(*expr.as<ExprStarred>().value, level::kAtom);
        return;
      case ExprKind::List:
        p.text("[");
        elements(p, expr.as<ExprList>().elts);
        p.text("]");
        return;
      case ExprKind::Tuple: {
        const auto& e = expr.as<ExprTuple>();
        if (e.elts.empty()) {
          p.text("()");
          return;
        }
        // A whole expression is read by the expression grammar, which takes
        // no bare tuple with a starred element (`a, *b`); every other place
        // that takes a bare tuple (a subscript, `yield`, a replacement field)
        // takes that one too.
        const bool wrap = at > level::kTuple || (at == level::kTop && has_starred(e.elts));
        p.open(wrap);
        elements(p, e.elts, wrap ? 0 : flags & kFieldTop);
        if (e.elts.size() == 1) p.text(",");
        p.close(wrap);
        return;
      }
      case ExprKind::Slice: {
        // Bounds print at element level, so that a tuple bound keeps its
        // parentheses: `x[a, b:c]` would be a tuple of `a` and a slice.
        const auto& e = expr.as<ExprSlice>();
        if (e.lower) p.expr(*e.lower, level::kElement);
        p.text(":");
        if (e.upper) p.expr(*e.upper, level::kElement);
        if (e.step) {
          p.text(":");
          p.expr(*e.step, level::kElement);
        }
        return;
      }
      default:
        return;
    }
  }

  std::string& out_;
  std::vector<Task>& stack_;
  std::vector<Task>& pieces_;
  std::vector<size_t>& field_starts_;
};

Pieces::Pieces(Walk& walk) : walk_(walk) { walk_.pieces().clear(); }

Pieces::~Pieces() {
  std::vector<Task>& pieces = walk_.pieces();
  walk_.stack().insert(walk_.stack().end(), pieces.rbegin(), pieces.rend());
  pieces.clear();
}

void Pieces::add(const Task& task) {
  if (!queued_ && walk_.perform_leaf(task)) return;
  queued_ = true;
  walk_.pieces().push_back(task);
}

void Pieces::text(std::string_view text) {
  if (text.empty()) return;
  add(Task{text.data(), static_cast<uint32_t>(text.size()), TaskOp::Text, 0, 0, 0});
}

void Pieces::expr(const PyExpr& expr, uint8_t level, uint8_t flags) {
  // A leaf is written in place like a text (it never needs parentheses).
  if (!queued_ && walk_.write_leaf(expr)) return;
  add(Task{&expr, 0, TaskOp::Expr, level, flags, 0});
}

void Pieces::string_part(const StringLiteral& part) { add(Task{&part, 0, TaskOp::StringPart, 0, 0, 0}); }

void Pieces::interpolated_elements(const ThinList<InterpolatedStringElement>& elements, char quote, uint8_t flags) {
  for (const InterpolatedStringElement& element : elements) {
    if (const auto* literal = std::get_if<InterpolatedStringLiteralElement>(&element)) {
      add(Task{literal, 0, TaskOp::InterpolatedText, 0, flags, quote});
    } else {
      const auto& field = std::get<InterpolatedElement>(element);
      add(Task{&field, 0, TaskOp::FieldStart, 0, flags, quote});
      expr(*field.expression, level::kTuple, kFieldTop);
      add(Task{&field, 0, TaskOp::FieldEnd, 0, flags, quote});
    }
  }
}

}  // namespace

Generator::Generator(std::string_view indent_unit, LineEnding line_ending)
    : indent_unit_(indent_unit), line_ending_(line_ending) {}

Generator::~Generator() = default;

void Generator::unparse_expression(const PyExpr& expr, uint8_t level) {
  Walk(out_, stack_, pieces_, field_starts_).run(expr, level);
}

std::string expression_to_source(const PyExpr& expr) {
  Generator generator;
  generator.unparse_expression(expr);
  return std::move(generator).take_output();
}

}  // namespace vesk
