// Layer commands on shapes, timed as a host times them on this build and on earlier builds
// (named by DAZO_REFERENCE_BUILDS, see build_comparison.h) in one run: each measurement is a
// process of its own that opens a file the engine wrote and works through the C interface; the
// builds take turns and each figure is the median of kRounds processes. The rows:
// - merge down of a stroked ellipse onto a white background, 4000 x 3000: its pixels drawn by
//   the engine, or stored by another program (they differ from the engine's drawing, so they
//   are kept as they are), without a layer style and with a colour overlay (a render asks for
//   its fill and stroke apart); the first merge after opening and the merge again after an undo;
// - thumbnails (128 pixels) of 20 stroked shapes the engine drew on 4000 x 3000, some filled
//   with gradients, without layer styles and each with a colour overlay: the first round over
//   all of them and a second round;
// - rasterize_layer of a shape the engine drew, on the canvas and parked beside it (its drawing
//   held past the area kept around the canvas only in part): the first and again after an undo.
// Each row prints this build's figures against each earlier build's, with the target: within
// 1.1x of the first earlier build named.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_paths.h"
#include "build_comparison.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/layer_style.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "psd/document/document_io.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

constexpr int kRounds = 5;
constexpr double kTarget = 1.1;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kShapes = 20;

Layer white_background(Document& document) {
  PixelBuffer white(document.width(), document.height(), PixelFormat::rgb8());
  white.clear(255);
  return Layer(document.allocate_layer_id(), "Background", std::move(white));
}

Layer drawn_shape(Document& document, const std::string& name, VectorShapeContent shape) {
  store_path_coordinates(shape.path, document.width(), document.height());
  Layer layer(document.allocate_layer_id(), name, PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(shape));
  update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()), nullptr);
  return layer;
}

// Shape i of the 20: ellipses and rounded rectangles of about 900 x 650 at staggered places,
// some with a gradient fill, stroked 4 to 12 pixels wide inside, along or outside the outline.
VectorShapeContent stroked_shape(int i) {
  const double w = 700 + (i * 37) % 400;
  const double h = 500 + (i * 53) % 300;
  const double x = 40.25 + (i * 173) % (kWidth - 1200);
  const double y = 30.5 + (i * 131) % (kHeight - 900);
  VectorShapeContent shape;
  shape.path.subpaths = {i % 2 == 0 ? bench::ellipse_subpath(x, y, w, h)
                                    : bench::rounded_rectangle_subpath(x, y, w, h, 60)};
  shape.fill.color = {static_cast<std::uint8_t>(40 + i * 9), 120, static_cast<std::uint8_t>(200 - i * 7)};
  if (i % 4 == 3) {
    shape.fill.kind = VectorFillKind::gradient;
    shape.fill.gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                                       GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
    shape.fill.gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  }
  shape.stroke.enabled = true;
  shape.stroke.width = 4 + (i % 3) * 4;
  shape.stroke.alignment = static_cast<std::uint8_t>(i % 3);
  shape.stroke.content.color = {20, 20, static_cast<std::uint8_t>(60 + i * 5)};
  return shape;
}

LayerColorOverlay half_overlay() {
  LayerColorOverlay overlay;
  overlay.enabled = true;
  overlay.color = {250, 200, 0};
  overlay.opacity = 0.5f;
  return overlay;
}

