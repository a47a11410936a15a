// The parameter interface of a public output: the parameters its owner
// source uses or inherits through the outputs and private terms it
// references, with their types and declarations; the checks of the owner
// source made on the way; and the contract derived from it.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "tolvo_i18n/compiler/artifact_records.h"
#include "tolvo_i18n/compiler/catalog_graph.h"
#include "tolvo_i18n/compiler/flat_key_table.h"
#include "tolvo_i18n/compiler/i18n_error.h"
#include "tolvo_i18n/compiler/output_key_table.h"
#include "tolvo_i18n/compiler/output_references.h"
#include "tolvo_i18n/compiler/pattern_facts.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "tolvo_i18n/compiler/source_spans.h"

namespace tolvo::i18n {

/// Parameter name (without "$") -> its metadata, in byte-wise order.
using ParameterInterface = std::map<std::string, ParameterMetadata, std::less<>>;
/// Parameter name -> type name: what a caller must pass.
using Contract = StringMap;

/// The number of an output that is not among the numbered outputs of an
/// `InterfaceMemo` (and of a run of numbers not looked up yet).
inline constexpr uint32_t kNoOutputNumber = UINT32_MAX;

/// What the passes read of one pattern: its variables (sorted byte-wise,
/// unique), its term references (ids without "-") and its message
/// references (both in walk order with repetitions), as runs of the arrays
/// of a `PatternFactTable` that outlives the memo's use of them; and what
/// the compile has learnt of the pattern so far.
struct PatternFacts {
  const std::string_view* variables = nullptr;
  const std::string_view* terms = nullptr;
  const OutputKey* references = nullptr;
  uint32_t variable_count = 0;  // a table's counts fit its 32-bit indexes
  uint32_t term_count = 0;
  uint32_t reference_count = 0;
  /// The contract of the output whose pattern this is, once a resolution
  /// has looked it up (a pattern belongs to one output); it lives in the
  /// memo's `contracts`.
  const StringMap* contract = nullptr;
  /// Whether every variable of the pattern has been found in `contract`:
  /// once it has, a resolution that chooses the pattern again need not
  /// look its variables up again.
  bool variables_checked = false;
  /// The pattern's place in the memo's `pattern_store`: patterns numbered
  /// densely in the order they are first asked for.
  uint32_t index = 0;
  /// Where the output numbers of `references` start in the memo's
  /// `reference_numbers`, once a resolution over numbered outputs has
  /// looked them up (`kNoOutputNumber` until then).
  uint32_t reference_numbers = kNoOutputNumber;
};

/// A list whose items stay where they are while it grows: blocks of a
/// power of two of items cut from `arena`, an item found by a shift and a
/// mask. Its items are never destroyed: they must own nothing.
template <class T>
class BlockList {
 public:
  explicit BlockList(std::pmr::memory_resource* arena) : blocks_(arena) {}
  BlockList(const BlockList&) = delete;
  BlockList& operator=(const BlockList&) = delete;

  size_t size() const { return size_; }
  T& operator[](size_t i) { return blocks_[i >> kShift][i & kMask]; }
  const T& operator[](size_t i) const { return blocks_[i >> kShift][i & kMask]; }
  T& push_back(const T& item) {
    if ((size_ >> kShift) == blocks_.size()) {
      auto* block = static_cast<T*>(blocks_.get_allocator().resource()->allocate(sizeof(T) << kShift, alignof(T)));
      blocks_.push_back(block);
    }
    T* slot = std::construct_at(&blocks_[size_ >> kShift][size_ & kMask], item);
    ++size_;
    return *slot;
  }

 private:
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
  static constexpr size_t kShift = 8;
  static constexpr size_t kMask = (size_t{1} << kShift) - 1;
  std::pmr::vector<T*> blocks_;
  size_t size_ = 0;
};

/// A caller of resolution that keeps what its resolutions gave: see
/// `InterfaceMemo::resolved_before`.
class ResolvedBefore {
 public:
  /// Whether numbered output `number` was resolved completely, with the
  /// same memo, in candidate `locale`.
  virtual bool resolved_before(std::string_view locale, uint32_t number) const = 0;

