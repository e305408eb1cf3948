// The "filter" command through dazo_editor_dispatch: the ten filters with their catalogue
// defaults, the layer's growth by a blur's reach, the editor's refusals, the selection mix
// (filtering only the selected part gives what filtering the whole layer gives), the
// transparency lock and undo.
#include "editor/filter_command.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "filters/region_filtering.h"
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

// The pixels at (x, y) of a transparent rgba8 buffer of width x height.
PixelBuffer on_transparent(const PixelBuffer& pixels, int x, int y, int width, int height) {
  PixelBuffer out(width, height, PixelFormat::rgba8());
  for (int row = 0; row < pixels.height(); ++row) {
    for (int column = 0; column < pixels.width(); ++column) {
      std::copy_n(pixels.pixel(column, row), 4, out.pixel(x + column, y + row));
    }
  }
  return out;
}

TEST(FilterCommand, EveryOneOfTheTenRunsWithItsCatalogueDefaults) {
  // The layer at {5, 3, 24, 16} on the 40 x 30 canvas grows by the catalogue's margin of the
  // blurs (Gaussian radius 2: 6 pixels; box radius 1: 1; motion distance 12: 12) as far as
  // the canvas; the other filters reach no further than their pixels.
  const auto grown = [](const std::string& name) {
    if (name == "gaussian_blur") return Rect{0, 0, 35, 25};
    if (name == "box_blur") return Rect{4, 2, 26, 18};
    if (name == "motion_blur") return Rect{0, 0, 40, 30};
    return Rect{5, 3, kWidth, kHeight};
  };
  for (const std::string& name : filter_ids()) {
    SCOPED_TRACE(name);
    FilterEditor f;
    const Rect reach = grown(name);
    const PixelBuffer input = on_transparent(f.layer().pixels(), 5 - reach.x, 3 - reach.y, reach.width, reach.height);
    ASSERT_EQ(f.dispatch({{"op", "filter"}, {"kind", name}}), "");
    EXPECT_EQ(f.layer().bounds(), reach);
    EXPECT_EQ(f.bytes(), expected_with_defaults(name, input));
    EXPECT_NE(f.bytes(), (std::vector<std::uint8_t>(input.data().begin(), input.data().end())));
  }
  FilterEditor plain;
  const PixelBuffer input = on_transparent(plain.layer().pixels(), 5, 3, 35, 25);
  ASSERT_EQ(plain.dispatch({{"op", "filter"}}), "");
  EXPECT_EQ(plain.bytes(), expected_with_defaults("gaussian_blur", input));
  const PixelBuffer unchanged = FilterEditor().layer().pixels();
  FilterEditor alias;
  ASSERT_EQ(alias.dispatch({{"op", "filter"}, {"filter", "sepia"}}), "");
  EXPECT_EQ(alias.bytes(), expected_with_defaults("sepia", unchanged));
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

// A 20 x 20 opaque square at (40, 40) of a 100 x 100 canvas, as the host hands it over.
struct SquareEditor {
  DazoEditor* handle = dazo_editor_create(100, 100);
  explicit SquareEditor(int x = 40, int y = 40) {
    std::vector<std::uint8_t> square(20 * 20 * 4);
    for (std::size_t i = 0; i < square.size(); i += 4) std::copy_n("\xc8\x28\x5a\xff", 4, square.begin() + std::ptrdiff_t(i));
    const std::string command = nlohmann::json{{"op", "set_layer_pixels"}, {"layerId", "1"}, {"x", x}, {"y", y}}.dump();
    EXPECT_EQ(dazo_editor_put_pixels(handle, command.c_str(), square.data(), 20, 20, 80), 1) << dazo_editor_last_error();
  }
  ~SquareEditor() { dazo_editor_close(handle); }
  Layer& layer() { return reinterpret_cast<Editor*>(handle)->current.document.layers().front(); }
  std::string dispatch(const nlohmann::json& command) {
    return dazo_editor_dispatch(handle, command.dump().c_str()) == 1 ? "" : dazo_editor_last_error();
  }
  // The rendered canvas's alpha at (x, y).
  int shown_alpha(int x, int y) {
    int width = 0, height = 0;
    std::size_t length = 0;
    std::uint8_t* rgba = dazo_editor_render(handle, 0, &width, &height, &length);
    const int alpha = rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4 + 3];
    dazo_editor_free(rgba);
    return alpha;
  }
};

