// The code-example patterns of docstrings, compiled once with PCRE2.
#include "vesk_python_formatter/string/example_patterns.h"

// PCRE2 requires the code unit width to be defined before its header is included. With 8, names
// such as `pcre2_compile` stand for the 8-bit functions, which take the bytes of a
// `std::string_view` as they are.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>
#include <mutex>

#include "vesk_support/stop.h"
#include "vesk_support/thread_kept.h"

namespace vesk {

// Defined here and only declared in the header, so that callers hold a reference without including
// the PCRE2 header.
class CodeExamplePattern {
 public:
  explicit CodeExamplePattern(pcre2_code* code) : code_(code) {}
  pcre2_code* code() const { return code_; }

 private:
  pcre2_code* code_;  // never freed: the pattern lives as long as the process
};

namespace {

// Verbose form: blanks and the text after "#" are not part of the pattern.
constexpr std::string_view kFencePattern = R"re(
  ^
  (?:
    # Three or more backticks; then, optionally, blanks, a Python language
    # name and any text without a backtick.
    (?<ticks>```+)
    (?:\s*(?<ticklang>(?i:python|py|python3|py3))[^`]*)?
  |
    # Three or more tildes; then, optionally, blanks, a Python language
    # name and any text.
    (?<tilds>~~~+)
    (?:\s*(?<tildlang>(?i:python|py|python3|py3))\p{Any}*)?
  )
  $
)re";

// Compiled without `PCRE2_EXTENDED`, unlike the fence pattern, so the blank after the two dots is
// a literal one: ".. code-block:: python" matches and "..code-block:: python" does not.
constexpr std::string_view kDirectivePattern =
    R"re(^\s*\.\. \s*(?i:code-block|sourcecode)::\s*(?i:python|py|python3|py3)$)re";

std::atomic<size_t> compilations{0};

const CodeExamplePattern* compile(std::string_view pattern, uint32_t flags) {
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                   PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | flags, &error, &offset, nullptr);
  // Both patterns are constants, so a failure here comes from an edit to a pattern and not from
  // any docstring.
  if (code == nullptr) stop("called `Result::unwrap()` on an `Err` value");
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without a JIT the interpreter matches
  compilations.fetch_add(1, std::memory_order_relaxed);
  return new CodeExamplePattern(code);
}

// A match-data block large enough for both patterns, kept per thread.
struct MatchData {
  // Eight offset pairs: one for the whole match and one for each group. The fence pattern has four
  // groups and so needs five. With more than seven groups `pcre2_match` could return 0, which
  // `match_whole_text` takes as no match.
  pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
  MatchData() = default;
  MatchData(const MatchData&) = delete;
  MatchData& operator=(const MatchData&) = delete;
  ~MatchData() { pcre2_match_data_free(data); }
};

using KeptMatchData = ThreadKept<MatchData>::Scratch;

// The match data of a whole-text match of `pattern` on `text`, in `match`,
// or null.
pcre2_match_data* match_whole_text(const CodeExamplePattern& pattern, std::string_view text, MatchData& match) {
  if (match.data == nullptr) stop("out of memory for a regular-expression match");
  const int found = pcre2_match(pattern.code(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                                PCRE2_ANCHORED, match.data, nullptr);
  // A negative result is a failed match or an error, such as text that is not valid UTF-8; both
  // count as no match.
  if (found <= 0) return nullptr;
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.data);
  // In multi-line mode "$" also matches before an inner line break, so an anchored match can end
  // early. For three backticks, a line break and "foo", the match ends at 3 while the text has 7
  // bytes, and the result is null. The returned pointer belongs to `match` and holds good until
  // its next use.
  return ovector[0] == 0 && ovector[1] == text.size() ? match.data : nullptr;
}

std::optional<std::string_view> group(const CodeExamplePattern& pattern, pcre2_match_data* match,
                                      std::string_view text, const char* name) {
  const int number = pcre2_substring_number_from_name(pattern.code(), reinterpret_cast<PCRE2_SPTR>(name));
  if (number < 0) stop("unknown group of the fence pattern");
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match);
  // Group n has its start at index 2n and its end at 2n + 1; pair 0 is the whole match.
  const PCRE2_SIZE start = ovector[2 * number];
  if (start == PCRE2_UNSET) return std::nullopt;
  return text.substr(start, ovector[2 * number + 1] - start);
}

}  // namespace

const CodeExamplePattern& markdown_fence_pattern() {
  static std::once_flag once;
  static const CodeExamplePattern* pattern = nullptr;
  // Concurrent first callers wait until the pattern is stored, so the read after the call needs no
  // lock.
  std::call_once(once, [] { pattern = compile(kFencePattern, PCRE2_EXTENDED); });
  return *pattern;
}

const CodeExamplePattern& rst_code_block_pattern() {
  static std::once_flag once;
  static const CodeExamplePattern* pattern = nullptr;
  std::call_once(once, [] { pattern = compile(kDirectivePattern, 0); });
  return *pattern;
}

bool matches_whole(const CodeExamplePattern& pattern, std::string_view text) {
  KeptMatchData match;
  return match_whole_text(pattern, text, *match) != nullptr;
}

std::optional<FenceMatch> match_fence(std::string_view text) {
  const CodeExamplePattern& pattern = markdown_fence_pattern();
  KeptMatchData kept;
  pcre2_match_data* match = match_whole_text(pattern, text, *kept);
  if (match == nullptr) return std::nullopt;
  // The two fences are alternatives, so exactly one group is set: "~~~ python" gives `tilds` "~~~"
  // and no `ticks`. The views point into `text`, which must outlive the result.
  return FenceMatch{group(pattern, match, text, "ticks"), group(pattern, match, text, "tilds")};
}

size_t code_example_pattern_compilations() { return compilations.load(std::memory_order_relaxed); }

}  // namespace vesk
