// Element storage kept per thread between documents, so that formatting
// many small texts in a row (one expression each) does not allocate and
// free a document's worth of elements every time.
#pragma once

#include <cstddef>
#include <vector>

#include "vesk_formatter/format_element.h"

namespace vesk {

/// An empty element vector with room for at least `capacity` elements: the
/// storage of a document recycled earlier on this thread when there is one,
/// else a new allocation.
std::vector<FormatElement> take_document_storage(size_t capacity);

/// Releases the elements of `document` and keeps its storage for a later
/// `take_document_storage` on this thread. Large storage is freed instead,
/// and only a few vectors are kept at a time.
void recycle_document_storage(std::vector<FormatElement>&& document);

}  // namespace vesk