TEST(FilterCommand, ABlurSpreadsPastTheLayersEdgesAsFarAsTheCanvas) {
  const nlohmann::json blur{{"op", "filter"}, {"kind", "gaussian_blur"}, {"parameters", {{"radius", 3}}}};
  {
    // Radius 3 reaches 9 pixels: the layer grows from {40, 40, 20, 20} to {31, 31, 38, 38}.
    // Nothing is cut, so the blur keeps the square's coverage, its colour and its symmetry.
    SquareEditor square;
    ASSERT_EQ(square.dispatch(blur), "");
    const Layer& layer = square.layer();
    ASSERT_EQ(layer.bounds(), (Rect{31, 31, 38, 38}));
    double coverage = 0;
    for (int y = 0; y < 38; ++y) {
      for (int x = 0; x < 38; ++x) {
        const std::uint8_t* p = layer.pixels().pixel(x, y);
        coverage += p[3];
        EXPECT_EQ(p[3], layer.pixels().pixel(37 - x, 37 - y)[3]) << x << "," << y;
        if (p[3] >= 16) {
          // Colour and alpha are filtered premultiplied in whole bytes: at alpha a the colour
          // is good to about 255 / a.
          const double tolerance = 1.0 + 255.0 / p[3];
          EXPECT_NEAR(p[0], 200, tolerance);
          EXPECT_NEAR(p[1], 40, tolerance);
          EXPECT_NEAR(p[2], 90, tolerance);
        }
      }
    }
    EXPECT_NEAR(coverage / 255.0, 400.0, 2.0);
    // Across the left edge (document column 40) the alpha falls from opaque to nothing.
    EXPECT_EQ(square.shown_alpha(50, 50), 255);
    EXPECT_GT(square.shown_alpha(40, 50), 96);
    EXPECT_LT(square.shown_alpha(40, 50), 160);
    EXPECT_GT(square.shown_alpha(36, 50), 0);
    EXPECT_LT(square.shown_alpha(36, 50), square.shown_alpha(38, 50));
    EXPECT_EQ(square.shown_alpha(30, 50), 0);
  }
  {
    // At the canvas's corner the layer grows only into the canvas.
    SquareEditor corner(0, 0);
    ASSERT_EQ(corner.dispatch(blur), "");
    EXPECT_EQ(corner.layer().bounds(), (Rect{0, 0, 29, 29}));
  }
}

TEST(FilterCommand, TheSelectionLimitsTheGrowthAndLockedTransparencyPreventsIt) {
  const nlohmann::json blur{{"op", "filter"}, {"kind", "box_blur"}, {"parameters", {{"radius", 4}}}};
  {
    // Selected: document columns below 50. The layer grows left, up and down by 4, not right;
    // right of column 50 it keeps its pixels.
    SquareEditor square;
    ASSERT_EQ(square.dispatch({{"op", "set_selection"}, {"x", 0}, {"y", 0}, {"width", 50}, {"height", 100}}), "");
    ASSERT_EQ(square.dispatch(blur), "");
    const Layer& layer = square.layer();
    ASSERT_EQ(layer.bounds(), (Rect{36, 36, 24, 28}));
    EXPECT_GT(layer.pixels().pixel(2, 14)[3], 0);  // document (38, 50)
    EXPECT_LT(layer.pixels().pixel(2, 14)[3], 255);
    for (int y = 0; y < 28; ++y) {
      for (int x = 14; x < 24; ++x) {
        const bool inside = y >= 4 && y < 24;
        EXPECT_EQ(layer.pixels().pixel(x, y)[3], inside ? 255 : 0) << x << "," << y;
      }
    }
  }
  {
    SquareEditor locked;
    set_layer_locks_transparent_pixels(locked.layer(), true);
    ASSERT_EQ(locked.dispatch(blur), "");
    EXPECT_EQ(locked.layer().bounds(), (Rect{40, 40, 20, 20}));
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 20; ++x) ASSERT_EQ(locked.layer().pixels().pixel(x, y)[3], 255);
    }
  }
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

