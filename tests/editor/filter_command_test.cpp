// The "filter" command through dazo_editor_dispatch: the ten filters with their catalogue
// defaults, the editor's refusals, the selection mix, the transparency lock and undo.
#include "editor/filter_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "model/layer_locks.h"

namespace kestro {
namespace {

constexpr int kWidth = 24;
constexpr int kHeight = 16;

// An editor whose one layer holds a busy opaque-and-translucent pattern at (5, 3).
struct FilterEditor {
  DazoEditor* handle = dazo_editor_create(40, 30);
  FilterEditor() {
    PixelBuffer pixels(kWidth, kHeight, PixelFormat::rgba8());
    std::uint8_t* p = pixels.data().data();
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x, p += 4) {
        p[0] = static_cast<std::uint8_t>(x * 10);
        p[1] = static_cast<std::uint8_t>(x < kWidth / 2 ? 40 : 210);
        p[2] = static_cast<std::uint8_t>((x * y * 7) % 256);
        p[3] = static_cast<std::uint8_t>(120 + (x + y) % 4 * 45);
      }
    }
    layer().set_pixels(std::move(pixels));
    layer().set_bounds({5, 3, kWidth, kHeight});
  }
  ~FilterEditor() { dazo_editor_close(handle); }

  Editor& editor() { return *reinterpret_cast<Editor*>(handle); }
  Layer& layer() { return editor().current.document.layers().front(); }
  std::vector<std::uint8_t> bytes() { return {layer().pixels().data().begin(), layer().pixels().data().end()}; }

  // Empty on success, else the last error.
  std::string dispatch(const nlohmann::json& command) {
    return dazo_editor_dispatch(handle, command.dump().c_str()) == 1 ? "" : dazo_editor_last_error();
  }
};

// The registry's own result for the filter's default invocation.
std::vector<std::uint8_t> expected_with_defaults(const std::string& name, const PixelBuffer& input) {
  const FilterInvocation invocation =
      filter_registry().default_invocation("kestro.filters." + name, {0, 0, 0}, {255, 255, 255});
  PixelBuffer buffer = input;
  filter_registry().apply(invocation, buffer, nullptr);
  return {buffer.data().begin(), buffer.data().end()};
}

TEST(FilterCommand, EveryOneOfTheTenRunsWithItsCatalogueDefaults) {
  for (const std::string& name : filter_ids()) {
    SCOPED_TRACE(name);
    FilterEditor f;
    const PixelBuffer input = f.layer().pixels();
    ASSERT_EQ(f.dispatch({{"op", "filter"}, {"kind", name}}), "");
    EXPECT_EQ(f.bytes(), expected_with_defaults(name, input));
    EXPECT_NE(f.bytes(), (std::vector<std::uint8_t>(input.data().begin(), input.data().end())));
    EXPECT_EQ(f.layer().bounds(), (Rect{5, 3, kWidth, kHeight}));
  }
  FilterEditor plain;
  const PixelBuffer input = plain.layer().pixels();
  ASSERT_EQ(plain.dispatch({{"op", "filter"}}), "");
  EXPECT_EQ(plain.bytes(), expected_with_defaults("gaussian_blur", input));
  FilterEditor alias;
  ASSERT_EQ(alias.dispatch({{"op", "filter"}, {"filter", "sepia"}}), "");
  EXPECT_EQ(alias.bytes(), expected_with_defaults("sepia", input));
}

