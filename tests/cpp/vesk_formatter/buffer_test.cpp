// Buffers: the flat-content rewriting, snapshots, group ids, interning,
// best-fitting construction and memoized content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "test_support/small_stack.h"
#include "vesk_formatter/buffer.h"

namespace {

using vesk::BestFittingMode;
using vesk::Condition;
using vesk::FormatElement;
using vesk::FormatError;
using vesk::FormatResult;
using vesk::GroupId;
using vesk::GroupMode;
using vesk::LineMode;
using vesk::PrintMode;
using vesk::SharedElements;
using vesk::TagKind;
using vesk_test::stop_message;
using E = FormatElement;

// The context carried by the formatter state. Tests set depth through one formatter and read it
// back through the state or another formatter, which only matches if they all reach one and the
// same context object.
struct TestContext {
  int depth = 0;
};
using State = vesk::FormatState<TestContext>;
using Formatter = vesk::Formatter<TestContext>;
using ElementBuffer = vesk::ElementBuffer<TestContext>;
using FlatContentBuffer = vesk::FlatContentBuffer<TestContext>;

// A compact text of an element sequence: tokens as their text, other
// elements by name, shared lists and variants in brackets.
std::string describe(std::span<const E> elements) {
  std::string out;
  for (const E& e : elements) {
    if (!out.empty()) out += ' ';
    switch (e.kind()) {
      case vesk::ElementKind::Space:
        out += "Space";
        break;
      case vesk::ElementKind::Line:
        // The names are picked by the numeric value of the line mode, so their order must follow
        // the order of LineMode's enumerators. A mode added there needs a name here too, or the
        // index runs past the array's end.
        out += std::array{"SpaceOrBreak", "Soft", "Hard", "Empty"}[static_cast<int>(e.line_mode())];
        break;
      case vesk::ElementKind::StaticText:
      case vesk::ElementKind::OwnedText:
        out += e.text();
        break;
      case vesk::ElementKind::Shared:
        // Recurses once per nesting level, so it suits shallow lists only; the test with thousands
        // of levels walks down in a loop and describes just the innermost list.
        out += "[" + describe(e.shared_elements()) + "]";
        break;
      case vesk::ElementKind::BestFitting:
        out += "Best{" + describe(e.variants()) + "}";
        break;
      case vesk::ElementKind::Tag:
        // Only the side and kind of a tag are shown. Its group id, mode, condition or alignment
        // are not, so a test that depends on one of these has to check it separately.
        out += std::string(e.is_start_tag() ? "Start" : "End") + std::string(vesk::tag_kind_name(e.tag_kind()));
        break;
      default:
        out += "Other";
        break;
    }
  }
  return out;
}

std::vector<E> list(std::initializer_list<E> elements) { return std::vector<E>(elements); }

// Lays the variants one after another in a single vector, each between its own entry tags: {{a},
// {b}} becomes StartBestFittingEntry a EndBestFittingEntry StartBestFittingEntry b
// EndBestFittingEntry.
E best_of(std::vector<std::vector<E>> variants) {
  std::vector<E> all;
  for (auto& v : variants) {
    all.push_back(E::start(TagKind::BestFittingEntry));
    for (auto& e : v) all.push_back(std::move(e));
    all.push_back(E::end(TagKind::BestFittingEntry));
  }
  return E::best_fitting(std::move(all), BestFittingMode::FirstLineFits);
}

// What reaches the inner buffer when `elements` go through a flat-content buffer.
std::string through_flat_content(std::vector<E> elements) {
  State state(TestContext{});
  ElementBuffer inner(state);
  FlatContentBuffer flat(inner);
  // The result is read while the flat-content buffer still exists, so each element has to be
  // rewritten and passed on as it is written, not when the buffer is destroyed.
  for (E& e : elements) flat.write_element(std::move(e));
  return describe(inner.elements());
}

// The skipping case shows why nesting must be counted: a is written, the expanded region starts
// the skipping, and the flat region inside it goes one level deeper. The first end tag only leaves
// the inner region, so z is still dropped; the second one ends the skipping and b arrives. With a
// plain on/off flag, z would get through.
TEST(FlatContentBuffer, RewritesElementsForOneLine) {
  const Condition expanded{GroupId::None, PrintMode::Expanded};
  const Condition flat{GroupId::None, PrintMode::Flat};
  const struct {
    const char* name;
    std::vector<E> elements;
    // The text describe gives for the inner buffer, with one space between elements.
    const char* arrives;
  } cases[] = {
      {"space or break becomes a space",
       list({E::start_group(GroupId::None, GroupMode::Flat), E::static_text("a"), E::line(LineMode::SpaceOrBreak),
             E::static_text("b"), E::end(TagKind::Group)}),
       "StartGroup a Space b EndGroup"},
      {"soft vanishes, hard and empty stay",
       list({E::static_text("a"), E::line(LineMode::Soft), E::line(LineMode::Hard), E::line(LineMode::Empty)}),
       "a Hard Empty"},
      {"conditional content for expanded vanishes, nested region and both end tags included",
       list({E::static_text("a"), E::start_conditional_content(expanded), E::static_text("x"),
             E::start_conditional_content(flat), E::static_text("y"), E::end(TagKind::ConditionalContent),
             E::static_text("z"), E::end(TagKind::ConditionalContent), E::static_text("b")}),
       "a b"},
      {"conditional content for flat keeps its content without tags",
       list({E::start_conditional_content(flat), E::static_text("x"), E::line(LineMode::Soft),
             E::end(TagKind::ConditionalContent)}),
       "x"},
      {"best fitting arrives as its first variant without entry tags",
       list({best_of({{E::static_text("a"), E::line(LineMode::SpaceOrBreak), E::static_text("b")},
                      {E::static_text("c"), E::line(LineMode::Hard)}})}),
       "a Space b"},
      {"best fitting inside the first variant of a best fitting",
       list({best_of({{best_of({{E::static_text("a")}, {E::static_text("b")}})}, {E::static_text("c")}})}), "a"},
      {"other tags and elements pass",
       list({E::start(TagKind::Indent), E::start_align(2), E::static_text("a"), E::end(TagKind::Align),
             E::end(TagKind::Indent), E::expand_enclosing()}),
       "StartIndent StartAlign a EndAlign EndIndent Other"},
  };
  // The cases are const and the helper takes its vector by value, so each run moves elements out
  // of a copy and leaves the table intact.
  for (const auto& c : cases) EXPECT_EQ(through_flat_content(c.elements), c.arrives) << c.name;
}

TEST(FlatContentBuffer, SharedListsAreKeptOrCleanedOnce) {
  State state(TestContext{});
  ElementBuffer inner(state);
  // A hard line is left alone by the rewriting, so this list needs no change, while the
  // space-or-break line in the next one forces a new list.
  SharedElements plain(list({E::static_text("a"), E::line(LineMode::Hard)}));
  SharedElements soft(list({E::static_text("a"), E::line(LineMode::SpaceOrBreak), E::static_text("b")}));
  {
    FlatContentBuffer flat(inner);
    flat.write_element(E::shared(plain));
    flat.write_element(E::shared(soft));
    flat.write_element(E::shared(soft));
    const auto written = inner.elements();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0].shared_identity(), plain.identity());  // unchanged: the same list
    EXPECT_NE(written[1].shared_identity(), soft.identity());   // changed: a new list
    EXPECT_EQ(describe(written[1].shared_elements()), "a Space b");
    EXPECT_EQ(written[2].shared_identity(), written[1].shared_identity());  // the cached one
    // One entry for each distinct list written. The unchanged list is cached too, and the second
    // write of the other list adds nothing.
    EXPECT_EQ(flat.interned_cache().size(), 2u);
    // The inner buffer does not count here, because it holds the cleaned list and not this one.
    EXPECT_EQ(soft.use_count(), 2u);  // this handle and the cache
  }
  EXPECT_EQ(soft.use_count(), 1u);  // dropping the buffer released its cache
}

