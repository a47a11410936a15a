// sourcedb: runs the source database's queries over folders and zip
// archives of this machine and prints what each file gave.
//
//   sourcedb [--files] [--json] [--entries] [--memory] [--target X.Y] [--nodes PATH] [--touch PATH]
//            [--override PATH=FILE] ROOT...
//
// A ROOT folder contributes its .py, .pyi and .ipynb files as system paths;
// a ROOT .zip or .whl file is loaded into memory as the vendored archive and
// contributes its entries of those kinds (with --entries, every entry that is
// not a folder) as vendored paths. Each ROOT gets a
// database of its own. With --files (or --json) one line per file: its path
// relative to the root, its kind, "ok" or the read failure, the bytes and
// lines of its Python text, a digest of the text and its line starts, then
// what parsed_module gave (parsed for --target, default 3.11): top-level
// statements, numbered nodes, parse errors, unsupported-syntax records, elif
// clauses, the node count per tag ("tag:count,...") and a digest of the node
// entries (index, tag, range). --nodes PATH prints that file's entries
// instead, one "index tag start..end" per line. --memory prints the
// database's memory report summed per query and record type, with the
// process's resident-size and allocator growth since before it was built.
// --touch bumps a file's revision and --override sets its source text
// override to another file's text; then every query runs again and the
// executions of that second pass are printed per query.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os_host.h"
#include "vesk_python_ast/mod.h"
#include "vesk_sha256/sha256.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk;

constexpr const char* kUsage =
    "usage: sourcedb [--files] [--json] [--entries] [--memory] [--target X.Y] [--nodes PATH] [--touch PATH] "
    "[--override PATH=FILE] ROOT...\n";

// One set of options serves every root. The paths in touch and nodes, and the first half of each
// override, are compared with names relative to the root; the second half of an override is a file
// path opened as given.
struct Options {
  bool files = false;
  bool json = false;
  bool entries = false;
  bool memory = false;
  std::vector<std::string> touch;
  std::vector<std::pair<std::string, std::string>> overrides;
  std::vector<std::string> roots;
  PythonVersion target{3, 11};
  // When set, run_root prints this file's nodes and returns before the per-file output, the memory
  // report and the second pass.
  std::optional<std::string> nodes;
};

// The comparison is case-sensitive, so "A.PY" is not taken.
bool wanted(std::string_view name) {
  return name.ends_with(".py") || name.ends_with(".pyi") || name.ends_with(".ipynb");
}

void write_json_string(std::string_view text, std::string& out) {
  out += '"';
  for (char c : text) {
    // Where char is signed, a UTF-8 byte of 0x80 or more would be negative and pass the test for
    // control characters, hence the conversion.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\u%04x", b);
      out += buffer;
    } else {
      out += c;
    }
  }
  out += '"';
}

// The digest of a text and its line starts (each as 4 little-endian bytes).
std::string digest(std::string_view text, const LineIndex& index) {
  Sha256 sha;
  sha.update(text);
  // A NUL byte marks where the text ends and the line starts begin. The explicit length is needed
  // because a plain "\0" would convert to an empty view.
  sha.update(std::string_view("\0", 1));
  std::string starts;
  starts.reserve(index.line_count() * 4);
  // The bytes are shifted out one by one, so the digest does not depend on the machine's byte
  // order: a start of 300 (0x12C) is added as 2C 01 00 00.
  for (TextSize start : index.line_starts())
    for (int k = 0; k < 4; ++k) starts += static_cast<char>(start >> (8 * k));
  sha.update(starts);
  // Sixteen hex digits are the first 8 bytes of the SHA-256.
  return sha.finish_hex().substr(0, 16);
}

// What parsed_module gave for one file.
struct ParsedSummary {
  size_t statements = 0, nodes = 0, errors = 0, unsupported = 0, elifs = 0;
  // Indexed by the numeric tag. The printing loops start at 1, so a count in slot 0 would not be
  // shown.
  std::array<size_t, kNodeTagLimit> per_tag{};
  std::string digest;
};

