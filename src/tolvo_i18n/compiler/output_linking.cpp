// Output linking.
#include "tolvo_i18n/compiler/output_linking.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <new>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/internal_ids.h"
#include "tolvo_i18n/compiler/key_order.h"
#include "tolvo_i18n/compiler/lowering.h"
#include "tolvo_i18n/compiler/output_references.h"
#include "tolvo_i18n/compiler/param_type_warnings.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/pattern_facts.h"
#include "tolvo_i18n/compiler/reference_resolution.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "tolvo_i18n/compiler/source_spans.h"
#include "tolvo_i18n/compiler/translation_checks.h"
#include "vesk_support/large_blocks.h"
#include "vesk_support/populate_pages.h"
#include "vesk_support/stop.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace fl = vesk::fluent;

// One lowered definition: its filing in its bundle, its fragment (the
// text in the linker's arena, the pieces in the linker's piece list) and
// its internal id. Shared by every (locale, output) pair that reaches the
// same definition in the same bundle locale. Filed definitions of one id
// are one bundle definition: the first filed is written, and the others,
// whose texts must be the same, take its place and ranks.
//
// What the bundle's joining reads and writes, in id order and so at
// random, lies in its first cache line; so does what placing its
// source-map records reads. The rest is read in lowering order.
struct alignas(64) Lowered {
  uint64_t pattern_start = 0;  // offset of the pattern in the joined text, once written
  uint64_t line = 0;           // line of the joined text it starts on
  uint64_t text_size = 0;      // of the pattern
  uint32_t filed = 0;        // place in filing order among every bundle's definitions
  uint32_t locale_rank = 0;  // place of the bundle among the bundles, in locale order
  uint32_t rank = 0;         // place among every bundle's definitions, in locale then id order
  uint32_t records = 0;      // source-map records made of its pieces
  uint32_t line_feeds = 0;   // of the pattern
  uint32_t message = 0;      // place among its bundle's messages (terms not counted), in id order
  uint8_t id_size = 0;       // of its internal id
  bool term = false;         // the value of a private term, not an output's pattern
  bool repeat = false;       // filed again under the id of one written before it
  const char* text_data = nullptr;
  uint32_t first_piece = 0;  // its pieces: [first_piece, first_piece + piece_count) of the list
  uint32_t piece_count = 0;
  InternalId id;

  std::string_view text() const { return {text_data, text_size}; }
  // Characters before the pattern on its line: "<id> = ", ids being ASCII.
  uint64_t pattern_column() const { return id_size + 3u; }
};
static_assert(offsetof(Lowered, text_data) + sizeof(const char*) <= 64 && std::is_trivially_destructible_v<Lowered>);

// Where a piece lies, found when its definition is kept, while the
// lowered text is at hand: its authored start with its line and column,
// and its generated start counted within the pattern. Placing the
// source-map records reads these alone, not the pieces.
struct PiecePlace {
  LineColumn authored;
  uint64_t authored_start = 0;
  uint64_t generated_start = 0;  // within the pattern
  bool counted = false;     // the generated start lies within the pattern (or at its end)
  bool in_pattern = false;  // so does the end, after the start, both on character boundaries
  uint64_t line_feeds = 0;  // line feeds of the pattern before the generated start
  uint64_t column = 0;      // characters before it on its line of the pattern
};

// A lowered piece as the linker keeps it, for the source-map entries it
// becomes: one cache line, read at random when its entries are written,
// with nothing to destroy. Its detail (a variable, profile or output name,
// nearly always short) lies in the line; a longer one is copied into the
// linker's arena. Its authored start lies in its place.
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

  // `text` as the detail, in `room` when it fits, else copied into `arena`.
  void set_detail(std::string_view text, std::pmr::memory_resource& arena) {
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
  // The detail's text (empty when there is none).
  std::string_view detail_text() const {
    if (detail != Detail::kFar) return std::string_view(room, detail_size);
    const char* far;
    std::memcpy(&far, room, sizeof far);
    return std::string_view(far, detail_size);
  }
  std::optional<std::string_view> detail_or_none() const {
    return detail == Detail::kNone ? std::nullopt : std::optional<std::string_view>(detail_text());
  }
  SourceMapDetail source_map_detail() const {
    return detail == Detail::kNone ? SourceMapDetail() : SourceMapDetail(detail_text());
  }
};
static_assert(sizeof(LinkedPiece) == 64 && std::is_trivially_destructible_v<LinkedPiece>);

// One mapped construct, its generated range still relative to the start of
// its definition's pattern.
struct MapRecord {
  const std::string* output;  // output name of the output being linked (the linker's)
  const Lowered* definition;  // the lowered definition mapped, held by the linker
  uint32_t piece = 0;  // index into the linker's piece list
  uint32_t catalog = 0;
};

// Which lowered definition: the bundle locale (by its key in the linker's
// bundles, so by address), the catalog that defines it and the definition
// itself (an output's pattern or a term, by address in that catalog's
// parse, which outlives the linker).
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

// What every internal id begins with.
constexpr std::string_view kIdPrefix = "tolvo-";

// The eight bytes of `id` from `from` on as one big-endian number (zeros
// past its end): among ids that share their first `from` bytes, it orders
// as the ids do, and only equal numbers need the ids compared.
uint64_t order_key(std::string_view id, size_t from) {
  if constexpr (std::endian::native == std::endian::little) {
    // Every internal id has eight bytes after the prefix: one load.
    if (id.size() >= from + 8) {
      uint64_t word;
      std::memcpy(&word, id.data() + from, sizeof word);
      return std::byteswap(word);
    }
  }
  uint64_t key = 0;
  for (size_t at = from; at < from + 8; ++at)
    key = (key << 8) | (at < id.size() ? static_cast<unsigned char>(id[at]) : 0u);
  return key;
}

// A bundle definition with the key that orders it by its id (`order_key`
// after the prefix): kept beside the definition's address, so that putting
// a bundle in id order reads no definition.
struct IdOrder {
  uint64_t key;
  Lowered* definition;
};

using IdOrders = std::pmr::vector<IdOrder>;

// The definitions filed in one bundle locale, in filing order; ids are
// matched up once linking is done, when the bundle is put in id order to be
// joined. Its lists take their room from the linker's arena, which a
// thread keeps from one link to the next, instead of having fresh pages
// mapped for them.
struct Bundle {
  explicit Bundle(std::pmr::memory_resource* resource) : definitions(resource), linked(resource) {}

  IdOrders definitions;  // in the linker's lowered definitions
  bool prefixed = true;  // whether every filed id begins with kIdPrefix
  size_t text_size = 0;  // of every filed definition's "<id> = <pattern>" and line feed, repeats included
  // By output number (empty until an output is linked with this bundle):
  // the output's own lowered definition and its catalog, once an active
  // locale has linked the output with this bundle. Another active locale
  // whose resolution gives the same bundle (a translation falling back to
  // it) resolves the output to the same graph, so that its checks, its
  // definitions and its source-map records are those linked before.
  struct Linked {
    const Lowered* own = nullptr;  // null until linked
    uint32_t own_catalog = 0;
  };
  std::pmr::vector<Linked> linked;
};

// `bundle`'s definitions in id order, byte-wise, those of one id in filing
// order, in room from `resource`. Ids all begin with the same prefix, so
// that comparing them whole would compare it again and again: each
// definition's key, the bytes after the prefix, settles nearly every
// comparison.
IdOrders in_id_order(const Bundle& bundle, std::pmr::memory_resource* resource) {
  IdOrders ordered(bundle.definitions, resource);
  // Keys order ids only among ids of the prefix; without it, from the start.
  if (!bundle.prefixed) {
    for (IdOrder& entry : ordered) entry.key = order_key(entry.definition->id.view(), 0);
  }
  IdOrders room(resource);
  sort_by_key_then_id(
      ordered, room, [](const IdOrder& entry) { return entry.key; },
      [](const IdOrder& entry) -> std::string_view { return entry.definition->id.view(); });
  return ordered;
}