// A layer of width x height at (x, y) of a canvas of canvas_width x canvas_height with busy
// colours, translucent and fully transparent patches and a few hard edges.
struct RegionEditor {
  DazoEditor* handle;
  RegionEditor(int canvas_width, int canvas_height, Rect at, bool rgb = false)
      : handle(dazo_editor_create(canvas_width, canvas_height)) {
    PixelBuffer pixels(at.width, at.height, rgb ? PixelFormat::rgb8() : PixelFormat::rgba8());
    const std::size_t channels = pixels.format().channels;
    std::uint32_t noise = 2463534242u;
    for (int y = 0; y < at.height; ++y) {
      std::uint8_t* p = pixels.row(y).data();
      for (int x = 0; x < at.width; ++x, p += channels) {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const int grain = int(noise % 48);
        p[0] = std::uint8_t((x * 3 + grain) % 256);
        p[1] = std::uint8_t(((x / 23 + y / 17) % 2 ? 200 : 30) + grain % 24);
        p[2] = std::uint8_t((y * 5 + grain * 2) % 256);
        if (channels == 4) p[3] = std::uint8_t((x / 31 + y / 29) % 3 == 0 ? 0 : (x + y) % 5 == 0 ? 90 + grain : 255);
      }
    }
    layer().set_pixels(std::move(pixels));
    layer().set_bounds(at);
  }
  ~RegionEditor() { dazo_editor_close(handle); }
  Editor& editor() { return *reinterpret_cast<Editor*>(handle); }
  Layer& layer() { return editor().current.document.layers().front(); }
  std::string dispatch(const nlohmann::json& command) {
    return dazo_editor_dispatch(handle, command.dump().c_str()) == 1 ? "" : dazo_editor_last_error();
  }
};

// The command's result computed the long way: the layer's pixels as rgba8 on a transparent
// buffer over `held`, filtered whole by the registry, then every pixel of the selection's
// bounds moved towards its filtered value by its coverage (alpha kept when `keep_alpha`).
PixelBuffer region_reference(const Layer& layer, Rect held, const Selection& selection,
                             const FilterInvocation& invocation, bool keep_alpha) {
  const PixelBuffer& pixels = layer.pixels();
  const Rect at = layer.bounds();
  PixelBuffer before(held.width, held.height, PixelFormat::rgba8());
  const std::size_t channels = pixels.format().channels;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const std::uint8_t* from = pixels.pixel(x, y);
      std::uint8_t* to = before.pixel(at.x - held.x + x, at.y - held.y + y);
      std::copy_n(from, 3, to);
      to[3] = channels == 4 ? from[3] : 255;
    }
  }
  PixelBuffer filtered = before;
  filter_registry().apply(invocation, filtered, nullptr);
  PixelBuffer out = before;
  for (int y = 0; y < held.height; ++y) {
    for (int x = 0; x < held.width; ++x) {
      const double c = selection.at(held.x + x, held.y + y);
      if (c == 0.0) continue;
      const std::uint8_t* f = filtered.pixel(x, y);
      std::uint8_t* o = out.pixel(x, y);
      for (int k = 0; k < (keep_alpha ? 3 : 4); ++k) {
        o[k] = static_cast<std::uint8_t>(std::lround(f[k] * c + o[k] * (1.0 - c)));
      }
    }
  }
  return out;
}

std::vector<std::uint8_t> region_bytes(const PixelBuffer& buffer) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < buffer.height(); ++y) bytes.insert(bytes.end(), buffer.row(y).begin(), buffer.row(y).end());
  return bytes;
}

