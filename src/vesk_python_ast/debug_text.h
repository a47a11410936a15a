// The debug text of the syntax tree: one canonical line per expression or
// record nested in one, naming every record, field and variant, with every
// range and node index. Safe evaluation quotes it in its messages.
//
//   Await(ExprAwait { node_index: NodeIndex(None), range: 0..10,
//         value: NoneLiteral(ExprNoneLiteral { node_index: NodeIndex(None), range: 6..10 }) })
//
// (one line in the real text). Records print "Name { field: value, ... }" in
// their declared field order; expressions print their kind around their
// record; optional values "None" or "Some(...)"; lists "[a, b]"; texts in
// double quotes with the escapes of vesk_unicode/debug_quote.h; identifier
// texts as `Name("x")`; node indices "NodeIndex(None)" when unset, else the
// stored number (index k prints k + 1); floats as the shortest text that reads
// back the same double ("1.0", "1e16", "1e-5", "inf", "NaN"). The text never
// holds a line break, and depends on the value alone.
//
// Printing never recurses on the depth of the tree. It reads the tree only,
// except that a concatenated string literal builds its joined text if nobody
// asked for it before. A stored node index of 0 stops the call with "value
// stored was a valid `NodeIndex`".
#pragma once

#include <string>
#include <string_view>

namespace vesk {

/// Where debug text goes: a growable string, which takes every piece, or a
/// sink that may refuse one (then printing stops at once).
class DebugWriter {
 public:
  /// Takes a piece of text; returns false to refuse it.
  using Sink = bool (*)(void* context, std::string_view text);

  /// Appends to `out`.
  explicit DebugWriter(std::string& out) : string_(&out) {}
  /// Hands every piece to `sink(context, piece)`.
  DebugWriter(Sink sink, void* context) : sink_(sink), context_(context) {}

  /// Appends `text`; false when the destination refuses it.
  bool write(std::string_view text) {
    if (string_ != nullptr) {
      string_->append(text);
      return true;
    }
    return sink_(context_, text);
  }

 private:
  std::string* string_ = nullptr;
  Sink sink_ = nullptr;
  void* context_ = nullptr;
};

/// Appends the debug text of `value` to `writer`. Returns false as soon as
/// the writer refuses a piece; what was written until then stays written.
///
/// T is PyExpr, an expression record (ExprName, ...), a record an expression
/// holds (Arguments, Keyword, Comprehension, Parameters, Parameter,
/// ParameterWithDefault, DictItem, Identifier, the string, bytes, f-string
/// and t-string values, parts, flags and elements, InterpolatedElement,
/// InterpolatedStringFormatSpec, DebugText), ThinList<PyExpr>, or a leaf
/// (NodeIndex, TextRange, Name, NumberLiteralValue, double).
template <class T>
bool write_debug(const T& value, DebugWriter& writer);

/// The debug text of `value` (T as for write_debug).
template <class T>
std::string debug_text(const T& value);

}  // namespace vesk