 protected:
  ~ResolvedBefore() = default;
};

/// The interfaces and contracts computed during one compile, by output. An
/// interface depends only on its output, so a success is reused; failures
/// are not kept (the first one ends the compile). `computed` counts the
/// interfaces built, memoised or not. The line index of each catalog whose
/// declarations were located is kept too, so that locating them costs no
/// scan from the start of the source.
struct InterfaceMemo {
  /// Holds the entries and indexes of the two tables below: laid out in
  /// the order they are made, and released at once with the memo.
  std::pmr::monotonic_buffer_resource arena;
  OutputKeyTable<ParameterInterface> interfaces{&arena};
  OutputKeyTable<Contract> contracts{&arena};
  /// Whether every key filed in the two tables holds its texts in place,
  /// owning no memory of its own (`keep_interface`, `keep_contract`).
  bool keys_in_place = true;
  struct PatternHash {
    size_t operator()(const vesk::fluent::Pattern* pattern) const {
      return mix_hash_word(reinterpret_cast<uintptr_t>(pattern));
    }
  };
  /// For each catalog of `slots_graph`, by pattern number in its
  /// `pattern_facts` table: 1 + the pattern's place in `pattern_store`, 0
  /// until asked for (empty until a pattern of the catalog is asked for).
  std::vector<std::vector<uint32_t>> pattern_slots;
  const CatalogGraph* slots_graph = nullptr;
  /// Patterns outside their catalog's table (a catalog without one, or a
  /// tree the parser did not number) -> their place in `pattern_store`;
  /// their facts are walked into `loose_facts` when first asked for.
  FlatKeyTable<const vesk::fluent::Pattern*, uint32_t, PatternHash> loose_patterns;
  std::deque<PatternFactTable> loose_facts;
  /// Elements stay where they are while it grows; its blocks come from the
  /// arena, a few allocations for tens of thousands of patterns.
  BlockList<PatternFacts> pattern_store{&arena};
  std::vector<std::string_view> scratch_names;  // reused by each walk
  std::vector<std::string_view> scratch_used;   // the variables of one message, reused
  /// The outputs resolutions started from, kept for the resolutions that
  /// point to them, unless the start is `current_output`.
  std::deque<OutputKey> resolution_roots;
  /// The reference path of a resolution, emptied by each one and reused so
  /// that its room is made once. Resolution looks on the path only for what
  /// it reached before, so the path needs no index.
  ReferenceStack reference_stack{false};
  /// Where resolutions take the nodes of the `LocaleOutputs` they return,
  /// when a caller that outlives every one of them gives a resource (null:
  /// the default resource).
  std::pmr::memory_resource* outputs_resource = nullptr;
  /// Requested locale -> `candidates`.
  std::map<std::string, std::vector<std::string>, std::less<>> candidate_lists;
  /// A requested locale whose fallback closure holds more than this many
  /// locales has no list of candidates: its resolutions of numbered outputs
  /// search the fallback graph with `first_candidates`, and only a failing
  /// one lists them.
  static constexpr size_t kListedCandidates = 8;
  /// Locale (a text of the graph's `fallbacks`) -> by output number, the
  /// first candidate that resolved the output (or failed other than as
  /// incomplete) in the walk of the fallback graph from that locale,
  /// itself included: empty while unknown, a line feed when none did.
  std::unordered_map<std::string_view, std::vector<std::string_view>> first_candidates;
  /// The locale `candidates` and `catalogs_in` last answered for, and their
  /// answers (null until asked): linking asks for one locale output after
  /// output.
  std::string candidates_locale, catalogs_locale;
  const std::vector<std::string>* last_candidates = nullptr;
  bool candidates_locale_known = false;  // whether `last_candidates` answers for `candidates_locale`
  const CatalogGraph* catalogs_graph = nullptr;
  const std::vector<size_t>* last_catalogs = nullptr;
  /// The output a caller is working on and its contract in `contracts`,
  /// when it has one at hand (null otherwise): `output_contract` answers
  /// for it without a lookup.
  const OutputKey* current_output = nullptr;
  const Contract* current_contract = nullptr;
  /// The patterns of `current_output` in the catalogs of
  /// `current_patterns_locale`, one for each entry of `catalogs_in` of that
  /// locale in its order (null where a catalog lacks it), when the caller
  /// has found them ahead (null otherwise): resolution reads them instead of
  /// looking the output up in each catalog.
  const std::vector<const vesk::fluent::Pattern*>* current_patterns = nullptr;
  std::string_view current_patterns_locale;
  std::map<const CatalogSpec*, vesk::LineReader> lines;  // by the graph's catalog
  uint64_t computed = 0;
  /// What the candidate locale being resolved lacks, kept as facts: most
  /// candidates that lack something are followed by one that does not, so
  /// the error's text is built only when the last candidate lacks
  /// something too (see `resolve_owned_output_graph_into`).
  struct MissingDefinition {
    std::string locale;                 // the candidate locale
    const OutputKey* output = nullptr;  // the public output it lacks, or null for a private term
    size_t catalog = 0;                 // the private term's catalog
    std::string term;                   // the private term it lacks
  } missing;