// The invocation the command builds from these parameters.
FilterInvocation invocation_of(const std::string& name, const nlohmann::json& parameters) {
  FilterInvocation invocation =
      filter_registry().default_invocation("kestro.filters." + name, {0, 0, 0}, {255, 255, 255});
  for (const auto& [key, value] : parameters.items()) {
    if (value.is_boolean()) {
      invocation.parameters.insert_or_assign(key, value.get<bool>());
    } else if (value.is_string()) {
      invocation.parameters.insert_or_assign(key, value.get<std::string>());
    } else if (value.is_number_integer()) {
      invocation.parameters.insert_or_assign(key, value.get<std::int64_t>());
    } else {
      invocation.parameters.insert_or_assign(key, value.get<double>());
    }
  }
  return invocation;
}

// Where a selection meets the layer, for a filter that reads `reach` pixels around each pixel:
// the canvas, the layer's place on it and the selection.
struct SelectionPlace {
  const char* name;
  int canvas_width;
  int canvas_height;
  Rect layer;
  nlohmann::json selection;
};

nlohmann::json rectangle_selection(int x, int y, int width, int height) {
  return {{"op", "set_selection"}, {"x", x}, {"y", y}, {"width", width}, {"height", height}};
}

std::vector<SelectionPlace> selection_places(int reach) {
  const nlohmann::json ellipse{{"op", "set_ellipse_selection"}, {"width", 20}, {"height", 17}};
  // Strips long enough that, along them, the part filtered is cut by the reach on both sides
  // of the selection; across them, by the layer's edges.
  const int span = 2 * reach + 30;
  nlohmann::json along_row = ellipse;
  along_row.update({{"x", reach + 5}, {"y", 6}});
  nlohmann::json along_column = ellipse;
  along_column.update({{"x", 6}, {"y", reach + 5}, {"width", 17}, {"height", 20}});
  return {
      {"along a row", span, 30, {0, 0, span, 30}, along_row},
      {"along a column", 30, span, {0, 0, 30, span}, along_column},
      // A layer that overhangs the canvas on every side: the part's place in the layer is not
      // its place on the canvas.
      {"one column", 40, 40, {-5, -6, 50, 52}, rectangle_selection(17, 3, 1, 30)},
      {"one pixel", 40, 40, {-5, -6, 50, 52}, rectangle_selection(20, 21, 1, 1)},
      {"past the canvas's corner", 40, 40, {-5, -6, 50, 52}, rectangle_selection(25, -10, 40, 20)},
      // The layer's corner on the canvas inside the selection: a blur grows the layer into
      // the selected canvas beyond it.
      {"over the layer's corner", 60, 50, {-4, -3, 50, 40}, rectangle_selection(30, 25, 30, 25)},
  };
}

