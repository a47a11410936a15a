// The debug text of the syntax tree: the vocabulary of the printer (leaves,
// variant names) over the field tables of syntax_fields.h.
#include "vesk_python_ast/debug_text.h"

#include <cmath>
#include <string>
#include <variant>

#include "vesk_python_ast/debug_names.h"
#include "vesk_python_ast/debug_printer.h"
#include "vesk_python_ast/syntax_fields.h"
#include "vesk_support/float_digits.h"

namespace vesk {
namespace {

// Appends the shortest text that reads back as `value`: positional notation
// with at least one digit after the point for zero and magnitudes in
// [1e-4, 1e16); otherwise the digits with a point after the first (when there
// are several), `e` and the exponent without a plus sign or leading zeros.
// Python's repr but for the exponent's spelling (`1e16`, not `1e+16`).
void append_float_text(std::string& out, double value) {
  // Tested before the sign, so a NaN with its sign bit set still prints as `NaN`.
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  // `signbit` also sees negative zero, which `value < 0` would miss, so -0.0 keeps its minus. From
  // here on the value is not negative.
  if (std::signbit(value)) {
    out += '-';
    value = -value;
  }
  // Comes after the sign, which gives `-inf`, and before the digit search, which therefore gets
  // finite values only.
  if (std::isinf(value)) {
    out += "inf";
    return;
  }
  const ShortestDigits d = shortest_digits(value);
  // The exponent is that of the first digit: 0.0001 has -4 and stays positional, while 1e16 has 16
  // and takes the form with `e`.
  if (d.exponent >= -4 && d.exponent < 16) {
    append_positional(out, d);
    // Holds when no digit falls after the point. For 100.0 there is one digit and the exponent is
    // 2, so 1 <= 3 adds `.0`; for 1.5 there are two and the exponent is 0, so 2 <= 1 fails and the
    // point is already there.
    if (d.count <= d.exponent + 1) out += ".0";
    return;
  }
  out += d.digits[0];
  // 1.25e-7 has the digits 125 and prints `1.25e-7`; a single digit gets no point, as in `1e-5`.
  if (d.count > 1) {
    out += '.';
    out.append(d.digits + 1, static_cast<size_t>(d.count - 1));
  }
  out += 'e';
  out += std::to_string(d.exponent);
}

struct SyntaxVocabulary {
  using Printer = detail::DebugPrinter<SyntaxVocabulary>;

  // Leaves are tested before any other shape, so `NumberLiteralValue` is printed by its own
  // `print_leaf` below although it is a variant.
  template <class T>
  static constexpr bool is_leaf =
      std::is_enum_v<T> || detail::is_one_of<T, bool, double, NodeIndex, TextRange, Name, Text, std::string_view,
                                             BytesView, Int, NumberLiteralValue>;
  // No variant is without data here: even a `None` literal has a record with its node index and
  // range.
  template <class T>
  static constexpr bool is_marker = false;

