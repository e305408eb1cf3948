// Tests of a document's channel list: checks, the channel limit, ids, order and names.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>

#include "model/document.h"

namespace kestro {
namespace {

// The defaults make a channel that fits the 4 x 4 documents below; pass another size to provoke a
// mismatch.
DocumentChannel channel(std::uint64_t id, std::string name = "c", int size = 4) {
  return DocumentChannel(id, std::move(name), DocumentChannelKind::alpha,
                         PixelBuffer(size, size, PixelFormat::gray8()));
}

// Joins the ids without a separator, so it is readable only for ids below 10.
std::string order(const Document& document) {
  std::string text;
  for (const DocumentChannel& c : document.channels()) text += std::to_string(c.id());
  return text;
}

TEST(DocumentChannels, AddChecksInOrder) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_channel(channel(1));
  // Made valid on purpose, since the constructor would refuse colour pixels; the wrong format is
  // brought in later through pixels().
  DocumentChannel colour(2, "c", DocumentChannelKind::alpha, PixelBuffer(4, 4, PixelFormat::gray8()));
  struct Case {
    const char* name;
    DocumentChannel candidate;
    const char* message;
  };
  // The first candidate has both a taken id and a wrong size of 9, and the id message must win.
  // The second has a free id, so its size is what gets refused.
  const Case cases[] = {
      {"duplicate id", channel(1, "c", 9), "Document channel ids must be unique"},
      {"wrong size", channel(2, "c", 3), "Document channels must match document dimensions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      document.add_channel(c.candidate);
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  // A channel whose pixels were swapped for colour ones after construction is refused.
  colour.pixels() = PixelBuffer(4, 4, PixelFormat::rgba8());
  // The constructor's format test is not enough, because pixels() hands out a writable buffer; the
  // document therefore tests the format again on adding.
  try {
    document.add_channel(colour);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Document channels must use 8-bit grayscale pixels");
  }
  // Just the first channel is in the list: the three refused ones left nothing behind.
  EXPECT_EQ(document.channels().size(), 1u);
}

// Colour channels and saved channels share a limit of 56. RGB leaves 56 - 3 = 53, gray 55 and
// four-colour 52. The alpha of the rgba8 document does not count here.
TEST(DocumentChannels, ChannelLimitDependsOnTheColourModel) {
  const struct {
    PixelFormat format;
    int limit;
  } cases[] = {
      {PixelFormat::rgba8(), 53},
      {PixelFormat::gray8(), 55},
      {{ColorModel::four_color, BitDepth::u8, 4}, 52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    Document document(1, 1, c.format);
    EXPECT_EQ(document.maximum_saved_channel_count(false), c.limit);
    // Passing true sets one more channel aside, so the maximum falls by one.
    EXPECT_EQ(document.maximum_saved_channel_count(true), c.limit - 1);
    for (int i = 0; i < c.limit; ++i) document.add_channel(channel(document.allocate_channel_id(), "c", 1));
    try {
      // The id is unused and the size fits the 1 x 1 canvas, so the limit is the one thing left to
      // refuse it.
      document.add_channel(channel(1000, "c", 1));
      FAIL();
    } catch (const std::length_error& e) {
      EXPECT_STREQ(e.what(), "Document has reached Photoshop's 56-channel limit");
    }
  }
}

// Adding id 9 moves the counter on, so the next id is 10. Then 11 is taken by hand and the
// following call gives 12.
TEST(DocumentChannels, IdAllocationSkipsUsedIdsAndZero) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_channel(channel(9));
  EXPECT_EQ(document.allocate_channel_id(), 10u);
  document.add_channel(channel(11));
  EXPECT_EQ(document.allocate_channel_id(), 12u);

  Document wrapping(4, 4, PixelFormat::rgba8());
  wrapping.add_channel(channel(1));
  // The largest id has no successor: adding 1 wraps to 0, which is reserved, and the search goes
  // on from there.
  wrapping.add_channel(channel(std::numeric_limits<std::uint64_t>::max()));
  EXPECT_EQ(wrapping.allocate_channel_id(), 2u);  // the counter went round to 1, which is taken
}

TEST(DocumentChannels, ReorderRenameAndRemove) {
  Document document(4, 4, PixelFormat::rgba8());
  for (std::uint64_t id : {1, 2, 3}) document.add_channel(channel(id));
  try {
    // An index of 3 is one past the end of three channels. It throws although id 99 does not exist
    // either, so the index is tested before the id; with a valid index the unknown id just gives
    // false.
    document.reorder_channel(99, 3);
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Document channel reorder index is out of range");
  }
  EXPECT_FALSE(document.reorder_channel(99, 0));
  // The index is the channel's place after the move. Moving 1 to index 2 puts it last, giving 231.
  EXPECT_TRUE(document.reorder_channel(1, 2));
  EXPECT_EQ(order(document), "231");
  EXPECT_TRUE(document.reorder_channel(1, 0));
  EXPECT_EQ(order(document), "123");
  // Moving a channel to the place it already has still succeeds; false is kept for an unknown id.
  EXPECT_TRUE(document.reorder_channel(2, 1));
  EXPECT_EQ(order(document), "123");

  // Read before the rename so that the later comparison shows the new name also raised the content
  // revision.
  const std::uint64_t revision = document.find_channel(2)->content_revision();
  EXPECT_TRUE(document.rename_channel(2, "Mask"));
  EXPECT_EQ(document.find_channel(2)->name(), "Mask");
  EXPECT_GT(document.find_channel(2)->content_revision(), revision);
  EXPECT_FALSE(document.rename_channel(8, "x"));

  EXPECT_TRUE(document.remove_channel(2));
  // A second removal of the same id reports false and does not throw.
  EXPECT_FALSE(document.remove_channel(2));
  EXPECT_EQ(order(document), "13");
}

// The name is the lowest unused number, not the channel count plus one. With only "Alpha 2"
// present the answer is still "Alpha 1"; with both taken it is "Alpha 3".
TEST(DocumentChannels, NextAlphaChannelNameTakesTheFirstFreeNumber) {
  Document document(4, 4, PixelFormat::rgba8());
  EXPECT_EQ(document.next_alpha_channel_name(), "Alpha 1");
  document.add_channel(channel(1, "Alpha 2"));
  EXPECT_EQ(document.next_alpha_channel_name(), "Alpha 1");
  document.add_channel(channel(2, "Alpha 1"));
  EXPECT_EQ(document.next_alpha_channel_name(), "Alpha 3");
}

}  // namespace
}  // namespace kestro
