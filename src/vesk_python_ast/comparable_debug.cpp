// The debug text of the comparable form: the printer's vocabulary over the
// field tables of comparable_fields.h.
#include <array>

#include "vesk_python_ast/comparable.h"
#include "vesk_python_ast/comparable_fields.h"
#include "vesk_python_ast/debug_names.h"
#include "vesk_python_ast/debug_printer.h"

namespace vesk {
namespace {

namespace c = comparable;

// Indexed by the alternative's position in `Expr::value`, so the order here must follow the
// variant's. Several names differ from the record names printed inside them, as in `IfExp(ExprIf {
// ... })`.
constexpr std::array<std::string_view, 33> kVariantNames = {
    "BoolOp",       "NamedExpr",     "BinOp",       "UnaryOp",       "Lambda",        "IfExp",      "Dict",
    "Set",          "ListComp",      "SetComp",     "DictComp",      "GeneratorExp",  "Await",      "Yield",
    "YieldFrom",    "Compare",       "Call",        "FString",       "TString",       "StringLiteral",
    "BytesLiteral", "NumberLiteral", "BoolLiteral", "NoneLiteral",   "EllipsisLiteral", "Attribute",
    "Subscript",    "Starred",       "Name",        "List",          "Tuple",         "Slice",      "IpyEscapeCommand"};
// Catches an alternative added or removed without a matching change here, but not two entries in
// the wrong order.
static_assert(kVariantNames.size() == std::variant_size_v<decltype(c::Expr::value)>);

struct ComparableVocabulary {
  using Printer = detail::DebugPrinter<ComparableVocabulary>;

  // The printer tests this before it looks for a variant, so a `ComparableNumber` goes to its
  // `print_leaf` below and needs no `alternative_name`.
  template <class T>
  static constexpr bool is_leaf =
      std::is_enum_v<T> || detail::is_one_of<T, bool, c::Text, c::ByteString, c::ComparableNumber>;
  // Markers print as the bare name, `NoneLiteral`, with no parentheses and no record after it.
  template <class T>
  static constexpr bool is_marker = detail::is_one_of<T, c::NoneLiteral, c::EllipsisLiteral>;

  template <class E>
    requires std::is_enum_v<E>
  static void print_leaf(Printer& p, E value) {
    p.write(debug_name(value));
  }
  static void print_leaf(Printer& p, bool value) { p.write(value ? "true" : "false"); }
  static void print_leaf(Printer& p, c::Text text) { p.write_quoted(text); }
  static void print_leaf(Printer& p, c::ByteString bytes) {
    p.write("[");
    for (size_t i = 0; i < bytes.bytes.size(); ++i) {
      if (i > 0) p.write(", ");
      // Without the cast a byte of 0xFF would, where `char` is signed, widen to
      // 18446744073709551615 instead of printing 255.
      p.write_decimal(static_cast<unsigned char>(bytes.bytes[i]));
    }
    p.write("]");
  }
  static void print_leaf(Printer& p, const c::ComparableNumber& number) {
    if (const auto* i = std::get_if<c::IntValue>(&number)) {
      p.write("Int(");
      // A big integer is kept as text and written as it stands, since `write_decimal` takes 64
      // bits at most.
      if (i->is_big) {
        p.write(i->big);
      } else {
        p.write_decimal(i->value);
      }
      p.write(")");
    } else if (const auto* f = std::get_if<c::FloatBits>(&number)) {
      p.write("Float(");
      // The stored bits are printed as an unsigned integer, so no decimal point or exponent ever
      // appears here.
      p.write_decimal(f->bits);
      p.write(")");
    } else {
      const auto& z = std::get<c::ComplexBits>(number);
      p.write("Complex { real: ");
      p.write_decimal(z.real);
      p.write(", imag: ");
      p.write_decimal(z.imag);
      p.write(" }");
    }
  }

  static std::string_view alternative_name(const decltype(c::Expr::value)& expr) {
    return kVariantNames[expr.index()];
  }
  static std::string_view alternative_name(const c::ComparableInterpolatedStringElement& element) {
    return element.index() == 0 ? "Literal" : "InterpolatedElement";
  }
};

}  // namespace

bool comparable_expr_debug(const ComparableExpr& expr, DebugWriter& writer) {
  // The printer's frames point into `expr`, which must stay unchanged until `print` returns.
  return detail::DebugPrinter<ComparableVocabulary>(writer).print(expr.root());
}

std::string comparable_expr_debug_text(const ComparableExpr& expr) {
  std::string out;
  DebugWriter writer(out);
  // The result can be dropped because a writer over a string accepts every piece.
  comparable_expr_debug(expr, writer);
  return out;
}

}  // namespace vesk
