// Dragging layers with vector masks: many small moves leave the document as one move by their
// sum does, the mask samples as the whole-canvas raster of its moved path, and the saved file
// renders as the document does; a move that would take a path past what a file holds is
// refused with nothing changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "host_editor.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/layer_mask_sampling.h"
#include "model/layer_vector_mask.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "reopen_comparison.h"
#include "render_difference.h"
#include "support/corpus_bytes.h"
#include "vector/path_builders.h"
#include "vector/vector_mask_raster.h"
#include "vector/vector_mask_reference.h"

namespace kestro::test {
namespace {

Layer* find_named(std::vector<Layer>& layers, const std::string& name) {
  for (Layer& layer : layers) {
    if (layer.name() == name) return &layer;
    if (Layer* found = find_named(layer.children(), name)) return found;
  }
  return nullptr;
}

void masked_layers(std::vector<Layer>& layers, std::vector<Layer*>& out) {
  for (Layer& layer : layers) {
    if (layer.vector_mask() && !layer.vector_shape()) out.push_back(&layer);
    masked_layers(layer.children(), out);
  }
}

struct MaskKind {
  const char* name;
  bool invert;
  double feather;
  std::uint8_t density;
  bool disabled = false;
  bool unlinked = false;  // stays where it is when the layer moves
};

const MaskKind kMaskKinds[] = {
    {"plain", false, 0.0, 255},
    {"inverted", true, 0.0, 255},
    {"feathered", false, 3.0, 255},
    {"feathered, inverted", true, 3.0, 255},
    {"density 128", false, 0.0, 128},
    {"inverted, density 100", true, 2.0, 100},
    {"disabled, inverted", true, 0.0, 255, true},
    {"unlinked, inverted, feathered", true, 3.0, 255, false, true},
};

constexpr int kCanvasWidth = 241;
constexpr int kCanvasHeight = 163;

// A file as another program writes it: a 241 x 163 canvas with a layer (100 x 70 at (60, 40)
// unless asked otherwise) holding a pattern and a drop shadow, the ellipse in it its vector
// mask of the given kind, inside "outer" > "inner" groups, written and read back (the mask's
// points are the file's).
std::vector<std::uint8_t> masked_file(const MaskKind& kind, Rect place = {60, 40, 100, 70},
                                      const std::optional<VectorPath>& path = std::nullopt) {
  HostEditor maker(kCanvasWidth, kCanvasHeight);
  Document& document = maker.document();
  PixelBuffer pixels(place.width, place.height, PixelFormat::rgba8());
  for (int y = 0; y < place.height; ++y) {
    for (int x = 0; x < place.width; ++x) {
      std::uint8_t* p = pixels.pixel(x, y);
      p[0] = std::uint8_t(x * 2);
      p[1] = std::uint8_t(y * 3);
      p[2] = std::uint8_t(90 + (x ^ y));
      p[3] = std::uint8_t(x % 17 == 0 ? 160 : 255);
    }
  }
  Layer layer(document.allocate_layer_id(), "masked", std::move(pixels));
  layer.set_bounds(place);
  LayerDropShadow shadow;
  shadow.enabled = true;
  shadow.distance = 6.0f;
  shadow.size = 4.0f;
  layer.layer_style().drop_shadows.push_back(shadow);
  LayerVectorMask mask;
  mask.path = path ? *path
                   : test::path_of({test::ellipse(place.x + 1.3, place.y + 0.7, place.x + place.width - 1.1,
                                                  place.y + place.height - 0.65)});
  mask.invert = kind.invert;
  mask.feather = kind.feather;
  mask.density = kind.density;
  mask.disabled = kind.disabled;
  mask.not_linked = kind.unlinked;
  layer.set_vector_mask(std::move(mask));
  update_vector_mask_raster(layer, Rect::from_size(kCanvasWidth, kCanvasHeight));
  Layer inner(document.allocate_layer_id(), "inner", LayerKind::group);
  inner.add_child(std::move(layer));
  Layer outer(document.allocate_layer_id(), "outer", LayerKind::group);
  outer.add_child(std::move(inner));
  document.add_layer(std::move(outer));
  return maker.write_psd();
}

std::string move_to(std::uint64_t id, int x, int y) {
  return R"({"op":"move_layer","layerId":")" + std::to_string(id) + R"(","x":)" + std::to_string(x) +
         R"(,"y":)" + std::to_string(y) + "}";
}

// The mask of the layer as sampled over the canvas and 12 pixels around it, against the
// whole-canvas raster of its path drawn pixel by pixel: the number of samples that differ.
int samples_off_the_whole_canvas_raster(const Layer& layer, Rect canvas) {
  const LayerVectorMask& mask = *layer.vector_mask();
  const WholeCanvasMask whole = whole_canvas_mask(mask, canvas);
  int wrong = 0;
  for (int y = canvas.y - 12; y < canvas.y + canvas.height + 12; ++y) {
    for (int x = canvas.x - 12; x < canvas.x + canvas.width + 12; ++x) {
      wrong += vector_mask_alpha_at(layer, x, y) != whole.alpha(mask, x, y);
    }
  }
  return wrong;
}

struct Drag {
  const char* name;
  const char* target;  // the layer moved: "masked", or a group holding it
  std::vector<std::pair<int, int>> steps;
};

std::vector<Drag> drags() {
  std::vector<std::pair<int, int>> inside;
  for (int i = 0; i < 24; ++i) inside.push_back({i % 3 == 0 ? -1 : 2, i % 4 == 0 ? 2 : -1});
  // Right across the canvas's right side and back, then over its top-left corner.
  std::vector<std::pair<int, int>> across;
  for (int i = 0; i < 12; ++i) across.push_back({9, 1});
  for (int i = 0; i < 20; ++i) across.push_back({-11, -3});
  for (int i = 0; i < 6; ++i) across.push_back({4, 4});
  return {{"inside the canvas", "masked", inside},
          {"across its edges", "masked", across},
          {"in nested groups", "outer", inside}};
}

// The position move_layer takes to move the target by (dx, dy): from where it stands (its
// bounds' corner; an adjustment layer's stays where it is).
std::pair<int, int> place_after(const Layer& target, int dx, int dy) {
  return {target.bounds().x + dx, target.bounds().y + dy};
}

TEST(VectorMaskMoving, ADragLeavesWhatOneMoveLeaves) {
  const Rect canvas = Rect::from_size(kCanvasWidth, kCanvasHeight);
  for (const MaskKind& kind : kMaskKinds) {
    const std::vector<std::uint8_t> file = masked_file(kind);
    for (const Drag& drag : drags()) {
      SCOPED_TRACE(std::string(kind.name) + ", " + drag.name);
      HostEditor dragged(file);
      HostEditor once(file);
      ASSERT_TRUE(dragged.is_open() && once.is_open());
      Layer* target = find_named(dragged.document().layers(), drag.target);
      ASSERT_NE(target, nullptr);
      const std::uint64_t id = target->id();
      ASSERT_TRUE(find_named(dragged.document().layers(), "masked")->vector_mask());
      int dx = 0;
      int dy = 0;
      for (const auto& [sx, sy] : drag.steps) {
        const Layer& now = *dragged.document().find_layer(id);
        const auto [x, y] = place_after(now, sx, sy);
        ASSERT_EQ(dragged.send(move_to(id, x, y)), "");
        dx += sx;
        dy += sy;
      }
      const auto [x, y] = place_after(*once.document().find_layer(id), dx, dy);
      ASSERT_EQ(once.send(move_to(id, x, y)), "");
      EXPECT_EQ(render_difference(dragged.render(), once.render()), RenderDifference{});
      EXPECT_EQ(samples_off_the_whole_canvas_raster(*find_named(dragged.document().layers(), "masked"), canvas), 0);
      const ReopenComparison comparison = compare_reopened(dragged, false);
      EXPECT_TRUE(comparison.within(0)) << comparison;
    }
  }
}

// Every layer of corpus files whose vector mask is not a shape's (clipping-mask2's "Rounded
// Rectangle 1" among them, also after a resize that takes its points off whole pixels; a
// group's, an adjustment layer's, a feathered one, a disabled one, densities below 255)
// dragged by 16 small moves: as one move by their sum, its mask as the whole-canvas raster of
// its path, and the saved file as the document.
TEST(VectorMaskMoving, CorpusMasksDragAsTheyMoveOnce) {
  const struct {
    const char* file;
    const char* before;
    const char* only = nullptr;  // the layer's name, when not all of them
  } cases[] = {
      {"psd-tools/clipping-mask2.psd", ""},
      {"psd-tools/clipping-mask2.psd", R"({"op":"resize","width":405,"height":405})", "Rounded Rectangle 1"},
      {"psd-tools/vector-mask3.psd", ""},                  // a group's
      {"psd-tools/mask_parameters.psd", ""},               // feathered, density 250
      {"psd-tools/layers/curves-with-vectormask.psd", ""},  // an adjustment layer's
      {"psd-tools/masks/2.psd", ""},                       // one disabled
      {"psd-tools/mask-density-vectormask.psd", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.before);
    const std::vector<std::uint8_t> file = corpus_bytes(c.file);
    HostEditor probe(file);
    ASSERT_TRUE(probe.is_open());
    std::vector<Layer*> layers;
    masked_layers(probe.document().layers(), layers);
    ASSERT_FALSE(layers.empty());
    int dragged_layers = 0;
    for (const Layer* layer : layers) {
      if (c.only != nullptr && layer->name() != c.only) continue;
      ++dragged_layers;
      SCOPED_TRACE(layer->name());
      HostEditor dragged(file);
      HostEditor once(file);
      if (*c.before != '\0') {
        ASSERT_EQ(dragged.send(c.before), "");
        ASSERT_EQ(once.send(c.before), "");
      }
      const std::uint64_t id = layer->id();
      int dx = 0;
      int dy = 0;
      for (int i = 0; i < 16; ++i) {
        const int sx = i % 5 == 0 ? -2 : 3;
        const int sy = i % 3 == 0 ? 2 : -1;
        dx += sx;
        dy += sy;
        const auto [x, y] = place_after(*dragged.document().find_layer(id), sx, sy);
        ASSERT_EQ(dragged.send(move_to(id, x, y)), "");
      }
      const auto [x, y] = place_after(*once.document().find_layer(id), dx, dy);
      ASSERT_EQ(once.send(move_to(id, x, y)), "");
      EXPECT_EQ(render_difference(dragged.render(), once.render()), RenderDifference{});
      const Document& document = dragged.document();
      EXPECT_EQ(samples_off_the_whole_canvas_raster(*dragged.document().find_layer(id),
                                                    Rect::from_size(document.width(), document.height())),
                0);
      const ReopenComparison comparison = compare_reopened(dragged, false);
      EXPECT_TRUE(comparison.within(0)) << comparison;
    }
    EXPECT_GT(dragged_layers, 0);
  }
}

// A seeded drag of a masked layer across the canvas's edges: small moves, now and then a long
// one in and most of the way back (past the margin its raster is drawn over, so that parts of
// the path that lay beyond come into view), undo and redo, and the document saved and opened
// again in the middle, the drag going on in the reopened one. After every step the document
// renders as the file given only one move to the same place, and its mask samples as the
// whole-canvas raster of its path drawn pixel by pixel.
TEST(VectorMaskMoving, ASeededDragAcrossTheEdgesIsOneMoveStepByStep) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> file;
    const char* layer;
  };
  std::vector<Case> cases;
  // 420 wide from x 150: the ellipse reaches 328 pixels past the right edge.
  for (const MaskKind& kind : {kMaskKinds[0], kMaskKinds[1], MaskKind{"feathered 8", false, 8.0, 255}}) {
    cases.push_back({std::string("generated, ") + kind.name, masked_file(kind, {150, 40, 420, 70}), "masked"});
  }
  // A triangle from 3000 pixels left of the canvas: it reaches farther past the edge than a path
  // drawn whole may, so its slanted sides are drawn cut at the side of the zone around the canvas.
  const VectorPath far_triangle = test::path_of({test::polygon({{-3000.3, -60.6}, {200.45, 71.3}, {-3000.3, 230.2}})});
  for (const MaskKind& kind : {kMaskKinds[0], kMaskKinds[3]}) {
    cases.push_back({std::string("generated, far past the edge, ") + kind.name,
                     masked_file(kind, {-3001, 0, 3203, 163}, far_triangle), "masked"});
  }
  cases.push_back({"mask_parameters.psd", corpus_bytes("psd-tools/mask_parameters.psd"), "Rectangle 1"});
  cases.push_back({"clipping-mask2.psd", corpus_bytes("psd-tools/clipping-mask2.psd"), "Rounded Rectangle 1"});
  std::mt19937 random(2024);
  const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto dragged = std::make_unique<HostEditor>(c.file);
    ASSERT_TRUE(dragged->is_open());
    const Layer* start = find_named(dragged->document().layers(), c.layer);
    ASSERT_NE(start, nullptr);
    ASSERT_TRUE(start->vector_mask());
    const Rect origin = start->bounds();
    // The offsets of the states undo and redo reach, and where the current one stands in them.
    std::vector<std::pair<int, int>> states{{0, 0}};
    std::size_t now = 0;
    const auto compare = [&](const std::string& step) {
      SCOPED_TRACE(step);
      HostEditor once(c.file);
      const auto [dx, dy] = states[now];
      const std::uint64_t id = find_named(once.document().layers(), c.layer)->id();
      if (dx != 0 || dy != 0) {
        ASSERT_EQ(once.send(move_to(id, origin.x + dx, origin.y + dy)), "");
      }
      Layer* layer = find_named(dragged->document().layers(), c.layer);
      ASSERT_NE(layer, nullptr);
      EXPECT_EQ(layer->bounds(), find_named(once.document().layers(), c.layer)->bounds());
      EXPECT_EQ(render_difference(dragged->render(), once.render()), RenderDifference{});
      const Document& document = dragged->document();
      EXPECT_EQ(samples_off_the_whole_canvas_raster(*layer, Rect::from_size(document.width(), document.height())), 0);
    };
    for (int step = 0; step < 36; ++step) {
      const std::string name = "step " + std::to_string(step);
      if (step == 12 || step == 27) {
        for (int i = 0; i < 2; ++i) {
          ASSERT_EQ(dragged->send(R"({"op":"undo"})"), "");
          --now;
          compare(name + ", undone");
        }
        ASSERT_EQ(dragged->send(R"({"op":"redo"})"), "");
        ++now;
        compare(name + ", redone");
        continue;
      }
      if (step == 19) {
        dragged = std::make_unique<HostEditor>(dragged->write_psd());
        ASSERT_TRUE(dragged->is_open());
        states = {states[now]};
        now = 0;
        compare(name + ", reopened");
        continue;
      }
      int sx = pick(-6, 3);
      int sy = pick(-3, 3);
      if (step % 9 == 4) sx = -pick(kVectorMaskRasterMargin + 10, kVectorMaskRasterMargin + 90);
      if (step % 9 == 5) sx = pick(kVectorMaskRasterMargin - 60, kVectorMaskRasterMargin + 20);
      const Layer& layer = *find_named(dragged->document().layers(), c.layer);
      const auto [x, y] = place_after(layer, sx, sy);
      ASSERT_EQ(dragged->send(move_to(layer.id(), x, y)), "");
      states.resize(now + 1);
      states.push_back({states[now].first + sx, states[now].second + sy});
      ++now;
      compare(name);
    }
  }
}

const char kBeyondReach[] = "移动距离过远：矢量路径将超出文件可保存的范围。";

// stroke-composite's layer 5 (a shape with a gradient overlay, 256 wide) moved to x 32768 would
// stand more than 128 widths out, where the file keeps its points at the limit: moved back it
// drew 16,483 bytes otherwise, and a quarter turn then emptied it. The move is refused and the
// document is as it was; 127 widths out and back, then turned, it is what the turn alone gives.
TEST(VectorMaskMoving, AMovePastWhatTheFileHoldsIsRefused) {
  const std::vector<std::uint8_t> file = corpus_bytes("psd-tools/effects/stroke-composite.psd");
  HostEditor document(file);
  HostEditor untouched(file);
  ASSERT_TRUE(document.is_open() && untouched.is_open());
  const VectorPath path = document.document().find_layer(5)->vector_shape()->path;
  const HostImage before = document.render();
  EXPECT_EQ(document.send(R"({"op":"move_layer","layerId":"5","x":32768,"y":131})"), kBeyondReach);
  EXPECT_EQ(document.send(R"({"op":"move_layer","layerId":"5","x":20,"y":-40000})"), kBeyondReach);
  EXPECT_EQ(document.document().find_layer(5)->vector_shape()->path, path);
  EXPECT_EQ(render_difference(document.render(), before), RenderDifference{});

  const Rect bounds = document.document().find_layer(5)->bounds();
  ASSERT_EQ(document.send(move_to(5, bounds.x + 127 * 256, bounds.y)), "");
  ASSERT_EQ(document.send(move_to(5, bounds.x, bounds.y)), "");
  EXPECT_EQ(render_difference(document.render(), before), RenderDifference{});
  for (HostEditor* editor : {&document, &untouched}) ASSERT_EQ(editor->send(R"({"op":"rotate","degrees":90})"), "");
  EXPECT_FALSE(document.document().find_layer(5)->bounds().empty());
  EXPECT_EQ(render_difference(document.render(), untouched.render()), RenderDifference{});
}

// A vector mask goes as far as a shape: a layer masked by one, and a group holding it, are
// refused a move past the file's reach (129 heights down), with nothing changed.
TEST(VectorMaskMoving, AMaskedLayerOrItsGroupMovedPastTheFilesReachIsRefused) {
  HostEditor document(masked_file(kMaskKinds[1]));
  ASSERT_TRUE(document.is_open());
  const Layer& masked = *find_named(document.document().layers(), "masked");
  const std::uint64_t id = masked.id();
  const VectorPath path = masked.vector_mask()->path;
  const HostImage before = document.render();
  const std::uint64_t outer = find_named(document.document().layers(), "outer")->id();
  EXPECT_EQ(document.send(move_to(id, 60, 40 + 129 * kCanvasHeight)), kBeyondReach);
  EXPECT_EQ(document.send(move_to(outer, 0, 129 * kCanvasHeight)), kBeyondReach);
  EXPECT_EQ(document.document().find_layer(id)->vector_mask()->path, path);
  EXPECT_EQ(document.document().find_layer(id)->bounds(), (Rect{60, 40, 100, 70}));
  EXPECT_EQ(render_difference(document.render(), before), RenderDifference{});
}

// A file holds a curve's handles as it holds its knots, 128 widths out at most: a layer whose
// vector mask has its knots on the canvas but a leaving handle 127.5 widths out (30,727.5 of
// the 241 x 163 canvas; 30,848 is the limit) is refused a move of 130 to the right, which would
// take that handle past the limit, and the document is as it was; a move of 100 is taken.
TEST(VectorMaskMoving, AMoveTakingACurveHandlePastWhatTheFileHoldsIsRefused) {
  HostEditor document(kCanvasWidth, kCanvasHeight);
  ASSERT_TRUE(document.is_open());
  const double handle = 127.5 * kCanvasWidth;
  PathSubpath curve;
  curve.anchors = {{60, 40, 60, 40, handle, 40, false},
                   {160, 110, 160, 110, 160, 110, false},
                   {60, 110, 60, 110, 60, 110, false}};
  LayerVectorMask mask;
  mask.path.subpaths = {curve};
  PixelBuffer pixels(100, 70, PixelFormat::rgba8());
  pixels.clear(200);
  Layer layer(document.document().allocate_layer_id(), "masked", std::move(pixels));
  layer.set_bounds({60, 40, 100, 70});
  layer.set_vector_mask(std::move(mask));
  update_vector_mask_raster(layer, Rect::from_size(kCanvasWidth, kCanvasHeight));
  const std::uint64_t id = layer.id();
  document.document().add_layer(std::move(layer));
  const VectorPath path = document.document().find_layer(id)->vector_mask()->path;
  const HostImage before = document.render();

  EXPECT_EQ(document.send(move_to(id, 60 + 130, 40)), kBeyondReach);
  EXPECT_EQ(document.document().find_layer(id)->vector_mask()->path, path);
  EXPECT_EQ(document.document().find_layer(id)->bounds(), (Rect{60, 40, 100, 70}));
  EXPECT_EQ(render_difference(document.render(), before), RenderDifference{});
  ASSERT_EQ(document.send(move_to(id, 60 + 100, 40)), "");
  // (On the points a file of the 241-wide canvas holds: 241 / 2^24 apart.)
  EXPECT_NEAR(document.document().find_layer(id)->vector_mask()->path.subpaths[0].anchors[0].out_x, handle + 100,
              1e-4);
}

}  // namespace
}  // namespace kestro::test