// Cleaning goes from the inside out: in outer_changed the nested y Soft z becomes y z, then the
// outer list's own soft line vanishes, leaving a [y z]. The single cache spans all calls, so what
// one call cleans is there for the next.
TEST(FlattenSharedList, NestedListsAreCleanedThroughTheCache) {
  vesk::InternedCache cache;
  SharedElements inner_clean(list({E::static_text("x")}));
  SharedElements inner_soft(list({E::static_text("y"), E::line(LineMode::Soft), E::static_text("z")}));
  SharedElements outer_same(list({E::static_text("a"), E::shared(inner_clean)}));
  SharedElements outer_changed(list({E::static_text("a"), E::shared(inner_soft), E::line(LineMode::Soft)}));
  EXPECT_EQ(vesk::flatten_shared_list(outer_same, cache), outer_same);
  const SharedElements cleaned = vesk::flatten_shared_list(outer_changed, cache);
  EXPECT_EQ(describe(cleaned.elements()), "a [y z]");
  // The nested list was cleaned on the way through the outer one; asking for it directly must give
  // the same result.
  EXPECT_EQ(cleaned.elements()[1].shared_list(), vesk::flatten_shared_list(inner_soft, cache));
  EXPECT_EQ(vesk::flatten_shared_list(outer_changed, cache), cleaned);
  // A list of soft lines only becomes an empty list.
  SharedElements only_soft(list({E::line(LineMode::Soft)}));
  EXPECT_EQ(vesk::flatten_shared_list(only_soft, cache).size(), 0u);
}

