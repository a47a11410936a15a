// Compiled artifact records: writers, readers, order and revision.
#include "tolvo_i18n/compiler/compile_result.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <tuple>
#include <utility>

#include "vesk_json/record.h"
#include "vesk_json/writer.h"
#include "vesk_sha256/sha256.h"
#include "vesk_support/populate_pages.h"
#include "vesk_support/try.h"

namespace tolvo::i18n {
namespace {

namespace json = vesk::json;
using json::Field;
using json::ObjectWriter;
using json::Reader;
using json::Result;

void write_string_field(ObjectWriter& object, std::string_view key, std::string_view value) {
  json::write_string(object.key(key), value);
}

// The records written for every output and construct go in with one check
// of the room each: `append_bounded` makes room for at most `bound` bytes
// and `write` (given where to write, returning the end of what it wrote)
// fills them. A member key with its punctuation takes at most kKeyBound
// bytes, a string value json::string_bound of its size, a number
// json::kU64Bound.
constexpr size_t kKeyBound = 24;

template <class Write>
void append_bounded(std::string& out, size_t bound, Write&& write) {
  const size_t size = out.size();
  out.resize_and_overwrite(size + bound, [&](char* data, size_t) {
    return static_cast<size_t>(write(data + size) - data);
  });
}

template <size_t N>
char* key_to(char* at, const char (&key)[N]) {
  static_assert(N - 1 <= kKeyBound, "member keys are short");
  std::memcpy(at, key, N - 1);
  return at + N - 1;
}

char* string_member_to(char* at, const auto& key, std::string_view value) {
  return json::write_string_to(key_to(at, key), value);
}

char* u64_member_to(char* at, const auto& key, uint64_t value) { return json::write_u64_to(key_to(at, key), value); }

constexpr size_t string_member_bound(std::string_view value) { return kKeyBound + json::string_bound(value.size()); }
constexpr size_t kU64MemberBound = kKeyBound + json::kU64Bound;

// A range of bytes already written to the output.
struct WrittenSpan {
  size_t start = 0;
  size_t size = 0;
};

// Appends a copy of `span` of `out`.
void append_written(std::string& out, WrittenSpan span) {
  // Room first, so that the bytes copied stay where they are.
  out.reserve(out.size() + span.size);
  out.append(out.data() + span.start, span.size);
}

// The same text at the same place: texts a manifest shares are kept once.
bool same_text(std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }

// What an output's entry wrote last: the members from the owner to the
// definition column, and the contract and interface, all from the record
// the entries of one output share (as its entries in every locale do):
// its other entries copy them. Each copy is taken from the output's latest
// entry, a locale back, which the cache still holds more likely than the
// first one. The entry's name, written just before its head, goes with the
// head when the next entry has the same name (as the entries of one output
// have theirs from one store).
struct WrittenOutput {
  WrittenSpan head;
  WrittenSpan parameters;
  std::string_view name;
  size_t name_bytes = 0;  // of the name, its quotes and the colon, just before the head
};
// An output written at some place of a locale's entries, and what its
// entry there wrote.
struct PlacedOutput {
  const OutputRecord* record = nullptr;
  WrittenOutput written;
};

// The state of writing one manifest: the output written at each place of
// the locale before, and the bundle locale member and the closing members
// of the last entry, which the entries of a locale nearly always share.
//
// A compile links every output in every locale, so that the entries of
// each locale name the same outputs in the same order: an entry's output
// is the one at its place in the locale before, read in order. An entry
// whose place held another output is written whole, as the first locale's
// are.
struct ManifestWriting {
  std::vector<PlacedOutput> places;
  const ManifestEntry* last = nullptr;
  WrittenSpan last_locale;
  WrittenSpan last_tail;
};

bool same_tail(const ManifestEntry& a, const ManifestEntry& b) {
  return same_text(a.selected_layer, b.selected_layer) && same_text(a.selected_path, b.selected_path);
}

// Copies `span` of the text starting at `data` to `at`; returns its end.
char* copy_written_to(char* at, const char* data, WrittenSpan span) {
  std::memcpy(at, data + span.start, span.size);
  return at + span.size;
}

// The member opening: "," unless it is the object's first, the name and ":".
char* member_name_to(char* at, std::string_view name, bool first_member) {
  if (!first_member) *at++ = ',';
  at = json::write_string_to(at, name);
  *at++ = ':';
  return at;
}

constexpr size_t member_name_bound(std::string_view name) { return json::string_bound(name.size()) + 2; }

// An output's contract and interface members, each parameter's
// declarations included, at `at`: the bytes the object and array writers
// would give. Written only for an output's first entry, the others copy
// them.
size_t declaration_bound(const ParameterDeclarationMetadata& declaration) {
  return string_member_bound(declaration.path) + 4 * kU64MemberBound +
         (declaration.description ? string_member_bound(*declaration.description) : 2 * kKeyBound) + 2 * kKeyBound;
}

char* declaration_to(char* at, const ParameterDeclarationMetadata& declaration) {
  at = string_member_to(at, R"({"path":)", declaration.path);
  at = u64_member_to(at, R"(,"start":)", declaration.start);
  at = u64_member_to(at, R"(,"end":)", declaration.end);
  at = u64_member_to(at, R"(,"line":)", declaration.line);
  at = u64_member_to(at, R"(,"column":)", declaration.column);
  at = declaration.description ? string_member_to(at, R"(,"description":)", *declaration.description)
                               : key_to(key_to(at, R"(,"description":)"), "null");
  at = key_to(at, R"(,"annotated":)");
  return key_to(declaration.annotated ? key_to(at, "true") : key_to(at, "false"), "}");
}

size_t parameters_bound(const ManifestEntry& entry) {
  size_t bound = 3 * kKeyBound;  // the two member keys with the braces between them, and the last brace
  for (const auto& [name, type_name] : entry.contract()) {
    bound += member_name_bound(name) + json::string_bound(type_name.size());
  }
  for (const auto& [name, parameter] : entry.interface()) {
    bound += member_name_bound(name) + string_member_bound(parameter.type_name) + 3 * kKeyBound;
    for (const ParameterDeclarationMetadata& declaration : parameter.declarations) {
      bound += declaration_bound(declaration) + 1;
    }
  }
  return bound;
}

char* parameters_to(char* at, const ManifestEntry& entry) {
  at = key_to(at, R"(,"contract":{)");
  bool first = true;
  for (const auto& [name, type_name] : entry.contract()) {
    at = json::write_string_to(member_name_to(at, name, first), type_name);
    first = false;
  }
  at = key_to(at, R"(},"interface":{)");
  first = true;
  for (const auto& [name, parameter] : entry.interface()) {
    at = string_member_to(member_name_to(at, name, first), R"({"type_name":)", parameter.type_name);
    at = key_to(at, R"(,"direct":)");
    at = key_to(parameter.direct ? key_to(at, "true") : key_to(at, "false"), R"(,"declarations":[)");
    bool first_declaration = true;
    for (const ParameterDeclarationMetadata& declaration : parameter.declarations) {
      if (!first_declaration) *at++ = ',';
      at = declaration_to(at, declaration);
      first_declaration = false;
    }
    at = key_to(at, "]}");
    first = false;
  }
  return key_to(at, "}");
}

// The bundle locale and internal id members at `at`, in the text starting
// at `data`: the locale member copied from the last entry when it has the
// same text.
char* middle_to(char* at, char* data, const ManifestEntry& entry, ManifestWriting& writing) {
  const size_t locale = static_cast<size_t>(at - data);
  if (writing.last != nullptr && same_text(entry.bundle_locale, writing.last->bundle_locale)) {
    at = copy_written_to(at, data, writing.last_locale);
  } else {
    at = string_member_to(at, R"(,"bundle_locale":)", entry.bundle_locale);
  }
  writing.last_locale = WrittenSpan{locale, static_cast<size_t>(at - data) - locale};
  return string_member_to(at, R"(,"internal_id":)", entry.internal_id);
}

size_t middle_bound(const ManifestEntry& entry) {
  return string_member_bound(entry.bundle_locale) + string_member_bound(entry.internal_id);
}

char* tail_to(char* at, const ManifestEntry& entry) {
  at = string_member_to(at, R"(,"selected_layer":)", entry.selected_layer);
  at = string_member_to(at, R"(,"selected_path":)", entry.selected_path);
  return key_to(at, "}");
}

size_t tail_bound(const ManifestEntry& entry) {
  return string_member_bound(entry.selected_layer) + string_member_bound(entry.selected_path) + kKeyBound;
}

// An entry of an output written before (its record written before): its
// name and entry in one append, the record's members copied from the
// output's latest entry and the closing ones from the last entry when they
// match.
void write_repeated_member_json(std::string_view name, bool first_member, const ManifestEntry& entry,
                                WrittenOutput& output, std::string& out, ManifestWriting& writing) {
  const bool copy_tail = writing.last != nullptr && same_tail(entry, *writing.last);
  const bool copy_name = same_text(name, output.name);
  const size_t bound = (copy_name ? output.name_bytes + 1 : member_name_bound(name)) + output.head.size +
                       middle_bound(entry) + output.parameters.size +
                       (copy_tail ? writing.last_tail.size : tail_bound(entry));
  const size_t size = out.size();
  out.resize_and_overwrite(size + bound, [&](char* data, size_t) {
    char* at = data + size;
    size_t head = 0;
    if (copy_name) {
      if (!first_member) *at++ = ',';
      head = static_cast<size_t>(at - data) + output.name_bytes;
      at = copy_written_to(at, data, WrittenSpan{output.head.start - output.name_bytes,
                                                 output.name_bytes + output.head.size});
    } else {
      if (!first_member) *at++ = ',';
      const size_t named = static_cast<size_t>(at - data);
      at = member_name_to(at, name, true);
      head = static_cast<size_t>(at - data);
      output.name = name;
      output.name_bytes = head - named;
      at = copy_written_to(at, data, output.head);
    }
    at = middle_to(at, data, entry, writing);
    const size_t parameters = static_cast<size_t>(at - data);
    at = copy_written_to(at, data, output.parameters);
    const size_t tail = static_cast<size_t>(at - data);
    at = copy_tail ? copy_written_to(at, data, writing.last_tail) : tail_to(at, entry);
    output.head.start = head;
    output.parameters.start = parameters;
    writing.last_tail = WrittenSpan{tail, static_cast<size_t>(at - data) - tail};
    return static_cast<size_t>(at - data);
  });
  writing.last = &entry;
}

void write_new_member_json(std::string_view name, bool first_member, const ManifestEntry& entry,
                           WrittenOutput* output, std::string& out, ManifestWriting& writing);

// The entry at `place` of its locale's entries.
void write_manifest_member_json(std::string_view name, bool first_member, size_t place, const ManifestEntry& entry,
                                std::string& out, ManifestWriting& writing) {
  const OutputRecord* record = entry.record.get();
  if (record == nullptr) {
    write_new_member_json(name, first_member, entry, nullptr, out, writing);
    return;
  }
  if (place >= writing.places.size()) writing.places.resize(place + 1);
  PlacedOutput& placed = writing.places[place];
  if (placed.record == record) {
    write_repeated_member_json(name, first_member, entry, placed.written, out, writing);
  } else {
    placed.record = record;
    write_new_member_json(name, first_member, entry, &placed.written, out, writing);
  }
}

// An entry written whole: of an output not at its place in the locale
// before, whose members it notes in `output`, or of none (`output` null).
void write_new_member_json(std::string_view name, bool first_member, const ManifestEntry& entry,
                           WrittenOutput* output, std::string& out, ManifestWriting& writing) {
  const size_t head_bound = string_member_bound(entry.owner()) + string_member_bound(entry.owner_source_locale()) +
                            string_member_bound(entry.definition_path()) + 4 * kU64MemberBound;
  if (!first_member) out += ',';
  const size_t named = out.size();
  append_bounded(out, member_name_bound(name), [&](char* at) { return member_name_to(at, name, true); });
  size_t start = out.size();
  if (output != nullptr) {
    output->name = name;
    output->name_bytes = start - named;
  }
  append_bounded(out, head_bound, [&](char* at) {
    at = string_member_to(at, R"({"owner":)", entry.owner());
    at = string_member_to(at, R"(,"owner_source_locale":)", entry.owner_source_locale());
    at = string_member_to(at, R"(,"definition_path":)", entry.definition_path());
    at = u64_member_to(at, R"(,"definition_start":)", entry.definition_start());
    at = u64_member_to(at, R"(,"definition_end":)", entry.definition_end());
    at = u64_member_to(at, R"(,"definition_line":)", entry.definition_line());
    return u64_member_to(at, R"(,"definition_column":)", entry.definition_column());
  });
  if (output != nullptr) output->head = WrittenSpan{start, out.size() - start};
  start = out.size();
  out.resize_and_overwrite(start + middle_bound(entry), [&](char* data, size_t) {
    return static_cast<size_t>(middle_to(data + start, data, entry, writing) - data);
  });
  start = out.size();
  append_bounded(out, parameters_bound(entry), [&](char* at) { return parameters_to(at, entry); });
  if (output != nullptr) output->parameters = WrittenSpan{start, out.size() - start};
  if (writing.last != nullptr && same_tail(entry, *writing.last)) {
    append_written(out, writing.last_tail);
  } else {
    start = out.size();
    append_bounded(out, tail_bound(entry), [&](char* at) { return tail_to(at, entry); });
    writing.last_tail = WrittenSpan{start, out.size() - start};
  }
  writing.last = &entry;
}

SourceMapView view_of(const SourceMapEntry& entry) {
  return SourceMapView{entry.output,          entry.internal_id,     entry.authored_path,   entry.authored_start,
                       entry.authored_end,    entry.authored_line,   entry.authored_column, entry.generated_locale,
                       entry.generated_start, entry.generated_end,   entry.generated_line,  entry.generated_column,
                       entry.kind,            &entry.detail};
}

// The source maps of `result`: as the compile wrote them, else from the
// records.
void write_result_source_maps(const CompileResult& result, std::string& out) {
  if (!result.source_maps_json.empty()) {
    out += result.source_maps_json;
  } else {
    write_source_maps_json(result.source_maps, out);
  }
}

}  // namespace

namespace {

// The bytes of source-map members: a number member's key takes at most
// kKeyBound bytes, and the detail is a string or its key and null.
size_t detail_bound(const SourceMapDetail& detail) {
  return detail.present() ? string_member_bound(detail.text()) : 2 * kKeyBound;
}

char* detail_to(char* at, const SourceMapDetail& detail) {
  return detail.present() ? string_member_to(at, R"(,"detail":)", detail.text())
                          : key_to(key_to(at, R"(,"detail":)"), "null");
}

bool same_bytes(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.data() == b.data() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace

void write_source_map_entry_json(const SourceMapView& entry, std::string& out) {
  SourceMapWriter(out).write(entry);
}

void SourceMapWriter::write(const SourceMapView& entry) {
  const SourceMapDetail& detail = entry.detail;
  const bool same_head = written_ && same_bytes(entry.output, last_.output) &&
                         same_bytes(entry.internal_id, last_.internal_id) &&
                         same_bytes(entry.authored_path, last_.authored_path);
  const bool same_locale = written_ && same_bytes(entry.generated_locale, last_.generated_locale);
  const size_t bound = (same_head ? head_.size
                                  : string_member_bound(entry.output) + string_member_bound(entry.internal_id) +
                                        string_member_bound(entry.authored_path)) +
                       (same_locale ? locale_.size : string_member_bound(entry.generated_locale)) +
                       8 * kU64MemberBound + string_member_bound(entry.kind) + detail_bound(detail) + kKeyBound;
  const size_t size = out_.size();
  out_.resize_and_overwrite(size + bound, [&](char* data, size_t) {
    char* at = data + size;
    const size_t head = size;
    if (same_head) {
      std::memcpy(at, data + head_.start, head_.size);
      at += head_.size;
    } else {
      at = string_member_to(at, R"({"output":)", entry.output);
      at = string_member_to(at, R"(,"internal_id":)", entry.internal_id);
      at = string_member_to(at, R"(,"authored_path":)", entry.authored_path);
    }
    head_ = Span{head, static_cast<size_t>(at - data) - head};
    at = u64_member_to(at, R"(,"authored_start":)", entry.authored_start);
    at = u64_member_to(at, R"(,"authored_end":)", entry.authored_end);
    at = u64_member_to(at, R"(,"authored_line":)", entry.authored_line);
    at = u64_member_to(at, R"(,"authored_column":)", entry.authored_column);
    const size_t locale = static_cast<size_t>(at - data);
    if (same_locale) {
      std::memcpy(at, data + locale_.start, locale_.size);
      at += locale_.size;
    } else {
      at = string_member_to(at, R"(,"generated_locale":)", entry.generated_locale);
    }
    locale_ = Span{locale, static_cast<size_t>(at - data) - locale};
    at = u64_member_to(at, R"(,"generated_start":)", entry.generated_start);
    at = u64_member_to(at, R"(,"generated_end":)", entry.generated_end);
    at = u64_member_to(at, R"(,"generated_line":)", entry.generated_line);
    at = u64_member_to(at, R"(,"generated_column":)", entry.generated_column);
    at = string_member_to(at, R"(,"kind":)", entry.kind);
    at = detail_to(at, detail);
    return static_cast<size_t>(key_to(at, "}") - data);
  });
  written_ = true;
  last_ = entry;
}

namespace {

void write_diagnostic_json(const CompilerDiagnostic& diagnostic, std::string& out) {
  ObjectWriter object(out);
  object.begin();
  write_string_field(object, "code", diagnostic.code);
  write_string_field(object, "severity", diagnostic.severity);
  write_string_field(object, "message", diagnostic.message);
  write_string_field(object, "path", diagnostic.path);
  write_json_u64_field(object, "start", diagnostic.start);
  write_json_u64_field(object, "end", diagnostic.end);
  write_json_u64_field(object, "line", diagnostic.line);
  write_json_u64_field(object, "column", diagnostic.column);
  write_string_field(object, "message_id", diagnostic.message_id);
  object.end();
}

void write_stats_json(const CompileStats& stats, std::string& out) {
  ObjectWriter object(out);
  object.begin();
  write_json_u64_field(object, "parsed_catalogs", stats.parsed_catalogs);
  write_json_u64_field(object, "reused_catalogs", stats.reused_catalogs);
  write_json_u64_field(object, "invalidated_catalogs", stats.invalidated_catalogs);
  write_json_u64_field(object, "evicted_catalogs", stats.evicted_catalogs);
  write_json_u64_field(object, "linked_outputs", stats.linked_outputs);
  object.end();
}

// Readers. An optional text reads null as absent.
Result<std::optional<std::string>> read_optional_string(Reader& reader) {
  if (TOLVO_TRY(reader.read_null_if_present())) return std::optional<std::string>();
  return std::optional<std::string>(TOLVO_TRY(reader.read_string()));
}

Result<StringMap> read_string_map(Reader& reader) {
  StringMap map;
  TOLVO_TRY_VOID(json::read_map(reader, [&](std::string&& key) -> Result<void> {
    map.insert_or_assign(std::move(key), TOLVO_TRY(reader.read_string()));
    return {};
  }));
  return map;
}

template <class T>
Result<std::vector<T>> read_list(Reader& reader, Result<T> (*read_item)(Reader&)) {
  std::vector<T> items;
  TOLVO_TRY_VOID(json::read_sequence(reader, [&]() -> Result<void> {
    items.push_back(TOLVO_TRY(read_item(reader)));
    return {};
  }));
  return items;
}

Result<ParameterDeclarationMetadata> read_declaration(Reader& reader) {
  static constexpr Field kFields[] = {{"path"},   {"start"},  {"end"}, {"line"}, {"column"}, {"description", false},
                                      {"annotated"}};
  ParameterDeclarationMetadata declaration;
  uint64_t* numbers[] = {&declaration.start, &declaration.end, &declaration.line, &declaration.column};
  TOLVO_TRY_VOID(json::read_record(
      reader, {"ParameterDeclarationMetadata", kFields, true, true}, [&](size_t i) -> Result<void> {
        if (i == 0) {
          declaration.path = TOLVO_TRY(reader.read_string());
        } else if (i <= 4) {
          *numbers[i - 1] = TOLVO_TRY(reader.read_u64());
        } else if (i == 5) {
          declaration.description = TOLVO_TRY(read_optional_string(reader));
        } else {
          declaration.annotated = TOLVO_TRY(reader.read_bool());
        }
        return {};
      }));
  return declaration;
}

Result<ParameterMetadata> read_parameter(Reader& reader) {
  static constexpr Field kFields[] = {{"type_name"}, {"direct"}, {"declarations"}};
  ParameterMetadata parameter;
  TOLVO_TRY_VOID(json::read_record(reader, {"ParameterMetadata", kFields, true, true}, [&](size_t i) -> Result<void> {
    if (i == 0) {
      parameter.type_name = TOLVO_TRY(reader.read_string());
    } else if (i == 1) {
      parameter.direct = TOLVO_TRY(reader.read_bool());
    } else {
      parameter.declarations = TOLVO_TRY(read_parameter_declarations(reader));
    }
    return {};
  }));
  return parameter;
}

// Reads one entry into `manifest`'s store: texts that many entries share
// interned, the internal id kept among the manifest's internal ids.
Result<ManifestEntry> read_manifest_entry(Reader& reader, Manifest& manifest) {
  static constexpr Field kFields[] = {
      {"owner"},           {"owner_source_locale"}, {"definition_path"}, {"definition_start"}, {"definition_end"},
      {"definition_line"}, {"definition_column"},   {"bundle_locale"},   {"internal_id"},      {"contract"},
      {"interface"},       {"selected_layer"},      {"selected_path"}};
  ManifestEntry entry;
  OutputRecord& record = entry.edit();
  std::string_view* texts[] = {&record.owner, &record.owner_source_locale, &record.definition_path};
  uint64_t* numbers[] = {&record.definition_start, &record.definition_end, &record.definition_line,
                         &record.definition_column};
  TOLVO_TRY_VOID(json::read_record(reader, {"ManifestEntry", kFields, true, true}, [&](size_t i) -> Result<void> {
    if (i < 3) {
      *texts[i] = manifest.intern(TOLVO_TRY(reader.read_string_view()));
    } else if (i < 7) {
      *numbers[i - 3] = TOLVO_TRY(reader.read_u64());
    } else if (i == 7) {
      entry.bundle_locale = manifest.intern(TOLVO_TRY(reader.read_string_view()));
    } else if (i == 8) {
      entry.internal_id = manifest.keep_internal_id(TOLVO_TRY(reader.read_string_view()));
    } else if (i == 9) {
      record.parameters.contract = TOLVO_TRY(read_string_map(reader));
    } else if (i == 10) {
      record.parameters.interface = TOLVO_TRY(read_parameter_interface(reader));
    } else if (i == 11) {
      entry.selected_layer = manifest.intern(TOLVO_TRY(reader.read_string_view()));
    } else {
      entry.selected_path = manifest.intern(TOLVO_TRY(reader.read_string_view()));
    }
    return {};
  }));
  return entry;
}

Result<SourceMapEntry> read_source_map_entry(Reader& reader) {
  static constexpr Field kFields[] = {
      {"output"},           {"internal_id"},     {"authored_path"}, {"authored_start"},   {"authored_end"},
      {"authored_line"},    {"authored_column"}, {"generated_locale"}, {"generated_start"}, {"generated_end"},
      {"generated_line"},   {"generated_column"}, {"kind"},         {"detail", false}};
  SourceMapEntry entry;
  std::string* texts[] = {&entry.output, &entry.internal_id, &entry.authored_path, &entry.generated_locale,
                          &entry.kind};
  uint64_t* numbers[] = {&entry.authored_start,  &entry.authored_end,    &entry.authored_line,
                         &entry.authored_column, &entry.generated_start, &entry.generated_end,
                         &entry.generated_line,  &entry.generated_column};
  TOLVO_TRY_VOID(json::read_record(reader, {"SourceMapEntry", kFields, true, true}, [&](size_t i) -> Result<void> {
    if (i < 3) {
      *texts[i] = TOLVO_TRY(reader.read_string());
    } else if (i < 7) {
      *numbers[i - 3] = TOLVO_TRY(reader.read_u64());
    } else if (i == 7) {
      entry.generated_locale = TOLVO_TRY(reader.read_string());
    } else if (i < 12) {
      *numbers[i - 4] = TOLVO_TRY(reader.read_u64());
    } else if (i == 12) {
      entry.kind = TOLVO_TRY(reader.read_string());
    } else {
      entry.detail = TOLVO_TRY(read_optional_string(reader));
    }
    return {};
  }));
  return entry;
}

Result<CompilerDiagnostic> read_diagnostic(Reader& reader) {
  static constexpr Field kFields[] = {{"code"}, {"severity"}, {"message"}, {"path"},      {"start"},
                                      {"end"},  {"line"},     {"column"},  {"message_id"}};
  CompilerDiagnostic diagnostic;
  std::string* texts[] = {&diagnostic.code, &diagnostic.severity, &diagnostic.message, &diagnostic.path,
                          &diagnostic.message_id};
  uint64_t* numbers[] = {&diagnostic.start, &diagnostic.end, &diagnostic.line, &diagnostic.column};
  TOLVO_TRY_VOID(json::read_record(reader, {"CompilerDiagnostic", kFields, true, true}, [&](size_t i) -> Result<void> {
    if (i < 4) {
      *texts[i] = TOLVO_TRY(reader.read_string());
    } else if (i < 8) {
      *numbers[i - 4] = TOLVO_TRY(reader.read_u64());
    } else {
      diagnostic.message_id = TOLVO_TRY(reader.read_string());
    }
    return {};
  }));
  return diagnostic;
}

Result<CompileResult> read_compile_result_at(Reader& reader) {
  static constexpr Field kFields[] = {{"schema_version"}, {"compiler_version"}, {"revision"},     {"artifacts"},
                                      {"manifest"},       {"source_maps"},      {"stats"},        {"formats"},
                                      {"formats_revision"}, {"diagnostics"}};
  CompileResult result;
  TOLVO_TRY_VOID(json::read_record(reader, {"CompileResult", kFields, true, true}, [&](size_t i) -> Result<void> {
    switch (i) {
      case 0:
        result.schema_version = TOLVO_TRY(read_json_u32(reader));
        break;
      case 1:
        result.compiler_version = TOLVO_TRY(reader.read_string());
        break;
      case 2:
        result.revision = TOLVO_TRY(reader.read_string());
        break;
      case 3:
        result.artifacts = TOLVO_TRY(read_string_map(reader));
        break;
      case 4:
        result.manifest = TOLVO_TRY(read_definitions(reader));
        break;
      case 5:
        result.source_maps = TOLVO_TRY(read_source_maps(reader));
        break;
      case 6:
        result.stats = TOLVO_TRY(read_compile_stats(reader));
        break;
      case 7:
        result.formats = TOLVO_TRY(read_format_registry(reader));
        break;
      case 8:
        result.formats_revision = TOLVO_TRY(reader.read_string());
        break;
      default:
        result.diagnostics = TOLVO_TRY(read_compiler_diagnostics(reader));
        break;
    }
    return {};
  }));
  return result;
}

// The manifest's JSON, calling `after_entry()` after each entry.
void write_manifest_json_with(const Manifest& manifest, std::string& out, auto&& after_entry) {
  // A place for each entry of the largest locale.
  ManifestWriting writing;
  size_t largest = 0;
  for (const auto& [locale, entries] : manifest) largest = std::max(largest, entries.size());
  writing.places.reserve(largest);
  ObjectWriter locales(out);
  locales.begin();
  for (const auto& [locale, entries] : manifest) {
    locales.key(locale) += '{';
    size_t place = 0;
    for (const auto& [name, entry] : entries) {
      write_manifest_member_json(name, place == 0, place, entry, out, writing);
      ++place;
      after_entry();
    }
    out += '}';
  }
  locales.end();
}

}  // namespace

void write_manifest_json(const Manifest& manifest, std::string& out) {
  write_manifest_json_with(manifest, out, [] {});
}

void write_source_maps_json(const std::vector<SourceMapEntry>& entries, std::string& out) {
  SourceMapWriter writer(out);
  write_json_array(entries, out, [&](const SourceMapEntry& entry, std::string&) { writer.write(view_of(entry)); });
}

void write_diagnostics_json(const std::vector<CompilerDiagnostic>& diagnostics, std::string& out) {
  write_json_array(diagnostics, out, write_diagnostic_json);
}

namespace {

// Where the members of the semantic JSON lie in a written artifact: the
// byte range of each value, in the order of the semantic array; and where
// the revision's text starts.
struct SemanticRanges {
  std::pair<size_t, size_t> values[7];
  size_t revision = 0;
};

// Bytes written between two feeds of the digest: small enough to stay in
// the cache from their writing to their hashing.
constexpr size_t kDigestBlockBytes = size_t{64} << 10;

// The semantic digest of an artifact fed while its text is written: each
// member's bytes a block at a time, right after they were written, while
// they are still in the cache. The members that open the artifact come in
// semantic order (compiler version, artifacts, manifest, source maps); the
// rest are fed from their ranges once all is written.
class WrittenDigest {
 public:
  explicit WrittenDigest(const std::string& out) : out_(out) { digest_.update("["); }

  /// A semantic member starts at the end of the text; `first` for the
  /// first element of the array.
  void begin(bool first) {
    if (!first) digest_.update(",");
    fed_ = out_.size();
  }
  /// Feeds what was written since the last block once a block is there.
  void step() {
    if (out_.size() - fed_ >= kDigestBlockBytes) feed();
  }
  /// Feeds the rest of the member.
  void end() { feed(); }
  /// Feeds the members after the streamed ones from `ranges` and closes
  /// the array.
  std::string finish(const SemanticRanges& ranges, size_t streamed) {
    const std::string_view text = out_;
    for (size_t i = streamed; i < std::size(ranges.values); ++i) {
      digest_.update(",");
      const auto [from, to] = ranges.values[i];
      digest_.update(text.substr(from, to - from));
    }
    digest_.update("]");
    return digest_.finish_hex();
  }

 private:
  void feed() {
    digest_.update(std::string_view(out_).substr(fed_));
    fed_ = out_.size();
  }

  const std::string& out_;
  vesk::Sha256 digest_;
  size_t fed_ = 0;  // bytes of `out_` fed (or not part of the member)
};

// The pieces a compiled text is written in: the room one needs (six bytes
// for each, should every byte need an escape) is small beside the room
// made for the artifact.
constexpr size_t kTextPieceBytes = size_t{4} << 10;

// How many of the semantic members `WrittenDigest` takes as they are written.
constexpr size_t kStreamedMembers = 4;

// Writes the members of an artifact, noting the range of each semantic one
// in `ranges` and feeding the first ones to `digest` as they are written
// (each writer calls `step` between its pieces). `head` writes everything
// up to the source maps' array, `tail` everything after it; the array
// itself is written in between (by `write_result_source_maps`, or by the
// linker straight into the artifact) and fed to the digest by `tail`.
struct ArtifactMembers {
  std::string& out;
  SemanticRanges* ranges = nullptr;
  WrittenDigest* digest = nullptr;
  ObjectWriter object{out};
  size_t source_maps_start = 0;
  // With a digest: the text's pages mapped ahead of the writing.
  vesk::PagesAhead pages;

  void step() {
    if (digest == nullptr) return;
    digest->step();
    map_ahead();
  }
  void map_ahead() { pages.ahead(out.data(), out.size(), out.capacity()); }
  // Writes one member value as semantic element `slot`.
  void noted(size_t slot, auto&& write) {
    const size_t start = out.size();
    const bool streamed = digest != nullptr && slot < kStreamedMembers;
    if (streamed) digest->begin(slot == 0);
    write();
    if (streamed) digest->end();
    if (ranges != nullptr) ranges->values[slot] = {start, out.size()};
  }

  void head(const CompileResult& result) {
    object.begin();
    write_json_u32_field(object, "schema_version", result.schema_version);
    object.key("compiler_version");
    noted(0, [&] { json::write_string(out, result.compiler_version); });
    object.key("revision");
    if (ranges != nullptr) ranges->revision = out.size() + 1;  // after the quote
    json::write_string(out, result.revision);
    object.key("artifacts");
    noted(1, [&] {
      // write_string_map_json, a step after each text
      ObjectWriter texts(out);
      texts.begin();
      for (const auto& [locale, text] : result.artifacts) {
        texts.key(locale) += '"';
        // In pieces, each with one check of its room and taken in by the
        // digest right after it is written.
        for (size_t at = 0; at < text.size(); at += kTextPieceBytes) {
          const std::string_view piece = std::string_view(text).substr(at, kTextPieceBytes);
          append_bounded(out, 6 * piece.size(), [&](char* to) { return json::write_string_body_to(to, piece); });
          step();
        }
        out += '"';
      }
      texts.end();
    });
    object.key("manifest");
    noted(2, [&] { write_manifest_json_with(result.manifest, out, [&] { step(); }); });
    object.key("source_maps");
    source_maps_start = out.size();
    if (digest != nullptr) digest->begin(false);
  }

  void tail(const CompileResult& result) {
    if (digest != nullptr) digest->end();
    if (ranges != nullptr) ranges->values[3] = {source_maps_start, out.size()};
    write_stats_json(result.stats, object.key("stats"));
    object.key("formats");
    noted(5, [&] { write_format_profiles(result.formats, out); });
    object.key("formats_revision");
    noted(6, [&] { json::write_string(out, result.formats_revision); });
    object.key("diagnostics");
    noted(4, [&] { write_diagnostics_json(result.diagnostics, out); });
    object.end();
  }
};

}  // namespace

void write_compile_result_json(const CompileResult& result, std::string& out) {
  ArtifactMembers members{out};
  members.head(result);
  write_result_source_maps(result, out);
  members.tail(result);
}

struct RevisedArtifactWriter::State {
  SemanticRanges ranges;
  WrittenDigest digest;
  ArtifactMembers members;

  explicit State(std::string& out) : digest(out), members{out, &ranges, &digest} {}
};

RevisedArtifactWriter::RevisedArtifactWriter(std::string& out) : state_(std::make_unique<State>(out)) {}

RevisedArtifactWriter::~RevisedArtifactWriter() = default;

void RevisedArtifactWriter::write_head(CompileResult& result, size_t source_map_bytes) {
  // A revision text is 64 hexadecimal digits, which JSON writes as they
  // are: the placeholder takes exactly the bytes of the real one.
  result.revision.assign(64, '0');
  // Room for the whole text up front, so that the megabytes already written
  // are never copied: the texts as they are plus a little for escapes, and
  // a generous size per record (capacity never written is never touched).
  size_t estimate = 4096 + source_map_bytes;
  for (const auto& [locale, text] : result.artifacts) estimate += locale.size() + text.size() + text.size() / 8 + 8;
  for (const auto& [locale, outputs] : result.manifest) estimate += outputs.size() * 768;
  estimate += result.diagnostics.size() * 512;
  std::string& out = state_->members.out;
  out.reserve(out.size() + estimate);
  state_->members.map_ahead();
  state_->members.head(result);
}

void RevisedArtifactWriter::source_map_written() { state_->members.step(); }

void RevisedArtifactWriter::finish(CompileResult& result) {
  ArtifactMembers& members = state_->members;
  members.tail(result);
  result.revision = state_->digest.finish(state_->ranges, kStreamedMembers);
  members.out.replace(state_->ranges.revision, result.revision.size(), result.revision);
}

void write_revised_compile_result_json(CompileResult& result, std::string& out) {
  RevisedArtifactWriter writer(out);
  writer.write_head(result, result.source_maps.size() * 512 + result.source_maps_json.size());
  write_result_source_maps(result, out);
  writer.finish(result);
}

namespace {

std::string semantic_json(std::string_view compiler_version, const StringMap& artifacts, const Manifest& manifest,
                          auto&& write_source_maps, const std::vector<CompilerDiagnostic>& diagnostics,
                          const FormatRegistrySpec& formats, std::string_view formats_revision) {
  std::string out;
  out.reserve(128);
  out += '[';
  json::write_string(out, compiler_version);
  out += ',';
  write_string_map_json(artifacts, out);
  out += ',';
  write_manifest_json(manifest, out);
  out += ',';
  write_source_maps(out);
  out += ',';
  write_diagnostics_json(diagnostics, out);
  out += ',';
  write_format_profiles(formats, out);
  out += ',';
  json::write_string(out, formats_revision);
  out += ']';
  return out;
}

}  // namespace

std::string write_artifact_semantic_json(std::string_view compiler_version, const StringMap& artifacts,
                                         const Manifest& manifest, const std::vector<SourceMapEntry>& source_maps,
                                         const std::vector<CompilerDiagnostic>& diagnostics,
                                         const FormatRegistrySpec& formats, std::string_view formats_revision) {
  return semantic_json(
      compiler_version, artifacts, manifest, [&](std::string& out) { write_source_maps_json(source_maps, out); },
      diagnostics, formats, formats_revision);
}

std::string artifact_revision(const CompileResult& result) {
  return vesk::sha256_hex(semantic_json(
      result.compiler_version, result.artifacts, result.manifest,
      [&](std::string& out) { write_result_source_maps(result, out); }, result.diagnostics, result.formats,
      result.formats_revision));
}

Result<Manifest> read_definitions(Reader& reader) {
  Manifest manifest;
  TOLVO_TRY_VOID(json::read_map(reader, [&](std::string&& locale) -> Result<void> {
    LocaleManifest& entries = manifest.add_locale(locale);
    TOLVO_TRY_VOID(json::read_map(reader, [&](std::string&& name) -> Result<void> {
      const std::string_view kept = manifest.intern(name);
      manifest.add(entries, kept, TOLVO_TRY(read_manifest_entry(reader, manifest)));
      return {};
    }));
    return {};
  }));
  // Keys given twice keep the later entry, as assigning each in turn would.
  manifest.finish();
  return manifest;
}

Result<std::map<std::string, ParameterMetadata, std::less<>>> read_parameter_interface(Reader& reader) {
  std::map<std::string, ParameterMetadata, std::less<>> interface;
  TOLVO_TRY_VOID(json::read_map(reader, [&](std::string&& name) -> Result<void> {
    interface.insert_or_assign(std::move(name), TOLVO_TRY(read_parameter(reader)));
    return {};
  }));
  return interface;
}

Result<std::vector<ParameterDeclarationMetadata>> read_parameter_declarations(Reader& reader) {
  return read_list(reader, read_declaration);
}

Result<std::vector<SourceMapEntry>> read_source_maps(Reader& reader) { return read_list(reader, read_source_map_entry); }

Result<CompileStats> read_compile_stats(Reader& reader) {
  static constexpr Field kFields[] = {{"parsed_catalogs"}, {"reused_catalogs"}, {"invalidated_catalogs"},
                                      {"evicted_catalogs"}, {"linked_outputs"}};
  CompileStats stats;
  uint64_t* numbers[] = {&stats.parsed_catalogs, &stats.reused_catalogs, &stats.invalidated_catalogs,
                         &stats.evicted_catalogs, &stats.linked_outputs};
  TOLVO_TRY_VOID(json::read_record(reader, {"CompileStats", kFields, true, true}, [&](size_t i) -> Result<void> {
    *numbers[i] = TOLVO_TRY(reader.read_u64());
    return {};
  }));
  return stats;
}

Result<std::vector<CompilerDiagnostic>> read_compiler_diagnostics(Reader& reader) {
  return read_list(reader, read_diagnostic);
}

Result<CompileResult> read_compile_result(std::string_view text) {
  CompileResult result;
  TOLVO_TRY_VOID(json::read_whole(text, kRecordDepthLimit, [&](Reader& reader) -> Result<void> {
    result = TOLVO_TRY(read_compile_result_at(reader));
    return {};
  }));
  return result;
}

}  // namespace tolvo::i18n
