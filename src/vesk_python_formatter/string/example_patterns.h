// The two regular expressions that recognise code examples in docstrings:
// the opening fence of a Markdown code block and a reStructuredText
// code-block directive.
//
// Each is compiled on its first use, from any thread, exactly once per
// process, and then shared read-only. Matching allocates nothing after a
// thread's first match.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vesk {

/// A compiled pattern (owned by the process, never freed).
class CodeExamplePattern;

/// What a whole-text match found: the named groups' texts, none for a group
/// that took no part in the match.
struct FenceMatch {
  std::optional<std::string_view> ticks;  // the backtick fence
  std::optional<std::string_view> tilds;  // the tilde fence
};

/// The fence pattern (verbose, multi-line): three or more backticks or
/// tildes, optionally followed by blanks, a Python language name in any case
/// and any text (no backtick after a backtick fence).
const CodeExamplePattern& markdown_fence_pattern();

/// The directive pattern (multi-line): optional blanks, "..", a space,
/// optional blanks, "code-block" or "sourcecode", "::", optional blanks and a
/// Python language name, all in any case, and nothing after.
const CodeExamplePattern& rst_code_block_pattern();

/// Whether `pattern` matches the whole of `text`.
bool matches_whole(const CodeExamplePattern& pattern, std::string_view text);

/// The groups of the fence pattern when it matches the whole of `text`.
std::optional<FenceMatch> match_fence(std::string_view text);

/// Test observer: how many times the patterns have been compiled in this
/// process (one each at most), so that tests see the compilation happen
/// once.
size_t code_example_pattern_compilations();

}  // namespace vesk