// Makes one pass over the module's node table, counting tags and elif clauses while feeding each
// entry to the hash. The digest therefore depends on the table's order as well as on its content.
ParsedSummary summarize(const db::IndexedModule& module) {
  ParsedSummary summary;
  const NodeIndexTable& table = module.table;
  summary.statements = module.parsed.syntax.body.size();
  summary.nodes = table.size();
  summary.errors = module.parsed.errors.size();
  summary.unsupported = module.parsed.unsupported_syntax_errors.size();
  Sha256 sha;
  std::string record;
  for (uint32_t e = 0; e < table.size(); ++e) {
    const NodeEntry entry = table.entry(e);
    const NodeRef node = node_of_entry(entry.tag, entry.address);
    ++summary.per_tag[static_cast<size_t>(entry.tag)];
    // An else clause has the same node type but no test. An if with two elifs and an else has
    // three clauses and adds 2 here.
    if (const auto* clause = node.get_if<ElifElseClause>(); clause && clause->test) ++summary.elifs;
    const TextRange range = node_range(node);
    // Each entry is hashed as 16 bytes: index, tag, start and end, 4 bytes each. The index is the
    // one stored in the node, not the loop position e, so a change in numbering changes the
    // digest. print_nodes writes the same four fields in the same order; keep the two in step.
    const uint32_t fields[] = {visit_node(node, [](const auto& r) { return r.node_index.stored(); }),
                               static_cast<uint32_t>(entry.tag), range.start(), range.end()};
    record.clear();
    for (uint32_t field : fields)
      for (int k = 0; k < 4; ++k) record += static_cast<char>(field >> (8 * k));
    sha.update(record);
  }
  summary.digest = sha.finish_hex().substr(0, 16);
  return summary;
}

// Gives for example "3:1,7:4" in rising tag order, leaving out tags with no nodes. A file that
// stopped before it was summarized gives an empty string.
std::string tag_counts(const ParsedSummary& summary) {
  std::string out;
  for (size_t tag = 1; tag < summary.per_tag.size(); ++tag) {
    if (summary.per_tag[tag] == 0) continue;
    if (!out.empty()) out += ',';
    out += std::to_string(tag) + ":" + std::to_string(summary.per_tag[tag]);
  }
  return out;
}

// Writes as text what summarize hashes, so when two runs differ in their node digest, comparing
// these lines shows the entry that changed.
void print_nodes(const db::IndexedModule& module) {
  std::string out;
  const NodeIndexTable& table = module.table;
  for (uint32_t e = 0; e < table.size(); ++e) {
    const NodeEntry entry = table.entry(e);
    const NodeRef node = node_of_entry(entry.tag, entry.address);
    const TextRange range = node_range(node);
    out += std::to_string(visit_node(node, [](const auto& r) { return r.node_index.stored(); })) + " " +
           std::to_string(static_cast<int>(entry.tag)) + " " + std::to_string(range.start()) + ".." +
           std::to_string(range.end()) + "\n";
  }
  std::cout << out;
}

// The process's resident size and the allocator's bytes in use.
struct MemoryFigures {
  // Both figures are in bytes and signed, because their difference is printed and can be negative
  // when memory was given back.
  long long resident = 0;
  long long in_use = 0;
};

MemoryFigures memory_figures() {
  MemoryFigures figures;
  long long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    // The second field of statm is the resident size in pages: 2500 pages of 4096 bytes are
    // 10240000 bytes. If the file cannot be opened or read, the figure stays 0.
    if (std::fscanf(statm, "%lld %lld", &pages, &resident) == 2) figures.resident = resident * sysconf(_SC_PAGESIZE);
    std::fclose(statm);
  }
  figures.in_use = static_cast<long long>(mallinfo2().uordblks);
  return figures;
}

