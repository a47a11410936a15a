// The linker's source-map records.
#include "tolvo_i18n/compiler/source_map_records.h"

#include <algorithm>
#include <string>
#include <cstring>
#include <tuple>

#include "tolvo_i18n/compiler/param_type_warnings.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "vesk_source_file/word_scans.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {

LinkedPiece LinkedPiece::of(const SourceMapPiece& piece, std::pmr::memory_resource& arena) {
  LinkedPiece linked;
  linked.kind = piece.kind;
  linked.authored_end = piece.authored_end;
  linked.generated_start = piece.generated_start;
  linked.generated_end = piece.generated_end;
  if (piece.detail) linked.set_detail(*piece.detail, arena);
  return linked;
}

void LinkedPiece::set_detail(std::string_view text, std::pmr::memory_resource& arena) {
  if (text.size() > UINT32_MAX) vesk::stop("source-map detail of 4 GB or more");
  detail_size = static_cast<uint32_t>(text.size());
  if (text.size() <= kNearBytes) {
    detail = Detail::kNear;
    if (!text.empty()) std::memcpy(room, text.data(), text.size());
    return;
  }
  detail = Detail::kFar;
  char* far = static_cast<char*>(arena.allocate(text.size(), 1));
  std::memcpy(far, text.data(), text.size());
  std::memcpy(room, &far, sizeof far);
}

std::string_view LinkedPiece::detail_text() const {
  if (detail != Detail::kFar) return std::string_view(room, detail_size);
  const char* far;
  std::memcpy(&far, room, sizeof far);
  return std::string_view(far, detail_size);
}

namespace {

bool on_boundary(std::string_view text, uint64_t offset) {
  return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
}

// Appends to `places` the place of each of `pieces`, lowered into `pattern`
// from a catalog whose source `authored` indexes. Each generated start is
// counted on from the one before (pieces come in text order; one that does
// not is counted from the pattern's start). Returns whether every piece
// lies within the pattern (`in_pattern`).
bool place_pieces(std::string_view pattern, std::span<const SourceMapPiece> pieces, const vesk::LineReader& authored,
                  vesk::LargeVector<PiecePlace>& places) {
  bool all_in_pattern = true;
  uint64_t counted = 0;  // bytes of the pattern counted so far
  uint64_t feeds = 0;    // line feeds among them
  uint64_t column = 0;   // characters among them after the last line feed
  for (const SourceMapPiece& piece : pieces) {
    PiecePlace& place = places.emplace_back(
        PiecePlace{line_column(authored, piece.authored_start), piece.authored_start, piece.generated_start});
    const uint64_t start = piece.generated_start;
    const uint64_t end = piece.generated_end;
    if (start > pattern.size()) {
      all_in_pattern = false;
      continue;
    }
    if (start < counted) counted = feeds = column = 0;
    const std::string_view between = pattern.substr(counted, start - counted);
    // The last line feed sought from the end a vector at a time, not a
    // byte at a time: most texts between pieces hold none.
    const auto* last_feed = static_cast<const char*>(memrchr(between.data(), '\n', between.size()));
    if (last_feed == nullptr) {
      column += vesk::count_characters(between);
    } else {
      const size_t after_feed = static_cast<size_t>(last_feed - between.data()) + 1;
      feeds += count_line_feeds(between.substr(0, after_feed));
      column = vesk::count_characters(between.substr(after_feed));
    }
    counted = start;
    place.counted = true;
    place.line_feeds = feeds;
    place.column = column;
    place.in_pattern =
        start <= end && end <= pattern.size() && on_boundary(pattern, start) && on_boundary(pattern, end);
    all_in_pattern = all_in_pattern && place.in_pattern;
  }
  return all_in_pattern;
}

}  // namespace

bool operator<(const KeptRecord& a, const KeptRecord& b) {
  return std::tie(a.path_rank, a.authored_start, a.generated_start, a.record) <
         std::tie(b.path_rank, b.authored_start, b.generated_start, b.record);
}

