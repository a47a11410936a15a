// Suppression comments and tool pragmas.
#include <gtest/gtest.h>

#include "vesk_python_trivia/pragma.h"
#include "vesk_python_trivia/suppression.h"

namespace {

using vesk::SuppressionKind;

TEST(SuppressionKind, Table) {
  struct Case {
    std::string_view comment;
    std::optional<SuppressionKind> kind;
  };
  // One leading `#` is dropped, hence `## fmt: on` gives nothing. Blanks may surround the text and
  // follow the colon but not precede it, and case counts. `off` and `on` must be the whole
  // comment, while `fmt: skip` may be any one of several `#` sections: `# noqa # fmt: skip` is
  // Skip, `# fmt: off # noqa` is nothing.
  const Case cases[] = {
      {"# fmt: off", SuppressionKind::Off},
      {"#fmt:on", SuppressionKind::On},
      {"# fmt: skip", SuppressionKind::Skip},
      {"# fmt:off", SuppressionKind::Off},
      {"#\t fmt:  \f on \t", SuppressionKind::On},
      {"# yapf: disable", SuppressionKind::Off},
      {"# yapf:enable", SuppressionKind::On},
      {"fmt: off", SuppressionKind::Off},  // the `#` is optional
      {"# noqa # fmt: skip", SuppressionKind::Skip},
      {"# fmt: skip # noqa", SuppressionKind::Skip},
      {"# type: ignore #fmt:skip  # noqa", SuppressionKind::Skip},
      {"# fmt: off # noqa", std::nullopt},
      {"# FMT: OFF", std::nullopt},
      {"# fmt: offx", std::nullopt},
      {"# fmt: skip please", std::nullopt},
      {"# fmt : off", std::nullopt},
      {"# yapf: skip", std::nullopt},
      {"# noqa # yapf: disable", std::nullopt},  // only `fmt: skip` counts among several
      {"## fmt: on", std::nullopt},
      {"# fmt:\xC2\xA0off", std::nullopt},  // U+00A0 is no blank
      {"", std::nullopt},
      {"#", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vesk::suppression_kind(c.comment), c.kind) << testing::PrintToString(c.comment);
}

TEST(IsPragmaComment, Table) {
  struct Case {
    std::string_view comment;
    bool pragma;
  };
  const Case cases[] = {
      {"# type: ignore", true},
      {"#noqa", true},
      {"# NOQA: E501", true},
      {"# NoQa", true},
      {"# pylint: disable=x", true},
      {"# vesk: noqa", true},
      {"# nosec", true},
      {"#\xC2\xA0\xE3\x80\x80noqa", true},  // U+00A0 and U+3000 are White_Space
      {"#\n\tisort: skip", true},
      {"# zq: x", true},
      {"# flake8: noqa", true},
      {"# pyright: basic", true},
      {"# pyrefly: ignore", true},
      {"# fmt: off", false},
      {"# note: x", false},
      {"# type : x", false},
      {"# Type: x", false},
      {"# NOSEC", false},
      {"# noq", false},
      {"# nose", false},
      {"noqa", false},
      {"", false},
      {"# a: type: x", false},  // only the text before the first colon counts
  };
  // EXPECT lets the remaining rows run after a failure, and PrintToString keeps control characters
  // visible in the message.
  for (const Case& c : cases)
    EXPECT_EQ(vesk::is_pragma_comment(c.comment), c.pragma) << testing::PrintToString(c.comment);
}

}  // namespace