TEST(FlattenSharedList, DeeplyNestedListsNeedNoDeepStack) {
  // 256 KiB over 10000 levels leaves about 26 bytes of stack per level, too little for a function
  // that calls itself for each one. The lists are also released inside this lambda, so their
  // destruction has to get by without deep recursion as well.
  tolvo_test::run_with_stack(256 * 1024, [] {
    E element = E::line(LineMode::SpaceOrBreak);
    // Each round wraps the previous element, so the line ends up in the innermost list and the
    // last list made is the outermost.
    for (int i = 0; i < 10000; ++i) element = E::shared(SharedElements(list({E::static_text("x"), element})));
    vesk::InternedCache cache;
    SharedElements cleaned = vesk::flatten_shared_list(element.shared_list(), cache);
    size_t depth = 0;
    std::span<const E> at = cleaned.elements();
    while (at.size() == 2 && at[1].is(vesk::ElementKind::Shared)) {
      at = at[1].shared_elements();
      ++depth;
    }
    // There are 10000 lists and the walk starts inside the outermost, so 9999 steps lead to the
    // innermost, whose second element is the rewritten line and not another list.
    EXPECT_EQ(depth, 9999u);
    EXPECT_EQ(describe(at), "x Space");
    cache.clear();
  });
}

// A snapshot of this buffer is a position, the number of elements at that time, and restoring it
// drops what was written later. It can therefore only go back, never forward.
TEST(Snapshots, ElementBuffer) {
  State state(TestContext{});
  ElementBuffer buffer(state);
  buffer.write_element(E::static_text("a"));
  const vesk::BufferSnapshot at_one = buffer.snapshot();
  buffer.restore_snapshot(at_one);  // at the current count: nothing changes
  EXPECT_EQ(describe(buffer.elements()), "a");
  buffer.write_element(E::static_text("b"));
  // An element with text of its own, so that restoring also has to drop something other than
  // static text.
  buffer.write_element(E::owned_text("c", vesk::TextWidth::of(1)));
  buffer.restore_snapshot(at_one);
  EXPECT_EQ(describe(buffer.elements()), "a");
  buffer.write_element(E::static_text("d"));
  const vesk::BufferSnapshot at_two = buffer.snapshot();
  buffer.restore_snapshot(vesk::BufferSnapshot::position(0));
  // The snapshot was taken at two elements, a and d, but the buffer has since been emptied, so
  // there is nothing to cut back to.
  EXPECT_EQ(stop_message([&] { buffer.restore_snapshot(at_two); }),
            "Outdated snapshot. This buffer contains fewer elements than at the time the snapshot was taken.\n"
            "Make sure that you take and restore the snapshot in order and that this snapshot belongs to the "
            "current buffer.");
  EXPECT_EQ(stop_message([&] { buffer.restore_snapshot(vesk::BufferSnapshot::any(1)); }),
            "Tried to unwrap Any snapshot as a position.");
}

// The snapshot has to cover both the inner buffer's position and the skip level. The start tag
// written after it opens a skipped region; if only the position were restored, c would be
// swallowed and the text would be just a.
TEST(Snapshots, FlatContentBufferRestoresInnerBufferAndSkipLevel) {
  State state(TestContext{});
  ElementBuffer inner(state);
  FlatContentBuffer flat(inner);
  flat.write_element(E::static_text("a"));
  const vesk::BufferSnapshot snapshot = flat.snapshot();
  flat.write_element(E::static_text("b"));
  flat.write_element(E::start_conditional_content({GroupId::None, PrintMode::Expanded}));
  flat.restore_snapshot(snapshot);
  flat.write_element(E::static_text("c"));  // no longer skipped
  EXPECT_EQ(describe(inner.elements()), "a c");
  EXPECT_EQ(stop_message([&] { flat.restore_snapshot(vesk::BufferSnapshot::position(0)); }),
            "Tried to unwrap Position snapshot as Any snapshot.");
  // An int in an Any snapshot passes the check of the snapshot's kind and is refused for the type
  // it holds. Only the beginning of the message is compared.
  EXPECT_TRUE(stop_message([&] { flat.restore_snapshot(vesk::BufferSnapshot::any(1)); })
                  .starts_with("Tried to unwrap snapshot of type "));
}

