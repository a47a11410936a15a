// Reading memory ahead of its use: a hint to the processor that a cache line
// is wanted soon, behind a compile-time switch (`ReadAhead`), so that a walk
// that reads ahead can also be compiled without it and its benchmark line
// show what the hint gains. A read-ahead stays only while its line shows a
// gain; the users and their lines (with against without):
//   - the expand pass's elements (element_read_ahead.h):
//     BM_TokenDocumentsExpandPath/0 against /3 (bench/vesk_formatter);
//   - the text-width vector path, a kilobyte past each short text:
//     BM_TextWidthLibraryPath/0 against /1 (bench/vesk_formatter);
//   - the memory report's walk of a syntax tree, a block of nodes at a time:
//     BM_MemoryReportTrees/0 against /1 (bench/vesk_db);
//   - the catalog graph's reading of the messages' declarations and the
//     slots of the manifest index: the "graph declarations" and "manifest
//     index" lines of tolvo_i18n_compile_phases (bench/tolvo_i18n).
#pragma once

#include <cstddef>

namespace vesk {

/// Whether a walk reads its data ahead.
enum class ReadAhead : bool { Off, On };

/// The bytes of a cache line on the processors this library is built for.
inline constexpr size_t kCacheLine = 64;

/// Asks the processor for the cache line holding `at`, to be read soon
/// (nothing when kReadAhead is Off). A hint only: it never faults, whatever
/// the address, and no result depends on it.
template <ReadAhead kReadAhead = ReadAhead::On>
[[gnu::always_inline]] inline void read_ahead(const void* at) {
  if constexpr (kReadAhead == ReadAhead::On) __builtin_prefetch(at);
}

/// As `read_ahead`, for a line that is to be written soon.
template <ReadAhead kReadAhead = ReadAhead::On>
[[gnu::always_inline]] inline void read_ahead_for_write(const void* at) {
  if constexpr (kReadAhead == ReadAhead::On) __builtin_prefetch(at, 1);
}

}  // namespace vesk