// Whether `ordered[n]` has the id of the entry before it: the first filed
// definition of that id comes first.
bool repeats_id(const IdOrders& ordered, size_t n) {
  return n > 0 && ordered[n].key == ordered[n - 1].key &&
         ordered[n].definition->id.view() == ordered[n - 1].definition->id.view();
}

// Of the definitions of `ordered` whose text differs from that of the
// first definition filed under their id, the one filed earliest, when it
// was filed before `*first` (or there is no `*first`).
void find_collision(const IdOrders& ordered, const Lowered*& first) {
  size_t head = 0;  // the first entry of the current id
  for (size_t n = 0; n < ordered.size(); ++n) {
    if (!repeats_id(ordered, n)) {
      head = n;
      continue;
    }
    const Lowered& definition = *ordered[n].definition;
    const bool differs = definition.text() != ordered[head].definition->text();
    if (differs && (first == nullptr || definition.filed < first->filed)) first = &definition;
  }
}

// The error of a definition filed under an id that names another text.
I18nError collision(const Lowered& definition) {
  std::string message(definition.term ? "internal term ID " : "internal ID ");
  message.append(definition.id.view())
      .append(definition.term ? " identifies different terms" : " identifies different messages");
  return I18nError("I18N_INTERNAL_ID_COLLISION", std::move(message));
}

// A source-map record placed in the order entries are written: by
// generated locale and internal id (the rank of its definition), authored
// path (its rank), authored start, generated start and record order.
// Everything its entry writes but what its piece holds is gathered while
// the records are read in record order (which is nearly the order of their
// pieces and definitions in memory), so that the entries, written in id
// order, read only their pieces and output names out of order. One cache
// line, for they are placed at random by rank: lines and columns in 32
// bits, one that does not fit (in a text of 4 GB or more) marked wide and
// worked out again when its entry is written. Records are only compared
// with those of the same definition rank.
struct Kept {
  static constexpr uint32_t kWide = UINT32_MAX;

  const std::string* output;    // output name
  const LinkedPiece* piece;  // for its ends, kind and detail
  uint64_t authored_start;
  uint64_t generated_start;  // in the bundle's joined text
  uint32_t locale_rank;
  uint32_t path_rank;
  uint32_t record;  // index of the record
  uint32_t authored_line, authored_column;    // kWide in the line when either does not fit
  uint32_t generated_line, generated_column;  // likewise
  uint8_t id_size;  // the internal id ends three bytes before the pattern

  bool same_start(const Kept& other) const {
    return path_rank == other.path_rank && authored_start == other.authored_start &&
           generated_start == other.generated_start;
  }
  friend bool operator<(const Kept& a, const Kept& b) {
    return std::tie(a.path_rank, a.authored_start, a.generated_start, a.record) <
           std::tie(b.path_rank, b.authored_start, b.generated_start, b.record);
  }
};
static_assert(std::is_trivially_copyable_v<Kept> && std::is_trivially_destructible_v<Kept>);
static_assert(sizeof(Kept) <= 64 && InternalId::kMaxSize <= UINT8_MAX);

// `position` in 32 bits each, or kWide in the line when it does not fit.
void narrow_position(const LineColumn& position, uint32_t& line, uint32_t& column) {
  const bool fits = position.line < Kept::kWide && position.column < Kept::kWide;
  line = fits ? static_cast<uint32_t>(position.line) : Kept::kWide;
  column = fits ? static_cast<uint32_t>(position.column) : 0;
}

// Room for `count` values of a trivial type, left unwritten: a large block
// when large (which a thread keeps for its next use), freed with the room.
template <class T>
class Room {
 public:
  explicit Room(size_t count) : count_(count), values_(vesk::LargeBlockAllocator<T>().allocate(count == 0 ? 1 : count)) {}
  Room(const Room&) = delete;
  Room& operator=(const Room&) = delete;
  ~Room() { vesk::LargeBlockAllocator<T>().deallocate(values_, count_ == 0 ? 1 : count_); }
  T& operator[](size_t i) { return values_[i]; }
  const T& operator[](size_t i) const { return values_[i]; }
  T* begin() { return values_; }

 private:
  size_t count_;
  T* values_;
};

// Chunks for the linker's arena: large ones are large blocks, which a
// thread keeps for its next link instead of having their pages mapped and
// zeroed again.
class LargeBlockResource final : public std::pmr::memory_resource {
 private:
  void* do_allocate(size_t bytes, size_t alignment) override {
    if (vesk::kUseLargeBlocks && bytes >= vesk::kLargeRequestBytes && alignment <= vesk::kLargeBlockUnit)
      return vesk::allocate_large_block(bytes);
    return ::operator new(bytes, std::align_val_t(alignment));
  }
  void do_deallocate(void* block, size_t bytes, size_t alignment) override {
    if (vesk::kUseLargeBlocks && bytes >= vesk::kLargeRequestBytes && alignment <= vesk::kLargeBlockUnit) {
      vesk::free_large_block(block, bytes);
    } else {
      ::operator delete(block, std::align_val_t(alignment));
    }
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }
};

// The arena's first chunk, for each (locale, output) pair linked: about
// what one lowered definition and its text take, with its place in its
// bundle's lists (and their copies put in id order).
constexpr size_t kArenaBytesPerLink = 320;

// For each catalog of the locale being linked: the outputs whose message
// it holds, in output order, with that message, and the first entry not
// yet passed.
struct MessagesAhead {
  // An output whose message the catalog holds: its number, the message,
  // and the output's pattern in it, once looked up.
  struct Found {
    uint32_t output = 0;
    const fl::Message* message = nullptr;
    const fl::Pattern* pattern = nullptr;
    bool looked_up = false;
  };
  std::vector<Found> found;
  size_t next = 0;
  size_t catalog = 0;  // in the graph
};
// The line and column of a piece's generated start in its bundle's joined
// text: counted from its definition's line when the start lies within the
// pattern, else looked up in an index of the text, built on first use.
class GeneratedLines {
 public:
  explicit GeneratedLines(const std::vector<std::pair<const std::string*, const std::string*>>& texts)
      : texts_(texts), lines_(texts.size()) {}

  LineColumn position(const Lowered& definition, const PiecePlace& place) {
    if (place.counted) {
      return place.line_feeds == 0 ? LineColumn{definition.line, 1 + definition.pattern_column() + place.column}
                                   : LineColumn{definition.line + place.line_feeds, 1 + place.column};
    }
    std::optional<LineIndex>& lines = lines_[definition.locale_rank];
    if (!lines) lines.emplace(*texts_[definition.locale_rank].second);
    return lines->position(definition.pattern_start + place.generated_start);
  }

 private:
  const std::vector<std::pair<const std::string*, const std::string*>>& texts_;  // bundle locale -> joined text
  std::vector<std::optional<LineIndex>> lines_;  // by bundle
};

// The contract a private term's value is lowered with.
const Contract kNoParameters;

class Linker final : public ReferenceIds, public ResolvedBefore {
 public:
  Linker(const CatalogGraph& graph, const std::vector<OutputKey>& outputs, size_t locales,
         const FormatRegistrySpec& formats)
      : graph_(graph), outputs_(outputs), formats_(formats), facts_(outputs.size()),
        output_records_(std::make_shared<OutputRecord[]>(outputs.size())),
        arena_(std::max<size_t>(outputs.size() * locales * kArenaBytesPerLink, 1024), &arena_chunks_),
        authored_lines_(graph.catalogs.size(), nullptr),
        catalog_texts_(graph.catalogs.size()) {
    // Every output has a pattern and usually a lowered definition in each
    // locale: room for all, so that the tables never grow while linking.
    // Pieces and records are a few per definition: room for two each
    // (room never written is never touched).
    by_pattern_.reserve(outputs.size() * locales);
    lowered_store_.reserve(outputs.size() * locales);
    pieces_.reserve(outputs.size() * locales * 2);
    records_.reserve(outputs.size() * locales * 2);
    entry_filings_.reserve(outputs.size() * locales);
    places_.reserve(outputs.size() * locales * 2);
    memo_.interfaces.reserve(outputs.size());
    memo_.contracts.reserve(outputs.size());
    // Outputs in their order, each once (as the graph lists them), are
    // numbered: each output's choice in each candidate locale is then made
    // once, however many outputs reach it and however many locales fall
    // back to it.
    numbered_ = std::adjacent_find(outputs.begin(), outputs.end(),
                                   [](const OutputKey& a, const OutputKey& b) { return !(a < b); }) == outputs.end();
    if (numbered_) {
      memo_.number_outputs(outputs);
      // A translation that falls back to a locale linked before resolves
      // there as it did before, and links what that link made: only the
      // candidates before it are resolved again.
      memo_.resolved_before = this;
    } else {
      refuse_repeated_outputs(outputs);
    }
    outputs_in_id_order_ = std::is_sorted(outputs.begin(), outputs.end(), [](const OutputKey& a, const OutputKey& b) {
      return a.message_id < b.message_id;
    });
    for (size_t i = 0; i < outputs.size(); ++i) facts_[i].name = output_display_name(outputs[i]);
    names_in_order_ = std::adjacent_find(facts_.begin(), facts_.end(), [](const OutputFacts& a, const OutputFacts& b) {
                        return !(a.name < b.name);
                      }) == facts_.end();
  }

