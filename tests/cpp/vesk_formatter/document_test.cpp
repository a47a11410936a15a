// The document model: element payloads, copies and shared lists,
// `forces_break`, the best-fitting variant lookups and source slices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../vesk_source_file/stop_message.h"
#include "test_support/small_stack.h"
#include "vesk_formatter/format_element.h"
#include "vesk_formatter/source_code.h"

namespace {

using vesk::BestFittingMode;
using vesk::FormatElement;
using vesk::GroupId;
using vesk::GroupMode;
using vesk::LineMode;
using vesk::SharedElements;
using vesk::TagKind;
using vesk_test::stop_message;
using E = FormatElement;

// Exercises the document model by building small element lists by hand, then reading payloads
// back, copying and moving elements, and asking whether a list forces a break or which variant is
// flattest or widest. One helper turns a brace list into a vector, and another wraps each variant
// in entry tags before making a best-fitting element. Shared lists are told apart by identity and
// use count, not by content. Calls that break a precondition are compared with the exact message
// stop_message returns.
std::vector<E> list(std::initializer_list<E> elements) { return std::vector<E>(elements); }

// Flattens the variants into one list, each between its own entry tags, since that is the form
// best_fitting takes. Variants of one element each therefore put their contents at indexes 1, 4, 7
// and so on. The parameter is taken by value so that its elements can be moved out.
E variants_element(std::vector<std::vector<E>> variants, BestFittingMode mode = BestFittingMode::FirstLineFits) {
  std::vector<E> all;
  for (auto& v : variants) {
    all.push_back(E::start(TagKind::BestFittingEntry));
    for (auto& e : v) all.push_back(std::move(e));
    all.push_back(E::end(TagKind::BestFittingEntry));
  }
  return E::best_fitting(std::move(all), mode);
}

TEST(FormatElement, TagNumbersAndPayloads) {
  // The exact numbers are pinned. The end tag of a group is one above its start tag, 6 and 7, so
  // renumbering the kinds fails here.
  EXPECT_EQ(E::start_group(GroupId{7}, GroupMode::Expand).tag_number(), 6);
  EXPECT_EQ(E::end(TagKind::Group).tag_number(), 7);
  EXPECT_EQ(E::start(TagKind::BestFittingEntry).tag_number(), 26);
  EXPECT_EQ(E::end(TagKind::BestFitParenthesize).tag_number(), 29);
  const E group = E::start_group(GroupId{7}, GroupMode::Expand);
  EXPECT_TRUE(group.is_start(TagKind::Group));
  EXPECT_FALSE(group.is_end(TagKind::Group));
  EXPECT_EQ(group.group_id(), GroupId{7});
  EXPECT_EQ(group.group_mode(), GroupMode::Expand);
  const E fits = E::start_fits_expanded(vesk::Condition{GroupId{3}, vesk::PrintMode::Expanded}, false);
  ASSERT_TRUE(fits.fits_expanded_condition().has_value());
  EXPECT_EQ(fits.fits_expanded_condition()->group, GroupId{3});
  EXPECT_EQ(fits.fits_expanded_condition()->mode, vesk::PrintMode::Expanded);
  EXPECT_FALSE(fits.propagate_expand());
  // The element is const and the setter still works: this flag can change after construction, even
  // through read-only access.
  fits.set_propagate_expand();
  EXPECT_TRUE(fits.propagate_expand());
  EXPECT_FALSE(E::start_fits_expanded(std::nullopt, true).fits_expanded_condition().has_value());
  // The value needs 37 bits, so a label cut to 32 bits would not compare equal.
  EXPECT_EQ(E::start_labelled(0x1234567890ULL).label(), 0x1234567890ULL);
  const E verbatim = E::start_verbatim(2, 40);
  EXPECT_EQ(verbatim.verbatim_kind(), 2u);
  EXPECT_EQ(verbatim.verbatim_length(), 40u);
  EXPECT_EQ(E::start_align(3).align_count(), 3);
  EXPECT_EQ(E::start_line_suffix(10).reserved_width(), 10u);
  EXPECT_EQ(E::source_code_slice({3, 8}, vesk::TextWidth::of(5)).slice(), (vesk::SourceCodeSlice{3, 8}));
  EXPECT_EQ(vesk::tag_kind_name(TagKind::BestFitParenthesize), "BestFitParenthesize");
  EXPECT_EQ(vesk::tag_kind_name(TagKind::IndentIfGroupBreaks), "IndentIfGroupBreaks");
}

TEST(FormatElement, CopiesOwnTextAndVariantsAndShareLists) {
  // Six bytes but five columns, because the two bytes of the accented letter form one character.
  // The width check below would catch a width taken from the byte count.
  const E text = E::owned_text("na\xC3\xAFve", vesk::text_width("na\xC3\xAFve", 4));
  const E text_copy = text;
  EXPECT_EQ(text_copy.text(), "na\xC3\xAFve");
  // Different addresses show that the copy has its own bytes.
  EXPECT_NE(text_copy.text().data(), text.text().data());
  EXPECT_EQ(text_copy.width().width(), 5u);

  SharedElements shared(list({E::static_text("a"), E::line(LineMode::Hard)}));
  const E one = E::shared(shared);
  const E two = one;
  // Three handles share the list here: `shared`, `one` and `two`.
  EXPECT_EQ(shared.use_count(), 3u);
  EXPECT_EQ(two.shared_identity(), shared.identity());
  EXPECT_EQ(two.shared_list(), shared);
  EXPECT_NE(SharedElements(list({E::static_text("a")})), shared);  // same content, another list

  const E best = variants_element({{E::static_text("a")}, {E::shared(shared)}});
  const E best_copy = best;
  EXPECT_NE(best_copy.variants().data(), best.variants().data());
  ASSERT_EQ(best_copy.variants().size(), 6u);
  // Index 4 is the second variant's content: start, text and end take 0 to 2, and the second start
  // tag takes 3. Copying the best-fitting element copied its variant list, but the shared list
  // inside is still the same one.
  EXPECT_EQ(best_copy.variants()[4].shared_identity(), shared.identity());
  // The three handles from above plus one inside `best` and one inside `best_copy`.
  EXPECT_EQ(shared.use_count(), 5u);
}

// Short texts live inside the element and long ones on the heap: copies,
// moves and assignments across that boundary keep every byte, and the
// element owns its text (the caller's buffer may change afterwards).
// Owned and static texts up to 8 bytes live in the element, longer ones
// elsewhere (owned ones on the heap with their length in front of them).
TEST(FormatElement, TextsOfEveryLengthAroundTheInlineCapacitySurviveCopiesAndMoves) {
  static_assert(sizeof(E) == 16);
  // Lengths on both sides of 8, where storage switches from inline to outside the element, and of
  // 16, the size of the element itself, with empty and clearly long texts at the ends.
  for (size_t length : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{15}, size_t{16}, size_t{17},
                        size_t{40}}) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    const std::string expected = text;
    E element = E::owned_text(text, vesk::TextWidth::of(length));
    // Overwrites the caller's buffer after the element was built. An element that only pointed
    // into it would now read as `#` characters.
    text.assign(length, '#');
    EXPECT_EQ(element.text(), expected) << length;
    EXPECT_EQ(element.width().width(), length);
    EXPECT_EQ(element.is_inline_text(), length <= E::kInlineTextCapacity) << length;

