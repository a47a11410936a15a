// Deep copies of expression trees and of the records expressions hold.
//
// A copy is a new, independent tree equal to its source under the equality
// of equality.h: ranges and node indices are copied as stored (an unset or a
// zero index is copied without being read), every child and list is copied
// into new storage (a list keeps its exact length; an empty one points at the
// shared empty header), and texts are duplicated, except long identifier
// texts, which are immutable and shared by an atomic reference count. A
// concatenated string literal of the copy builds its joined text anew when it
// is first asked for. Dropping either tree leaves the other intact.
//
// The copy keeps its own stack, so no depth of nesting reaches the C stack.
// It allocates; if it is stopped half-way (an allocation failure), everything
// copied so far is released.
#pragma once

#include "vesk_python_ast/expr.h"

namespace vesk {

PyExpr deep_copy(const PyExpr& expr);
Parameters deep_copy(const Parameters& parameters);
Parameter deep_copy(const Parameter& parameter);
ThinList<Comprehension> deep_copy(const ThinList<Comprehension>& generators);
/// The elements of an f-string, a t-string or a format specification.
ThinList<InterpolatedStringElement> deep_copy(const ThinList<InterpolatedStringElement>& elements);
/// The parts of concatenated literals.
ThinList<StringLiteral> deep_copy(const ThinList<StringLiteral>& parts);
ThinList<BytesLiteral> deep_copy(const ThinList<BytesLiteral>& parts);
ThinList<FStringPart> deep_copy(const ThinList<FStringPart>& parts);
ThinList<TString> deep_copy(const ThinList<TString>& parts);

}  // namespace vesk