  /// The definition resolution chose for one output in one candidate
  /// locale, once it has chosen it: every later resolution of the output
  /// in that locale (a reference to it, a translation falling back to the
  /// same source locale) reads the answer instead of choosing again.
  struct Choice {
    enum class State : uint8_t { kUnknown, kChosen, kMissing };
    State state = State::kUnknown;
    uint32_t catalog = 0;
    const vesk::fluent::Pattern* pattern = nullptr;
    PatternFacts* facts = nullptr;  // in `pattern_store`, its contract found and its variables checked
  };
  /// The public outputs a caller resolves again and again, sorted and
  /// unique, when it gives them (`number_outputs`; null otherwise): an
  /// output's number is its place in the list, and the choices of numbered
  /// outputs are remembered.
  const std::vector<OutputKey>* numbered_outputs = nullptr;
  /// The number of `current_output` among them, when it is one of them.
  uint32_t current_number = kNoOutputNumber;
  /// Asked, when set, before `current_output` (when numbered) is resolved
  /// in a candidate locale: a candidate its caller resolved it in before
  /// resolves the same again, so it is taken at once, its outputs and terms
  /// left empty (`resolve_owned_output_graph_into`). Null: every candidate
  /// is resolved.
  const ResolvedBefore* resolved_before = nullptr;
  /// Message id -> the number of its first output (its value, else its
  /// first attribute); the others follow it.
  FlatKeyTable<MessageIdKey, uint32_t, MessageIdHash> first_numbers;
  /// Runs of output numbers of the references of patterns (`PatternFacts::
  /// reference_numbers`).
  std::vector<uint32_t> reference_numbers;
  /// Candidate locale -> its choices, by output number.
  std::map<std::string, std::vector<Choice>, std::less<>> choices;
  /// The two candidate locales whose choices were read last (linking
  /// alternates between a locale and its fallback), with their tables.
  std::string_view choice_locales[2];
  std::vector<Choice>* choice_tables[2] = {nullptr, nullptr};

  /// Numbers `outputs` (sorted and unique; the memo keeps a reference, so
  /// they must outlive it): resolutions of them remember their choices.
  /// Called at most once, before the memo resolves anything.
  void number_outputs(const std::vector<OutputKey>& outputs);
  /// The number of `key` among the numbered outputs, `kNoOutputNumber`
  /// when it is not one of them.
  uint32_t output_number(const OutputKey& key) const;
  /// Looks up the numbers of `facts`' references into `reference_numbers`
  /// (`kNoOutputNumber` for one outside the numbered outputs), unless that
  /// was done before.
  void number_references(PatternFacts& facts);
  /// The choice of output `number` in `locale`.
  Choice& choice(std::string_view locale, uint32_t number);

  /// Files `interface` as `key`'s (unless the memo holds one already) and
  /// returns the memo's.
  const ParameterInterface& keep_interface(const OutputKey& key, ParameterInterface&& interface);
  /// Files `contract` as `key`'s (unless the memo holds one already) and
  /// returns the memo's.
  Contract& keep_contract(const OutputKey& key, Contract&& contract);
  /// Lets `interfaces` and `contracts` go with the arena that holds their
  /// nodes and buckets, instead of having their entries destroyed one by
  /// one (a walk of nodes long out of cache), when no key of theirs owns
  /// memory. The caller vouches that every value left in them is empty.
  /// Both are empty afterwards.
  void drop_emptied_tables();

  /// The line index of `catalog`'s source, built on first use.
  const vesk::LineReader& line_index(const CatalogSpec& catalog) {
    return lines.try_emplace(&catalog, catalog.source, vesk::LineBreaks::LineFeed).first->second;
  }

  /// `requested` followed by its fallback closure (`fallback_closure`),
  /// worked out on first use; null when the closure holds more than
  /// `kListedCandidates` locales (the list is then not kept).
  const std::vector<std::string>* candidates(const CatalogGraph& graph, std::string_view requested);