TEST(FilterCommand, RefusalsLeaveTheLayerAsItWas) {
  struct Case {
    const char* name;
    nlohmann::json command;
    std::string error;
  };
  const Case cases[] = {
      {"outside the ten", {{"op", "filter"}, {"kind", "emboss"}}, "当前工作区未开放该滤镜。"},
      {"unknown with valid", {{"op", "filter"}, {"parameters", {{"radius", 3}, {"bogus", 1}}}}, "未知滤镜参数：bogus"},
      {"parameters not an object", {{"op", "filter"}, {"parameters", {1, 2}}}, "滤镜参数必须为对象。"},
      {"above the maximum", {{"op", "filter"}, {"parameters", {{"radius", 1000.5}}}}, "滤镜参数超出范围：radius"},
      {"below the minimum", {{"op", "filter"}, {"kind", "box_blur"}, {"parameters", {{"radius", 0}}}},
       "滤镜参数超出范围：radius"},
      {"fraction for an integer", {{"op", "filter"}, {"kind", "motion_blur"}, {"parameters", {{"distance", 2.5}}}},
       "滤镜参数必须是整数：distance"},
      {"choice not an option", {{"op", "filter"}, {"kind", "add_noise"}, {"parameters", {{"distribution", "Gaussian"}}}},
       "滤镜选项无效：distribution"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilterEditor f;
    const auto before = f.bytes();
    const auto revision = f.editor().current.revision;
    EXPECT_EQ(f.dispatch(c.command), c.error);
    EXPECT_EQ(f.bytes(), before);
    EXPECT_EQ(f.editor().current.revision, revision);
  }
  FilterEditor accepted;
  EXPECT_EQ(accepted.dispatch({{"op", "filter"}, {"kind", "add_noise"},
                               {"parameters", {{"distribution", "gaussian"}, {"monochromatic", true}, {"seed", 4}}}}),
            "");
  EXPECT_EQ(accepted.dispatch({{"op", "filter"}, {"kind", "gaussian_blur"}, {"parameters", {{"radius", 3}}}}), "");
  // The editor stores JSON numbers of number parameters as doubles, so an integer radius
  // reaches High Pass as 3.0.
  EXPECT_EQ(accepted.dispatch({{"op", "filter"}, {"kind", "high_pass"}, {"parameters", {{"radius", 3}}}}), "");
}

TEST(FilterCommand, HalfCanvasSelectionMixesOnlyThatHalfAndUndoRestores) {
  FilterEditor f;
  const auto before = f.bytes();
  // Document columns 0..16 cover layer columns 0..11, the left half of the layer.
  ASSERT_EQ(f.dispatch({{"op", "set_selection"}, {"x", 0}, {"y", 0}, {"width", 17}, {"height", 30}}), "");
  ASSERT_EQ(f.dispatch({{"op", "filter"}, {"kind", "invert"}}), "");
  const auto after = f.bytes();
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * kWidth + x) * 4;
      SCOPED_TRACE(testing::Message() << x << ", " << y);
      if (x < kWidth / 2) {
        ASSERT_EQ(after[i], 255 - before[i]);
        ASSERT_EQ(after[i + 3], before[i + 3]);
      } else {
        ASSERT_TRUE(std::equal(after.begin() + i, after.begin() + i + 4, before.begin() + i));
      }
    }
  }
  ASSERT_EQ(f.dispatch({{"op", "undo"}}), "");
  EXPECT_EQ(f.bytes(), before);
}

TEST(FilterCommand, LockedTransparencyKeepsAlphaAndRgbLayersGainAlpha) {
  FilterEditor f;
  const auto before = f.bytes();
  set_layer_locks_transparent_pixels(f.layer(), true);
  ASSERT_EQ(f.dispatch({{"op", "filter"}, {"kind", "box_blur"}, {"parameters", {{"radius", 3}}}}), "");
  const auto after = f.bytes();
  for (std::size_t i = 3; i < after.size(); i += 4) ASSERT_EQ(after[i], before[i]);

  FilterEditor rgb;
  rgb.layer().set_pixels(PixelBuffer(4, 4, PixelFormat::rgb8()));
  ASSERT_EQ(rgb.dispatch({{"op", "filter"}, {"kind", "invert"}}), "");
  EXPECT_EQ(rgb.layer().pixels().format(), PixelFormat::rgba8());
  EXPECT_EQ(rgb.bytes(), std::vector<std::uint8_t>(4 * 4 * 4, 255));
}

}  // namespace
}  // namespace kestro