// The counter lives in the state, so a fresh state starts again at one. It holds the next id to
// hand out: set to UINT32_MAX, it still yields that id once, and only the following call stops.
TEST(GroupIds, CountFromOneAndStopAtOverflow) {
  State state(TestContext{});
  EXPECT_EQ(vesk::next_group_id(state), GroupId{1});
  EXPECT_EQ(vesk::next_group_id(state), GroupId{2});
  State fresh(TestContext{});
  EXPECT_EQ(vesk::next_group_id(fresh), GroupId{1});
  state.group_id_counter = UINT32_MAX;
  EXPECT_EQ(vesk::next_group_id(state), GroupId{UINT32_MAX});
  EXPECT_EQ(stop_message([&] { vesk::next_group_id(state); }), "Group ID counter overflowed");
}

TEST(Formatter, WritesArgumentsInOrderAndStopsAtTheFirstError) {
  State state(TestContext{});
  ElementBuffer buffer(state);
  Formatter f(buffer);
  auto fail = [](Formatter&) -> FormatResult { return std::unexpected(FormatError::syntax_error("bad")); };
  auto text_b = [](Formatter& g) -> FormatResult {
    g.write_element(E::static_text("b"));
    return {};
  };
  EXPECT_TRUE(f.write_fmt(E::static_text("a"), text_b).has_value());
  // The first b is written before the failure and stays in the buffer, since write_fmt does not
  // roll back; the argument after the failing one is never reached.
  const FormatResult result = f.write_fmt(text_b, fail, E::static_text("never"));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), FormatError::syntax_error("bad"));
  EXPECT_EQ(describe(buffer.elements()), "a b b");
  f.context_mut().depth = 3;
  EXPECT_EQ(buffer.state().context.depth, 3);
}

// A formatter appends straight to an element buffer's vector, but never past
// a buffer that rewrites what it receives; a formatter over a formatter
// reaches the same place.
TEST(Formatter, AppendsDirectlyOnlyWhereTheBufferOnlyAppends) {
  State state(TestContext{});
  ElementBuffer inner(state);
  FlatContentBuffer flat(inner);
  Formatter over_flat(flat);
  over_flat.write_element(E::static_text("a"));
  over_flat.write_element(E::line(LineMode::SpaceOrBreak));
  over_flat.write_element(E::line(LineMode::Soft));
  Formatter over_inner(inner);
  Formatter nested(over_inner);
  nested.write_element(E::static_text("b"));
  over_inner.write_element(E::line(LineMode::Soft));
  EXPECT_EQ(describe(inner.elements()), "a Space b Soft");
  // Null means there is no vector to append to directly, so every write has to go through the
  // flat-content buffer. Otherwise the two lines above would have arrived unchanged.
  EXPECT_EQ(over_flat.appended_vector(), nullptr);
  EXPECT_EQ(nested.appended_vector(), &inner.element_vector());
  // Set through the formatter over the inner buffer and read through the one over the flat-content
  // buffer, as both lead to the same state.
  nested.context_mut().depth = 5;
  EXPECT_EQ(over_flat.context().depth, 5);
}

// The result has two layers: the outer one tells whether formatting failed, the inner one is empty
// when the content wrote nothing. A single element comes back as it is, and only two or more are
// wrapped in a shared list.
TEST(Intern, NothingOneElementOrASharedList) {
  State state(TestContext{});
  ElementBuffer buffer(state);
  Formatter f(buffer);
  auto nothing = [](Formatter&) -> FormatResult { return {}; };
  auto one = [](Formatter& g) -> FormatResult { return g.write_fmt(E::static_text("a")); };
  auto two = [](Formatter& g) -> FormatResult { return g.write_fmt(E::static_text("a"), E::space()); };
  auto fails = [](Formatter& g) -> FormatResult {
    g.write_element(E::static_text("a"));
    return std::unexpected(FormatError{FormatError::PoorLayout{}});
  };
  auto none = vesk::intern(f, nothing);
  ASSERT_TRUE(none.has_value());
  EXPECT_FALSE(none->has_value());
  auto single = vesk::intern(f, one);
  ASSERT_TRUE(single.has_value() && single->has_value());
  EXPECT_TRUE((*single)->is(vesk::ElementKind::StaticText));
  EXPECT_EQ((*single)->text(), "a");
  auto several = vesk::intern(f, two);
  ASSERT_TRUE(several.has_value() && several->has_value());
  // The two dereferences go through the result and the optional; the span of one element lets
  // describe show the shared list's brackets.
  EXPECT_EQ(describe(std::span<const E>(&**several, 1)), "[a Space]");
  EXPECT_FALSE(vesk::intern(f, fails).has_value());
  // The content is collected apart from the formatter's buffer, even the a written before the
  // failure. Interning only returns the element, and writing it is up to the caller.
  EXPECT_TRUE(buffer.elements().empty());
}

