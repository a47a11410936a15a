// Heap measures of the source database's values: what each input record,
// interned record and query result owns beyond its inline bytes. Shared
// allocations go through the calling thread's heap tracker
// (vesk_memory_usage/heap_tracker.h), so within an accounting run each counts
// once. No measure fails.
#pragma once

#include <cstddef>
#include <optional>

#include "vesk_db/files.h"
#include "vesk_db/files/directory.h"
#include "vesk_db/parsed.h"
#include "vesk_db/source_text.h"
#include "vesk_memory_usage/heap_tracker.h"
#include "vesk_source_file/line_index.h"
#include "vesk_support/read_ahead.h"

namespace vesk::db {

/// A `File` record: its path text, and the override's SourceText when set
/// (counted in full outside a run, once per run inside one).
size_t file_heap_bytes(const FileLocation& path, const std::optional<SourceText>& source_text_override);
/// A `FileRoot` record: its path text.
size_t file_root_heap_bytes(const std::string& path);
/// A `PythonFile`: 0 (a File identity and two version bytes).
inline size_t python_file_heap_bytes() { return 0; }

/// A SourceText (shared): the payload's inline size, the text's capacity for
/// text content (nothing more for a notebook) and a read failure's message.
size_t heap_bytes(const SourceText& text);
/// A LineIndex (shared): the payload's inline size and 4 bytes per reserved
/// line start and per reserved count of a block.
size_t heap_bytes(const std::shared_ptr<const LineIndex>& index);
/// A directory listing: every entry's inline size and each name held on the
/// heap; an error: the length of its message.
size_t heap_bytes(const DirectoryListingResult& listing);
/// A ParsedModule: the module it holds (0 once released), always measured
/// with a set of its own, neither reading nor extending a run's: the tree
/// node by node (one loop over its node table), the token list, both
/// diagnostic lists with their owned texts, and the node table.
size_t heap_bytes(const ParsedModule& parsed);

/// The heap bytes of an indexed module's contents, identifier buffers
/// counted once per `seen` (the measure above without the module's own
/// inline size).
size_t indexed_module_heap_bytes(const IndexedModule& module, memory::SeenAllocations& seen);

/// The syntax tree's part of `indexed_module_heap_bytes`: one loop over the
/// node table (which lists every node once, format specifications aside,
/// counted with their interpolation), each block's nodes read ahead before
/// any is measured; with kReadAhead Off they are not, for the benchmark line
/// that shows that read-ahead's gain. Instantiated for both.
template <ReadAhead kReadAhead>
size_t tree_heap_bytes(const IndexedModule& module, memory::SeenAllocations& seen);

}  // namespace vesk::db
