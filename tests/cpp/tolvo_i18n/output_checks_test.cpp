// Parameter interfaces, reference resolution, translation checks and
// slots, on small projects built through the driver up to the graph.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "project_fixture.h"
#include "test_support/small_stack.h"
#include "tolvo_i18n/compiler/parameter_interface.h"
#include "tolvo_i18n/compiler/reference_resolution.h"
#include "tolvo_i18n/compiler/short_text.h"
#include "tolvo_i18n/compiler/translation_checks.h"

namespace tolvo::i18n {
namespace {

using testing::describe;
using testing::Project;

// Builds small projects in memory, compiles them to a graph, and compares what each pass returns,
// flattened to one string, with an expected text or error. The passes follow one another:
// parameter interfaces from the owner source, then resolution of an output in a locale, then the
// reference and slot checks that need both earlier results. An InterfaceMemo is shared by the
// calls on one graph and is not carried to another. Names are split by key at the first dot, so
// "m.t" is attribute t of message m. Expected errors carry offsets, so editing a source text means
// recomputing them.
OutputKey key(std::string name) {
  const size_t dot = name.find('.');
  if (dot == std::string::npos) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}

// A project of package p (source en) with one catalog per locale.
Project single(const std::vector<std::pair<std::string, std::string>>& sources) {
  Project project;
  project.package("p");
  // The catalog path is derived from the locale, so "de" becomes "de.ftl", the path seen in
  // expected strings.
  for (const auto& [locale, source] : sources) project.catalog(locale + ".ftl", "p", locale, source);
  return project;
}

CompileGraph built(const Project& project) {
  auto graph = project.build();
  // A fatal assertion cannot be used in a function that returns a value, so the failure is
  // recorded and an empty graph is returned. The caller runs on, and the test still fails.
  if (!graph) ADD_FAILURE() << describe(graph.error());
  return graph ? std::move(*graph) : CompileGraph{};
}

// The interface of `name` written as "x:type:direct:declarations|...", or
// the error.
std::string interface_of(const Project& project, const std::string& name) {
  const CompileGraph graph = built(project);
  InterfaceMemo memo;
  auto interface = output_interface(graph.graph, key(name), memo);
  if (!interface) return describe(interface.error());
  std::string out;
  for (const auto& [parameter, metadata] : *interface) {
    out += parameter + ":" + metadata.type_name + (metadata.direct ? ":direct" : ":inherited");
    for (const ParameterDeclarationMetadata& declaration : metadata.declarations) {
      // Each declaration reads path@start-end/line:column, then "+" when it comes from an
      // annotation or "-" when it is a bare use, then the description if there is one.
      out += " " + declaration.path + "@" + std::to_string(declaration.start) + "-" + std::to_string(declaration.end) +
             "/" + std::to_string(declaration.line) + ":" + std::to_string(declaration.column) +
             (declaration.annotated ? "+" : "-") + declaration.description.value_or("");
    }
    out += "|";
  }
  return out;
}

TEST(ParameterInterface, OwnVariables) {
  EXPECT_EQ(interface_of(single({{"en", "m = M { other }\nother = O\n"}}), "m"), "");
  EXPECT_EQ(interface_of(single({{"en", "m = { $y }\n    .t = { $x }\n"}}), "m.t"),
            "x:scalar:direct en.ftl@23-24/2:13-|");
  // A variable used in the value and an attribute: its first use.
  EXPECT_EQ(interface_of(single({{"en", "m = A { $x }\n    .t = { $x }\n"}}), "m.t"),
            "x:scalar:direct en.ftl@9-10/1:10-|");
  // An annotated parameter is located at its annotation, not at its use: the range starts at 2,
  // after the comment sign and space, and runs to the end of the line at 28.
  EXPECT_EQ(interface_of(single({{"en", "# @param {int} $n - How many\n# @param {str} $s\nm = { $n } { $s }\n"}}), "m"),
            "n:int:direct en.ftl@2-28/1:3+How many|s:str:direct en.ftl@31-46/2:3+|");
  // Declarations count as used by any pattern of the message.
  EXPECT_EQ(interface_of(single({{"en", "# @param {int} $n\nm = T\n    .t = { $n }\n    .u = U\n"}}), "m.u"), "");
  // Asking for m.t still reports $z, because unused declarations are judged over the whole
  // message. $n is used by the value and is not reported.
  EXPECT_EQ(interface_of(single({{"en", "# @param {int} $n\n# @param {str} $z\nm = { $n }\n    .t = T\n"}}), "m.t"),
            "I18N_PARAM_UNUSED source message \"m\" declares unused $z @en.ftl:36-37 3:1 #m");
  Project strict = single({{"en", "m = { $b } { $a }\n"}});
  // The setting belongs to the catalog, so it is changed on the last one added, before the project
  // is built. The error then names $a although $b is written first.
  strict.request().catalogs.back().missing_param_type = MissingParamType::kError;
  EXPECT_EQ(interface_of(strict, "m"),
            "I18N_PARAM_MISSING message m uses $a without an @param declaration @en.ftl:0-1 1:1 #m");
}

TEST(ParameterInterface, Inheritance) {
  const std::string b_int = "# @param {int} $n\nb = { $n }\n";
  // The message's own annotation does not override the referenced one: int against Decimal is an
  // error, placed on the id of a, which follows the 18 characters of the first line.
  EXPECT_EQ(interface_of(single({{"en", "# @param {int} $n\na = { $n } { b }\n# @param {Decimal} $n\nb = { $n }\n"}}),
                         "a"),
            "I18N_TRANSITIVE_TYPE_CONFLICT $n is inherited as both int and Decimal @en.ftl:18-19 2:1 #a");
  // Here a declares nothing itself; the clash is between the two messages it references.
  EXPECT_EQ(interface_of(single({{"en", "a = { b } { e }\n" + b_int + "# @param {str} $n\ne = { $n }\n"}}), "a"),
            "I18N_TRANSITIVE_TYPE_CONFLICT $n is inherited as both int and str @en.ftl:0-1 1:1 #a");
  // A direct use and an inherited one of the same type merge into one direct parameter that keeps
  // both declarations, each with its own description.
  EXPECT_EQ(interface_of(single({{"en", "# @param {int} $n - mine\na = { b } { $n }\n" + b_int}}), "a"),
            "n:int:direct en.ftl@2-24/1:3+mine en.ftl@44-59/3:3+|");
  // Declarations of both, sorted by path: the referenced message's catalog
  // comes first.
  Project two;
  two.package("p", "en", {"a"}).package("q", "en", {"b"});
  two.catalog("z.ftl", "p", "en", "# @param {int} $n\na = { $n } { b }\n").catalog("b.ftl", "q", "en", b_int);
  EXPECT_EQ(interface_of(two, "a"), "n:int:direct b.ftl@2-17/1:3+ z.ftl@2-17/1:3+|");
  // The parameter passes from b through the private term to a. It is marked inherited because a
  // does not use $n itself.
  EXPECT_EQ(interface_of(single({{"en", "a = { -brand }\n-brand = { b }\n" + b_int}}), "a"), "n:int:inherited en.ftl@32-47/3:3+|");
  // The term is refused even though m declares the same $x, so a declaration in the message does
  // not make a variable in a term acceptable.
  EXPECT_EQ(interface_of(single({{"en", "# @param {str} $x\nm = { $x } { -t }\n-t = { $x }\n"}}), "m"),
            "I18N_UNSUPPORTED_TERM_VARIABLE private term -t uses variables; parameterized private terms are not "
            "supported yet @en.ftl:18-19 2:1 #m");
  // A missing private term is located at the referencing message, whereas the missing public
  // output in the next case carries no location.
  EXPECT_EQ(interface_of(single({{"en", "m = { -t }\n"}}), "m"),
            "I18N_OWNER_SOURCE_OUTPUT_MISSING source message references missing private term -t @en.ftl:0-1 1:1 #m");
  EXPECT_EQ(interface_of(single({{"en", "m = { greeting.title }\ngreeting = G\n"}}), "m"),
            "I18N_OWNER_SOURCE_OUTPUT_MISSING owner source is missing output greeting.title");
}

TEST(ParameterInterface, Cycles) {
  EXPECT_EQ(interface_of(single({{"en", "a = { a }\n"}}), "a"), "I18N_REFERENCE_CYCLE public reference cycle reaches a");
  // The error names the entry where the walk closes the loop: m leads to -t, then -u, then back to
  // -t.
  EXPECT_EQ(interface_of(single({{"en", "m = { -t }\n-t = { -u }\n-u = { -t }\n"}}), "m"),
            "I18N_REFERENCE_CYCLE message/term reference cycle reaches -t");
  // Cycles are judged per output, not per message. The value of a reaches b and then a.title,
  // which is plain text, so the walk ends although it visits message a twice.
  EXPECT_EQ(interface_of(single({{"en", "a = { b }\n    .title = T\nb = { a.title }\n"}}), "a"), "");
  // With the attribute referencing b, the walk goes a, b, a.title, b, and b is the first output
  // met again.
  EXPECT_EQ(interface_of(single({{"en", "a = { b }\n    .title = { b }\nb = { a.title }\n"}}), "a"),
            "I18N_REFERENCE_CYCLE public reference cycle reaches b");
}

// The resolution of `name` in `locale`: "locale: output=catalog path ...
// terms", or the error.
std::string resolution(const Project& project, const std::string& locale, const std::string& name) {
  const CompileGraph graph = built(project);
  InterfaceMemo memo;
  auto outputs = resolve_output_graph(graph.graph, locale, key(name), memo);
  if (!outputs) return describe(outputs.error());
  std::string out = outputs->locale + ":";
  // served.catalog is an index into the graph's catalogs, so the graph must stay alive until the
  // string is built.
  for (const auto& [output, served] : outputs->outputs)
    out += " " + output_name(*output) + "=" + graph.graph.catalogs[served.catalog].spec.path;
  for (const auto& [catalog, term] : outputs->terms) out += " -" + term + "=" + graph.graph.catalogs[catalog].spec.path;
  return out;
}

TEST(ReferenceResolution, Candidates) {
  // The de and de-CH catalogs exist but are empty, so those candidates are tried and passed over
  // rather than being unknown.
  Project project = single({{"en", "m = M\n"}, {"de", ""}, {"de-CH", ""}, {"fr", "m = F\n"}});
  project.fallback("de", {"de-CH", "en"}).fallback("de-CH", {"fr"});
  const CompileGraph graph = built(project);
  std::vector<std::string> candidates{"de"};
  // The closure appends to a list that already holds the starting locale. It follows each fallback
  // to its end before the next one, so fr, reached through de-CH, comes before en, which de lists
  // directly.
  fallback_closure(graph.graph, "de", candidates);
  EXPECT_EQ(candidates, (std::vector<std::string>{"de", "de-CH", "fr", "en"}));
  EXPECT_EQ(resolution(project, "de", "m"), "fr: m=fr.ftl");
  EXPECT_EQ(resolution(project, "en", "m"), "en: m=en.ftl");
  // A locale with no catalog and no fallback still ends at the source locale en.
  EXPECT_EQ(resolution(project, "xx", "m"), "en: m=en.ftl");
  EXPECT_EQ(resolution(project, "en", "nope"), "I18N_UNKNOWN_PUBLIC_MESSAGE unknown message nope");
}

TEST(ReferenceResolution, IncompleteCandidates) {
  // de has m but not the message it references: the whole output moves on.
  Project moves = single({{"en", "m = M { x }\nx = X\n"}, {"de", "m = D { x }\n"}});
  // Both entries come from en: an output and what it references are served by one locale, never
  // mixed.
  EXPECT_EQ(resolution(moves, "de", "m"), "en: m=en.ftl x=en.ftl");
  Project other_owner;
  other_owner.package("p", "en", {"m"}).package("q", "fr", {"x"});
  other_owner.catalog("en.ftl", "p", "en", "m = { x }\n").catalog("fr.ftl", "q", "fr", "x = X\n");
  // Message x exists only in fr, and en has no fallback to it here, so the single candidate en is
  // incomplete and its lack is the error.
  EXPECT_EQ(resolution(other_owner, "en", "m"), "I18N_CANDIDATE_INCOMPLETE locale en is missing x");
  // Every candidate lacks something: the last one's lack is reported (here
  // a private term, with its catalog's layer), not the first one's.
  Project last_lacks;
  last_lacks.package("p", "en", {"m"}).package("q", "fr", {"x"}).fallback("en", {"fr"});
  last_lacks.catalog("en.ftl", "p", "en", "m = { x }\n").catalog("fr.ftl", "q", "fr", "x = X\n");
  // The layer name is given explicitly because the expected error repeats it.
  last_lacks.catalog("fr-p.ftl", "p", "fr", "m = { -t }\n", "strings");
  EXPECT_EQ(resolution(last_lacks, "en", "m"),
            "I18N_CANDIDATE_INCOMPLETE locale fr layer strings is missing private term -t");
  // A term of another catalog of the same locale and layer is not seen.
  Project term = single({{"en", "m = M { -t }\n-t = T\n"}});
  term.catalog("de.ftl", "p", "de", "m = D { -t }\n").catalog("de-terms.ftl", "p", "de", "-t = T\n", "base", 0);
  EXPECT_EQ(resolution(term, "de", "m"), "en: m=en.ftl -t=en.ftl");
  // The greater precedence serves, whatever the package.
  Project layered;
  layered.package("p", "en", {"m"}).package("q", "en", {});
  layered.catalog("a.ftl", "p", "en", "m = A\n").catalog("b.ftl", "q", "en", "m = B\n", "base", 3);
  // Both catalogs hold m for en. The one with precedence 3 wins although it belongs to package q
  // and not to p, which lists m.
  EXPECT_EQ(resolution(layered, "en", "m"), "en: m=b.ftl");
}

TEST(ReferenceResolution, Errors) {
  // An undeclared variable stops resolution with an error; it does not count as a lack that would
  // move the output on to en.
  EXPECT_EQ(resolution(single({{"en", "m = M\n"}, {"de", "m = Hallo { $x }\n"}}), "de", "m"),
            "I18N_TRANSLATION_VARIABLE_ADDED translation of m introduces undeclared variable $x @de.ftl:13-14 1:14 #m");
  EXPECT_EQ(resolution(single({{"en", "a = { b }\nb = { a }\n"}}), "en", "a"),
            "I18N_REFERENCE_CYCLE public reference cycle reaches a");
  // The English term is plain, so the contract is sound and the loop is met only while resolving
  // de.
  EXPECT_EQ(resolution(single({{"en", "m = { -t }\n-t = T\n"}, {"de", "m = { -t }\n-t = { -t }\n"}}), "de", "m"),
            "I18N_REFERENCE_CYCLE message/term reference cycle reaches -t");
  // The error sits on the de message that references the term, not on the term or its variable.
  EXPECT_EQ(resolution(single({{"en", "m = { -t }\n-t = T\n"}, {"de", "m = { -t }\n-t = { $v }\n"}}), "de", "m"),
            "I18N_UNSUPPORTED_TERM_VARIABLE private term -t uses variables; parameterized private terms are not "
            "supported yet @de.ftl:0-1 1:1 #m");
  // Two references to one message resolve it once.
  EXPECT_EQ(resolution(single({{"en", "m = { b } { b } { -t } { -t }\nb = B\n-t = T\n"}}), "en", "m"),
            "en: b=en.ftl m=en.ftl -t=en.ftl");
}

TEST(ReferenceResolution, ManyReachedEntriesAreListedOnceInKeyOrder) {
  // More outputs and terms than a short scan covers, met out of order and
  // met again once many are known.
  const std::string source =
      "m = { l } { k } { j } { i } { h } { g } { f } { e } { d } { c.t } { c } { b } { a } { h } { c.t } "
      "{ -z } { -y } { -x } { -w } { -v } { -u } { -s } { -r } { -q } { -x } { -q }\n"
      "a = A\nb = B\nc = C\n    .t = T\nd = D\ne = E\nf = F\ng = G\nh = H { a }\ni = I\nj = J\nk = K\nl = L\n"
      "-q = Q\n-r = R\n-s = S\n-u = U\n-v = V\n-w = W\n-x = X\n-y = Y\n-z = Z { -q }\n";
  // Outputs come first, sorted by message and then attribute, so c stands before c.t, and terms
  // follow. The repeated h, c.t, -x and -q, and the a and -q reached again through h and -z,
  // appear once.
  EXPECT_EQ(resolution(single({{"en", source}}), "en", "m"),
            "en: a=en.ftl b=en.ftl c=en.ftl c.t=en.ftl d=en.ftl e=en.ftl f=en.ftl g=en.ftl h=en.ftl i=en.ftl "
            "j=en.ftl k=en.ftl l=en.ftl m=en.ftl -q=en.ftl -r=en.ftl -s=en.ftl -u=en.ftl -v=en.ftl -w=en.ftl "
            "-x=en.ftl -y=en.ftl -z=en.ftl");
}

// en: m0 .. m<last> plain; de: m<i> = { m<i + 1} } for i < `to` (pointing
// back to m<back> from m<to> when `back` is given), the others plain. The
// owner source references nothing, so that only resolution in de walks the
// chain.
Project translated_chain(int last, int to, std::optional<int> back = std::nullopt) {
  std::string en;
  std::string de;
  // Both catalogs define every message up to `last`, so a lookup in the chain never fails for want
  // of a message. For example, last 20, to 11 and back 9 gives m0 to m10 each pointing to the
  // next, m11 pointing to m9, and the rest plain.
  for (int i = 0; i <= last; ++i) {
    const std::string id = "m" + std::to_string(i);
    en += id + " = M\n";
    if (i < to) {
      de += id + " = { m" + std::to_string(i + 1) + " }\n";
    } else if (i == to && back) {
      de += id + " = { m" + std::to_string(*back) + " }\n";
    } else {
      de += id + " = D\n";
    }
  }
  return single({{"en", en}, {"de", de}});
}

TEST(ReferenceResolution, ChainsEndingInAPlainOutput) {
  // The plain output that ends a chain counts in its depth: 256 outputs
  // fit, the 257th is refused, by name.
  const std::string fits = resolution(translated_chain(300, 255), "de", "m0");
  EXPECT_TRUE(fits.starts_with("de: m0=de.ftl ")) << fits.substr(0, 80);
  size_t served = 0;
  // Each served output contributes one "=de.ftl", so counting the matches counts the outputs: m0
  // to m255 makes 256.
  for (size_t at = fits.find("=de.ftl"); at != std::string::npos; at = fits.find("=de.ftl", at + 1)) ++served;
  EXPECT_EQ(served, 256u);
  // One more link makes m256 the 257th output. The depth error is final, even though en has a
  // plain m0 to fall back on.
  EXPECT_EQ(resolution(translated_chain(300, 256), "de", "m0"),
            "I18N_REFERENCE_DEPTH reference chain through m256 is deeper than 256");
  // Cycles are found among the first frames of the path and the later ones.
  EXPECT_EQ(resolution(translated_chain(20, 11, 0), "de", "m0"), "I18N_REFERENCE_CYCLE public reference cycle reaches m0");
  // Only m9, m10 and m11 form the loop, so the repeated entry lies deep in the path, after nine
  // outputs that are not part of it.
  EXPECT_EQ(resolution(translated_chain(20, 11, 9), "de", "m0"), "I18N_REFERENCE_CYCLE public reference cycle reaches m9");
  // The walk starts at m5, reaches m11, goes back to m3 and on through m4. The first output met
  // again is m5, not m3, where the back link points.
  EXPECT_EQ(resolution(translated_chain(20, 11, 3), "de", "m5"), "I18N_REFERENCE_CYCLE public reference cycle reaches m5");
}

TEST(ShortText, ComparesEveryByte) {
  // Every size up to past the word compares, differing at every place.
  for (size_t size = 0; size <= 24; ++size) {
    const std::string text(size, 'a');
    std::string copy = text;
    EXPECT_TRUE(same_text(text, copy)) << size;
    // The longer text shares the whole prefix, so only the length can tell the two apart.
    EXPECT_FALSE(same_text(text, text + "a")) << size;
    for (size_t at = 0; at < size; ++at) {
      std::string other = text;
      other[at] = 'b';
      // Only one byte differs, and both argument orders are tried, so a comparison that skips a
      // position or depends on the order fails with its size and place.
      EXPECT_FALSE(same_text(text, other)) << size << " " << at;
      EXPECT_FALSE(same_text(other, text)) << size << " " << at;
    }
  }
  EXPECT_TRUE(same_output(key("m.t"), key("m.t")));
  // A message's value and its attribute are different outputs, whichever side lacks the attribute.
  EXPECT_FALSE(same_output(key("m.t"), key("m")));
  EXPECT_FALSE(same_output(key("m"), key("m.t")));
  EXPECT_FALSE(same_output(key("m.t"), key("m.u")));
  EXPECT_FALSE(same_output(key("n.t"), key("m.t")));
}

// The contract and the resolution of one output in one locale, then the
// reference contracts and the slots checked over them; the resolution.
std::expected<LocaleOutputs, I18nError> resolve_and_check_output(const CatalogGraph& graph, std::string_view locale,
                                                                  const OutputKey& output, InterfaceMemo& memo) {
  // The contract comes from the owner source and is computed first, so an error in the source
  // interface is reported before anything about the locale.
  auto contract = output_contract(graph, output, memo);
  if (!contract) return std::unexpected(std::move(contract.error()));
  auto outputs = resolve_output_graph(graph, locale, output, memo);
  // The failed result already has the return type, so its error passes through unchanged.
  if (!outputs) return outputs;
  // Reference contracts are checked before slots, so when an output breaks both, the reference
  // error is the one returned.
  if (auto checked = check_reference_contracts(graph, output, *outputs, **contract); !checked)
    return std::unexpected(std::move(checked.error()));
  if (auto checked = check_translation_slots(graph, output, *outputs, **contract); !checked)
    return std::unexpected(std::move(checked.error()));
  return outputs;
}

// Resolution and both checks of `name` in `locale`.
std::string checked(const Project& project, const std::string& locale, const std::string& name) {
  const CompileGraph graph = built(project);
  InterfaceMemo memo;
  auto outputs = resolve_and_check_output(graph.graph, locale, key(name), memo);
  // The locale is the one that served the output, which may be a fallback and not the one asked
  // for.
  return outputs ? "ok " + outputs->locale : describe(outputs.error());
}

TEST(TranslationChecks, ReferenceContracts) {
  const std::string badge = "# @param {int} $count\nbadge = { $count }\n";
  // Calling greeting needs no arguments according to the English source, but the German text
  // reaches badge, which needs $count. The error points at badge in de.ftl, offset 27, right after
  // the 27 characters of the first line.
  EXPECT_EQ(checked(single({{"en", "greeting = Hello\n" + badge}, {"de", "greeting = Hallo { badge }\nbadge = { $count }\n"}}),
                    "de", "greeting"),
            "I18N_TRANSLATION_REFERENCE_ARGUMENT_ADDED translation graph for greeting introduces $count through public "
            "reference badge @de.ftl:27-32 2:1 #badge");
  // Here greeting does declare $count, but as str, while badge needs int. The German badge has no
  // annotation; its type comes from the English declaration.
  EXPECT_EQ(checked(single({{"en", "# @param {str} $count\ngreeting = Hello { $count }\n" + badge},
                            {"de", "greeting = Hallo { badge }\nbadge = { $count }\n"}}),
                    "de", "greeting"),
            "I18N_TRANSLATION_REFERENCE_TYPE_CONFLICT translation graph for greeting needs $count as int, but its "
            "source interface declares str @de.ftl:27-32 2:1 #badge");
  // The German catalog lacks badge, but greeting does not reference it, so nothing is missing and
  // no argument is added.
  EXPECT_EQ(checked(single({{"en", "greeting = Hello\n" + badge}, {"de", "greeting = Hallo\n"}}), "de", "greeting"),
            "ok de");
}

TEST(TranslationChecks, Slots) {
  const std::string en = "# @param {Slot} $link\n# @param {str} $kind\nm = { $kind ->\n   *[a] { $link }\n}\n";
  // The given body becomes the German m, next to an inner message that holds the slot, so a case
  // can reach $link directly or through a reference.
  const auto de = [&](const std::string& body) {
    const std::string inner = "# @param {Slot} $link\ninner = { $link }\n";
    return checked(single({{"en", en + inner}, {"de", "m = " + body + "\ninner = { $link }\n"}}), "de", "m");
  };
  const std::string variants = "{ $kind ->\n    [a] { $link }\n   *[b] B\n}";
  // One variant without the slot is enough to fail, even though the other variant has it.
  EXPECT_EQ(de(variants), "I18N_REQUIRED_SLOT_MISSING translation of m omits required Slot $link on a reachable path "
                          "@de.ftl:0-1 1:1 #m");
  EXPECT_EQ(de("{ $kind ->\n    [a] { $link }\n   *[b] B { $link }\n}"), "ok de");
  // The $link outside the select is on every path, so the variant without one no longer matters.
  EXPECT_EQ(de(variants + " { $link }"), "ok de");
  // A slot reached through a public reference satisfies the requirement as well as a direct one.
  EXPECT_EQ(de("{ inner }"), "ok de");
  EXPECT_EQ(de("{ { $link } }"),
            "I18N_SLOT_NESTED Slot values must be direct standalone placeables @de.ftl:8-13 1:9 #m");
  // The nested select has the slot in one variant only, and the standalone $link covers every
  // path, so this passes. The next case has it in both variants and is refused as nested.
  EXPECT_EQ(de("{ { " + variants + " } } { $link }"), "ok de");
  EXPECT_EQ(de("{ { $kind ->\n    [a] { $link }\n   *[b] { $link }\n} }"),
            "I18N_SLOT_NESTED Slot values must be direct standalone placeables @de.ftl:8-50 1:9 #m");
  // The standalone $link does not excuse passing the slot to a function as well.
  EXPECT_EQ(de("{ NUMBER($link, profile: \"x\") } { $link }"),
            "I18N_SLOT_FUNCTION Slot values cannot be passed to authored Fluent functions @de.ftl:13-18 1:14 #m");
  // The variant also nests the slot, but the selector is the error reported.
  EXPECT_EQ(de("{ $link ->\n   *[a] { { $link } }\n}"),
            "I18N_SLOT_SELECTOR Slot values cannot be selectors @de.ftl:6-11 1:7 #m");
  // The private term holds plain text, so it adds no slot and the requirement stays unmet.
  EXPECT_EQ(de("{ -t }\n-t = T"), "I18N_REQUIRED_SLOT_MISSING translation of m omits required Slot $link on a "
                                    "reachable path @de.ftl:0-1 1:1 #m");
}

TEST(TranslationChecks, SlotCounts) {
  const CompileGraph graph =
      built(single({{"en", "# @param {Slot} $link\nm = { $link } { $link } { -t }\n-t = T\n"}}));
  InterfaceMemo memo;
  auto outputs = resolve_output_graph(graph.graph, "en", key("m"), memo);
  ASSERT_TRUE(outputs);
  // The contract is copied into a local, and the analysis below is built on that copy.
  const Contract contract = **output_contract(graph.graph, key("m"), memo);
  SlotAnalysis analysis{graph.graph, *outputs, contract, {}, {}};
  // The two placeables count as two places, and the term adds nothing.
  EXPECT_EQ(public_slot_counts(analysis, key("m")), (SlotCounts{{"link", 2}}));
}

// m0 = { m1 } { m1 }, m1 = { m2 } { m2 }, ..., the last holding a slot.
std::string doubled_chain(int length) {
  std::string source;
  // Each message references the next one twice, so the number of paths to the slot doubles at each
  // link. With length 3, m0 reaches m1 twice and each m1 reaches m2 twice, which makes 4 places.
  for (int i = 0; i < length - 1; ++i)
    source += "m" + std::to_string(i) + " = { m" + std::to_string(i + 1) + " } { m" + std::to_string(i + 1) + " }\n";
  source += "# @param {Slot} $link\nm" + std::to_string(length - 1) + " = { $link }\n";
  return source;
}

TEST(TranslationChecks, LongChainsOnASmallStack) {
  // The chain runs on a deliberately small stack, so the stack used per level of the walk matters:
  // 200 levels must fit.
  tolvo_test::run_with_stack(512 * 1024, [] {
    Project project;
    project.package("p", "en", {});
    project.catalog("en.ftl", "p", "en", doubled_chain(200));
    const CompileGraph graph = built(project);
    InterfaceMemo memo;
    auto outputs = resolve_and_check_output(graph.graph, "en", key("m0"), memo);
    // The message is streamed only when the assertion fails, so error() is not called on a
    // successful result. A failure leaves this lambda only, which skips the checks below that
    // dereference the result.
    ASSERT_TRUE(outputs) << describe(outputs.error());
    // Each interface is computed once. Without the memo the doubled references would lead to the
    // last message along 2^199 paths.
    EXPECT_EQ(memo.computed, 200u);
    EXPECT_EQ(outputs->outputs.size(), 200u);
    // The contract is read from the memo that the call above filled, so this lookup has to come
    // after it.
    SlotAnalysis analysis{graph.graph, *outputs, memo.contracts.find(key("m0"))->second, {}, {}};
    // The true count, 2^199, does not fit in 64 bits; it stays at the maximum instead of wrapping
    // to a small or zero value.
    EXPECT_EQ(public_slot_counts(analysis, key("m0")), (SlotCounts{{"link", std::numeric_limits<uint64_t>::max()}}));
    // A shorter chain counts exactly: 2^10 places of the slot.
    Project short_chain;
    short_chain.package("p").catalog("en.ftl", "p", "en", doubled_chain(11));
    EXPECT_EQ(checked(short_chain, "en", "m0"), "ok en");

    Project deep;
    deep.package("p").catalog("en.ftl", "p", "en", doubled_chain(300));
    // The depth limit also holds when the chain is in the source catalog itself: m256 is the 257th
    // message, and the walk stops there with an error before the small stack runs out.
    EXPECT_EQ(checked(deep, "en", "m0"), "I18N_REFERENCE_DEPTH reference chain through m256 is deeper than 256");
  });
}

}  // namespace
}  // namespace tolvo::i18n
