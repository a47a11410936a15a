// Tuples: when a tuple gets parentheses (kept from the source, added only
// when it breaks, or never) and the comma-separated writer of its elements.
#pragma once

#include <cstdint>

#include "vesk_python_formatter/context.h"

namespace vesk {

/// How the tuple rule treats a tuple's parentheses.
enum class TupleParentheses : uint8_t {
  AddWhenBreaking = 0,        // one element: always parenthesized; more: source parentheses kept,
                              // otherwise parentheses only when the tuple breaks
  KeepAsWritten = 1,          // (subscript slices) no parentheses added; a bare one-element tuple
                              // keeps its comma only if the source has one
  OmissiblePair = 2,          // as `AddWhenBreaking`, but a bare pair gets omissible parentheses
  Bare = 3,                   // (comprehension targets) bare, and never breaks between elements
  DropSourceParentheses = 4,  // source parentheses of two or more elements without dangling
                              // comments become omissible
};

/// Writes `tuple` with the parentheses `parentheses` calls for; the tuple's
/// dangling comments follow its opening parenthesis.
FormatResult format_tuple(PyFormatter& f, const ExprTuple& tuple, TupleParentheses parentheses);

/// Writes the elements of `tuple` comma-separated, with the trailing comma
/// that prints only when the enclosing group breaks (and that, written in
/// the source, keeps it broken).
FormatResult tuple_elements(PyFormatter& f, const ExprTuple& tuple);

}  // namespace vesk