  std::expected<void, I18nError> link_locale(const std::string& locale, LinkedProject& project) {
    Manifest& manifest = project.manifest;
    LocaleManifest& entries = manifest.add_locale(locale);
    entries.reserve_mapped(outputs_.size());
    locales_in_order_ = locales_in_order_ && (last_locale_.data() == nullptr || last_locale_ < locale);
    last_locale_ = locale;
    // The messages are found ahead in a walk of every catalog of the
    // locale beside the outputs: for a locale of many catalogs, each output
    // is looked up in the index of the catalogs that define it instead.
    ahead_in_locale_ = outputs_in_id_order_ && graph_.catalogs_in(locale).size() <= DefinitionSites::kScannedCatalogs;
    if (ahead_in_locale_) {
      if (output_id_words_.empty()) {
        output_id_words_.reserve(outputs_.size());
        for (const OutputKey& output : outputs_) output_id_words_.push_back(message_id_order_word(output.message_id));
      }
      find_messages_ahead(locale);
    }
    for (size_t i = 0; i < outputs_.size(); ++i) {
      if (ahead_in_locale_) messages_of_output(i);
      TOLVO_TRY_VOID(link_output(locale, i, manifest, entries));
      ++project.linked_outputs;
    }
    memo_.current_patterns = nullptr;
    return {};
  }

  // Moves each linked output's interface and contract from the memo, which
  // linking no longer reads, to the record its manifest entries share.
  void hand_over_parameters() {
    size_t emptied = 0;  // entries of the memo's tables left empty
    for (size_t i = 0; i < facts_.size(); ++i) {
      if (!facts_[i].has_interface) continue;
      // The memo's own entry (its table is not const; only its lookups
      // hand out const views), which nothing reads any more.
      auto& interface = const_cast<ParameterInterface&>(*facts_[i].memo_interface);
      output_records_[i].parameters.interface = std::move(interface);
      output_records_[i].parameters.contract = std::move(*facts_[i].memo_contract);
      if (interface.empty() && facts_[i].memo_contract->empty()) ++emptied;
    }
    // Each output is linked once, so that these are as many entries of each
    // table: when they are all of them, the tables hold nothing more.
    if (emptied == memo_.interfaces.size() && emptied == memo_.contracts.size()) memo_.drop_emptied_tables();
  }

  // The collision among the definitions filed so far that linking met
  // first, if any: an error that stopped linking later gives way to it.
  std::optional<I18nError> collision_so_far() {
    const Lowered* collided = nullptr;
    for (auto& [locale, bundle] : bundles_) find_collision(in_id_order(bundle, &arena_), collided);
    if (collided == nullptr) return std::nullopt;
    return collision(*collided);
  }

