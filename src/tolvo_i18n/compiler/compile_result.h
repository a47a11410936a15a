// The compiled artifact: the records of one successful compile, their
// canonical JSON writers, their readers and the semantic revision.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tolvo_i18n/compiler/artifact_records.h"
#include "tolvo_i18n/compiler/format_registry.h"
#include "tolvo_i18n/compiler/json_fields.h"
#include "tolvo_i18n/compiler/manifest.h"
#include "vesk_json/reader.h"

namespace tolvo::i18n {

/// The counts of one compile.
struct CompileStats {
  uint64_t parsed_catalogs = 0;       // authored catalogs parsed by this call
  uint64_t reused_catalogs = 0;       // authored catalogs whose cached parse was used
  uint64_t invalidated_catalogs = 0;  // cached parses replaced because the source changed
  uint64_t evicted_catalogs = 0;      // cache entries no catalog of the request names
  uint64_t linked_outputs = 0;        // (active locale, public output) pairs linked

  bool operator==(const CompileStats&) const = default;
};

/// One construct of a compiled text mapped back to the authored text.
struct SourceMapEntry {
  std::string output;       // output name whose compiled message holds the construct
  std::string internal_id;  // id of that compiled message
  std::string authored_path;
  uint64_t authored_start = 0;
  uint64_t authored_end = 0;  // exclusive
  uint64_t authored_line = 0;
  uint64_t authored_column = 0;
  std::string generated_locale;  // bundle locale whose text holds the construct
  uint64_t generated_start = 0;  // byte offsets into that text
  uint64_t generated_end = 0;
  uint64_t generated_line = 0;
  uint64_t generated_column = 0;
  std::string kind;                   // "scalar", "slot", "number", … (see SourceMapPiece)
  std::optional<std::string> detail;  // what the construct names

  bool operator==(const SourceMapEntry&) const = default;
};

/// The detail of a source-map entry: a text, or none.
class SourceMapDetail {
 public:
  SourceMapDetail() = default;
  /// The detail a record holds: none when `detail` is null or holds none.
  SourceMapDetail(const std::optional<std::string>* detail)  // NOLINT(google-explicit-constructor): as records are viewed
      : present_(detail != nullptr && detail->has_value()) {
    if (present_) text_ = **detail;
  }
  explicit SourceMapDetail(std::string_view text) : text_(text), present_(true) {}

  bool present() const { return present_; }
  std::string_view text() const { return text_; }

 private:
  std::string_view text_;
  bool present_ = false;
};

/// A source-map entry with its texts borrowed, for a writer that has them
/// elsewhere and need not build the record.
struct SourceMapView {
  std::string_view output;
  std::string_view internal_id;
  std::string_view authored_path;
  uint64_t authored_start = 0;
  uint64_t authored_end = 0;
  uint64_t authored_line = 0;
  uint64_t authored_column = 0;
  std::string_view generated_locale;
  uint64_t generated_start = 0;
  uint64_t generated_end = 0;
  uint64_t generated_line = 0;
  uint64_t generated_column = 0;
  std::string_view kind;
  SourceMapDetail detail;
};

inline constexpr std::string_view kCompilerVersion = "0.1.0";

/// Everything one successful compile produced.
struct CompileResult {
  uint32_t schema_version = 1;
  std::string compiler_version{kCompilerVersion};
  std::string revision;  // semantic revision: sha256_hex of the semantic JSON
  StringMap artifacts;   // bundle locale -> compiled Fluent text
  Manifest manifest;
  std::vector<SourceMapEntry> source_maps;  // by locale, internal id, authored path, authored and generated start
  /// The source maps already written as their JSON array, by a compile
  /// that writes them as it works them out instead of building records.
  /// When not empty, every writer uses these bytes and `source_maps` is
  /// empty.
  std::string source_maps_json;
  CompileStats stats;
  FormatRegistrySpec formats;    // validated
  std::string formats_revision;  // of `formats`
  std::vector<CompilerDiagnostic> diagnostics;  // the compile's warnings, sorted