namespace {

// Drops from the records [begin, end) of `kept`, sorted, which follow the
// `out` records kept before them, every record of a construct recorded
// before: such a record follows the first among those of the same start,
// and has the same output, kind, authored end and generated end. Starts
// shared by many records (a term's pieces, reached from many outputs) are
// sorted by those fields, in the room of `order` and `repeated`, instead of
// compared pair by pair. The records left move up to follow the kept ones;
// returns the count of kept records.
size_t drop_repeated_constructs(KeptRecord* kept, size_t begin, size_t end, size_t out,
                                std::span<const LinkedPiece> pieces, std::vector<uint32_t>& order,
                                std::vector<char>& repeated) {
  // The generated end within the pattern: the records compared are of one
  // definition, whose patterns start alike.
  const auto rest = [&](const KeptRecord& entry) {
    const LinkedPiece& piece = pieces[entry.piece];
    return std::tuple(reinterpret_cast<uintptr_t>(entry.output), piece.kind, piece.authored_end, piece.generated_end);
  };
  const auto keep_entry = [&](size_t i) {
    if (out != i) kept[out] = kept[i];
    ++out;
  };
  constexpr size_t kFewRecords = 16;
  for (size_t first = begin; first < end;) {
    size_t last = first + 1;
    while (last < end && kept[last].same_start(kept[first])) ++last;
    const size_t group_out = out;
    if (last - first <= kFewRecords) {
      for (size_t i = first; i < last; ++i) {
        bool seen = false;
        for (size_t j = group_out; j < out && !seen; ++j) seen = rest(kept[j]) == rest(kept[i]);
        if (!seen) keep_entry(i);
      }
    } else {
      order.resize(last - first);
      for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(first + i);
      std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return std::tuple_cat(rest(kept[a]), std::tuple(kept[a].record)) <
               std::tuple_cat(rest(kept[b]), std::tuple(kept[b].record));
      });
      repeated.assign(order.size(), 0);
      for (size_t i = 1; i < order.size(); ++i) {
        if (rest(kept[order[i]]) == rest(kept[order[i - 1]])) repeated[order[i] - first] = 1;
      }
      for (size_t i = first; i < last; ++i) {
        if (!repeated[i - first]) keep_entry(i);
      }
    }
    first = last;
  }
  return out;
}

}  // namespace

SourceMapRecords::SourceMapRecords(size_t pieces) {
  pieces_.reserve(pieces);
  places_.reserve(pieces);
  records_.reserve(pieces);
}

void SourceMapRecords::keep(std::span<const SourceMapPiece> pieces, std::string_view pattern,
                            const vesk::LineReader& authored, const FormatRegistrySpec& formats,
                            std::pmr::memory_resource& arena) {
  for (const SourceMapPiece& piece : pieces) {
    // The format gate comes after every locale has been linked; a piece
    // that would fail it is only noted here.
    if (!passes_format_gate(piece, formats)) to_check_ = true;
    pieces_.push_back(LinkedPiece::of(piece, arena));
  }
  // So is a piece that lies outside its pattern.
  if (!place_pieces(pattern, pieces, authored, places_)) to_check_ = true;
}

bool SourceMapRecords::passes_format_gate(const SourceMapPiece& piece, const FormatRegistrySpec& formats) {
  const bool number = piece.kind == "number";
  if (number && piece.detail && passed_number_profile_ && same_text(*piece.detail, *passed_number_profile_))
    return true;
  if (!check_format_operation(formats.number, piece.kind, piece.detail)) return false;
  if (number) passed_number_profile_ = *piece.detail;
  return true;
}

void SourceMapRecords::record(Lowered& lowered, const std::string* output, size_t catalog) {
  lowered.records += lowered.piece_count;
  for (uint32_t i = 0; i < lowered.piece_count; ++i)
    records_.push_back(Record{output, &lowered, lowered.first_piece + i, static_cast<uint32_t>(catalog)});
}

// The checks depend only on a piece and its definition, and the first
// record of each piece comes in the order of the piece list (a lowered
// definition is recorded as soon as it is kept): checking each piece once,
// in that order, reports the piece of the first failing record.
std::expected<void, I18nError> SourceMapRecords::check(std::span<Lowered* const> definitions,
                                                       std::span<const BundleText> bundles,
                                                       const FormatRegistrySpec& formats) const {
  // Every piece passed the checks when it was kept, unless one was noted.
  if (!to_check_) return {};
  for (const Lowered* definition : definitions) {
    for (size_t p = definition->first_piece; p < definition->first_piece + definition->piece_count; ++p) {
      const LinkedPiece& piece = pieces_[p];
      TOLVO_TRY_VOID(check_format_operation(formats.number, piece.kind, piece.detail_or_none()));
      // A range within the pattern, checked when it was kept, lies within
      // the joined text.
      if (places_[p].in_pattern) continue;
      const std::string& text = *bundles[definition->locale_rank].text;
      const uint64_t start = definition->pattern_start() + piece.generated_start;
      const uint64_t end = definition->pattern_start() + piece.generated_end;
      if (!(start <= end && end <= text.size() && definition->on_pattern_boundary(text, piece.generated_start) &&
            definition->on_pattern_boundary(text, piece.generated_end))) {
        return std::unexpected(I18nError("I18N_INTERNAL_SOURCE_MAP", "generated operation range " +
                                                                         std::to_string(start) + ".." +
                                                                         std::to_string(end) + " is invalid"));
      }
    }
  }
  return {};
}