  // The fallback for enumerations that have a `debug_name`. The two prefix types below have none;
  // their plain overloads win over this template.
  template <class E>
    requires std::is_enum_v<E>
  static void print_leaf(Printer& p, E value) {
    p.write(debug_name(value));
  }
  // The raw forms look like records but are written as one fixed text. The field is `uppercase`
  // here and `uppercase_r` for `RawPrefix`.
  static void print_leaf(Printer& p, StringLiteralPrefix prefix) {
    switch (prefix) {
      case StringLiteralPrefix::Empty:
        return p.write("Empty");
      case StringLiteralPrefix::Unicode:
        return p.write("Unicode");
      case StringLiteralPrefix::RawLower:
        return p.write("Raw { uppercase: false }");
      case StringLiteralPrefix::RawUpper:
        return p.write("Raw { uppercase: true }");
    }
  }
  static void print_leaf(Printer& p, RawPrefix prefix) {
    switch (prefix) {
      case RawPrefix::Regular:
        return p.write("Regular");
      case RawPrefix::RawLower:
        return p.write("Raw { uppercase_r: false }");
      case RawPrefix::RawUpper:
        return p.write("Raw { uppercase_r: true }");
    }
  }
  static void print_leaf(Printer& p, bool value) { p.write(value ? "true" : "false"); }
  static void print_leaf(Printer& p, double value) {
    std::string text;
    append_float_text(text, value);
    p.write(text);
  }
  static void print_leaf(Printer& p, const NodeIndex& index) {
    // An unset index has to leave here, before the stored number is read. A set one prints that
    // number, one above the index: index 4 gives `NodeIndex(5)`.
    if (!index.get()) return p.write("NodeIndex(None)");
    p.write("NodeIndex(");
    p.write_decimal(index.stored());
    p.write(")");
  }
  static void print_leaf(Printer& p, TextRange range) {
    p.write_decimal(range.start());
    p.write("..");
    p.write_decimal(range.end());
  }
  static void print_leaf(Printer& p, const Name& name) {
    p.write("Name(");
    p.write_quoted(name.view());
    p.write(")");
  }
  static void print_leaf(Printer& p, const Text& text) { p.write_quoted(text.view()); }
  static void print_leaf(Printer& p, std::string_view text) { p.write_quoted(text); }
  static void print_leaf(Printer& p, BytesView bytes) {
    p.write("[");
    for (size_t i = 0; i < bytes.bytes.size(); ++i) {
      if (i > 0) p.write(", ");
      // Goes through `unsigned char` so that bytes from 0x80 up print as 128 to 255 where `char`
      // is signed.
      p.write_decimal(static_cast<unsigned char>(bytes.bytes[i]));
    }
    p.write("]");
  }
  static void print_leaf(Printer& p, const Int& value) {
    // A big value is written as its own text, without quotes. Only past this return may the result
    // of `as_u64` be dereferenced.
    if (value.is_big()) return p.write(value.big_text());
    p.write_decimal(*value.as_u64());
  }
  // Reuses the overloads for `Int` and `double`, so the parts follow the same rules as standalone
  // values: `Int(7)`, `Float(1.0)`, `Complex { real: 0.0, imag: 2.0 }`.
  static void print_leaf(Printer& p, const NumberLiteralValue& number) {
    if (const Int* i = std::get_if<Int>(&number)) {
      p.write("Int(");
      print_leaf(p, *i);
      p.write(")");
    } else if (const double* f = std::get_if<double>(&number)) {
      p.write("Float(");
      print_leaf(p, *f);
      p.write(")");
    } else {
      const Complex& c = std::get<Complex>(number);
      p.write("Complex { real: ");
      print_leaf(p, c.real);
      p.write(", imag: ");
      print_leaf(p, c.imag);
      p.write(" }");
    }
  }

  static std::string_view union_name(const PyExpr& expr) { return debug_name(expr.kind()); }

