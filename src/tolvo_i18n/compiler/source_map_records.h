// The linker's source-map records: the pieces of its lowered definitions as
// it keeps them, with where each lies; one record per piece of an output's
// pattern, and one per piece of a private term for every output that
// reaches it; the records placed in the order of the entries
// they become, positions narrowed to 32 bits; each definition's records
// sorted and their repeats dropped; and the entries written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tolvo_i18n/compiler/bundle_definitions.h"
#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/compile_result.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/internal_ids.h"
#include "tolvo_i18n/compiler/lowering.h"
#include "tolvo_i18n/compiler/output_linking.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "vesk_support/fixed_array.h"
#include "vesk_support/large_blocks.h"

namespace tolvo::i18n {

/// A lowered piece as the linker keeps it, for the source-map entries it
/// becomes: one cache line, read at random when its entries are written,
/// with nothing to destroy. Its detail (a variable, profile or output name,
/// nearly always short) lies in the line; a longer one is copied into the
/// linker's arena. Its authored start lies in its `PiecePlace`.
struct alignas(64) LinkedPiece {
  enum class Detail : uint8_t { kNone, kNear, kFar };
  static constexpr size_t kNearBytes = 19;

  std::string_view kind;
  uint64_t authored_end = 0;
  uint64_t generated_start = 0;  // range of the emitted text in its definition's pattern
  uint64_t generated_end = 0;
  uint32_t detail_size = 0;
  Detail detail = Detail::kNone;
  char room[kNearBytes] = {};  // a near detail's bytes, or a far one's address

  /// `piece` without its authored start, a long detail copied into `arena`.
  static LinkedPiece of(const SourceMapPiece& piece, std::pmr::memory_resource& arena);
  /// `text` as the detail, in `room` when it fits, else copied into `arena`.
  void set_detail(std::string_view text, std::pmr::memory_resource& arena);
  /// The detail's text (empty when there is none).
  std::string_view detail_text() const;
  std::optional<std::string_view> detail_or_none() const {
    return detail == Detail::kNone ? std::nullopt : std::optional<std::string_view>(detail_text());
  }
  SourceMapDetail source_map_detail() const {
    return detail == Detail::kNone ? SourceMapDetail() : SourceMapDetail(detail_text());
  }
};
static_assert(sizeof(LinkedPiece) == 64 && std::is_trivially_destructible_v<LinkedPiece>);

/// Where a piece lies, found when its definition is kept, while the lowered
/// text is at hand: its authored start with its line and column, and its
/// generated start counted within the pattern. Placing the source-map
/// records reads these alone, not the pieces.
struct PiecePlace {
  vesk::LineCol authored;
  uint64_t authored_start = 0;
  uint64_t generated_start = 0;  // within the pattern
  bool counted = false;     // the generated start lies within the pattern (or at its end)
  bool in_pattern = false;  // so does the end, after the start, both on character boundaries
  uint64_t line_feeds = 0;  // line feeds of the pattern before the generated start
  uint64_t column = 0;      // characters before it on its line of the pattern
};

/// A bundle's locale and joined text, as the entries name and point into
/// them.
struct BundleText {
  const std::string* locale;
  const std::string* text;
};

/// Lines and columns in the joined texts of the bundles, by an index of
/// each text built on its first use.
class BundleLines {
 public:
  /// The texts must outlive the lines.
  explicit BundleLines(std::span<const BundleText> bundles) : bundles_(bundles), lines_(bundles.size()) {}
  /// `line_column` of `offset` in the text of bundle `bundle`.
  vesk::LineCol position(uint32_t bundle, uint64_t offset) {
    std::optional<vesk::LineReader>& lines = lines_[bundle];
    if (!lines) lines.emplace(*bundles_[bundle].text, vesk::LineBreaks::LineFeed);
    return line_column(*lines, offset);
  }

 private:
  std::span<const BundleText> bundles_;
  std::vector<std::optional<vesk::LineReader>> lines_;  // by bundle
};

/// A source-map record placed in the order entries are written: by
/// generated locale and internal id (the rank of its definition), authored
/// path (its rank), authored start, generated start and record order.
/// Everything its entry writes but what its piece holds is gathered while
/// the records are read in record order, so that the entries, written in id
/// order, read only their pieces, ids and output names out of order. One
/// cache line, for they are placed at random by rank: lines and columns in
/// 32 bits, one that does not fit (in a text of 4 GB or more) marked wide
/// and worked out again when its entry is written.
struct KeptRecord {
  static constexpr uint32_t kWide = UINT32_MAX;

  const std::string* output;  // output name
  const InternalId* id;       // of its definition
  uint64_t authored_start;
  uint64_t generated_start;  // in the bundle's joined text
  uint32_t piece;            // in the linker's piece list: ends, kind and detail
  uint32_t locale_rank;
  uint32_t path_rank;
  uint32_t record;  // index of the record
  uint32_t authored_line, authored_column;    // kWide in the line when either does not fit
  uint32_t generated_line, generated_column;  // likewise