void SourceMapRecords::rank_paths(const std::vector<CheckedCatalog>& catalogs) {
  path_rank_.resize(catalogs.size());
  std::vector<uint32_t> by_path(catalogs.size());
  for (uint32_t i = 0; i < by_path.size(); ++i) by_path[i] = i;
  std::sort(by_path.begin(), by_path.end(),
            [&](uint32_t a, uint32_t b) { return catalogs[a].spec.path < catalogs[b].spec.path; });
  uint32_t rank = 0;
  for (size_t i = 0; i < by_path.size(); ++i) {
    const std::string& path = catalogs[by_path[i]].spec.path;
    if (i > 0 && path != catalogs[by_path[i - 1]].spec.path) ++rank;
    path_rank_[by_path[i]] = rank;
    if (rank_path_.size() == rank) rank_path_.push_back(&path);
  }
}

// The records ordered by generated locale, internal id, authored path,
// authored start, generated start and record order, each written once:
// records of the same construct (output, definition, kind and ranges)
// share the first five, so that after the sort the later ones are found
// among their neighbours and dropped. Placed by definition rank, in record
// order within each definition; then each definition's few records are
// sorted.
size_t SourceMapRecords::sort(std::vector<uint32_t>& record_places, std::span<const BundleText> bundles,
                              const std::vector<CheckedCatalog>& catalogs) {
  rank_paths(catalogs);
  bundles_ = bundles;
  lines_.emplace(bundles);
  for (size_t i = 1; i < record_places.size(); ++i) record_places[i] += record_places[i - 1];
  if (record_places.back() != records_.size()) vesk::stop("source-map records miscounted");
  // Every slot is written once below, in the order of the records.
  vesk::FixedArray<KeptRecord>& kept = kept_.emplace(records_.size());
  for (size_t r = 0; r < records_.size(); ++r) {
    const Record& record = records_[r];
    const PiecePlace& place = places_[record.piece];
    const Lowered& definition = *record.definition;
    KeptRecord at{record.output,
                  &definition.id,
                  place.authored_start,
                  definition.pattern_start() + place.generated_start,
                  record.piece,
                  definition.locale_rank,
                  path_rank_[record.catalog],
                  static_cast<uint32_t>(r),
                  0,
                  0,
                  0,
                  0};
    at.set_positions(place.authored, generated_position(definition, place, *lines_));
    kept[record_places[definition.rank]++] = at;
  }
  // Each definition's records now end where its next record would have
  // gone: from where the one before ends.
  std::vector<uint32_t> order;  // room for the repeats of a large group of records
  std::vector<char> repeated;
  for (size_t r = 0; r + 1 < record_places.size(); ++r) {
    const size_t begin = r == 0 ? 0 : record_places[r - 1];
    const size_t end = record_places[r];
    if (end - begin > 1) std::sort(kept.begin() + begin, kept.begin() + end);
    entries_ = drop_repeated_constructs(kept.begin(), begin, end, entries_, pieces_, order, repeated);
  }
  return entries_;
}

void SourceMapRecords::write(std::string& out, const SourceMapWritten* written) {
  // Written as they come: the records are views of texts the linker and
  // the graph hold. Room for a generous size per entry up front (capacity
  // never written is never touched).
  out.reserve(out.size() + 2 + entries_ * 512);
  out += '[';
  SourceMapWriter writer(out);
  const vesk::FixedArray<KeptRecord>& kept = *kept_;
  for (size_t k = 0; k < entries_; ++k) {
    const KeptRecord& at = kept[k];
    if (k > 0) out += ',';
    const LinkedPiece& piece = pieces_[at.piece];
    vesk::LineCol authored{at.authored_line, at.authored_column};
    vesk::LineCol generated{at.generated_line, at.generated_column};
    if (at.authored_line == KeptRecord::kWide) [[unlikely]]
      authored = places_[at.piece].authored;
    if (at.generated_line == KeptRecord::kWide) [[unlikely]]
      generated = lines_->position(at.locale_rank, at.generated_start);
    const uint64_t pattern_start = at.generated_start - piece.generated_start;
    writer.write(SourceMapView{*at.output, at.id->view(), *rank_path_[at.path_rank], at.authored_start,
                               piece.authored_end, authored.line, authored.column, *bundles_[at.locale_rank].locale,
                               at.generated_start, pattern_start + piece.generated_end, generated.line,
                               generated.column, piece.kind, piece.source_map_detail()});
    if (written != nullptr) (*written)();
  }
  out += ']';
}

}  // namespace tolvo::i18n
