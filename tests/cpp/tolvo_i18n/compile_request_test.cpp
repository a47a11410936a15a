// The compile request reader, the cache key, the poisoning lock and the
// driver's request checks.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <variant>

#include "tolvo_i18n/compiler/compile_driver.h"
#include "tolvo_i18n/compiler/compile_request.h"
#include "tolvo_i18n/compiler/compiler_state.h"
#include "vesk_support/stop.h"

namespace tolvo::i18n {
namespace {

TEST(CompileRequest, ObjectAndArrayFormsReadAlike) {
  // Members stand in another order than in the array form, de is a fallback key twice, and
  // missing_param_type is an object with a null member instead of a plain string; none of this may
  // make the two results differ.
  const std::string object = R"({
    "formats": {}, "catalogs": [{"source": "a = b\n", "locale": "en", "precedence": -7, "layer": "app",
                                 "package": "pkg", "path": "a.ftl", "missing_param_type": {"error": null}},
                                {"path": "b.ftl", "package": "pkg", "layer": "app", "precedence": 2147483647,
                                 "locale": "de", "source": ""}],
    "packages": [{"source_locale": "en", "name": "pkg"}],
    "fallbacks": {"de": ["en"], "de": ["fr"], "be": []},
    "active_locales": ["en", "de"], "schema_version": 1,
    "link_units": [{"precedence": -1, "layer": "vendor", "artifact_json": "{}"}]})";
  // Positions are schema_version, active_locales, fallbacks, packages, catalogs, link_units, then
  // formats, which is left off here and must read as the empty object does. The second catalog
  // stops after its source, so its missing_param_type takes the default.
  const std::string array = R"([1, ["en", "de"], {"be": [], "de": ["fr"]}, [["pkg", "en"]],
    [["a.ftl", "pkg", "app", -7, "en", "a = b\n", "error"], ["b.ftl", "pkg", "app", 2147483647, "de", ""]],
    [["{}", "vendor", -1]]])";
  auto from_object = read_compile_request(object);
  auto from_array = read_compile_request(array);
  ASSERT_TRUE(from_object.has_value()) << from_object.error().message();
  ASSERT_TRUE(from_array.has_value()) << from_array.error().message();
  EXPECT_EQ(*from_object, *from_array);

  const CompileRequest& r = *from_object;
  EXPECT_EQ(r.schema_version, 1u);
  EXPECT_EQ(r.active_locales, (std::vector<std::string>{"en", "de"}));
  // The last of two equal keys wins: de is first given en, then fr.
  EXPECT_EQ(r.fallbacks, (FallbackMap{{"be", {}}, {"de", {"fr"}}}));
  ASSERT_EQ(r.packages.size(), 1u);
  EXPECT_TRUE(r.packages[0].exports.empty());
  ASSERT_EQ(r.catalogs.size(), 2u);
  EXPECT_EQ(r.catalogs[0].precedence, -7);
  EXPECT_EQ(r.catalogs[0].missing_param_type, MissingParamType::kError);
  EXPECT_EQ(r.catalogs[1].missing_param_type, MissingParamType::kWarning);
  EXPECT_EQ(r.catalogs[1].precedence, 2147483647);
  EXPECT_EQ(r.link_units, (std::vector<LinkUnitInput>{{"{}", "vendor", -1}}));
  EXPECT_EQ(r.formats, FormatRegistrySpec{});
}