TEST(FormatBestFitting, WritesAllVariantsIntoOneElement) {
  State state(TestContext{});
  ElementBuffer buffer(state);
  Formatter f(buffer);
  auto flat = [](Formatter& g) -> FormatResult { return g.write_fmt(E::static_text("a")); };
  auto expanded = [](Formatter& g) -> FormatResult {
    return g.write_fmt(E::static_text("b"), E::line(LineMode::Hard), E::static_text("c"));
  };
  ASSERT_TRUE(vesk::format_best_fitting(f, BestFittingMode::EveryLineFits, flat, expanded).has_value());
  ASSERT_EQ(buffer.elements().size(), 1u);
  const E& best = buffer.elements()[0];
  EXPECT_EQ(best.best_fitting_mode(), BestFittingMode::EveryLineFits);
  // The entry tags come from format_best_fitting, as the contents write none, and the variants
  // keep the order of the arguments.
  EXPECT_EQ(describe(best.variants()),
            "StartBestFittingEntry a EndBestFittingEntry StartBestFittingEntry b Hard c EndBestFittingEntry");
  auto fails = [](Formatter&) -> FormatResult { return std::unexpected(FormatError::syntax_error("x")); };
  // The first variant formats without error before the second one fails, yet no part of it may
  // reach the buffer.
  EXPECT_FALSE(vesk::format_best_fitting(f, BestFittingMode::FirstLineFits, flat, fails).has_value());
  EXPECT_EQ(buffer.elements().size(), 1u);  // nothing written on failure
}

TEST(MemoizedContent, FormatsOnceAndSharesTheResult) {
  State state(TestContext{});
  ElementBuffer buffer(state);
  Formatter f(buffer);
  int runs = 0;
  auto content = [&runs](Formatter& g) -> FormatResult {
    ++runs;
    return g.write_fmt(E::static_text("a"), E::line(LineMode::SpaceOrBreak), E::static_text("b"));
  };
  vesk::MemoizedContent<TestContext, decltype(content)> memoized(content);
  EXPECT_EQ(runs, 0);  // nothing is formatted before the first use
  ASSERT_TRUE(f.write_fmt(memoized, memoized).has_value());
  ASSERT_TRUE(vesk::write_memoized(memoized, f).has_value());
  EXPECT_EQ(runs, 1);
  // Three writes give three elements. The content also has three elements, but each write adds a
  // single shared list, which the identity check below confirms.
  ASSERT_EQ(buffer.elements().size(), 3u);
  EXPECT_EQ(buffer.elements()[0].shared_identity(), buffer.elements()[2].shared_identity());

  int failures = 0;
  auto failing = [&failures](Formatter&) -> FormatResult {
    ++failures;
    return std::unexpected(FormatError::syntax_error("once"));
  };
  vesk::MemoizedContent<TestContext, decltype(failing)> failed(failing);
  EXPECT_EQ(f.write_fmt(failed).error(), FormatError::syntax_error("once"));
  EXPECT_EQ(f.write_fmt(failed).error(), FormatError::syntax_error("once"));  // every writer gets the error
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(state.memoized_fills, 2u);  // one fill per content, whatever its result
}

// The object is const and still remembers that it was written. A second write stops instead of
// returning an error, so there is no result to look at.
TEST(FormatOnce, WritesOnceAndStopsWhenWrittenAgain) {
  State state(TestContext{});
  ElementBuffer buffer(state);
  Formatter f(buffer);
  auto content = [](Formatter& g) -> FormatResult { return g.write_fmt(E::static_text("a")); };
  const vesk::FormatOnce<TestContext, decltype(content)> once(content);
  ASSERT_TRUE(f.write_fmt(once).has_value());
  EXPECT_EQ(buffer.elements().size(), 1u);
  EXPECT_EQ(stop_message([&] { (void)f.write_fmt(once); }),
            "Tried to format a `format_once` at least twice. This is not allowed. You may want to use "
            "`format_with` or `format.memoized` instead.");
}

}  // namespace
