// Tests of hit testing over layer trees, and of the exported hit test's guards.
#include "editor/hit_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <future>
#include <limits>
#include <mutex>

#include "color/adjustment_layer_metadata.h"
#include "editor/dazo_editor.h"
#include "editor/editor.h"

namespace kestro {
namespace {

// A 4 x 1 layer at x = 0 whose alpha is 255 except where `alpha0` says (pixel 0).
Layer layer(std::uint64_t id, std::uint8_t alpha0 = 255, int channels = 4) {
  PixelBuffer pixels(4, 1, channels == 4 ? PixelFormat::rgba8() : PixelFormat::rgb8());
  if (channels == 4) {
    // With three channels this loop is skipped and `alpha0` has no effect; the "no alpha channel"
    // case passes 0 and still expects a hit.
    for (int x = 0; x < 4; ++x) pixels.pixel(x, 0)[3] = x == 0 ? alpha0 : 255;
  }
  return Layer(id, "L", std::move(pixels));
}

Layer adjustment(std::uint64_t id) {
  Layer a(id, "A", LayerKind::adjustment);
  AdjustmentSettings settings;
  settings.kind = AdjustmentKind::invert;
  configure_adjustment_layer(a, settings);
  return a;
}

Layer group(std::uint64_t id, std::vector<Layer> children) {
  Layer g(id, "G", LayerKind::group);
  for (Layer& child : children) g.add_child(std::move(child));
  return g;
}

// Each case asks for the hit at `x` in row 0, the only row the layers have; `first` of the answer
// is a layer id, or 0 when nothing is hit.
TEST(HitLayers, TopmostCoveringLayer) {
  struct Case {
    const char* name;
    std::function<std::vector<Layer>()> layers;
    int x;
    std::uint64_t expected;
  };
  // Takes the layer by value and hands back the changed one, so a case can edit it inside the
  // vector's braces.
  const auto edited = [](Layer l, const std::function<void(Layer&)>& edit) {
    edit(l);
    return l;
  };
  LayerMask hiding;
  // The mask covers pixel 0 alone and its pixel is never written: the enabled-mask case counts on
  // a new gray buffer holding 0, which hides.
  hiding.bounds = {0, 0, 1, 1};
  hiding.pixels = PixelBuffer(1, 1, PixelFormat::gray8());
  const Case cases[] = {
      {"the top layer",
       [] {
         return std::vector<Layer>{layer(1), layer(2)};
       },
       1, 2},
      {"transparent top pixel",
       [] {
         return std::vector<Layer>{layer(1), layer(2, 0)};
       },
       0, 1},
      {"outside every buffer", [] { return std::vector<Layer>{layer(1)}; }, 9, 0},
      {"clipped over a transparent base pixel",
       [&] {
         // Layer 2 is opaque at x = 0, but a clipped layer counts only where its base shows, so
         // neither layer is hit.
         return std::vector<Layer>{layer(1, 0),
                                   edited(layer(2), [](Layer& l) { l.set_clipped(true); })};
       },
       0, 0},
      {"a base at fill 0 still shows its clipped layers",
       [&] {
         // Fill opacity 0 removes the base's own pixels but not its shape: at x = 1 its alpha is
         // still 255, so layer 2 is hit.
         return std::vector<Layer>{edited(layer(1), [](Layer& l) { l.set_fill_opacity(0); }),
                                   edited(layer(2), [](Layer& l) { l.set_clipped(true); })};
       },
       1, 2},
      {"a hidden base hides its clipped layers",
       [&] {
         return std::vector<Layer>{edited(layer(1), [](Layer& l) { l.set_visible(false); }),
                                   edited(layer(2), [](Layer& l) { l.set_clipped(true); })};
       },
       1, 0},
      {"opacity 0",
       [&] {
         return std::vector<Layer>{layer(1), edited(layer(2), [](Layer& l) { l.set_opacity(0); })};
       },
       1, 1},
      {"adjustment layers are never hit",
       [] {
         return std::vector<Layer>{layer(1), adjustment(2)};
       },
       1, 1},
      {"no alpha channel", [] { return std::vector<Layer>{layer(1, 0, 3)}; }, 0, 1},
      {"a disabled mask hides nothing",
       [&] {
         // Disables a copy, because the next case needs `hiding` still enabled.
         LayerMask m = hiding;
         m.disabled = true;
         return std::vector<Layer>{edited(layer(1), [&](Layer& l) { l.set_mask(m); })};
       },
       0, 1},
      {"an enabled mask hides",
       [&] { return std::vector<Layer>{edited(layer(1), [&](Layer& l) { l.set_mask(hiding); })}; },
       0, 0},
      {"inside a group, the child",
       [] {
         return std::vector<Layer>{group(5, {layer(1), layer(2)})};
       },
       1, 2},
      {"a group at opacity 0 hides its children",
       [&] {
         return std::vector<Layer>{
             edited(group(5, {layer(1)}), [](Layer& l) { l.set_opacity(0); })};
       },
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hit_layers(c.layers(), c.x, 0).first, c.expected);
  }
}

TEST(HitLayers, ExportedHitTestGuards) {
  DazoEditor* handle = dazo_editor_create(4, 2);
  ASSERT_NE(handle, nullptr);
  const std::uint64_t background = dazo_editor_hit_test(handle, 1.5, 1.5);
  EXPECT_EQ(background, 0u);  // the new canvas is transparent
  Editor& editor = *reinterpret_cast<Editor*>(handle);
  editor.current.document.layers().front().pixels().clear(255);
  const std::uint64_t id = editor.current.document.layers().front().id();
  EXPECT_EQ(dazo_editor_hit_test(handle, 3.9, 1.9), id);
  // Truncating -0.5 would land on pixel 0, 4.0 is the first x past a canvas 4 wide, and NaN fails
  // every ordered comparison.
  for (double x : {-0.5, 4.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(dazo_editor_hit_test(handle, x, 1.0), 0u) << x;
    // A point off the canvas is an ordinary miss with no message, unlike the null handle below,
    // which also answers 0 but sets one.
    EXPECT_STREQ(dazo_editor_last_error(), "");
  }
  EXPECT_EQ(dazo_editor_hit_test(nullptr, 1.0, 1.0), 0u);
  EXPECT_STREQ(dazo_editor_last_error(), "编辑文档已关闭。");
  {
    // While another call holds the editor, the hit test answers 0 at once.
    const std::lock_guard busy(editor.mutex);
    // The call runs on a second thread while this one holds the mutex until the block ends. If the
    // hit test waited for the lock, get() would never return and the test would hang.
    EXPECT_EQ(
        std::async(std::launch::async, [&] { return dazo_editor_hit_test(handle, 1, 1); }).get(),
        0u);
  }
  dazo_editor_close(handle);
}

}  // namespace
}  // namespace kestro