  /// `graph.catalogs_in(locale)`.
  const std::vector<size_t>& catalogs_in(const CatalogGraph& graph, std::string_view locale) {
    if (catalogs_graph != &graph || !same_text(catalogs_locale, locale)) {
      last_catalogs = &graph.catalogs_in(locale);
      catalogs_graph = &graph;
      catalogs_locale.assign(locale);
    }
    return *last_catalogs;
  }

  /// The facts of `pattern`, a pattern of catalog `catalog` of `graph`:
  /// read from the catalog's table, or walked on first use where the
  /// table lacks it.
  PatternFacts& pattern_facts(const CatalogGraph& graph, size_t catalog, const vesk::fluent::Pattern& pattern);
};

/// The catalog index of the owner source of output `key`: among the owner's
/// catalogs in its source locale that hold the output (the attribute for an
/// attribute output), the winner as `select_definition` picks it. Fails
/// with "I18N_UNKNOWN_PUBLIC_MESSAGE" or "I18N_OWNER_SOURCE_OUTPUT_MISSING"
/// ("owner source is missing output " + output name), without location.
std::expected<size_t, I18nError> find_output_owner_source(const CatalogGraph& graph, const OutputKey& key);

/// The interface of `key` in its owner source, checking it: declarations
/// parse and are used, undeclared variables are refused under the catalog's
/// "error" setting ("I18N_PARAM_MISSING") and typed "scalar" otherwise,
/// inherited types agree ("I18N_TRANSITIVE_TYPE_CONFLICT"), referenced
/// private terms exist and use no variables, and references form no cycle.
/// `stack` holds the path from the output asked for; memoised interfaces
/// are reused.
std::expected<ParameterInterface, I18nError> owner_source_interface(const CatalogGraph& graph, const OutputKey& key,
                                                                    ReferenceStack& stack, InterfaceMemo& memo);
/// The same interface as `memo` keeps it (its elements stay where they are
/// while it grows), without a copy. When this call works the interface out
/// (the memo did not hold it yet), `owner_source` (unless null) is set to
/// the catalog index of `key`'s owner source, which it looks up on the way.
std::expected<const ParameterInterface*, I18nError> memoised_owner_source_interface(
    const CatalogGraph& graph, const OutputKey& key, ReferenceStack& stack, InterfaceMemo& memo,
    std::optional<size_t>* owner_source = nullptr);

/// The parameters inherited through private term `term` of catalog
/// `catalog`, referenced by message `message_id` (where errors point).
std::expected<ParameterInterface, I18nError> term_interface(const CatalogGraph& graph, size_t catalog,
                                                            std::string_view term, ReferenceStack& stack,
                                                            std::string_view message_id, InterfaceMemo& memo);

/// Adds parameter `name` with `parameter` to `interface`: a new name is
/// inserted; an equal type merges `direct` and the declarations (sorted by
/// path, start, end and description, repetitions dropped); another type
/// fails with "I18N_TRANSITIVE_TYPE_CONFLICT" located at `message_id` in
/// `catalog`.
std::expected<void, I18nError> merge_parameter(ParameterInterface& interface, const std::string& name,
                                               ParameterMetadata parameter, const CatalogSpec& catalog,
                                               std::string_view message_id);

/// The name range of the first reference to variable `name` in `message`:
/// its value first, then its attributes in order.
std::optional<SourceRange> first_variable_reference(const vesk::fluent::Message& message, std::string_view name);

/// `owner_source_interface` on a new stack, memoised.
std::expected<ParameterInterface, I18nError> output_interface(const CatalogGraph& graph, const OutputKey& key,
                                                              InterfaceMemo& memo);
/// `output_interface` as `memo` keeps it, without a copy; `owner_source`
/// as for `memoised_owner_source_interface`.
std::expected<const ParameterInterface*, I18nError> memoised_output_interface(
    const CatalogGraph& graph, const OutputKey& key, InterfaceMemo& memo,
    std::optional<size_t>* owner_source = nullptr);
/// Name -> type name of each parameter.
Contract interface_contract(const ParameterInterface& interface);
/// The contract of `output_interface`, memoised: it lives in `memo`.
std::expected<const Contract*, I18nError> output_contract(const CatalogGraph& graph, const OutputKey& key,
                                                          InterfaceMemo& memo);

}  // namespace tolvo::i18n
