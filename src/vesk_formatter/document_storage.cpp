// Per-thread recycling of document storage.
#include "vesk_formatter/document_storage.h"

#include <array>
#include <utility>

#include "vesk_support/thread_kept.h"

namespace vesk {
namespace {

// Storage above this many elements (about 96 KB) goes back to the allocator.
constexpr size_t kKeptElements = 4096;

// A few vectors, for the documents formatted inside one another (a nested
// run takes its own).
struct KeptStorage {
  std::array<std::vector<FormatElement>, 4> vectors;
  size_t count = 0;
};

using Kept = ThreadKept<KeptStorage>;

}  // namespace

std::vector<FormatElement> take_document_storage(size_t capacity) {
  std::vector<FormatElement> storage;
  if (const Kept::Lease kept = Kept::lend(); kept && kept->count > 0) storage = std::move(kept->vectors[--kept->count]);
  storage.reserve(capacity);
  return storage;
}

void recycle_document_storage(std::vector<FormatElement>&& document) {
  std::vector<FormatElement> storage = std::move(document);
  if (storage.capacity() == 0 || storage.capacity() > kKeptElements) return;
  const Kept::Lease kept = Kept::lend();
  if (!kept || kept->count == kept->vectors.size()) return;
  storage.clear();
  kept->vectors[kept->count++] = std::move(storage);
}

}  // namespace vesk
