// The linker's lowered definitions and the bundles they are filed in: each
// definition with its place in its bundle's joined text, a bundle's
// definitions put in internal-id order, and the collision of two texts
// filed under one id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/internal_ids.h"

namespace tolvo::i18n {

/// One lowered definition: its filing in its bundle, its fragment (the text
/// in the linker's arena, the pieces in the linker's piece list) and its
/// internal id. Shared by every (locale, output) pair that reaches the same
/// definition in the same bundle locale. Filed definitions of one id are one
/// bundle definition: the first filed is written, and the others, whose
/// texts must be the same, take its place and ranks.
///
/// What the bundle's joining reads and writes, in id order and so at
/// random, lies in its first cache line; so does what placing its
/// source-map records reads. The rest is read in lowering order.
struct alignas(64) Lowered {
  uint64_t entry_start = 0;  // offset of its "<id> = <pattern>" line in the joined text, once placed
  uint64_t line = 0;         // line of the joined text it starts on
  uint64_t text_size = 0;    // of the pattern
  uint32_t filed = 0;        // place in filing order among every bundle's definitions
  uint32_t locale_rank = 0;  // place of the bundle among the bundles, in locale order
  uint32_t rank = 0;         // place among every bundle's definitions, in locale then id order
  uint32_t records = 0;      // source-map records made of its pieces
  uint32_t line_feeds = 0;   // of the pattern
  uint32_t message = 0;      // place among its bundle's messages (terms not counted), in id order
  uint8_t id_size = 0;       // of its internal id
  bool term = false;         // the value of a private term, not an output's pattern
  bool repeat = false;       // filed again under the id of one written before it
  bool recorded = false;     // an output's pattern whose pieces are recorded, under that output's name
  const char* text_data = nullptr;
  uint32_t first_piece = 0;  // its pieces: [first_piece, first_piece + piece_count) of the list
  uint32_t piece_count = 0;
  InternalId id;

  std::string_view text() const { return {text_data, text_size}; }
  /// Characters before the pattern on its line: "<id> = ", ids being ASCII.
  uint64_t pattern_column() const { return id_size + 3u; }
  /// Offset of the pattern in the joined text, once placed.
  uint64_t pattern_start() const { return entry_start + pattern_column(); }
  /// Whether `offset` of the pattern, in the joined `text` of its bundle,
  /// starts a character: an offset inside the pattern is read in the
  /// pattern itself, which lies in lowering order as the records do,
  /// instead of in the joined text, which is in id order.
  bool on_pattern_boundary(std::string_view text, uint64_t offset) const;
};
static_assert(offsetof(Lowered, text_data) + sizeof(const char*) <= 64 && std::is_trivially_destructible_v<Lowered>);

/// Which lowered definition: the bundle locale (by its key in the linker's
/// bundles, so by address), the catalog that defines it and the definition
/// itself (an output's pattern or a term, by address in that catalog's
/// parse, which outlives the linker).
struct LoweredKey {
  const std::string* locale;
  size_t catalog;
  const void* definition;
  bool operator==(const LoweredKey&) const = default;
};

struct LoweredKeyHash {
  size_t operator()(const LoweredKey& key) const {
    return mix_hash_word(reinterpret_cast<uintptr_t>(key.definition) ^
                         (reinterpret_cast<uintptr_t>(key.locale) << 17) ^ (key.catalog * 0x9e3779b97f4a7c15ULL));
  }
};

/// The line feeds in `text`.
uint64_t count_line_feeds(std::string_view text);

/// What every internal id begins with.
inline constexpr std::string_view kIdPrefix = "tolvo-";

/// The eight bytes of `id` from `from` on as one big-endian number (zeros
/// past its end): among ids that share their first `from` bytes, it orders
/// as the ids do, and only equal numbers need the ids compared.
uint64_t order_key(std::string_view id, size_t from);

/// A bundle definition with the key that orders it by its id (`order_key`
/// after the prefix): kept beside the definition's address, so that putting
/// a bundle in id order reads no definition.
struct IdOrder {
  uint64_t key;
  Lowered* definition;
};

using IdOrders = std::pmr::vector<IdOrder>;

/// The definitions filed in one bundle locale, in filing order; ids are
/// matched up once linking is done, when the bundle is put in id order to
/// be joined. Its lists take their room from the linker's arena, which a
/// thread keeps from one link to the next, instead of having fresh pages
/// mapped for them.
struct Bundle {
  explicit Bundle(std::pmr::memory_resource* resource) : definitions(resource), linked(resource) {}

  /// Files `lowered` (which stays where it is while the bundle lives), a
  /// private term's value when `term`, as filing number `filed`. Its id is
  /// not looked up here: the definitions are matched by id when they are
  /// put in id order (`in_id_order`), and another text under an id filed
  /// before is a collision (`find_collision`).
  void file(Lowered& lowered, bool term, size_t filed);

  IdOrders definitions;  // in the linker's lowered definitions
  bool prefixed = true;  // whether every filed id begins with kIdPrefix
  size_t text_size = 0;  // of every filed definition's "<id> = <pattern>" and line feed, repeats included
  /// By output number (empty until an output is linked with this bundle):
  /// the output's own lowered definition and its catalog, once an active
  /// locale has linked the output with this bundle. Another active locale
  /// whose resolution gives the same bundle (a translation falling back to
  /// it) resolves the output to the same graph, so that its checks, its
  /// definitions and its source-map records are those linked before.
  struct Linked {
    const Lowered* own = nullptr;  // null until linked
    uint32_t own_catalog = 0;
  };
  std::pmr::vector<Linked> linked;
};

/// `bundle`'s definitions in id order, byte-wise, those of one id in filing
/// order, in room from `resource`.
IdOrders in_id_order(const Bundle& bundle, std::pmr::memory_resource* resource);

/// Whether `ordered[n]` has the id of the entry before it: the first filed
/// definition of that id comes first.
bool repeats_id(const IdOrders& ordered, size_t n);

/// Of the definitions of `ordered` whose text differs from that of the
/// first definition filed under their id, the one filed earliest, when it
/// was filed before `*first` (or there is no `*first`), into `first`.
void find_collision(const IdOrders& ordered, const Lowered*& first);

/// The error of a definition filed under an id that names another text.
I18nError collision(const Lowered& definition);

}  // namespace tolvo::i18n
