// Warnings for undeclared parameter types and the format gate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "project_fixture.h"
#include "tolvo_i18n/compiler/param_type_warnings.h"

namespace tolvo::i18n {
namespace {

using testing::Project;

// The warnings of a built project, one "path start-end line:column id:
// message" line each.
std::vector<std::string> warnings(const Project& project) {
  auto built = project.build();
  if (!built) {
    // Without this recorded failure, a project that does not build would look like one without
    // warnings to the tests that expect an empty list.
    ADD_FAILURE() << testing::describe(built.error());
    return {};
  }
  std::vector<std::string> lines;
  // Code and severity are checked here for each diagnostic and left out of its line, so a
  // diagnostic of another kind fails the test instead of passing unseen.
  for (const CompilerDiagnostic& d : built->result.diagnostics) {
    EXPECT_EQ(d.code, "tolvo.i18n.missing-param-type");
    EXPECT_EQ(d.severity, "warning");
    lines.push_back(d.path + " " + std::to_string(d.start) + "-" + std::to_string(d.end) + " " +
                    std::to_string(d.line) + ":" + std::to_string(d.column) + " " + d.message_id + ": " + d.message);
  }
  return lines;
}

Project with_setting(const std::string& source, MissingParamType setting) {
  Project project;
  project.package("p").catalog("main.ftl", "p", "en", source);
  // The setting belongs to a catalog, not to the project, so it goes on the one just added, the
  // last in the request.
  project.request().catalogs.back().missing_param_type = setting;
  return project;
}

TEST(ParamTypeWarnings, OwnerSourceSetting) {
  using Lines = std::vector<std::string>;
  // The range covers the name without its dollar sign: the sign is byte 6, the name bytes 7 up to
  // but not including 12, and the column counts from 1, hence 8.
  EXPECT_EQ(warnings(with_setting("m = { $count }\n", MissingParamType::kWarning)),
            (Lines{"main.ftl 7-12 1:8 m: Message m uses $count without an @param type declaration."}));
  EXPECT_EQ(warnings(with_setting("m = { $count }\n", MissingParamType::kIgnore)), Lines{});
  // With kError the project still has to build, since warnings() turns a failed build into a test
  // failure, and no warning is added.
  EXPECT_EQ(warnings(with_setting("m = { $count }\n", MissingParamType::kError)), Lines{});
  // Once per variable, at its first use, in source order (the warnings are
  // sorted by place); an attribute's variables count; declared ones do not.
  EXPECT_EQ(warnings(with_setting("# @param {str} $d\nm = { $z } { $b } { $z } { $d }\n    .t = { $a } { $b }\n",
                                  MissingParamType::kWarning)),
            (Lines{"main.ftl 25-26 2:8 m: Message m uses $z without an @param type declaration.",
                   "main.ftl 32-33 2:15 m: Message m uses $b without an @param type declaration.",
                   "main.ftl 62-63 3:13 m: Message m uses $a without an @param type declaration."}));
}

TEST(ParamTypeWarnings, OrderAndTranslations) {
  Project project;
  project.package("p").package("q");
  // b.ftl is added first, but warnings come sorted by path and then by place: a.ftl leads, and its
  // z stays before y because 7 is before 18.
  project.catalog("b.ftl", "p", "en", "x = { $v }\n").catalog("a.ftl", "q", "en", "z = { $v }\ny = { $v }\n");
  // A translation's own setting plays no part.
  project.catalog("de.ftl", "p", "de", "x = { $w }\n");
  // This lands on de.ftl, the catalog added last. Its $w is undeclared too, yet it gives no
  // warning and does not stop the build.
  project.request().catalogs.back().missing_param_type = MissingParamType::kError;
  EXPECT_EQ(warnings(project), (std::vector<std::string>{
                                   "a.ftl 7-8 1:8 z: Message z uses $v without an @param type declaration.",
                                   "a.ftl 18-19 2:8 y: Message y uses $v without an @param type declaration.",
                                   "b.ftl 7-8 1:8 x: Message x uses $v without an @param type declaration.",
                               }));
}

TEST(FormatGate, Operations) {
  ProfileMap<NumberProfile> profiles;
  profiles.emplace("compact", NumberProfile{});
  const auto outcome = [&](std::string_view kind, std::optional<std::string> detail) {
    auto checked = check_format_operation(profiles, kind, detail);
    return checked ? std::string("ok") : checked.error().code + " " + checked.error().message;
  };
  const std::string unratified =
      "DATETIME in Fluent messages is not available until time-zone conversion and browser parity are checked";
  EXPECT_EQ(unratified.size(), 102u);
  // The kind is refused whatever the profile: compact is a known one, and datetime gets the same
  // error with it as without.
  EXPECT_EQ(outcome("datetime", "compact"), "I18N_FORMAT_UNRATIFIED " + unratified);
  EXPECT_EQ(outcome("datetime", std::nullopt), "I18N_FORMAT_UNRATIFIED " + unratified);
  EXPECT_EQ(outcome("number", std::nullopt), "I18N_FORMAT_PROFILE number operation omitted its profile");
  EXPECT_EQ(outcome("number", "money"), "I18N_FORMAT_PROFILE_UNKNOWN unknown number format profile money");
  EXPECT_EQ(outcome("number", "compact"), "ok");
  // These kinds need no profile, so an absent detail passes here, while for number it is an error.
  for (const char* kind : {"scalar", "slot", "public-reference", "private-term", "plural-selector"})
    EXPECT_EQ(outcome(kind, std::nullopt), "ok") << kind;
}

}  // namespace
}  // namespace tolvo::i18n