// The report summed per query (memos) and per record type, then the total,
// beside the growth of the resident size and of glibc's bytes in use.
void print_memory_report(const query::MemoryReport& report, const MemoryFigures& before) {
  struct Sum {
    size_t entries = 0, inline_bytes = 0, heap_bytes = 0, bookkeeping_bytes = 0;
    void add(const query::MemoryEntry& e) {
      ++entries;
      inline_bytes += e.inline_bytes;
      heap_bytes += e.heap_bytes;
      bookkeeping_bytes += e.bookkeeping_bytes;
    }
  };
  // An ordered map, so the rows come out sorted by name.
  std::map<std::string, Sum> groups;
  Sum total;
  for (const query::MemoryEntry& entry : report.entries) {
    // An entry with a query name is a memo and is grouped as "query (type)". One without is
    // grouped under its type name alone, so the two sorts do not mix.
    const std::string name = entry.query_name.empty() ? std::string(entry.type_name)
                                                      : std::string(entry.query_name) + " (" +
                                                            std::string(entry.type_name) + ")";
    groups[name].add(entry);
    total.add(entry);
  }
  // Taken while the report and the groups are still alive, so the growth includes their memory as
  // well as the database's.
  const MemoryFigures after = memory_figures();
  char line[256];
  std::snprintf(line, sizeof line, "%-48s %10s %14s %14s %14s\n", "memory", "entries", "inline", "heap", "bookkeeping");
  std::string out = line;
  // Rewrites the shared line buffer on each call, so the row must be appended to out before the
  // next one. The widths are minimums: a name over 48 characters pushes its columns to the right.
  auto row = [&](const std::string& name, const Sum& sum) {
    std::snprintf(line, sizeof line, "%-48s %10zu %14zu %14zu %14zu\n", name.c_str(), sum.entries, sum.inline_bytes,
                  sum.heap_bytes, sum.bookkeeping_bytes);
    out += line;
  };
  for (const auto& [name, sum] : groups) row(name, sum);
  row("total", total);
  const size_t all = total.inline_bytes + total.heap_bytes + total.bookkeeping_bytes;
  std::snprintf(line, sizeof line,
                "report total %zu bytes; resident size grew %lld bytes, glibc bytes in use (mallinfo2) grew %lld\n",
                all, after.resident - before.resident, after.in_use - before.in_use);
  out += line;
  std::cout << out;
}

// Filled in the sorted order of the names, which is also the order of the output lines.
struct Loaded {
  std::vector<std::pair<std::string, db::File>> files;  // relative path, record
};