// The 20 shapes; with `styled`, each with a colour overlay at half opacity.
std::vector<std::uint8_t> stroked_shapes_file(bool styled) {
  Document document(kWidth, kHeight, PixelFormat::rgb8());
  for (int i = 0; i < kShapes; ++i) {
    Layer layer = drawn_shape(document, "Shape " + std::to_string(i + 1), stroked_shape(i));
    if (styled) layer.layer_style().color_overlays.push_back(half_overlay());
    document.add_layer(std::move(layer));
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// A stroked ellipse of 1500 x 1100 over a white background; with `peer`, its pixels are not
// the engine's drawing (every pixel's red is one higher), as another program's would be; with
// `styled`, a colour overlay at half opacity (a render then asks for its fill and stroke apart).
std::vector<std::uint8_t> stroked_ellipse_file(bool peer, bool styled) {
  Document document(kWidth, kHeight, PixelFormat::rgb8());
  document.add_layer(white_background(document));
  VectorShapeContent shape;
  shape.path.subpaths = {bench::ellipse_subpath(800.25, 600.5, 1500, 1100)};
  shape.fill.color = {40, 120, 200};
  shape.stroke.enabled = true;
  shape.stroke.width = 8;
  shape.stroke.content.color = {20, 20, 90};
  Layer layer = drawn_shape(document, "Shape", shape);
  if (peer) {
    PixelBuffer pixels = layer.pixels();
    for (int y = 0; y < pixels.height(); ++y) {
      std::uint8_t* p = pixels.row(y).data();
      for (int x = 0; x < pixels.width(); ++x, p += 4) p[0] = static_cast<std::uint8_t>(p[0] == 255 ? 254 : p[0] + 1);
    }
    const Rect bounds = layer.bounds();
    layer = Layer(layer.id(), layer.name(), std::move(pixels));
    layer.set_bounds(bounds);
    layer.metadata()["kestro.vector.shape"] = "1";
    layer.set_vector_shape(shape);
    layer.metadata()["kestro.vector.raster_status"] = "psd_raster_preview";
  }
  if (styled) layer.layer_style().color_overlays.push_back(half_overlay());
  document.add_layer(std::move(layer));
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// An ellipse of 1200 x 900 with a 6 px stroke, at x = `left` on a 6000 x 4000 canvas.
std::vector<std::uint8_t> placed_ellipse_file(double left) {
  Document document(6000, 4000, PixelFormat::rgb8());
  document.add_layer(white_background(document));
  VectorShapeContent shape;
  shape.path.subpaths = {bench::ellipse_subpath(left, 800.5, 1200, 900)};
  shape.fill.color = {40, 120, 200};
  shape.stroke.enabled = true;
  shape.stroke.width = 6;
  shape.stroke.content.color = {20, 20, 90};
  document.add_layer(drawn_shape(document, "Shape", shape));
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// Prints and counts one row: piece `piece` of every build's reports, against the first earlier
// build's.
void report_piece(benchmark::State& state, const std::string& row, const std::string& what,
                  const std::vector<std::vector<bench::HostReport>>& reports, std::size_t piece,
                  const std::string& counter) {
  std::vector<double> ms;
  for (const auto& build : reports) ms.push_back(bench::median_ms(build, piece));
  std::string failures;
  for (std::size_t b = 0; b < reports.size(); ++b) {
    for (const bench::HostReport& report : reports[b]) {
      if (!report.error.empty()) {
        failures = " | " + bench::compared_builds()[b].name + " failed: " + report.error;
        break;
      }
    }
  }
  const bool compared = ms.size() > 1 && ms[1] > 0 && ms[0] >= 0;
  const bool meets = compared && ms[0] <= kTarget * ms[1];
  std::printf("shape commands against builds | %s | %s | ours %.2f ms | %s%s%s\n", row.c_str(), what.c_str(), ms[0],
              bench::against_builds_text(ms).c_str(),
              compared ? (meets ? " | meets (within 1.1x of the first earlier build)"
                                : " | misses (within 1.1x of the first earlier build)")
                       : "",
              failures.c_str());
  std::fflush(stdout);
  state.counters[counter + "_ms"] = ms[0];
  for (std::size_t b = 1; b < ms.size(); ++b) state.counters[counter + "_" + bench::compared_builds()[b].name + "_ms"] = ms[b];
  if (compared) state.counters[counter + "_meets"] = meets ? 1 : 0;
}

enum MergeSource : int { kEngineDrawn = 0, kPeerStored = 1 };

// Arguments: the source of the pixels (MergeSource), and 1 for a colour overlay.
void BM_ShapeMergeDownBuilds(benchmark::State& state) {
  const bool peer = state.range(0) == kPeerStored;
  const bool styled = state.range(1) == 1;
  const std::string row = std::string(peer ? "merge down of a stroked ellipse another program stored"
                                           : "merge down of a stroked ellipse the engine drew") +
                          (styled ? ", with a colour overlay" : "");
  for (auto _ : state) {
    const std::filesystem::path file = bench::bench_file(
        std::string(peer ? "merge-peer" : "merge-engine") + (styled ? "-styled" : "") + ".psd",
        stroked_ellipse_file(peer, styled));
    const auto reports =
        bench::reports_in_turns(file, {"command", "Shape", R"({"op":"merge_down","layerId":"{id}"})", "2"}, kRounds);
    report_piece(state, row, "first", reports, 0, "first");
    report_piece(state, row, "again after an undo", reports, 1, "again");
  }
}
BENCHMARK(BM_ShapeMergeDownBuilds)
    ->ArgsProduct({{kEngineDrawn, kPeerStored}, {0, 1}})
    ->Iterations(1)->Unit(benchmark::kMillisecond);

// Argument: 1 for a colour overlay on every shape.
void BM_ShapeThumbnailsBuilds(benchmark::State& state) {
  const bool styled = state.range(0) == 1;
  const std::string row =
      std::string("thumbnails of 20 stroked shapes the engine drew") + (styled ? ", with colour overlays" : "");
  for (auto _ : state) {
    const std::filesystem::path file =
        bench::bench_file(styled ? "thumbnails-styled.psd" : "thumbnails.psd", stroked_shapes_file(styled));
    const auto reports = bench::reports_in_turns(file, {"thumbnails", "128", "2"}, kRounds);
    report_piece(state, row, "first round", reports, 0, "first");
    report_piece(state, row, "second round", reports, 1, "again");
  }
}
BENCHMARK(BM_ShapeThumbnailsBuilds)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

enum RasterizePlace : int { kOnCanvas = 0, kParked = 1 };

void BM_ShapeRasterizeBuilds(benchmark::State& state) {
  const bool parked = state.range(0) == kParked;
  const std::string row =
      parked ? "rasterize of a stroked ellipse parked beside the canvas" : "rasterize of a stroked ellipse on the canvas";
  for (auto _ : state) {
    const std::filesystem::path file = bench::bench_file(parked ? "rasterize-parked.psd" : "rasterize-canvas.psd",
                                                         placed_ellipse_file(parked ? 6100.25 : 1000.25));
    const auto reports =
        bench::reports_in_turns(file, {"command", "Shape", R"({"op":"rasterize_layer","layerId":"{id}"})", "3"}, kRounds);
    report_piece(state, row, "first", reports, 0, "first");
    report_piece(state, row, "again after an undo", reports, 1, "again");
    report_piece(state, row, "a third time after an undo", reports, 2, "third");
  }
}
BENCHMARK(BM_ShapeRasterizeBuilds)->Arg(kOnCanvas)->Arg(kParked)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestro
