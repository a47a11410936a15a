// sourcedb: runs the source database's queries over folders and zip
// archives of this machine and prints what each file gave.
//
//   sourcedb [--files] [--json] [--entries] [--touch PATH] [--override PATH=FILE] ROOT...
//
// A ROOT folder contributes its .py, .pyi and .ipynb files as system paths;
// a ROOT .zip or .whl file is loaded into memory as the vendored archive and
// contributes its entries of those kinds (with --entries, every entry that is
// not a folder) as vendored paths. Each ROOT gets a
// database of its own. With --files (or --json) one line per file: its path
// relative to the root, its kind, "ok" or the read failure, the bytes and
// lines of its Python text, and a digest of the text and its line starts.
// --touch bumps a file's revision and --override sets its source text
// override to another file's text; then every query runs again and the
// executions of that second pass are printed per query.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "os_host.h"
#include "vesk_sha256/sha256.h"
#include "vesk_unicode/utf8_decode.h"

namespace {

namespace fs = std::filesystem;
using namespace vesk;

struct Options {
  bool files = false;
  bool json = false;
  bool entries = false;
  std::vector<std::string> touch;
  std::vector<std::pair<std::string, std::string>> overrides;
  std::vector<std::string> roots;
};

bool wanted(std::string_view name) {
  return name.ends_with(".py") || name.ends_with(".pyi") || name.ends_with(".ipynb");
}

void write_json_string(std::string_view text, std::string& out) {
  out += '"';
  for (char c : text) {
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
  sha.update(std::string_view("\0", 1));
  std::string starts;
  starts.reserve(index.line_count() * 4);
  for (TextSize start : index.line_starts())
    for (int k = 0; k < 4; ++k) starts += static_cast<char>(start >> (8 * k));
  sha.update(starts);
  return sha.finish_hex().substr(0, 16);
}

struct Loaded {
  std::vector<std::pair<std::string, db::File>> files;  // relative path, record
};

int run_root(const std::string& root, const Options& options) {
  sourcedb::OsHostSystem host;
  db::VendoredArchive archive;
  std::vector<std::pair<std::string, db::FileLocation>> found;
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
      if (options.entries ? !name.ends_with('/') : wanted(name))
        found.emplace_back(name, db::FileLocation::vendored(name));
    }
  } else {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      const fs::path& path = it->path();
      const std::string name = path.filename().string();
      std::error_code status_error;
      if (it->is_directory(status_error) || !wanted(name)) continue;
      const std::string full = path.string();
      if (!is_valid_utf8(full)) continue;
      found.emplace_back(path.lexically_relative(root).string(), db::FileLocation::system(full));
    }
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

  db::SourceDatabase database(host, archive);
  Loaded loaded;
  for (auto& [relative, location] : found) loaded.files.emplace_back(relative, database.create_file(std::move(location)));

  size_t notebooks = 0, unreadable = 0, stops = 0, bytes = 0;
  std::string out;
  for (const auto& [relative, file] : loaded.files) {
    std::string kind = "text", status = "ok";
    size_t size = 0, lines = 0;
    std::string hash;
    try {
      const db::SourceText text = db::source_text(database, file);
      const auto index = db::line_index(database, file);
      if (text.is_notebook()) {
        kind = "notebook";
        ++notebooks;
      }
      if (text.read_failure()) {
        status = text.read_failure()->message;
        ++unreadable;
      }
      size = text.python_text().size();
      lines = index->line_count();
      hash = digest(text.python_text(), *index);
      bytes += size;
    } catch (const InternalStop& stop) {
      status = "stop: " + stop.message();
      kind = "stopped";
      ++stops;
    }
    if (options.json) {
      out += "{\"path\": ";
      write_json_string(relative, out);
      out += ", \"kind\": \"" + kind + "\", \"status\": ";
      write_json_string(status, out);
      out += ", \"bytes\": " + std::to_string(size) + ", \"lines\": " + std::to_string(lines) + ", \"digest\": \"" +
             hash + "\"}\n";
    } else if (options.files) {
      out += relative + "\t" + kind + "\t" + status + "\t" + std::to_string(size) + "\t" + std::to_string(lines) + "\t" +
             hash + "\n";
    }
  }
  std::cout << out;
  if (!options.json)
    std::cout << root << ": " << loaded.files.size() << " files, " << notebooks << " notebooks, " << unreadable
              << " unreadable, " << stops << " stopped, " << bytes << " bytes\n";

  if (options.touch.empty() && options.overrides.empty()) return 0;
  auto find = [&](const std::string& relative) -> std::optional<db::File> {
    for (const auto& [name, file] : loaded.files)
      if (name == relative) return file;
    return std::nullopt;
  };
  const uint64_t source_runs = database.source_text_table().executions();
  const uint64_t line_runs = database.line_index_table().executions();
  for (const std::string& relative : options.touch)
    if (auto file = find(relative)) database.set_revision(*file, database.revision(*file) + 1);
  for (const auto& [relative, other] : options.overrides) {
    auto file = find(relative);
    auto text = sourcedb::read_file_bytes(other);
    if (file && text) database.set_source_text_override(*file, db::SourceText::from_text(std::move(*text)));
  }
  for (const auto& [relative, file] : loaded.files) {
    try {
      db::line_index(database, file);
    } catch (const InternalStop&) {
    }
  }
  std::cout << "second pass: source_text " << database.source_text_table().executions() - source_runs
            << " executions, line_index " << database.line_index_table().executions() - line_runs << " executions\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--files") {
      options.files = true;
    } else if (arg == "--json") {
      options.json = true;
    } else if (arg == "--entries") {
      options.entries = true;
    } else if (arg == "--touch" && i + 1 < argc) {
      options.touch.emplace_back(argv[++i]);
    } else if (arg == "--override" && i + 1 < argc) {
      const std::string value = argv[++i];
      const size_t eq = value.find('=');
      if (eq == std::string::npos) {
        std::cerr << "sourcedb: --override takes PATH=FILE\n";
        return 2;
      }
      options.overrides.emplace_back(value.substr(0, eq), value.substr(eq + 1));
    } else if (arg.starts_with("--")) {
      std::cerr << "usage: sourcedb [--files] [--json] [--entries] [--touch PATH] [--override PATH=FILE] ROOT...\n";
      return 2;
    } else {
      options.roots.push_back(arg);
    }
  }
  if (options.roots.empty()) {
    std::cerr << "usage: sourcedb [--files] [--json] [--entries] [--touch PATH] [--override PATH=FILE] ROOT...\n";
    return 2;
  }
  int status = 0;
  for (const std::string& root : options.roots) status |= run_root(root, options);
  return status;
}