  // Joins the bundles and turns the records into sorted source-map entries.
  std::expected<void, I18nError> finish(LinkedProject& project, const SourceMapsTarget* target,
                                        const SourceMapWritten* written) {
    // Bundles in locale order, each joined in id order; a definition's rank
    // is its place in that order, so that ranks compare as the ids do.
    std::vector<std::pair<const std::string*, const std::string*>> texts;  // bundle locale -> joined text
    texts.reserve(bundles_.size());
    uint32_t locale_rank = 0;
    uint32_t rank = 0;
    // By rank from 1 on: the records of the definitions of that rank (a
    // bundle definition and the filings that repeat it), counted as they
    // were made; in turn where each rank's records start in the sorted
    // source maps, and where they end.
    std::vector<uint32_t> next_place{0};
    next_place.reserve(filed_ + 1);
    const Lowered* collided = nullptr;  // the first definition filed under another text's id
    // By filing number: the place of the definition among its bundle's
    // messages, for the manifest entries (`hand_over_message_places`).
    std::vector<uint32_t> message_of_filing(filed_);
    for (auto& [locale, bundle] : bundles_) {
      const IdOrders ordered = in_id_order(bundle, &arena_);
      uint32_t messages = 0;
      find_collision(ordered, collided);
      // Each definition is "<id> = <pattern>" and a line feed. Its place
      // is found in id order, which reads only the definition; then the
      // texts are written in filing order, the order they lie in, each at
      // its place (repeats write nothing, so that the text may end short of
      // the room made for every filing).
      uint64_t size = 0;
      uint64_t line = 1;
      // The definitions lie in lowering order, read here in id order: each
      // is fetched some definitions ahead.
      constexpr size_t kDefinitionAhead = 16;
      for (size_t n = 0; n < ordered.size(); ++n) {
        if (n + kDefinitionAhead < ordered.size()) __builtin_prefetch(ordered[n + kDefinitionAhead].definition);
        Lowered* definition = ordered[n].definition;
        if (repeats_id(ordered, n)) {
          // The same definition filed again: written once, its place shared.
          const Lowered& written = *ordered[n - 1].definition;
          definition->pattern_start = written.pattern_start;
          definition->line = written.line;
          definition->locale_rank = written.locale_rank;
          definition->rank = written.rank;
          definition->message = written.message;
          definition->repeat = true;
          message_of_filing[definition->filed] = definition->message;
          next_place.back() += definition->records;
          continue;
        }
        const size_t id_size = definition->id_size;
        definition->pattern_start = size + id_size + 3;
        definition->line = line;
        definition->locale_rank = locale_rank;
        definition->rank = rank++;
        if (!definition->term) definition->message = messages++;
        message_of_filing[definition->filed] = definition->message;
        next_place.push_back(definition->records);
        size = definition->pattern_start + definition->text_size + 1;
        line += 1 + definition->line_feeds;
      }
      std::string text;
      text.resize_and_overwrite(bundle.text_size, [&](char* const data, size_t) {
        // The room the text is about to fill (fresh memory when it is
        // large): its pages mapped in one call rather than one fault each.
        vesk::populate_pages_for_writing(data, bundle.text_size);
        for (const IdOrder& filed : bundle.definitions) {
          const Lowered& definition = *filed.definition;
          if (definition.repeat) continue;
          const std::string_view id = definition.id.view();
          const std::string_view pattern = definition.text();
          char* at = data + definition.pattern_start - 3 - id.size();
          std::memcpy(at, id.data(), id.size());
          std::memcpy(at + id.size(), " = ", 3);
          at += id.size() + 3;
          if (!pattern.empty()) std::memcpy(at, pattern.data(), pattern.size());
          at[pattern.size()] = '\n';
        }
        return static_cast<size_t>(size);
      });
      texts.emplace_back(&locale, &project.artifacts.emplace(locale, std::move(text)).first->second);
      ++locale_rank;
    }
    // Linking would have stopped there: before the checks of every record.
    if (collided != nullptr) return std::unexpected(collision(*collided));
    hand_over_message_places(message_of_filing, project.manifest);
    // Catalogs ranked by path, equal paths alike; the path of each rank.
    std::vector<uint32_t> path_rank(graph_.catalogs.size());
    std::vector<const std::string*> path_of_rank;
    {
      std::vector<uint32_t> by_path(graph_.catalogs.size());
      for (uint32_t i = 0; i < by_path.size(); ++i) by_path[i] = i;
      std::sort(by_path.begin(), by_path.end(), [&](uint32_t a, uint32_t b) {
        return graph_.catalogs[a].spec.path < graph_.catalogs[b].spec.path;
      });
      uint32_t rank = 0;
      for (size_t i = 0; i < by_path.size(); ++i) {
        const std::string& path = graph_.catalogs[by_path[i]].spec.path;
        if (i > 0 && path != graph_.catalogs[by_path[i - 1]].spec.path) ++rank;
        path_rank[by_path[i]] = rank;
        if (path_of_rank.size() == rank) path_of_rank.push_back(&path);
      }
    }

    // The checks depend only on a piece and its definition, and the first
    // record of each piece comes in the order of the piece list (a lowered
    // definition is recorded as soon as it is kept): checking each piece
    // once, in that order, reports the piece of the first failing record.
    // Every piece passed them when it was kept, unless one was noted.
    if (pieces_to_check_) {
      for (const Lowered* definition : lowered_store_) {
        for (size_t p = definition->first_piece; p < definition->first_piece + definition->piece_count; ++p) {
          const LinkedPiece& piece = pieces_[p];
          TOLVO_TRY_VOID(check_format_operation(formats_.number, piece.kind, piece.detail_or_none()));
          // A range within the pattern, checked when it was kept, lies within
          // the joined text.
          if (places_[p].in_pattern) continue;
          const std::string& text = *texts[definition->locale_rank].second;
          const uint64_t start = definition->pattern_start + piece.generated_start;
          const uint64_t end = definition->pattern_start + piece.generated_end;
          if (!(start <= end && end <= text.size() && on_pattern_boundary(*definition, text, piece.generated_start) &&
                on_pattern_boundary(*definition, text, piece.generated_end))) {
            return std::unexpected(I18nError("I18N_INTERNAL_SOURCE_MAP", "generated operation range " +
                                                                             std::to_string(start) + ".." +
                                                                             std::to_string(end) + " is invalid"));
          }
        }
      }
    }

    // The records ordered by generated locale, internal id, authored path,
    // authored start, generated start and record order, each written once:
    // records of the same construct (output, definition, kind and ranges)
    // share the first five, so that after the sort the later ones are found
    // among their neighbours and dropped.
    // Placed by definition rank (the records of each were counted as they
    // were made), in record order within each definition; then each
    // definition's few records are sorted.
    for (size_t i = 1; i < next_place.size(); ++i) next_place[i] += next_place[i - 1];
    if (next_place.back() != records_.size()) vesk::stop("source-map records miscounted");
    // Every slot is written once below, in the order of the records.
    Room<Kept> kept(records_.size());
    GeneratedLines generated_lines(texts);
    // The slots are written at random, a cache line each, whose writes
    // would fill the store buffer waiting for their lines and stall the
    // loop: each record's slot is fetched for writing some records ahead.
    // (A rank's records come together, so the slot fetched is the one a
    // later record takes, or a line or two before it.)
    constexpr size_t kSlotAhead = 16;
    for (size_t r = 0; r < records_.size(); ++r) {
      if (r + kSlotAhead < records_.size())
        __builtin_prefetch(&kept[next_place[records_[r + kSlotAhead].definition->rank]], 1);
      const MapRecord& record = records_[r];
      const PiecePlace& place = places_[record.piece];
      const Lowered& definition = *record.definition;
      Kept at{record.output,
              &pieces_[record.piece],
              place.authored_start,
              definition.pattern_start + place.generated_start,
              definition.locale_rank,
              path_rank[record.catalog],
              static_cast<uint32_t>(r),
              0,
              0,
              0,
              0,
              definition.id_size};
      narrow_position(place.authored, at.authored_line, at.authored_column);
      narrow_position(generated_lines.position(definition, place), at.generated_line, at.generated_column);
      kept[next_place[definition.rank]++] = at;
    }
    // Each definition's records, now from where the one before ends to
    // where its next record would have gone, sorted and their repeats
    // dropped while they are at hand.
    size_t entries = 0;
    std::vector<uint32_t> order;  // room for the repeats of a large group of records
    std::vector<char> repeated;
    for (size_t r = 0; r < rank; ++r) {
      const size_t begin = r == 0 ? 0 : next_place[r - 1];
      const size_t end = next_place[r];
      if (end - begin > 1) std::sort(kept.begin() + begin, kept.begin() + end);
      entries = drop_repeated_constructs(kept.begin(), begin, end, entries, order, repeated);
    }

    // Written as they come: the records are views of texts the linker and
    // the graph hold. Room for a generous size per entry up front (capacity
    // never written is never touched).
    std::string& out = target != nullptr ? (*target)(project, entries) : project.source_maps_json;
    out.reserve(out.size() + 2 + entries * 512);
    out += '[';
    SourceMapWriter writer(out);
    // The entries lie in order, but their pieces, read for their kind and
    // detail, and their output names do not: each is fetched some entries
    // ahead (a piece is one cache line, its detail in it).
    constexpr size_t kAhead = 4;
    for (size_t k = 0; k < entries; ++k) {
      if (k + kAhead < entries) {
        const Kept& later = kept[k + kAhead];
        __builtin_prefetch(later.piece);
        __builtin_prefetch(later.output);
      }
      const Kept& at = kept[k];
      if (k > 0) out += ',';
      const LinkedPiece& piece = *at.piece;
      const std::string& text = *texts[at.locale_rank].second;
      LineColumn authored{at.authored_line, at.authored_column};
      LineColumn generated{at.generated_line, at.generated_column};
      if (at.authored_line == Kept::kWide) [[unlikely]]
        authored = places_[records_[at.record].piece].authored;
      if (at.generated_line == Kept::kWide) [[unlikely]] {
        const MapRecord& record = records_[at.record];
        generated = generated_lines.position(*record.definition, places_[record.piece]);
      }
      const uint64_t pattern_start = at.generated_start - piece.generated_start;
      // "<id> = " ends where the pattern starts.
      const std::string_view id(text.data() + pattern_start - 3 - at.id_size, at.id_size);
      writer.write(SourceMapView{*at.output, id, *path_of_rank[at.path_rank], at.authored_start, piece.authored_end,
                                 authored.line, authored.column, *texts[at.locale_rank].first, at.generated_start,
                                 pattern_start + piece.generated_end, generated.line, generated.column, piece.kind,
                                 piece.source_map_detail()});
      if (written != nullptr) (*written)();
    }
    out += ']';
    return {};
  }

  // The id of a referenced output: that of its lowered definition in the
  // bundle being linked when there is one (a reference is usually lowered
  // after what it references), else digested.
  InternalId output_id(std::string_view locale, const OutputKey& key, const ServedOutput& served) const override {
    if (last_bundle_ != nullptr && same_text(last_bundle_->first, locale) && served.pattern_index < by_pattern_.size()) {
      const auto& [at_key, lowered] = by_pattern_[served.pattern_index];
      if (lowered != nullptr && at_key == LoweredKey{&last_bundle_->first, served.catalog, served.pattern})
        return lowered->id;
    }
    return output_internal_id_in_place(locale, key, graph_.catalogs[served.catalog].spec);
  }

  // Whether output `number` has been linked with the bundle of `locale`
  // (its resolution there succeeded).
  bool resolved_before(std::string_view locale, uint32_t number) const override {
    const Bundle* bundle = nullptr;
    if (last_bundle_ != nullptr && same_text(last_bundle_->first, locale)) {
      bundle = &last_bundle_->second;
    } else if (bundle_before_ != nullptr && same_text(bundle_before_->first, locale)) {
      bundle = &bundle_before_->second;
    } else if (const auto found = bundles_.find(locale); found != bundles_.end()) {
      bundle = &found->second;
    }
    return bundle != nullptr && number < bundle->linked.size() && bundle->linked[number].own != nullptr;
  }

  // The id of a referenced private term: that of its lowered value in the
  // bundle being linked once it has been lowered, else digested.
  InternalId term_id(std::string_view locale, std::string_view term, size_t catalog) const override {
    if (last_bundle_ != nullptr && same_text(last_bundle_->first, locale)) {
      const auto& terms = graph_.catalogs[catalog].parsed->terms;
      if (const auto found = terms.find(term); found != terms.end()) {
        Lowered* const* lowered = lowered_.find(LoweredKey{&last_bundle_->first, catalog, found->second});
        if (lowered != nullptr && *lowered != nullptr) return (*lowered)->id;
      }
    }
    return private_term_internal_id_in_place(locale, term, graph_.catalogs[catalog].spec);
  }

 private:
  // Stops when `outputs` names an output twice: each output's facts and
  // records are made once, and its memo entries handed over once.
  static void refuse_repeated_outputs(const std::vector<OutputKey>& outputs) {
    std::vector<const OutputKey*> sorted(outputs.size());
    for (size_t i = 0; i < outputs.size(); ++i) sorted[i] = &outputs[i];
    std::sort(sorted.begin(), sorted.end(), [](const OutputKey* a, const OutputKey* b) { return *a < *b; });
    const auto same = [](const OutputKey* a, const OutputKey* b) { return *a == *b; };
    if (std::adjacent_find(sorted.begin(), sorted.end(), same) != sorted.end())
      vesk::stop("an output is named twice in the outputs to link");
  }

  static uint64_t line_feeds(std::string_view text) {
    uint64_t count = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++count;
    return count;
  }