TEST(FilterCommand, ASelectionGivesWhatFilteringTheWholeLayerAndMixingGives) {
  struct Case {
    const char* name;
    nlohmann::json parameters;
  };
  const Case cases[] = {
      {"gaussian_blur", nlohmann::json::object()},
      {"gaussian_blur", {{"radius", 0.6}}},
      // Recursive past radius 8: the reach is where its influence falls under 2^-40.
      {"gaussian_blur", {{"radius", 9.0}}},
      {"box_blur", nlohmann::json::object()},
      {"box_blur", {{"radius", 3}}},
      // Running sums past radius 12.
      {"box_blur", {{"radius", 17}}},
      {"motion_blur", nlohmann::json::object()},
      {"motion_blur", {{"angle", 90}, {"distance", 9}}},
      {"motion_blur", {{"angle", 30}, {"distance", 20}}},
      {"motion_blur", {{"angle", -135}, {"distance", 64}}},
      // Running sums laid from the image's corner: no reach, the whole layer is filtered.
      {"motion_blur", {{"angle", 30}, {"distance", 100}}},
      {"sharpen", nlohmann::json::object()},
      {"sharpen", {{"amount", 250}}},
      {"unsharp_mask", nlohmann::json::object()},
      {"unsharp_mask", {{"radius", 2.5}, {"threshold", 3}}},
      {"unsharp_mask", {{"radius", 9.0}, {"amount", 300}}},
      {"high_pass", nlohmann::json::object()},
      {"high_pass", {{"radius", 3.0}}},
      {"high_pass", {{"radius", 13.0}}},
      {"add_noise", nlohmann::json::object()},
      {"add_noise", {{"amount", 40.0}}},
      {"add_noise", {{"distribution", "gaussian"}, {"monochromatic", true}, {"seed", 77}}},
      {"desaturate", nlohmann::json::object()},
      {"desaturate", {{"amount", 70}}},
      {"sepia", {{"amount", 55}}},
      {"invert", nlohmann::json::object()},
      {"invert", {{"amount", 40}}},
  };
  for (const std::string& name : filter_ids()) {
    EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [&](const Case& c) { return c.name == name; }))
        << name << " has no case";
  }
  for (const Case& c : cases) {
    const FilterInvocation invocation = invocation_of(c.name, c.parameters);
    const std::optional<int> reach = filter_region_reach(filter_registry(), invocation);
    bool changed = false;
    for (const SelectionPlace& place : selection_places(reach.value_or(40))) {
      SCOPED_TRACE(testing::Message() << c.name << " " << c.parameters.dump() << " " << place.name);
      RegionEditor f(place.canvas_width, place.canvas_height, place.layer);
      ASSERT_EQ(f.dispatch(place.selection), "");
      const Layer before = f.layer();
      ASSERT_EQ(f.dispatch({{"op", "filter"}, {"kind", c.name}, {"parameters", c.parameters}}), "");
      // A blur may have grown the layer into the selected canvas (the growth has tests of its own).
      const PixelBuffer expected =
          region_reference(before, f.layer().bounds(), f.editor().current.selection, invocation, false);
      const auto after = region_bytes(f.layer().pixels());
      changed = changed || f.layer().bounds() != before.bounds() || after != region_bytes(before.pixels());
      EXPECT_TRUE(after == region_bytes(expected));
    }
    EXPECT_TRUE(changed) << c.name << " " << c.parameters.dump();
  }
}

TEST(FilterCommand, ASelectionOnAGrowingRgbOrTransparencyLockedLayerMatchesTheWholeLayer) {
  const nlohmann::json blur{{"op", "filter"}, {"kind", "gaussian_blur"}, {"parameters", {{"radius", 3.0}}}};
  const nlohmann::json box{{"op", "filter"}, {"kind", "box_blur"}, {"parameters", {{"radius", 5}}}};
  const nlohmann::json noise{{"op", "filter"}, {"kind", "add_noise"}, {"parameters", {{"amount", 60.0}}}};
  struct Case {
    const char* name;
    nlohmann::json command;
    bool rgb;
    bool locked;
    // The layer at {30, 20, 120, 90} of a 200 x 150 canvas, and a selection from (10, 60)
    // of 60 x 40: past the layer's left edge, into the canvas.
    Rect held;
  };
  const Case cases[] = {
      // Radius 3 reaches 9 pixels: the layer grows left to column 21, within the selection.
      {"growing", blur, false, false, {21, 20, 129, 90}},
      {"growing by the box", box, false, false, {25, 20, 125, 90}},
      {"growing with noise", noise, false, false, {30, 20, 120, 90}},
      {"rgb", blur, true, false, {21, 20, 129, 90}},
      {"locked transparency", blur, false, true, {30, 20, 120, 90}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegionEditor f(200, 150, {30, 20, 120, 90}, c.rgb);
    if (c.locked) set_layer_locks_transparent_pixels(f.layer(), true);
    ASSERT_EQ(f.dispatch({{"op", "set_selection"}, {"x", 10}, {"y", 60}, {"width", 60}, {"height", 40}}), "");
    const FilterInvocation invocation = invocation_of(c.command["kind"].get<std::string>(), c.command["parameters"]);
    const PixelBuffer expected =
        region_reference(f.layer(), c.held, f.editor().current.selection, invocation, c.locked);
    ASSERT_EQ(f.dispatch(c.command), "");
    EXPECT_EQ(f.layer().bounds(), c.held);
    EXPECT_EQ(f.layer().pixels().format(), PixelFormat::rgba8());
    EXPECT_TRUE(region_bytes(f.layer().pixels()) == region_bytes(expected));
  }
}

}  // namespace
}  // namespace kestro