// Lists the files of one root, sorts them, registers them in a new database and queries each one.
// It returns 1 when the archive cannot be read or opened, or when the --nodes path is not in the
// root; a single file's failure shows only in the output.
int run_root(const std::string& root, const Options& options) {
  // The host and the archive are declared before the database that is built on them, so they are
  // destroyed after it.
  sourcedb::OsHostSystem host;
  db::VendoredArchive archive;
  std::vector<std::pair<std::string, db::FileLocation>> found;
  // The ending of the name alone decides; the path is not looked at first.
  const bool is_archive = root.ends_with(".zip") || root.ends_with(".whl");
  if (is_archive) {
    auto bytes = sourcedb::read_file_bytes(root);
    if (!bytes) {
      std::cout << root << ": " << bytes.error().description << "\n";
      return 1;
    }
    auto opened = db::VendoredArchive::open_shared(std::make_shared<const std::string>(std::move(*bytes)));
    if (!opened) {
      std::cout << root << ": " << opened.error().description << "\n";
      return 1;
    }
    archive = std::move(*opened);
    for (size_t i = 0; i < archive.size(); ++i) {
      const std::string name(archive.entry_name(i));
      // In a zip, a folder's entry has a name ending in a slash. With --entries, files that are
      // not Python also go through all the queries below.
      if (options.entries ? !name.ends_with('/') : wanted(name))
        found.emplace_back(name, db::FileLocation::vendored(name));
    }
  } else {
    std::error_code error;
    // The error-code overloads report failures in error instead of throwing. Folders without read
    // permission are passed over, and links to folders are not followed, so a link back to a
    // parent cannot make the walk endless.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      const fs::path& path = it->path();
      const std::string name = path.filename().string();
      // Kept apart from error, so a failed status check on one path does not end the walk. A
      // dangling link named like a Python file is not a directory and so stays in the list.
      std::error_code status_error;
      if (it->is_directory(status_error) || !wanted(name)) continue;
      const std::string full = path.string();
      // write_json_string copies high bytes unchanged, so a path in another encoding would make
      // its JSON line invalid UTF-8.
      if (!is_valid_utf8(full)) continue;
      // For root "src", the file "src/a/b.py" is listed as "a/b.py", while its location keeps the
      // path that can be opened.
      found.emplace_back(path.lexically_relative(root).string(), db::FileLocation::system(full));
    }
  }
  // Directory iteration has no fixed order; sorting makes the output of two runs comparable line
  // by line.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  // Measured after the listing and after the archive was loaded, so neither counts as growth.
  const MemoryFigures before = memory_figures();
  db::SourceDatabase database(host, archive);
  Loaded loaded;
  // The location is moved out of found, which afterwards holds only usable names.
  for (auto& [relative, location] : found) loaded.files.emplace_back(relative, database.create_file(std::move(location)));

  if (options.nodes) {
    for (const auto& [relative, file] : loaded.files) {
      if (relative != *options.nodes) continue;
      // The handle is a temporary that lives until the end of this statement, so the module stays
      // valid while print_nodes runs.
      print_nodes(*db::parsed_module(database, database.python_file(file, options.target))->module());
      return 0;
    }
    std::cerr << "sourcedb: " << *options.nodes << " is not a file of " << root << "\n";
    return 1;
  }

  size_t notebooks = 0, unreadable = 0, stops = 0, bytes = 0, nodes = 0, with_errors = 0;
  std::string out;
  for (const auto& [relative, file] : loaded.files) {
    std::string kind = "text", status = "ok";
    size_t size = 0, lines = 0;
    std::string hash;
    ParsedSummary parsed;
    // A stop ends the work on this file only. Values set before it remain: when the parse stops,
    // size, lines and hash are printed and the bytes are in the total, while the parsed counts
    // stay 0.
    try {
      const db::SourceText text = db::source_text(database, file);
      const auto index = db::line_index(database, file);
      if (text.is_notebook()) {
        kind = "notebook";
        ++notebooks;
      }
      // A read failure does not end the work on the file. The size, the digest and the parse are
      // still taken from whatever python_text() gives.
      if (text.read_failure()) {
        status = text.read_failure()->message;
        ++unreadable;
      }
      size = text.python_text().size();
      lines = index->line_count();
      hash = digest(text.python_text(), *index);
      bytes += size;
      const db::ParsedModuleHandle module = db::parsed_module(database, database.python_file(file, options.target));
      parsed = summarize(*module->module());
      nodes += parsed.nodes;
      // The comparison adds 1 per file with errors, not the number of errors.
      with_errors += parsed.errors != 0;
    } catch (const InternalStop& stop) {
      status = "stop: " + stop.message();
      kind = "stopped";
      ++stops;
    }
    // --json wins when --files is given too.
    if (options.json) {
      out += "{\"path\": ";
      write_json_string(relative, out);
      // The kind is one of three fixed words and the digests are hex, so they go in unescaped. The
      // path and the status can hold arbitrary text and must go through write_json_string.
      out += ", \"kind\": \"" + kind + "\", \"status\": ";
      write_json_string(status, out);
      out += ", \"bytes\": " + std::to_string(size) + ", \"lines\": " + std::to_string(lines) + ", \"digest\": \"" +
             hash + "\", \"statements\": " + std::to_string(parsed.statements) +
             ", \"nodes\": " + std::to_string(parsed.nodes) + ", \"errors\": " + std::to_string(parsed.errors) +
             ", \"unsupported\": " + std::to_string(parsed.unsupported) + ", \"elifs\": " +
             std::to_string(parsed.elifs) + ", \"tags\": {";
      // Puts the comma before every tag but the first printed one, giving for example {"3": 1,
      // "7": 4}.
      bool first = true;
      for (size_t tag = 1; tag < parsed.per_tag.size(); ++tag) {
        if (parsed.per_tag[tag] == 0) continue;
        out += (first ? "\"" : ", \"") + std::to_string(tag) + "\": " + std::to_string(parsed.per_tag[tag]);
        first = false;
      }
      out += "}, \"nodes_digest\": \"" + parsed.digest + "\"}\n";
    } else if (options.files) {
      // Thirteen tab-separated fields in the same order as the JSON keys; add a new one to both.
      out += relative + "\t" + kind + "\t" + status + "\t" + std::to_string(size) + "\t" + std::to_string(lines) + "\t" +
             hash + "\t" + std::to_string(parsed.statements) + "\t" + std::to_string(parsed.nodes) + "\t" +
             std::to_string(parsed.errors) + "\t" + std::to_string(parsed.unsupported) + "\t" +
             std::to_string(parsed.elifs) + "\t" + tag_counts(parsed) + "\t" + parsed.digest + "\n";
    }
  }
  std::cout << out;
  if (!options.json)
    std::cout << root << ": " << loaded.files.size() << " files, " << notebooks << " notebooks, " << unreadable
              << " unreadable, " << stops << " stopped, " << bytes << " bytes, " << nodes << " nodes, " << with_errors
              << " with parse errors\n";

  // Printed before the changes below, so the report describes the state after the first pass.
  if (options.memory) print_memory_report(database.memory_report(), before);
  if (options.touch.empty() && options.overrides.empty()) return 0;
  // A path that this root does not have gives no file, and its touch or override is then skipped
  // without a message. With several roots, a path therefore takes effect only in those that
  // contain it.
  auto find = [&](const std::string& relative) -> std::optional<db::File> {
    for (const auto& [name, file] : loaded.files)
      if (name == relative) return file;
    return std::nullopt;
  };
  // The counters keep running over the database's life, so the first pass is subtracted at the
  // end: 40 executions here and 41 afterwards are printed as 1.
  const uint64_t source_runs = database.source_text_table().executions();
  const uint64_t line_runs = database.line_index_table().executions();
  const uint64_t parse_runs = database.parsed_module_table().executions();
  for (const std::string& relative : options.touch)
    if (auto file = find(relative)) database.set_revision(*file, database.revision(*file) + 1);
  // The replacement is read directly from disk, relative to the working directory and not to the
  // root. If it cannot be read, the file keeps its text.
  for (const auto& [relative, other] : options.overrides) {
    auto file = find(relative);
    auto text = sourcedb::read_file_bytes(other);
    if (file && text) database.set_source_text_override(*file, db::SourceText::from_text(std::move(*text)));
  }
  // Every file is asked for again, not only the changed ones, so the counts show how much work a
  // change causes. source_text is not called directly; its count comes from the queries made here.
  for (const auto& [relative, file] : loaded.files) {
    try {
      db::line_index(database, file);
      db::parsed_module(database, database.python_file(file, options.target));
    } catch (const InternalStop&) {
    }
  }
  std::cout << "second pass: source_text " << database.source_text_table().executions() - source_runs
            << " executions, line_index " << database.line_index_table().executions() - line_runs
            << " executions, parsed_module " << database.parsed_module_table().executions() - parse_runs
            << " executions\n";
  return 0;
}

}  // namespace