  bool operator==(const CompileResult&) const = default;
};

/// Writers of the canonical compact JSON; each appends to `out`.
void write_compile_result_json(const CompileResult& result, std::string& out);
/// Writes the artifact of `result` whose revision is not known yet: the
/// semantic revision is hashed from the member texts as they were just
/// written (the semantic array is those texts in another order), stored in
/// `result.revision` and written into its place. The text is then exactly
/// `write_compile_result_json` of the revised result.
void write_revised_compile_result_json(CompileResult& result, std::string& out);

/// `write_revised_compile_result_json` in two steps around the source maps'
/// array, which the caller appends to the text in between (the bytes
/// `write_source_maps_json` writes), so that a compile can write its source
/// maps straight into the artifact instead of into a buffer copied there.
/// The revision is hashed from the written bytes as above; the result's own
/// source maps are not read.
class RevisedArtifactWriter {
 public:
  /// A writer appending to `out`, which must outlive it; nothing but the
  /// source maps' array may be appended to `out` between the two steps.
  explicit RevisedArtifactWriter(std::string& out);
  ~RevisedArtifactWriter();
  RevisedArtifactWriter(const RevisedArtifactWriter&) = delete;
  RevisedArtifactWriter& operator=(const RevisedArtifactWriter&) = delete;

  /// Writes every member before the source maps' array, with room made for
  /// the whole text, `source_map_bytes` of it for the array.
  void write_head(CompileResult& result, size_t source_map_bytes);
  /// Takes in what was appended since the last call (a block at a time)
  /// while it is still in the cache; call it after each entry of the
  /// source maps' array. Without these calls `finish` takes in the whole
  /// array, with the same revision.
  void source_map_written();
  /// Writes the members after the array, stores the revision in
  /// `result.revision` and writes it into its place. `result` is the one
  /// given to `write_head`, its statistics complete.
  void finish(CompileResult& result);

 private:
  struct State;
  std::unique_ptr<State> state_;
};
void write_manifest_json(const Manifest& manifest, std::string& out);
void write_source_maps_json(const std::vector<SourceMapEntry>& entries, std::string& out);
/// One element of the source-map array, the same bytes as its record.
void write_source_map_entry_json(const SourceMapView& entry, std::string& out);

/// Writes the elements of a source-map array one after another, each with
/// the bytes `write_source_map_entry_json` gives it. Entries in array order
/// come in runs of one compiled message's constructs: an element whose
/// output, internal id and authored path are those of the element written
/// just before takes its opening members from that element's bytes, and one
/// whose generated locale is the same takes that member likewise, instead of
/// writing them again.
class SourceMapWriter {
 public:
  /// A writer appending to `out`, which must outlive it. Between two
  /// elements the caller may append to `out` (the separator), but must not
  /// change what is already there.
  explicit SourceMapWriter(std::string& out) : out_(out) {}

  /// Appends the element of `entry`. The texts `entry` views must stay alive
  /// until the next call: that one compares its texts with them.
  void write(const SourceMapView& entry);

 private:
  // A range of bytes already written to `out_`.
  struct Span {
    size_t start = 0;
    size_t size = 0;
  };

  std::string& out_;
  bool written_ = false;  // whether an element was written, so that `last_` is one
  SourceMapView last_;    // the texts of the element written last
  Span head_;             // its members from the output to the authored path
  Span locale_;           // its generated locale member
};
void write_diagnostics_json(const std::vector<CompilerDiagnostic>& diagnostics, std::string& out);

/// The semantic JSON array: compiler version, artifacts, manifest, source
/// maps, diagnostics, formats and formats revision, each with the bytes it
/// has inside the artifact. The revision is its sha256_hex.
std::string write_artifact_semantic_json(std::string_view compiler_version, const StringMap& artifacts,
                                         const Manifest& manifest, const std::vector<SourceMapEntry>& source_maps,
                                         const std::vector<CompilerDiagnostic>& diagnostics,
                                         const FormatRegistrySpec& formats, std::string_view formats_revision);
/// sha256_hex of the semantic JSON of `result`.
std::string artifact_revision(const CompileResult& result);

/// Readers of the artifact's records at the reader's position. Records are
/// objects (members in any order, unknown members skipped) or arrays of
/// their values in field order; a member given twice, a missing required
/// member or a short array fails with the reader's texts.
vesk::json::Result<Manifest> read_definitions(vesk::json::Reader& reader);
vesk::json::Result<std::map<std::string, ParameterMetadata, std::less<>>> read_parameter_interface(
    vesk::json::Reader& reader);
vesk::json::Result<std::vector<ParameterDeclarationMetadata>> read_parameter_declarations(vesk::json::Reader& reader);
vesk::json::Result<std::vector<SourceMapEntry>> read_source_maps(vesk::json::Reader& reader);
vesk::json::Result<CompileStats> read_compile_stats(vesk::json::Reader& reader);
vesk::json::Result<std::vector<CompilerDiagnostic>> read_compiler_diagnostics(vesk::json::Reader& reader);
/// A whole artifact text (nothing but white space around the record).
/// Only the shape is checked; versions and revisions are the loader's.
vesk::json::Result<CompileResult> read_compile_result(std::string_view text);

}  // namespace tolvo::i18n
