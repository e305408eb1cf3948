// Tests of the pattern store: which tiles can be drawn, lookups and adoption.
#include "model/pattern_store.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

namespace kestro {
namespace {

// Checks which tiles count as unrenderable and how adoption uses that to settle two resources with
// the same id. The helper sets every byte to one value, so a fill of 0 makes an rgba8 tile fully
// transparent.
PixelBuffer tile(int width, int height, PixelFormat format, std::uint8_t fill) {
  PixelBuffer buffer(width, height, format);
  buffer.clear(fill);
  return buffer;
}

TEST(PatternStore, UnrenderableTiles) {
  // Size and alpha both matter: a transparent tile is unrenderable at 1 x 1 but not at 2 x 1, and
  // a 1 x 1 rgb8 tile of zeros passes because it has no alpha channel.
  const struct {
    const char* name;
    PixelBuffer tile;
    bool unrenderable;
  } cases[] = {
      {"empty", PixelBuffer(), true},
      {"1 x 1 transparent rgba8", tile(1, 1, PixelFormat::rgba8(), 0), true},
      {"1 x 1 with alpha 1", tile(1, 1, PixelFormat::rgba8(), 1), false},
      {"1 x 1 rgb8", tile(1, 1, PixelFormat::rgb8(), 0), false},
      {"2 x 1 transparent", tile(2, 1, PixelFormat::rgba8(), 0), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pattern_tile_is_unrenderable(c.tile), c.unrenderable);
  }
}

TEST(PatternStore, TheFirstRenderableImageOfAnIdWins) {
  const PatternResource placeholder{"p", "placeholder", tile(1, 1, PixelFormat::rgba8(), 0), 1};
  const PatternResource image{"p", "image", tile(2, 2, PixelFormat::rgba8(), 9), 0};
  const PatternResource other_image{"p", "other", tile(3, 3, PixelFormat::rgba8(), 9), 0};

  PatternStore store;
  EXPECT_TRUE(store.empty());
  store.adopt(placeholder);
  // The image takes over the placeholder's entry, so the store still holds one resource for "p".
  store.adopt(image);
  ASSERT_EQ(store.resources.size(), 1u);
  EXPECT_EQ(store.find("p")->name, "image");
  EXPECT_EQ(store.find("p")->placeholder, 0);
  // Once a renderable image is held, neither another image nor a placeholder replaces it.
  store.adopt(other_image);
  store.adopt(placeholder);
  EXPECT_EQ(store.find("p")->name, "image");

  // A resource without an id is not kept, so the two adoptions here raise the count only from 1 to
  // 2.
  store.adopt(PatternResource{"", "nameless", image.tile, 0});
  store.adopt(PatternResource{"q", "second", image.tile, 0});
  ASSERT_EQ(store.resources.size(), 2u);
  // The adopted tile shares its pixel storage with the source instead of copying the bytes.
  EXPECT_EQ(store.find("q")->tile.storage_identity(), image.tile.storage_identity());
  // Ids are matched with case.
  EXPECT_EQ(store.find("P"), nullptr);
}

}  // namespace
}  // namespace kestro