  static std::string_view alternative_name(const FStringPart& part) { return part.index() == 0 ? "Literal" : "FString"; }
  // The interpolation is alternative 0 here, the reverse of the comparable form, where alternative
  // 0 is the literal.
  static std::string_view alternative_name(const InterpolatedStringElement& element) {
    return element.index() == 0 ? "Interpolation" : "Literal";
  }
  /// The `inner` of the four literal values: one part, or several.
  template <class Inner>
  static std::string_view alternative_name(const Inner& inner) {
    // The plain overloads above are preferred for their own types. Any other variant that reaches
    // the printer lands here, so a new one needs its own overload unless its alternatives also
    // mean one part and several.
    return inner.index() == 0 ? "Single" : "Concatenated";
  }
};

}  // namespace

template <class T>
bool write_debug(const T& value, DebugWriter& writer) {
  // Each call starts a fresh printer, so a refusal is remembered for this call only and not by the
  // writer.
  return detail::DebugPrinter<SyntaxVocabulary>(writer).print(value);
}

template <class T>
std::string debug_text(const T& value) {
  std::string out;
  DebugWriter writer(out);
  // The result needs no check: appending to a string is never refused.
  write_debug(value, writer);
  return out;
}

// The header only declares the two templates, so each type a caller may print must be instantiated
// here; one that is missing compiles at the caller and fails to link.
#define VESK_DEBUG_TEXT_OF(T)                                  \
  template bool write_debug<T>(const T&, DebugWriter&); \
  template std::string debug_text<T>(const T&);

// A type added to this list must be a leaf of the vocabulary or have a shape the printer knows,
// such as a record with a field table; otherwise its instantiation does not compile.
VESK_DEBUG_TEXT_OF(PyExpr)
VESK_DEBUG_TEXT_OF(ThinList<PyExpr>)
VESK_DEBUG_TEXT_OF(ExprBoolOp)
VESK_DEBUG_TEXT_OF(ExprNamed)
VESK_DEBUG_TEXT_OF(ExprBinOp)
VESK_DEBUG_TEXT_OF(ExprUnaryOp)
VESK_DEBUG_TEXT_OF(ExprLambda)
VESK_DEBUG_TEXT_OF(ExprIf)
VESK_DEBUG_TEXT_OF(ExprDict)
VESK_DEBUG_TEXT_OF(ExprSet)
VESK_DEBUG_TEXT_OF(ExprListComp)
VESK_DEBUG_TEXT_OF(ExprSetComp)
VESK_DEBUG_TEXT_OF(ExprDictComp)
VESK_DEBUG_TEXT_OF(ExprGenerator)
VESK_DEBUG_TEXT_OF(ExprAwait)
VESK_DEBUG_TEXT_OF(ExprYield)
VESK_DEBUG_TEXT_OF(ExprYieldFrom)
VESK_DEBUG_TEXT_OF(ExprCompare)
VESK_DEBUG_TEXT_OF(ExprCall)
VESK_DEBUG_TEXT_OF(ExprFString)
VESK_DEBUG_TEXT_OF(ExprTString)
VESK_DEBUG_TEXT_OF(ExprStringLiteral)
VESK_DEBUG_TEXT_OF(ExprBytesLiteral)
VESK_DEBUG_TEXT_OF(ExprNumberLiteral)
VESK_DEBUG_TEXT_OF(ExprBooleanLiteral)
VESK_DEBUG_TEXT_OF(ExprNoneLiteral)
VESK_DEBUG_TEXT_OF(ExprEllipsisLiteral)
VESK_DEBUG_TEXT_OF(ExprAttribute)
VESK_DEBUG_TEXT_OF(ExprSubscript)
VESK_DEBUG_TEXT_OF(ExprStarred)
VESK_DEBUG_TEXT_OF(ExprName)
VESK_DEBUG_TEXT_OF(ExprList)
VESK_DEBUG_TEXT_OF(ExprTuple)
VESK_DEBUG_TEXT_OF(ExprSlice)
VESK_DEBUG_TEXT_OF(ExprIpyEscapeCommand)
VESK_DEBUG_TEXT_OF(Arguments)
VESK_DEBUG_TEXT_OF(Keyword)
VESK_DEBUG_TEXT_OF(Comprehension)
VESK_DEBUG_TEXT_OF(Parameters)
VESK_DEBUG_TEXT_OF(Parameter)
VESK_DEBUG_TEXT_OF(ParameterWithDefault)
VESK_DEBUG_TEXT_OF(DictItem)
VESK_DEBUG_TEXT_OF(Identifier)
VESK_DEBUG_TEXT_OF(StringLiteralValue)
VESK_DEBUG_TEXT_OF(ConcatenatedStringLiteral)
VESK_DEBUG_TEXT_OF(StringLiteral)
VESK_DEBUG_TEXT_OF(StringLiteralFlags)
VESK_DEBUG_TEXT_OF(BytesLiteralValue)
VESK_DEBUG_TEXT_OF(BytesLiteral)
VESK_DEBUG_TEXT_OF(BytesLiteralFlags)
VESK_DEBUG_TEXT_OF(FStringValue)
VESK_DEBUG_TEXT_OF(FStringPart)
VESK_DEBUG_TEXT_OF(FString)
VESK_DEBUG_TEXT_OF(FStringFlags)
VESK_DEBUG_TEXT_OF(TStringValue)
VESK_DEBUG_TEXT_OF(TString)
VESK_DEBUG_TEXT_OF(TStringFlags)
VESK_DEBUG_TEXT_OF(InterpolatedStringElement)
VESK_DEBUG_TEXT_OF(InterpolatedElement)
VESK_DEBUG_TEXT_OF(InterpolatedStringLiteralElement)
VESK_DEBUG_TEXT_OF(InterpolatedStringFormatSpec)
VESK_DEBUG_TEXT_OF(DebugText)
VESK_DEBUG_TEXT_OF(NodeIndex)
VESK_DEBUG_TEXT_OF(TextRange)
VESK_DEBUG_TEXT_OF(Name)
VESK_DEBUG_TEXT_OF(NumberLiteralValue)
VESK_DEBUG_TEXT_OF(double)

#undef VESK_DEBUG_TEXT_OF

}  // namespace vesk