  /// Sets the lines and columns, each narrowed to 32 bits or marked wide.
  void set_positions(const vesk::LineCol& authored, const vesk::LineCol& generated) {
    narrow(authored, authored_line, authored_column);
    narrow(generated, generated_line, generated_column);
  }
  /// `position` in 32 bits each, or kWide in the line when it does not fit.
  static void narrow(const vesk::LineCol& position, uint32_t& line, uint32_t& column) {
    const bool fits = position.line < kWide && position.column < kWide;
    line = fits ? static_cast<uint32_t>(position.line) : kWide;
    column = fits ? static_cast<uint32_t>(position.column) : 0;
  }

  bool same_start(const KeptRecord& other) const {
    return path_rank == other.path_rank && authored_start == other.authored_start &&
           generated_start == other.generated_start;
  }
  /// The order of the entries among the records of one definition.
  friend bool operator<(const KeptRecord& a, const KeptRecord& b);
};
static_assert(sizeof(KeptRecord) <= 64 && std::is_trivially_copyable_v<KeptRecord>);

/// The line and column of `place`'s generated start in the joined text of
/// `definition`'s bundle: counted from the definition's line when the start
/// lies within the pattern, else looked up in `lines`.
inline vesk::LineCol generated_position(const Lowered& definition, const PiecePlace& place, BundleLines& lines) {
  if (!place.counted) return lines.position(definition.locale_rank, definition.pattern_start() + place.generated_start);
  return place.line_feeds == 0 ? vesk::LineCol{definition.line, 1 + definition.pattern_column() + place.column}
                               : vesk::LineCol{definition.line + place.line_feeds, 1 + place.column};
}

/// The source-map records of one link, from the pieces of each lowered
/// definition as it is kept to the entries written once the bundles are
/// joined: `keep` and `record` while linking, then `check`, `sort` and
/// `write`, each once, in that order.
class SourceMapRecords {
 public:
  /// Room for about `pieces` pieces and as many records (room never
  /// written is never touched).
  explicit SourceMapRecords(size_t pieces);

  /// The index in the piece list of the next piece kept.
  size_t next_piece() const { return pieces_.size(); }

  /// Keeps `pieces`, lowered into `pattern` from a catalog whose source
  /// `authored` indexes, at the end of the piece list (long details copied
  /// into `arena`), with their places, found while they lie close together
  /// in one pattern. A piece that would fail the format gate of `formats`,
  /// or that lies outside its pattern, is noted for `check`.
  void keep(std::span<const SourceMapPiece> pieces, std::string_view pattern, const vesk::LineReader& authored,
            const FormatRegistrySpec& formats, std::pmr::memory_resource& arena);

  /// Records each piece of `lowered` for output `output` (a name that
  /// outlives the records) from catalog `catalog`.
  void record(Lowered& lowered, const std::string* output, size_t catalog);

  /// The format gate of `formats` and the generated range in the joined
  /// texts `bundles` of every piece of `definitions` (every lowered
  /// definition, in lowering order, placed): the error of the first record
  /// that fails, if any.
  std::expected<void, I18nError> check(std::span<Lowered* const> definitions, std::span<const BundleText> bundles,
                                       const FormatRegistrySpec& formats) const;

  /// Places the records in the order of their entries and drops the
  /// repeats; returns the count of entries. `record_places` holds, by
  /// definition rank, the count of records of each rank's definitions, and
  /// one more element; `bundles` and `catalogs` (whose paths are ranked)
  /// must outlive the records.
  size_t sort(std::vector<uint32_t>& record_places, std::span<const BundleText> bundles,
              const std::vector<CheckedCatalog>& catalogs);

  /// Appends the sorted entries to `out` as a JSON array, calling `written`
  /// after each when given.
  void write(std::string& out, const SourceMapWritten* written);

 private:
  // One mapped construct, its generated range still relative to the start
  // of its definition's pattern.
  struct Record {
    const std::string* output;  // output name: of the pattern's output, or of the output reaching a term
    const Lowered* definition;  // the lowered definition mapped
    uint32_t piece = 0;         // index into the piece list
    uint32_t catalog = 0;
  };

  // check_format_operation(formats.number, piece.kind, piece.detail)
  // succeeds: a number operation with the profile of the last one that
  // passed passes without a lookup.
  bool passes_format_gate(const SourceMapPiece& piece, const FormatRegistrySpec& formats);
  // Ranks the paths of `catalogs`, equal paths alike.
  void rank_paths(const std::vector<CheckedCatalog>& catalogs);

  vesk::LargeVector<LinkedPiece> pieces_;  // the pieces of every lowered definition, in lowering order
  vesk::LargeVector<PiecePlace> places_;   // by piece: where it lies
  vesk::LargeVector<Record> records_;      // in the order recorded
  bool to_check_ = false;  // a piece failed the format gate or lies outside its pattern
  // The profile of the last number operation that passed the format gate.
  std::optional<std::string> passed_number_profile_;
  std::vector<uint32_t> path_rank_;              // by catalog
  std::vector<const std::string*> rank_path_;    // by path rank
  std::optional<vesk::FixedArray<KeptRecord>> kept_;  // the records in entry order, once sorted
  size_t entries_ = 0;                          // of `kept_`, once the repeats are dropped
  std::span<const BundleText> bundles_;
  std::optional<BundleLines> lines_;
};

}  // namespace tolvo::i18n
