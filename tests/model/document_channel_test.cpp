// Tests of document channel records: checks, display info and content revisions.
#include "model/document_channel.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

namespace kestro {
namespace {

// Square and 8-bit gray, the one format the channel constructor accepts in these tests.
PixelBuffer gray(int size = 2) { return PixelBuffer(size, size, PixelFormat::gray8()); }

// The first call is wrong in both id and format and must report the id; the second has a usable
// id, so the format error comes through.
TEST(DocumentChannel, ConstructorChecksIdThenFormat) {
  try {
    DocumentChannel(0, "x", DocumentChannelKind::alpha, PixelBuffer(1, 1, PixelFormat::rgba8()));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Document channel id 0 is reserved");
  }
  try {
    DocumentChannel(5, "x", DocumentChannelKind::alpha, PixelBuffer(1, 1, PixelFormat::rgba8()));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Document channels must use 8-bit grayscale pixels");
  }
}

// Both kinds start as red at half opacity. They differ in the last field, which is 0 for an alpha
// channel and 2 for a spot channel.
TEST(DocumentChannel, DisplayInfoDefaultsByKind) {
  const DocumentChannel alpha(1, "Alpha 1", DocumentChannelKind::alpha, gray());
  const DocumentChannel spot(2, "Spot", DocumentChannelKind::spot, gray());
  EXPECT_EQ(alpha.display_info(), (DocumentChannelDisplayInfo{{255, 0, 0}, 0.5f, 0}));
  EXPECT_EQ(spot.display_info(), (DocumentChannelDisplayInfo{{255, 0, 0}, 0.5f, 2}));
  // Two fresh channels already have different revisions, so a revision seen on one channel is not
  // mistaken for the state of the other.
  EXPECT_NE(alpha.content_revision(), spot.content_revision());
}

TEST(DocumentChannel, EveryMutationDrawsANewRevision) {
  DocumentChannel channel(1, "Alpha 1", DocumentChannelKind::alpha, gray());
  std::uint64_t last = channel.content_revision();
  // Compares with the revision seen by the previous call and then stores the present one, so each
  // call answers for just the steps since the last.
  const auto advanced = [&] {
    const bool grew = channel.content_revision() > last;
    last = channel.content_revision();
    return grew;
  };
  // Asking a non-const channel for its pixels counts as a change even if nothing is written,
  // because the caller gets write access that the channel cannot watch.
  channel.pixels();
  EXPECT_TRUE(advanced());
  // The same name still draws a new revision: this setter does not compare old and new.
  channel.set_name("Alpha 1");
  EXPECT_TRUE(advanced());
  channel.mark_changed();
  EXPECT_TRUE(advanced());
  channel.set_photoshop_identifier(7);
  EXPECT_TRUE(advanced());
  channel.set_raw_photoshop_display_info({1, 2, 3});
  EXPECT_TRUE(advanced());
  // A refused buffer leaves the revision alone, which shows that the format is tested before
  // anything is changed.
  EXPECT_THROW(channel.set_pixels(PixelBuffer(2, 2, PixelFormat::rgb8())), std::invalid_argument);
  EXPECT_FALSE(advanced());
  // A channel on its own accepts a new size; matching the canvas is tested when a document takes
  // the channel.
  channel.set_pixels(gray(3));
  EXPECT_TRUE(advanced());
}

TEST(DocumentChannel, SetDisplayInfoRefusesBadOpacityAndDropsTheRawRecord) {
  DocumentChannel channel(1, "Alpha 1", DocumentChannelKind::alpha, gray());
  channel.set_raw_photoshop_display_info({1, 2, 3});
  // The values lie just above the range, below it, and outside ordinary numbers. NaN needs its own
  // case because it compares false with both limits, so a test for "below 0 or above 1" alone
  // would let it through.
  for (float opacity : {1.0001f, -0.5f, std::numeric_limits<float>::infinity(),
                        std::numeric_limits<float>::quiet_NaN()}) {
    SCOPED_TRACE(opacity);
    try {
      channel.set_display_info({{0, 0, 255}, opacity, 0});
      FAIL();
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(),
                   "Document channel display opacity must be in the inclusive range [0, 1]");
    }
    // The raw record survives a refused call with its three bytes.
    EXPECT_EQ(channel.raw_photoshop_display_info().size(), 3u);
  }
  // Once new display info is accepted, the raw record no longer describes the channel and is
  // dropped.
  channel.set_display_info({{0, 0, 255}, 0.25f, 1});
  EXPECT_TRUE(channel.raw_photoshop_display_info().empty());
  EXPECT_EQ(channel.display_info().opacity, 0.25f);
}

}  // namespace
}  // namespace kestro