// Reads all arguments before any root runs, so an option also applies to roots named before it,
// and a usage error returns 2 with no root processed.
int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--files") {
      options.files = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--memory") {
      options.memory = true;
    } else if (arg == "--entries") {
      options.entries = true;
    } else if (arg == "--target" && i + 1 < argc) {
      unsigned major = 0, minor = 0;
      // Both numbers must be present, so "3" alone is refused. The limit of 255 protects the casts
      // below: 256 would turn into 0 in a uint8_t.
      if (std::sscanf(argv[++i], "%u.%u", &major, &minor) != 2 || major > 255 || minor > 255) {
        std::cerr << "sourcedb: --target takes X.Y\n";
        return 2;
      }
      options.target = PythonVersion{static_cast<uint8_t>(major), static_cast<uint8_t>(minor)};
    } else if (arg == "--nodes" && i + 1 < argc) {
      options.nodes = argv[++i];
    } else if (arg == "--touch" && i + 1 < argc) {
      options.touch.emplace_back(argv[++i]);
    } else if (arg == "--override" && i + 1 < argc) {
      const std::string value = argv[++i];
      // Splits at the first equals sign, so "a.py=b=c.py" replaces a.py with the text of the file
      // "b=c.py".
      const size_t eq = value.find('=');
      if (eq == std::string::npos) {
        std::cerr << "sourcedb: --override takes PATH=FILE\n";
        return 2;
      }
      options.overrides.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg.starts_with("--")) {
      // Reached by an unknown option and also by one that takes a value but stands last, because
      // its test for a following argument fails.
      std::cerr << kUsage;
      return 2;
    } else {
      options.roots.push_back(arg);
    }
  }
  if (options.roots.empty()) {
    std::cerr << kUsage;
    return 2;
  }
  int status = 0;
  // A failing root does not keep the later ones from running; the status is 1 if at least one
  // failed.
  for (const std::string& root : options.roots) status |= run_root(root, options);
  return status;
}