TEST(CompileRequest, RefusesWhatTheShapeDoesNot) {
  // Leaving a member out differs from giving null: exports may be absent, yet null is refused. A
  // catalog reads with six elements in the test above, but five are too few, and a request with an
  // eighth element is refused too. Expected texts are prefixes, which leaves the rest of each
  // message open.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([1, ["en"], {}, [], [], [], {}, 1])", "invalid length 8, expected struct CompileRequest with 7 elements"},
      {R"([1, ["en"], {}, [], [["a", "p", "l", 0, "en"]]])", "invalid length 5, expected struct CatalogSpec with"},
      {R"([1, ["en"], null, [], []])", "invalid type: null, expected a map"},
      {R"([1, ["en"], {}, [], [], [["x", "l"]]])", "invalid length 2, expected struct LinkUnitInput with 3 elements"},
      {R"([1, ["en"], {}, [{"name": "p", "source_locale": "en", "exports": null}], []])",
       "invalid type: null, expected a sequence"},
      {R"([1, ["en"], {}, [], [], [], {"dates": {}}])", "unknown field `dates`"},
      {R"("request")", "invalid type: string \"request\", expected struct CompileRequest"},
  };
  for (const auto& [text, start] : cases) {
    auto read = read_compile_request(text);
    ASSERT_FALSE(read.has_value()) << text;
    EXPECT_EQ(read.error().message().substr(0, start.size()), start) << text << "\n" << read.error().message();
  }
}

TEST(CompileRequest, CatalogCopiesKeepEveryField) {
  CatalogSpec spec{"a.ftl", "pkg", "app", -3, "en", "a = b", MissingParamType::kIgnore,
                   std::make_shared<const MessageIdRanges>(MessageIdRanges{{"a", {0, 1}}, {"-t", {6, 7}}})};
  const std::vector<CatalogSpec> copies = clone_catalog_specs({spec});
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0], spec);
  EXPECT_EQ(copies[0].message_id_ranges->at("-t"), (SourceRange{6, 7}));
}

TEST(CompileRequest, CacheKeySeparatesEveryField) {
  CatalogSpec spec{"main.ftl", "pkg", "app", -12, "en-US", "", MissingParamType::kWarning, {}};
  using namespace std::string_literals;
  // The s suffix keeps the literal's full length; as a plain char pointer it would end at the
  // first NUL and read as "v1". The path comes last in the key although it is the first field of
  // the spec.
  EXPECT_EQ(catalog_cache_key(spec), "v1\0pkg\0app\0-12\0en-US\0main.ftl"s);
  spec.precedence = 0;
  // The literal is split because \00 would be read as one octal escape, losing the digit 0 of the
  // precedence.
  EXPECT_EQ(catalog_cache_key(spec), "v1\0pkg\0app\0" "0\0en-US\0main.ftl"s);
  // Written as a subtraction because 2147483648 does not fit an int.
  spec.precedence = -2147483647 - 1;
  EXPECT_EQ(catalog_cache_key(spec), "v1\0pkg\0app\0-2147483648\0en-US\0main.ftl"s);
}

TEST(CompilerLock, StopsAndAllocationFailuresPoisonIt) {
  for (int kind = 0; kind < 2; ++kind) {
    // Each kind needs a state of its own, since a poisoned one refuses later locks.
    GuardedCompilerState guarded;
    {
      // The inner block releases this lock before the next one is taken, and shows that a normal
      // release does not poison.
      auto lock = guarded.lock();
      ASSERT_TRUE(lock.has_value());
    }
    EXPECT_FALSE(guarded.poisoned());
    try {
      auto lock = guarded.lock();
      ASSERT_TRUE(lock.has_value());
      // For kind 0 the stop leaves the block as an InternalStop, so the bad_alloc below is thrown
      // only for kind 1. Either way the lock is still held when unwinding starts, and its release
      // then is what poisons the state.
      if (kind == 0) vesk::stop("stop inside the lock");
      throw std::bad_alloc();
    } catch (const vesk::InternalStop&) {
    } catch (const std::bad_alloc&) {
    }
    EXPECT_TRUE(guarded.poisoned());
    auto again = guarded.lock();
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error(), I18nError("I18N_COMPILER_POISONED", "i18n compiler state mutex is poisoned"));
  }
}