  // Drops from the entries [begin, end) of `kept`, sorted, which follow
  // the `out` entries kept before them, every record of a construct
  // recorded before: such a record follows the first among those of the
  // same start, and has the same output, kind, authored end and generated
  // end. Starts shared by many records (a term's pieces, reached from many
  // outputs) are sorted by those fields, in the room of `order` and
  // `repeated`, instead of compared pair by pair. The entries left move up
  // to follow the kept ones; returns the count of kept entries.
  static size_t drop_repeated_constructs(Kept* kept, size_t begin, size_t end, size_t out,
                                         std::vector<uint32_t>& order, std::vector<char>& repeated) {
    // The generated end within the pattern: the records compared are of
    // one definition rank, whose patterns start alike.
    const auto rest = [](const Kept& entry) {
      return std::tuple(reinterpret_cast<uintptr_t>(entry.output), entry.piece->kind, entry.piece->authored_end,
                        entry.piece->generated_end);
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

  // What linking one output needs that does not depend on the locale:
  // worked out at the output's first link, in the order that link needs it,
  // then reused in every other locale.
  struct OutputFacts {
    bool has_interface = false;
    // Shared by the output's manifest entries: its owner and definition
    // filled as they are found, its parameters from the memo once every
    // locale is linked (`hand_over_parameters`).
    std::shared_ptr<const OutputRecord> record;
    bool has_slots = false;  // whether the contract names a Slot parameter, which translations must keep
    Contract* memo_contract = nullptr;  // the output's contract, as the memo holds it while linking
    const ParameterInterface* memo_interface = nullptr;  // and its interface
    std::string name;  // output name, which every record of the output points to
    std::optional<size_t> owner_source;  // the owner source, when the output's interface was worked out for it
    bool has_owner = false;
    const std::string* owner = nullptr;
    const std::string* owner_source_locale = nullptr;
    // The output's name in the manifest's store, shared by its entries.
    std::string_view manifest_name;
    const CheckedCatalog* defining = nullptr;  // the owner source
  };

  // The messages of the outputs' ids in each catalog of `locale`, found in
  // one walk of each catalog's messages beside the outputs (both in id
  // order) instead of one lookup per output and catalog; the memo is told
  // to read the patterns found there for the output being linked.
  void find_messages_ahead(const std::string& locale) {
    const std::vector<size_t>& catalogs = graph_.catalogs_in(locale);
    ahead_.resize(catalogs.size());
    for (size_t n = 0; n < catalogs.size(); ++n) {
      MessagesAhead& ahead = ahead_[n];
      ahead.found.clear();
      ahead.next = 0;
      ahead.catalog = catalogs[n];
      const auto& messages = graph_.catalogs[catalogs[n]].parsed->messages;
      auto at = messages.begin();
      const fl::Message* message = nullptr;  // of the id of the output before
      for (size_t i = 0; i < outputs_.size(); ++i) {
        const std::string& id = outputs_[i].message_id;
        if (i == 0 || !same_text(id, outputs_[i - 1].message_id)) {
          // Ids compared by their order words first, which settle every
          // step but the one that meets an id sharing the first eight bytes:
          // of one size up to eight bytes, that is the same id.
          const uint64_t id_word = output_id_words_[i];
          while (at != messages.end()) {
            const uint64_t at_word = message_id_order_word(at->first);
            if (at_word > id_word) break;
            if (at_word == id_word && ((at->first.size() == id.size() && id.size() <= 8) || !(at->first < id))) break;
            ++at;
          }
          message = at != messages.end() && same_text(at->first, id) ? at->second : nullptr;
        }
        if (message != nullptr) ahead.found.push_back(MessagesAhead::Found{static_cast<uint32_t>(i), message});
      }
    }
    current_patterns_.assign(catalogs.size(), nullptr);
    memo_.current_patterns = &current_patterns_;
    memo_.current_patterns_locale = locale;
  }

  // The pattern of `found`'s output in its message, looked up the first
  // time it is asked for.
  const fl::Pattern* pattern_of(const MessagesAhead& ahead, MessagesAhead::Found& found) const {
    if (!found.looked_up) {
      found.pattern =
          message_output_pattern(*graph_.catalogs[ahead.catalog].parsed, found.message, outputs_[found.output]);
      found.looked_up = true;
    }
    return found.pattern;
  }

  // Moves each catalog's list on to output `index` (outputs come in order).
  // The messages of the next outputs are fetched meanwhile, each step once
  // the one before has arrived: a message some entries ahead, then the
  // elements of a nearer one's pattern, then the expressions of the
  // nearest one's placeables, so that the first walk of a pattern, in
  // resolution, does not wait at every node. Beside them, what resolution
  // checks a newly chosen pattern against: the names of its variables and
  // the output's contract (known once the output was linked in a locale
  // before).
  void messages_of_output(size_t index) {
    constexpr size_t kMessageAhead = 6;
    constexpr size_t kElementsAhead = 4;
    constexpr size_t kExpressionsAhead = 2;
    for (size_t n = 0; n < ahead_.size(); ++n) {
      MessagesAhead& ahead = ahead_[n];
      auto& found = ahead.found;
      while (ahead.next < found.size() && found[ahead.next].output < index) ++ahead.next;
      const bool here = ahead.next < found.size() && found[ahead.next].output == index;
      current_patterns_[n] = here ? pattern_of(ahead, found[ahead.next]) : nullptr;
      if (ahead.next + kMessageAhead < found.size()) __builtin_prefetch(found[ahead.next + kMessageAhead].message);
      const PatternFactTable* facts = graph_.catalogs[ahead.catalog].parsed->pattern_facts.get();
      if (ahead.next + kElementsAhead < found.size()) {
        MessagesAhead::Found& later = found[ahead.next + kElementsAhead];
        if (const fl::Pattern* pattern = pattern_of(ahead, later)) {
          prefetch_range(pattern->elements.data(), pattern->elements.size() * sizeof(fl::PatternElement));
          // Resolution reads the chosen pattern's facts, in tables larger
          // than the caches.
          memo_.prefetch_pattern(graph_, ahead.catalog, *pattern);
          if (const Contract* contract = facts_[later.output].memo_contract) __builtin_prefetch(contract);
        }
      }
      if (ahead.next + kExpressionsAhead < found.size()) {
        MessagesAhead::Found& later = found[ahead.next + kExpressionsAhead];
        if (const fl::Pattern* pattern = pattern_of(ahead, later)) {
          for (const fl::PatternElement& element : pattern->elements) {
            if (const auto* placeable = std::get_if<fl::Placeable>(&element.value))
              prefetch_range(&*placeable->expression, sizeof(fl::Expression));
            else
              prefetch_source(std::get<fl::TextElement>(element.value).value);
          }
          if (const PatternFactTable::Entry* entry = facts != nullptr ? facts->find(*pattern) : nullptr;
              entry != nullptr && entry->variable_count != 0)
            __builtin_prefetch(&facts->names[entry->variables]);
          // A contract holds a parameter or two: its first and last nodes
          // are nearly always all of it.
          if (const Contract* contract = facts_[later.output].memo_contract; contract != nullptr && !contract->empty()) {
            __builtin_prefetch(&*contract->begin());
            __builtin_prefetch(&*contract->rbegin());
          }
        }
      }
      // The nearest one's selects: their variants and the variants'
      // elements, which lowering reads next; and the texts of its
      // variables' names, which resolution compares with the contract's.
      if (ahead.next + 1 < found.size()) {
        MessagesAhead::Found& later = found[ahead.next + 1];
        if (const fl::Pattern* pattern = pattern_of(ahead, later)) {
          for (const fl::PatternElement& element : pattern->elements) {
            const auto* placeable = std::get_if<fl::Placeable>(&element.value);
            if (placeable == nullptr) continue;
            const auto* select = std::get_if<fl::SelectExpression>(&placeable->expression->value);
            if (select == nullptr) continue;
            prefetch_range(select->variants.data(), select->variants.size() * sizeof(fl::Variant));
            for (const fl::Variant& variant : select->variants)
              prefetch_range(variant.value.elements.data(), variant.value.elements.size() * sizeof(fl::PatternElement));
          }
          if (const PatternFactTable::Entry* entry = facts != nullptr ? facts->find(*pattern) : nullptr) {
            for (uint32_t v = 0; v < entry->variable_count; ++v)
              __builtin_prefetch(facts->names[entry->variables + v].data());
          }
        }
      }
    }
  }

  // Fetches the first bytes of a text element's source.
  static void prefetch_source(const vesk::fluent::SharedSourceSlice& slice) {
    const std::string* buffer = slice.buffer().get();
    if (buffer != nullptr && slice.start() >= slice.base() && slice.start() - slice.base() < buffer->size())
      __builtin_prefetch(buffer->data() + (slice.start() - slice.base()));
  }

  // Fetches the cache lines of `size` bytes from `data`, at most the first
  // few: a long list is read in order, which the processor foresees.
  static void prefetch_range(const void* data, size_t size) {
    constexpr uintptr_t kLine = 64;
    constexpr uintptr_t kMostLines = 8;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(data) & ~(kLine - 1);
    const uintptr_t end = std::min(reinterpret_cast<uintptr_t>(data) + size, begin + kMostLines * kLine);
    for (uintptr_t line = begin; line < end; line += kLine) __builtin_prefetch(reinterpret_cast<const void*>(line));
  }

  static bool on_boundary(std::string_view text, uint64_t offset) {
    return offset == text.size() || (static_cast<unsigned char>(text[offset]) & 0xC0) != 0x80;
  }

  // on_boundary(text, definition.pattern_start + offset) for the joined
  // `text` of the definition's bundle, which holds the definition's pattern
  // at that start: offsets inside the pattern are read in the pattern
  // itself, which lies in lowering order as the records do, instead of in
  // the joined text, which is in id order.
  static bool on_pattern_boundary(const Lowered& definition, std::string_view text, uint64_t offset) {
    if (offset < definition.text_size)
      return (static_cast<unsigned char>(definition.text_data[offset]) & 0xC0) != 0x80;
    return on_boundary(text, definition.pattern_start + offset);
  }

  // The memo's line index of the catalog's source, which the interfaces
  // may have built already for their declarations.
  const LineIndex& authored_lines(size_t catalog) {
    const LineIndex*& lines = authored_lines_[catalog];
    if (lines == nullptr) lines = &memo_.line_index(graph_.catalogs[catalog].spec);
    return *lines;
  }

  std::expected<void, I18nError> link_output(const std::string& locale, size_t index, Manifest& manifest,
                                             LocaleManifest& entries) {
    const OutputKey& output = outputs_[index];
    OutputFacts& facts = facts_[index];
    if (!facts.has_interface) {
      // The interface and contract stay in the memo while linking reads
      // them, and move to the manifest's parameters at the end.
      facts.memo_interface = TOLVO_TRY(memoised_output_interface(graph_, output, memo_, &facts.owner_source));
      Contract contract = interface_contract(*facts.memo_interface);
      facts.has_slots = std::any_of(contract.begin(), contract.end(),
                                    [](const auto& parameter) { return parameter.second == "Slot"; });
      // A resolution may have filed the output's contract already, the same.
      facts.memo_contract = &memo_.keep_contract(output, std::move(contract));
      // An element of the block every output's record shares: its
      // entries' copies all count on the block's one control block, which
      // stays in cache, instead of one of their own per output.
      OutputRecord& record = output_records_[index];
      facts.record = std::shared_ptr<const OutputRecord>(output_records_, &record);
      // The interface was found in the owner's source, so the owner exists.
      const auto owner = graph_.owners.find(output.message_id);
      if (owner == graph_.owners.end()) vesk::stop("an output with an interface has no owner");
      facts.owner = &owner->second;
      facts.owner_source_locale = &graph_.owner_package(*facts.owner).source_locale;
      facts.manifest_name = manifest.keep(facts.name);
      record.owner = manifest.intern(*facts.owner);
      record.owner_source_locale = manifest.intern(*facts.owner_source_locale);
      facts.has_interface = true;
    }
    const Contract& contract = *facts.memo_contract;
    memo_.current_output = &output;
    memo_.current_contract = facts.memo_contract;
    memo_.current_number = numbered_ ? static_cast<uint32_t>(index) : kNoOutputNumber;
    // One resolution's room serves every output.
    LocaleOutputs& resolved = resolved_;
    TOLVO_TRY_VOID(
        resolve_owned_output_graph_into(graph_, locale, output, *facts.owner_source_locale, memo_, resolved));
    memo_.current_output = nullptr;
    memo_.current_number = kNoOutputNumber;
    // Outputs of one locale nearly always share their bundle locale, and
    // those that fall back to another turn back from it at the next
    // output: the bundle before the last is kept at hand too.
    if (last_bundle_ == nullptr || !same_text(last_bundle_->first, resolved.locale)) {
      if (bundle_before_ != nullptr && same_text(bundle_before_->first, resolved.locale)) {
        std::swap(last_bundle_, bundle_before_);
        std::swap(last_bundle_text_, bundle_before_text_);
      } else {
        bundle_before_ = last_bundle_;
        bundle_before_text_ = last_bundle_text_;
        const auto bundle_entry = bundles_.try_emplace(resolved.locale, &arena_).first;
        last_bundle_ = &*bundle_entry;
        last_bundle_text_ = manifest.intern(resolved.locale);
      }
    }
    Bundle& bundle = last_bundle_->second;
    if (numbered_ && bundle.linked.empty()) {
      bundle.linked.resize(outputs_.size());
      // About one definition for each output linked with it.
      bundle.definitions.reserve(outputs_.size());
    }
    Bundle::Linked* linked = numbered_ ? &bundle.linked[index] : nullptr;
    if (linked != nullptr && linked->own != nullptr) {
      add_manifest_entry(index, *linked->own, linked->own_catalog, manifest, entries);
      return {};
    }

    TOLVO_TRY_VOID(check_reference_contracts(graph_, output, resolved, contract));
    // Without a Slot parameter there is nothing a translation could omit.
    if (facts.has_slots) TOLVO_TRY_VOID(check_translation_slots(graph_, output, resolved, contract));

    const std::string* output_name = &facts.name;
    const std::string* bundle_locale = &last_bundle_->first;

    const Lowered* own = nullptr;  // the output's own definition
    size_t own_catalog = 0;        // and the catalog it was chosen from
    for (const auto& [reached, served] : resolved.outputs) {
      const OutputKey& key = *reached;
      const size_t catalog = served.catalog;
      // A new entry is filled at once; an error ends the linker with it.
      bool inserted = false;
      Lowered*& lowered_at =
          output_lowered(served.pattern_index, LoweredKey{bundle_locale, catalog, served.pattern}, inserted);
      if (inserted) {
        const size_t first_piece = pieces_.size();
        TOLVO_TRY_VOID(lower(*served.pattern, {key, catalog, resolved, graph_.catalogs, *served.contract, this,
                                               graph_.catalogs[catalog].parsed->bidi_checked}));
        Lowered& lowered = keep(output_internal_id_in_place(resolved.locale, key, graph_.catalogs[catalog].spec),
                                catalog, first_piece);
        file(bundle, lowered, false);
        lowered_at = &lowered;
      }
      if (same_output(key, output)) {
        own = lowered_at;
        own_catalog = catalog;
      }
      record(*lowered_at, output_name, catalog);
    }

    for (const auto& [catalog, term] : resolved.terms) {
      const auto definition = graph_.catalogs[catalog].parsed->terms.find(term);
      if (definition == graph_.catalogs[catalog].parsed->terms.end()) vesk::stop("resolved term is not defined");
      const auto [found, inserted] =
          lowered_.try_emplace(LoweredKey{bundle_locale, catalog, definition->second}, nullptr);
      Lowered*& lowered_at = *found;
      if (inserted) {
        const size_t first_piece = pieces_.size();
        TOLVO_TRY_VOID(
            lower(definition->second->value, {output, catalog, resolved, graph_.catalogs, kNoParameters, this,
                                              graph_.catalogs[catalog].parsed->bidi_checked}));
        Lowered& lowered = keep(
            private_term_internal_id_in_place(resolved.locale, term, graph_.catalogs[catalog].spec), catalog,
            first_piece);
        file(bundle, lowered, true);
        lowered_at = &lowered;
      }
      record(*lowered_at, output_name, catalog);
    }

    if (!facts.has_owner) {
      // Found with the interface unless an earlier output's interface
      // worked this one out on the way.
      const size_t source =
          facts.owner_source ? *facts.owner_source : TOLVO_TRY(find_output_owner_source(graph_, output));
      facts.defining = &graph_.catalogs[source];
      OutputRecord& record = output_records_[index];
      const SourceRange span = output_definition_span(*facts.defining->parsed, output);
      const LineColumn position = authored_lines(source).position(span.start);
      record.definition_path = manifest.intern(facts.defining->spec.path);
      record.definition_start = span.start;
      record.definition_end = span.end;
      record.definition_line = position.line;
      record.definition_column = position.column;
      facts.has_owner = true;
    }
    if (own == nullptr) vesk::stop("resolution omits the output it resolved");
    if (linked != nullptr) *linked = Bundle::Linked{own, static_cast<uint32_t>(own_catalog)};
    add_manifest_entry(index, *own, own_catalog, manifest, entries);
    return {};
  }

  // Adds the manifest entry of output `index`, whose own definition is
  // `own` and comes from catalog `own_catalog`, in the bundle of the output
  // just linked.
  void add_manifest_entry(size_t index, const Lowered& own, size_t own_catalog, Manifest& manifest,
                          LocaleManifest& entries) {
    const OutputFacts& facts = facts_[index];
    auto& [selected_layer, selected_path] = catalog_texts_[own_catalog];
    if (selected_path.data() == nullptr) {
      const CatalogSpec& chosen = graph_.catalogs[own_catalog].spec;
      selected_layer = manifest.intern(chosen.layer);
      selected_path = manifest.intern(chosen.path);
      // An empty path keeps no text; a view of nothing still tells it is known.
      if (selected_path.data() == nullptr) selected_path = std::string_view("", 0);
    }
    ManifestEntry entry{last_bundle_text_, manifest.keep_internal_id(own.id.view()), selected_layer, selected_path,
                        facts.record};
    entry_filings_.push_back(own.filed);
    if (names_in_order_) {
      manifest.add_in_order(entries, facts.manifest_name, std::move(entry));
    } else {
      manifest.add(entries, facts.manifest_name, std::move(entry));
    }
  }

  // Gives the manifest the place of each entry's internal message among its
  // bundle's messages, by the filing numbers of `message_of_filing`, when
  // its entries lie in the order they were added: every locale's in name
  // order, the locales in byte order.
  void hand_over_message_places(const std::vector<uint32_t>& message_of_filing, Manifest& manifest) {
    if (!names_in_order_ || !locales_in_order_) return;
    for (uint32_t& place : entry_filings_) place = message_of_filing[place];
    manifest.set_message_places(std::move(entry_filings_));
  }

  // Files a lowered definition (which stays where it is while the linker
  // lives) in its bundle, a private term's value when `term`. Its id is
  // not looked up here: a bundle's definitions are matched by id when they
  // are put in id order, and another text under an id filed before is the
  // collision the link reports (`finish`, `collision_so_far`).
  void file(Bundle& bundle, Lowered& lowered, bool term) {
    const std::string_view id = lowered.id.view();
    const uint64_t key = order_key(id, kIdPrefix.size());
    lowered.filed = static_cast<uint32_t>(filed_++);
    lowered.term = term;
    // Counted while the text is at hand: the joined text's lines are
    // numbered in id order, without reading the patterns in that order.
    lowered.line_feeds = static_cast<uint32_t>(line_feeds(lowered.text()));
    bundle.definitions.push_back(IdOrder{key, &lowered});
    bundle.prefixed = bundle.prefixed && id.starts_with(kIdPrefix);
    bundle.text_size += id.size() + lowered.text_size + 4;
  }

  // The entry of an output's lowered definition, by the number of its
  // pattern: patterns are numbered as resolution first walks them, which
  // is nearly the order of linking, so that the entries are read nearly in
  // order. `inserted` tells a new (null) entry. A pattern lies in one
  // catalog's parse, so it comes with one key; the key is kept all the same
  // to confirm the entry, and a pattern met under another key (catalogs that
  // would share a parse) goes to the general table.
  Lowered*& output_lowered(uint32_t pattern_index, const LoweredKey& key, bool& inserted) {
    if (pattern_index >= by_pattern_.size()) by_pattern_.resize(pattern_index + 1);
    auto& [at_key, lowered] = by_pattern_[pattern_index];
    inserted = lowered == nullptr;
    if (inserted) at_key = key;
    if (inserted || at_key == key) return lowered;
    const auto [found, added] = lowered_.try_emplace(key, nullptr);
    inserted = added;
    return *found;
  }

  // Lowers `pattern` into `scratch_`, emptied first and its room reused;
  // `keep` takes the text and the pieces from there. On an error the
  // scratch is left partly written, and the linker ends with the error.
  std::expected<void, I18nError> lower(const fl::Pattern& pattern, const LoweringInputs& inputs) {
    scratch_.text.clear();
    scratch_.pieces.clear();
    return append_lowered_pattern(scratch_, pattern, inputs);
  }

  // A new lowered definition under `id`, from the fragment just lowered
  // from a pattern of `catalog` into `scratch_`: its text is copied into
  // the arena, so that the linker's texts die together with it instead of
  // one by one, and its pieces onto the end of the piece list, from
  // `first_piece` on (long details into the arena too); the scratch keeps
  // its room for the next lowering. The pieces' places are found here,
  // while they lie close together in one pattern: each generated start is
  // counted on from the one before (pieces come in text order; one that
  // does not is counted from the pattern's start).
  Lowered& keep(InternalId id, size_t catalog, size_t first_piece) {
    const size_t size = scratch_.text.size();
    char* text = static_cast<char*>(arena_.allocate(size == 0 ? 1 : size, 1));
    if (size != 0) std::memcpy(text, scratch_.text.data(), size);
    for (const SourceMapPiece& piece : scratch_.pieces) {
      // The format gate comes after every locale has been linked; a piece
      // that would fail it is only noted here.
      if (!passes_format_gate(piece)) pieces_to_check_ = true;
      LinkedPiece& linked = pieces_.emplace_back();
      linked.kind = piece.kind;
      linked.authored_end = piece.authored_end;
      linked.generated_start = piece.generated_start;
      linked.generated_end = piece.generated_end;
      if (piece.detail) linked.set_detail(*piece.detail, arena_);
    }
    if (first_piece != pieces_.size()) {
      const std::string_view pattern(text, size);
      const LineIndex& lines = authored_lines(catalog);
      uint64_t counted = 0;  // bytes of the pattern counted so far
      uint64_t feeds = 0;    // line feeds among them
      uint64_t column = 0;   // characters among them after the last line feed
      for (size_t p = first_piece; p < pieces_.size(); ++p) {
        const SourceMapPiece& piece = scratch_.pieces[p - first_piece];
        PiecePlace& place = places_.emplace_back(
            PiecePlace{lines.position(piece.authored_start), piece.authored_start, piece.generated_start});
        const uint64_t start = piece.generated_start;
        const uint64_t end = piece.generated_end;
        if (start > size) continue;
        if (start < counted) counted = feeds = column = 0;
        const std::string_view between = pattern.substr(counted, start - counted);
        // The last line feed sought from the end a vector at a time, not a
        // byte at a time: most texts between pieces hold none.
        const auto* last_feed = static_cast<const char*>(memrchr(between.data(), '\n', between.size()));
        if (last_feed == nullptr) {
          column += count_characters(between);
        } else {
          const size_t after_feed = static_cast<size_t>(last_feed - between.data()) + 1;
          feeds += line_feeds(between.substr(0, after_feed));
          column = count_characters(between.substr(after_feed));
        }
        counted = start;
        place.counted = true;
        place.line_feeds = feeds;
        place.column = column;
        place.in_pattern = start <= end && end <= size && on_boundary(pattern, start) && on_boundary(pattern, end);
      }
      // So do the range checks.
      for (size_t p = first_piece; p < pieces_.size(); ++p) {
        if (!places_[p].in_pattern) pieces_to_check_ = true;
      }
    }
    // In the arena too: one allocation per many definitions, none of which
    // needs destroying.
    auto* lowered = new (arena_.allocate(sizeof(Lowered), alignof(Lowered))) Lowered;
    lowered->text_size = size;
    lowered->id_size = static_cast<uint8_t>(id.view().size());
    lowered->text_data = text;
    lowered->first_piece = static_cast<uint32_t>(first_piece);
    lowered->piece_count = static_cast<uint32_t>(pieces_.size() - first_piece);
    lowered->id = id;
    lowered_store_.push_back(lowered);
    return *lowered;
  }

  // check_format_operation(formats_.number, piece.kind, piece.detail)
  // succeeds: a number operation with the profile of the last one that
  // passed passes without a lookup.
  bool passes_format_gate(const SourceMapPiece& piece) {
    const bool number = piece.kind == "number";
    if (number && piece.detail && passed_number_profile_ && same_text(*piece.detail, *passed_number_profile_))
      return true;
    if (!check_format_operation(formats_.number, piece.kind, piece.detail)) return false;
    if (number) passed_number_profile_ = *piece.detail;
    return true;
  }

  void record(Lowered& lowered, const std::string* output, size_t catalog) {
    lowered.records += lowered.piece_count;
    for (uint32_t i = 0; i < lowered.piece_count; ++i) {
      records_.push_back(
          MapRecord{output, &lowered, lowered.first_piece + i, static_cast<uint32_t>(catalog)});
    }
  }

  const CatalogGraph& graph_;
  const std::vector<OutputKey>& outputs_;
  const FormatRegistrySpec& formats_;
  std::vector<OutputFacts> facts_;  // by output index
  // By output index: the owner, definition, contract and interface of the
  // output, once its links have worked them out; kept alive by the manifest
  // entries that point into it.
  std::shared_ptr<OutputRecord[]> output_records_;
  // Whether the outputs come in message id order, as the graph lists them:
  // then the messages of each locale's catalogs are found ahead.
  bool outputs_in_id_order_ = false;
  // Whether they are sorted and unique, and so numbered in the memo.
  bool numbered_ = false;
  // Whether their names come in byte order, each after the one before, as
  // they do unless an id holds a byte that sorts before "." (such as "-"):
  // then each locale's manifest entries are added in order as they come.
  bool names_in_order_ = false;
  std::vector<MessagesAhead> ahead_;
  bool ahead_in_locale_ = false;  // whether the locale being linked has its messages found ahead
  std::vector<uint64_t> output_id_words_;  // by output: the order word of its message id, once needed
  std::vector<const fl::Pattern*> current_patterns_;  // of the output being linked, by catalog of the locale
  LocaleOutputs resolved_;  // the resolution of the output being linked
  InterfaceMemo memo_;
  // Holds the lowered texts, released at once with the linker; its first
  // chunk has room for about one lowered definition per link.
  LargeBlockResource arena_chunks_;
  std::pmr::monotonic_buffer_resource arena_;
  std::map<std::string, Bundle, std::less<>> bundles_;  // bundle locale -> definitions
  size_t filed_ = 0;  // definitions filed so far, in every bundle
  std::pair<const std::string, Bundle>* last_bundle_ = nullptr;  // the entry of the last output linked
  EntryText last_bundle_text_;  // its locale in the manifest's store, as its entries hold it
  std::pair<const std::string, Bundle>* bundle_before_ = nullptr;  // the one last before it, if any
  EntryText bundle_before_text_;
  // By manifest entry, in the order added: the filing number of the
  // entry's own definition.
  std::vector<uint32_t> entry_filings_;
  // Whether each locale linked came after the one before in byte order.
  bool locales_in_order_ = true;
  std::string_view last_locale_;
  vesk::LargeVector<Lowered*> lowered_store_;  // every lowered definition (in the arena), in lowering order
  vesk::LargeVector<LinkedPiece> pieces_;  // the pieces of every lowered definition, in lowering order
  vesk::LargeVector<PiecePlace> places_;  // by piece: where it lies
  bool pieces_to_check_ = false;    // a piece failed the format gate or lies outside its pattern
  LoweredFragment scratch_;  // the text of the definition being lowered, its room reused for the next
  FlatKeyTable<LoweredKey, Lowered*, LoweredKeyHash> lowered_;  // terms, and outputs off `by_pattern_`
  vesk::LargeVector<std::pair<LoweredKey, Lowered*>> by_pattern_;      // outputs, by pattern number
  vesk::LargeVector<MapRecord> records_;
  std::vector<const LineIndex*> authored_lines_;  // by catalog: the line index of its source, in the memo
  // The profile of the last number operation that passed the format gate.
  std::optional<std::string> passed_number_profile_;
  // By catalog: its layer and path in the manifest's store, once an entry
  // selected it (a null path until then).
  std::vector<std::pair<EntryText, EntryText>> catalog_texts_;
};

// Both forms of `link_outputs`; without a target the source maps go to the
// project.
std::expected<LinkedProject, I18nError> link_with(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                  const std::vector<std::string>& active_locales,
                                                  const FormatRegistrySpec& formats, const SourceMapsTarget* target,
                                                  const SourceMapWritten* written) {
  LinkedProject project;
  Linker linker(graph, outputs, active_locales.size(), formats);
  for (const std::string& locale : active_locales) {
    auto linked = linker.link_locale(locale, project);
    if (!linked) {
      std::optional<I18nError> collision = linker.collision_so_far();
      return std::unexpected(collision ? std::move(*collision) : std::move(linked.error()));
    }
  }
  linker.hand_over_parameters();
  project.manifest.finish();
  TOLVO_TRY_VOID(linker.finish(project, target, written));
  return project;
}

}  // namespace

std::expected<LinkedProject, I18nError> link_outputs(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                     const std::vector<std::string>& active_locales,
                                                     const FormatRegistrySpec& formats) {
  return link_with(graph, outputs, active_locales, formats, nullptr, nullptr);
}

std::expected<LinkedProject, I18nError> link_outputs(const CatalogGraph& graph, const std::vector<OutputKey>& outputs,
                                                     const std::vector<std::string>& active_locales,
                                                     const FormatRegistrySpec& formats, SourceMapsTarget target,
                                                     SourceMapWritten written) {
  return link_with(graph, outputs, active_locales, formats, &target, &written);
}

}  // namespace tolvo::i18n