    const E copy = element;
    EXPECT_EQ(copy.text(), expected) << length;
    E moved = std::move(element);
    EXPECT_EQ(moved.text(), expected) << length;
    // Starts from a 30-byte heap text so that the assignment has to replace owned storage. The
    // later assignment of `z` goes back to an inline text, and `copy` must keep its bytes through
    // both.
    E assigned = E::owned_text(std::string(30, 'x'), vesk::TextWidth::of(30));
    assigned = copy;
    EXPECT_EQ(assigned.text(), expected) << length;
    assigned = E::owned_text("z", vesk::TextWidth::of(1));
    EXPECT_EQ(assigned.text(), "z");
    EXPECT_EQ(copy.text(), expected) << length;

    // A static text: the same bytes, as wide as long, whether copied in or
    // referred to.
    const E fixed = E::static_text(expected);
    E fixed_copy = fixed;
    const E fixed_moved = std::move(fixed_copy);
    // Checks the original, which was copied from, and the element that went through a copy and
    // then a move.
    for (const E* e : {&fixed, &fixed_moved}) {
      EXPECT_EQ(e->text(), expected) << length;
      EXPECT_EQ(e->width().width(), length) << length;
      EXPECT_EQ(e->is_inline_text(), length <= E::kInlineTextCapacity) << length;
    }
  }
}