TEST(CompilerLock, ALockTakenWhileUnwindingIsNotPoisonedByIt) {
  GuardedCompilerState guarded;
  struct LocksOnUnwind {
    GuardedCompilerState& guarded;
    // An exception is already in flight when this lock is taken, and no new one starts before its
    // release. A lock that merely asked on release whether an exception was in flight would poison
    // the state here.
    ~LocksOnUnwind() {
      auto lock = guarded.lock();  // taken and released while a stop unwinds
    }
  };
  try {
    LocksOnUnwind on_unwind{guarded};
    vesk::stop("outside the lock");
  } catch (const vesk::InternalStop&) {
  }
  EXPECT_FALSE(guarded.poisoned());
}

std::string driver_outcome(std::string_view text) {
  auto request = read_compile_request(text);
  // The prefix keeps a reader error apart from the driver's codes, so a row cannot match because
  // its request failed to read.
  if (!request) return "read: " + request.error().message();
  CompilerState state;
  auto result = compile_catalog_graph(state, std::move(*request));
  // The request checks come before the cache steps and leave it untouched.
  if (result) return "compiled";
  EXPECT_TRUE(state.catalogs.empty());
  return result.error().code + " " + result.error().message;
}

TEST(CompileDriver, RequestChecksInOrder) {
  // Rows with two reasons for refusal fix the order: schema 2 with no active locales reports the
  // schema, and an empty locale list is reported before a link unit that is not JSON. The list de,
  // en, de for en reports the repeated de, not the cycle through en itself. The last row passes
  // the checks and compiles, so the earlier refusals come from their own inputs.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"([2, [], {}, [], []])", "I18N_SCHEMA_VERSION expected schema_version 1, got 2"},
      {R"([4294967295, ["en"], {}, [], []])", "I18N_SCHEMA_VERSION expected schema_version 1, got 4294967295"},
      {R"([1, [], {}, [], [], [["x", "l", 0]]])", "I18N_NO_ACTIVE_LOCALES active_locales must not be empty"},
      {R"([1, ["en"], {}, [], [], [["x", "l", 0]]])", "I18N_LINK_UNIT_JSON invalid compiled link unit: expected value at line 1 column 1"},
      {R"([1, ["en", "EN"], {}, [], []])", "I18N_LOCALE_NONCANONICAL active_locales must use canonical locale en, got EN"},
      {R"([1, ["en", "de", "en"], {}, [], []])", "I18N_ACTIVE_LOCALE_DUPLICATE active locale en is declared more than once"},
      {R"([1, ["en"], {}, [["p", "iw"]], []])", "I18N_LOCALE_NONCANONICAL package p source_locale must use canonical locale he, got iw"},
      {R"([1, ["en"], {}, [], [["a.ftl", "p", "l", 0, "en_US", ""]]])",
       "I18N_LOCALE_INVALID catalog a.ftl locale contains invalid locale en_US: The given language subtag is invalid"},
      // Fallback keys in byte order: "de" is checked before "en".
      {R"([1, ["en"], {"en": ["xx"], "de": []}, [], []])", "I18N_FALLBACK_UNKNOWN_LOCALE fallback graph names undeclared locale de"},
      {R"([1, ["en", "de"], {"en": ["de", "en", "de"]}, [], []])", "I18N_FALLBACK_DUPLICATE fallback de is repeated for en"},
      {R"([1, ["en"], {"en": ["en-u"]}, [], []])",
       "I18N_LOCALE_INVALID fallbacks[en] contains invalid locale en-u: Invalid extension"},
      {R"([1, ["en"], {}, [], [], [], {"number": {"": {}}}])", "I18N_FORMAT_PROFILE_NAME"},
      {R"([1, ["en", "de"], {"de": ["en"], "en": ["de"]}, [["p", "en"]], []])",
       "I18N_FALLBACK_CYCLE fallback graph contains a cycle through de"},
      {R"([1, ["en", "de"], {"de": ["en"]}, [["p", "en"]], [["a.ftl", "p", "l", 0, "de", "a = A"]]])",
       "compiled"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string outcome = driver_outcome(text);
    EXPECT_EQ(outcome.substr(0, expected.size()), expected) << text;
  }
}

}  // namespace
}  // namespace tolvo::i18n
