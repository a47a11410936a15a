// Code-cell selection: automagic commands and cell magics, read over
// borrowed slices of the cell's source.
#include "vesk_notebook/cell.h"

#include <algorithm>
#include <array>
#include <span>

#include "vesk_unicode/identifier_chars.h"
#include "vesk_unicode/utf8_decode.h"

namespace vesk {
namespace {

// The commands a notebook runs without their "%" prefix, by length.
constexpr std::string_view kAutomagic2[] = {"cd", "sc", "sx", "tb"};
constexpr std::string_view kAutomagic3[] = {"env", "gui", "pdb", "pip", "pwd", "run", "who"};
constexpr std::string_view kAutomagic4[] = {"dirs", "edit", "load", "page", "pdef", "pdoc", "popd",
                                            "prun", "save", "time", "whos", "xdel"};
constexpr std::string_view kAutomagic5[] = {"alias", "conda", "debug", "dhist", "logon", "macro",
                                            "magic", "mamba", "pfile", "pinfo", "pushd", "pycat",
                                            "pylab", "rerun", "reset", "xmode"};
constexpr std::string_view kAutomagic6[] = {"colors", "config", "loadpy", "logoff", "pinfo2",
                                            "pprint", "recall", "system", "timeit", "who_ls"};
constexpr std::string_view kAutomagic7[] = {"history", "logstop", "lsmagic", "psearch",
                                            "psource", "rehashx", "set_env", "unalias"};
constexpr std::string_view kAutomagic8[] = {"autocall", "bookmark", "load_ext", "logstart",
                                            "logstate", "notebook", "pastebin", "quickref"};
constexpr std::string_view kAutomagic9[] = {"autoawait", "automagic", "code_wrap", "precision"};
constexpr std::string_view kAutomagic10[] = {"matplotlib", "micromamba", "reload_ext", "unload_ext"};
constexpr std::string_view kAutomagic11[] = {"alias_magic"};
constexpr std::string_view kAutomagic12[] = {"doctest_mode"};
constexpr std::string_view kAutomagic13[] = {"killbgscripts"};
constexpr std::string_view kAutomagic15[] = {"reset_selective"};

std::span<const std::string_view> automagic_names_of_length(size_t length) {
  switch (length) {
    case 2: return kAutomagic2;
    case 3: return kAutomagic3;
    case 4: return kAutomagic4;
    case 5: return kAutomagic5;
    case 6: return kAutomagic6;
    case 7: return kAutomagic7;
    case 8: return kAutomagic8;
    case 9: return kAutomagic9;
    case 10: return kAutomagic10;
    case 11: return kAutomagic11;
    case 12: return kAutomagic12;
    case 13: return kAutomagic13;
    case 15: return kAutomagic15;
    default: return {};
  }
}

bool is_automagic_name(std::string_view word) {
  const auto names = automagic_names_of_length(word.size());
  return std::find(names.begin(), names.end(), word) != names.end();
}

constexpr std::string_view kAssignmentOperators[] = {"=",  "+=", "-=", "*=", "/=",  "%=",
                                                     "&=", "|=", "^=", "//=", "**="};

// Cell magics whose body is Python run in the notebook's namespace.
constexpr std::string_view kPythonCellMagics[] = {"%%capture", "%%debug",   "%%ipytest", "%%prun",  "%%pypy",
                                                  "%%python",  "%%python3", "%%time",    "%%timeit"};

// Splits a text into words at Unicode White_Space, left to right.
class Words {
 public:
  explicit Words(std::string_view text) : text_(text) {}

  /// The text from the start of the next word on.
  std::string_view rest() {
    pos_ = skip(pos_, true);
    return text_.substr(pos_);
  }

  /// The next word, or an empty view when none is left.
  std::string_view next() {
    pos_ = skip(pos_, true);
    const size_t start = pos_;
    pos_ = skip(pos_, false);
    return text_.substr(start, pos_ - start);
  }

 private:
  // The offset of the first character at or after `i` whose white-space
  // property differs from `white`.
  size_t skip(size_t i, bool white) const {
    while (i < text_.size()) {
      const auto c = static_cast<unsigned char>(text_[i]);
      if (c < 0x80) {
        const bool is_white = c == ' ' || (c >= 0x09 && c <= 0x0D);
        if (is_white != white) return i;
        ++i;
        continue;
      }
      const Utf8Char ch = decode_utf8_at(text_, i, text_.size());
      if (is_unicode_white_space(ch.code_point) != white) return i;
      i += ch.length;
    }
    return i;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

// Whether `line` starts with an automagic command: its first word is one of
// the names and its second word is missing or not an assignment operator.
bool starts_with_automagic(std::string_view line) {
  Words words(line);
  if (!is_automagic_name(words.next())) return false;
  const std::string_view second = words.next();
  return std::find(std::begin(kAssignmentOperators), std::end(kAssignmentOperators), second) ==
         std::end(kAssignmentOperators);
}

// The line of `text` starting at `start`, without its "\n" (or "\r\n").
std::string_view line_at(std::string_view text, size_t start, size_t& next) {
  size_t end = text.find('\n', start);
  if (end == std::string_view::npos) {
    next = text.size() + 1;
    end = text.size();
  } else {
    next = end + 1;
  }
  std::string_view line = text.substr(start, end - start);
  if (line.ends_with('\r') && end < text.size()) line.remove_suffix(1);
  return line;
}

}  // namespace

const std::optional<std::string>& cell_id(const NotebookCell& cell) {
  return std::visit([](const auto& c) -> const std::optional<std::string>& { return c.id; }, cell);
}

std::optional<std::string>& cell_id(NotebookCell& cell) {
  return std::visit([](auto& c) -> std::optional<std::string>& { return c.id; }, cell);
}

const CellSource& cell_source(const NotebookCell& cell) {
  return std::visit([](const auto& c) -> const CellSource& { return c.source; }, cell);
}

bool is_cell_magic_line(std::string_view line) {
  Words words(line);
  // Most lines are code: only a word that starts with "%%" is read whole.
  if (!words.rest().starts_with("%%")) return false;
  const std::string_view word = words.next();
  if (word.size() < 2 || !word.starts_with("%%")) return false;
  return std::find(std::begin(kPythonCellMagics), std::end(kPythonCellMagics), word) == std::end(kPythonCellMagics);
}

bool is_valid_code_cell(const NotebookCell& cell) {
  const auto* code = std::get_if<CodeCell>(&cell);
  if (code == nullptr) return false;
  if (code->metadata.language && *code->metadata.language != "python") return false;
  if (const auto* text = std::get_if<std::string>(&code->source)) {
    size_t next = 0;
    if (starts_with_automagic(line_at(*text, 0, next))) return false;
    for (size_t start = 0; start <= text->size(); start = next)
      if (is_cell_magic_line(line_at(*text, start, next))) return false;
    return true;
  }
  const auto& lines = std::get<std::vector<std::string>>(code->source);
  if (!lines.empty() && starts_with_automagic(lines.front())) return false;
  return std::none_of(lines.begin(), lines.end(), [](const std::string& line) { return is_cell_magic_line(line); });
}

}  // namespace vesk