TEST(FormatElement, ModeSetThroughOneUseOfASharedListIsSeenByEveryUse) {
  SharedElements shared(list({E::start_group(GroupId::None, GroupMode::Flat), E::end(TagKind::Group)}));
  const E a = E::shared(shared);
  const E b = E::shared(shared);
  // The mode is set through `a`, itself const, and read through `b`. Both handles lead to the same
  // stored elements, so the change is not confined to one use.
  a.shared_elements()[0].set_group_mode(GroupMode::ExpandedByContent);
  EXPECT_EQ(b.shared_elements()[0].group_mode(), GroupMode::ExpandedByContent);
}

// A hard or empty line, an expand element, multi-line content or a group already expanded forces a
// break. Content between line suffix or fits-expanded tags does not count, and a best-fitting
// element is judged by its first variant. The unmatched end tag row guards the depth counter: if
// it went below 0, the hard line after it could be missed.
TEST(ForcesBreak, Table) {
  const struct {
    const char* name;
    std::vector<E> elements;
    bool breaks;
  } cases[] = {
      {"empty", {}, false},
      {"tokens and soft lines",
       list({E::static_text("a"), E::space(), E::line(LineMode::Soft), E::line(LineMode::SpaceOrBreak),
             E::source_marker(3), E::flush_line_suffixes()}),
       false},
      {"hard line", list({E::static_text("a"), E::line(LineMode::Hard)}), true},
      {"empty line", list({E::line(LineMode::Empty)}), true},
      {"expand enclosing", list({E::expand_enclosing()}), true},
      {"multi-line text", list({E::owned_text("a\nb", vesk::TextWidth::spans_lines())}), true},
      {"multi-line slice", list({E::source_code_slice({0, 3}, vesk::TextWidth::spans_lines())}), true},
      {"line suffix hides a hard line",
       list({E::start_line_suffix(0), E::line(LineMode::Hard), E::end(TagKind::LineSuffix)}), false},
      {"fits expanded hides a hard line",
       list({E::start_fits_expanded(std::nullopt, false), E::expand_enclosing(), E::end(TagKind::FitsExpanded)}),
       false},
      {"group written expanded", list({E::start_group(GroupId::None, GroupMode::Expand), E::end(TagKind::Group)}),
       true},
      {"flat group", list({E::start_group(GroupId::None, GroupMode::Flat), E::end(TagKind::Group)}), false},
      {"extra end of a line suffix keeps the depth at 0",
       list({E::end(TagKind::LineSuffix), E::line(LineMode::Hard)}), true},
      {"best fitting with a hard line in its last variant only",
       list({variants_element({{E::static_text("a")}, {E::static_text("b"), E::line(LineMode::Hard)}})}), false},
      {"best fitting with a hard line in its first variant",
       list({variants_element({{E::line(LineMode::Hard)}, {E::static_text("b")}})}), true},
      {"shared list with a hard line",
       list({E::shared(SharedElements(list({E::static_text("a"), E::line(LineMode::Hard)})))}), true},
      {"shared list without", list({E::shared(SharedElements(list({E::static_text("a")}))), E::static_text("b")}),
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(vesk::forces_break(c.elements), c.breaks) << c.name;
}

// Shared lists nested `depth` deep around `innermost`.
E nested_shared(size_t depth, E innermost) {
  E element = std::move(innermost);
  // Each round wraps the current element in a new two-element list, so a walk has to pass through
  // all levels to reach `innermost`. Depth 0 returns it unwrapped.
  for (size_t i = 0; i < depth; ++i) element = E::shared(SharedElements(list({E::static_text("x"), element})));
  return element;
}

TEST(ForcesBreak, DeeplyNestedSharedListsAndTheirReleaseNeedNoDeepStack) {
  // 256 KiB over 10000 levels leaves about 26 bytes per level, too little for a call frame at each
  // one. A recursive walk or release would overflow this stack.
  tolvo_test::run_with_stack(256 * 1024, [] {
    // The only hard line sits at the very bottom, so the answer true requires walking the full
    // depth.
    const std::vector<E> breaking = {nested_shared(10000, E::line(LineMode::Hard))};
    EXPECT_TRUE(vesk::forces_break(breaking));
    std::vector<E> flat = {nested_shared(10000, E::static_text("y"))};
    EXPECT_FALSE(vesk::forces_break(flat));
    flat.clear();  // releasing the nested lists must not recurse either
    EXPECT_TRUE(flat.empty());
  });
}

TEST(BestFittingVariants, FlattestAndWidest) {
  const E best = variants_element({{E::static_text("a")}, {E::static_text("b")}, {E::static_text("c")}});
  const auto flattest = vesk::flattest_variant(best.variants());
  // The result includes the entry tags, hence 3 elements for one text.
  ASSERT_EQ(flattest.size(), 3u);
  EXPECT_TRUE(flattest.front().is_start(TagKind::BestFittingEntry));
  EXPECT_EQ(flattest[1].text(), "a");
  EXPECT_TRUE(flattest.back().is_end(TagKind::BestFittingEntry));
  const auto widest = vesk::widest_variant(best.variants());
  ASSERT_EQ(widest.size(), 3u);
  EXPECT_EQ(widest[1].text(), "c");

  // A plain list with a single variant, passed directly to both lookups; each requires at least
  // two.
  const std::vector<E> one = {E::start(TagKind::BestFittingEntry), E::static_text("a"),
                              E::end(TagKind::BestFittingEntry)};
  EXPECT_EQ(stop_message([&] { vesk::flattest_variant(one); }),
            "Requires at least the least expanded and most expanded variants");
  EXPECT_EQ(stop_message([&] { vesk::widest_variant(one); }),
            "Requires at least the least expanded and most expanded variants");
}

TEST(SourceCodeSlice, ChecksRangeAndCharBoundaries) {
  const std::string_view source = "a\xC3\xA9";  // "aé", 3 bytes
  EXPECT_EQ(stop_message([&] { vesk::source_code_slice(source, vesk::TextRange(0, 9)); }),
            "Range end 9 out of bounds 3.");
  // Byte 0 is `a`, and bytes 1 and 2 form the accented letter. Offset 2 falls inside that letter,
  // so it is refused both as a start and, below, as an end.
  EXPECT_EQ(stop_message([&] { vesk::source_code_slice(source, vesk::TextRange(2, 3)); }),
            "The range start position 2 is not a char boundary.");
  EXPECT_EQ(stop_message([&] { vesk::source_code_slice(source, vesk::TextRange(0, 2)); }),
            "The range end position 2 is not a char boundary.");
  // An empty range at the very end is valid: 3 equals the source length and counts as a boundary.
  const vesk::SourceCodeSlice empty = vesk::source_code_slice(source, vesk::TextRange(3, 3));
  EXPECT_EQ(vesk::source_code_slice_text(empty, source), "");
  EXPECT_EQ(vesk::source_code_slice_text(vesk::source_code_slice(source, vesk::TextRange(1, 3)), source),
            "\xC3\xA9");
  // This slice is written by hand and so skipped the check made on creation. Its end, 4, exceeds
  // the 3 bytes of source, which is caught when the text is read.
  EXPECT_EQ(stop_message([&] { vesk::source_code_slice_text({0, 4}, source); }),
            "The range of this slice is out of bounds. Did you provide the correct source code for this slice?");
  EXPECT_EQ(vesk::debug_text(vesk::SourceCodeSlice{3, 8}), "SourceCodeSlice(3..8)");
}

}  // namespace
