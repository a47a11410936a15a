// SharedSourceSlice: text, sharing and the checked invariants.
#include "vesk_fluent/shared_source_slice.h"

#include <gtest/gtest.h>

#include "vesk_support/stop.h"

namespace vesk::fluent {
namespace {

TEST(SharedSourceSlice, WholeTextAndSubSlicesShareOneBuffer) {
  SharedSourceSlice whole = source_slice_from_str("hello wörld");
  EXPECT_EQ(whole.start(), 0u);
  EXPECT_EQ(whole.end(), 12u);
  EXPECT_EQ(whole.base(), 0u);
  EXPECT_EQ(whole.text(), "hello wörld");

  SharedSourceSlice word = whole.sub(6, 12);
  EXPECT_EQ(word.text(), "wörld");
  EXPECT_EQ(word.buffer().get(), whole.buffer().get());
  SharedSourceSlice copy = word;
  EXPECT_EQ(copy.buffer().get(), whole.buffer().get());
  // Each slice owns the buffer: it outlives the slices it was cut from,
  // through copies, moves and assignments.
  whole = SharedSourceSlice();
  word = std::move(copy);
  SharedSourceSlice assigned;
  assigned = word;
  word = SharedSourceSlice();
  EXPECT_EQ(assigned.text(), "wörld");
  EXPECT_EQ(assigned.buffer()->size(), 12u);
}

TEST(SharedSourceSlice, SetRangeMovesTheEndsOverTheSameBuffer) {
  SharedSourceSlice whole = source_slice_from_str("hello wörld");
  SharedSourceSlice word = whole;
  word.set_range(6, 12);
  EXPECT_EQ(word.text(), "wörld");
  EXPECT_EQ(word.buffer().get(), whole.buffer().get());
  // Still one owner of the buffer, once the slice it was copied from goes.
  whole = SharedSourceSlice();
  word.set_range(0, 5);
  EXPECT_EQ(word.text(), "hello");
  EXPECT_EQ(word.buffer()->size(), 12u);
}

TEST(SharedSourceSlice, BufferWithBaseKeepsAbsoluteOffsets) {
  // A buffer holding the source from offset 10 on, as a slice read back
  // from a link unit has.
  SharedSourceSlice read(std::make_shared<const std::string>("abc"), 10, 13, 10);
  EXPECT_EQ(read.text(), "abc");
  EXPECT_EQ(read.sub(11, 12).text(), "b");
}

TEST(SharedSourceSlice, EqualityComparesTextAndRangeNotBuffers) {
  SharedSourceSlice a = source_slice_from_str("ab").sub(0, 1);
  SharedSourceSlice b = source_slice_from_str("ax").sub(0, 1);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, source_slice_from_str("xa").sub(1, 2));
  EXPECT_NE(a, source_slice_from_str("b").sub(0, 1));
  EXPECT_EQ(SharedSourceSlice(), source_slice_from_str(""));
}

TEST(SharedSourceSlice, BrokenInvariantsStop) {
  SharedSourceSlice whole = source_slice_from_str("é!");
  struct Case {
    SharedSourceSlice slice;
    const char* message;
  } cases[] = {
      {whole.sub(0, 4), "source slice out of its buffer"},
      {whole.sub(2, 1), "source slice out of its buffer"},
      {SharedSourceSlice(whole.buffer(), 0, 1, 1), "source slice out of its buffer"},
      {whole.sub(1, 3), "source slice splits a character"},
      {[&] {
         SharedSourceSlice moved = whole;
         moved.set_range(0, 4);
         return moved;
       }(),
       "source slice out of its buffer"},
      {whole.sub(0, 1), "source slice splits a character"},
  };
  for (const Case& c : cases) {
    try {
      (void)c.slice.text();
      ADD_FAILURE() << "no stop for " << c.slice.start() << ".." << c.slice.end();
    } catch (const InternalStop& stop) {
      EXPECT_EQ(stop.message(), c.message);
    }
  }
  EXPECT_EQ(whole.sub(0, 2).text(), "é");
}

}  // namespace
}  // namespace vesk::fluent
