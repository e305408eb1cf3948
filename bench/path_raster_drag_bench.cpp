// Benchmarks of dragging layers drawn from paths, against dragging a plain pixel layer. On a
// 6000 x 4000 canvas over a white background, one test layer of each kind stands at each of
// seven places and is dragged as a host drags it: 100 move_layer commands through the C
// interface, each to an absolute place 3 pixels further along, towards the canvas. The kinds:
// a 1200 x 900 opaque pixel layer (the reference); that layer with an elliptic vector mask
// inscribed in it (plain, inverted, feathered by 8 pixels, density 128, density 128 feathered
// by 8 pixels); an ellipse shape of 1200 x 900 with a solid fill (plain, with a 6 px centre
// stroke, density 128, feathered by 8 pixels, density 128 feathered); two overlapping ellipses
// of 800 x 900 as two shape groups, the second one subtracting, intersecting or excluding, or
// both subtracting (the first one then cut out of everything around it); the ellipse filled
// with a linear gradient aligned with the layer, with a pattern going with the layer, or
// inverted; and a compound shape of two parts (the two ellipses, the second half opaque). The
// places: inside (at 1000, 800); across each of the four edges with two thirds of the layer
// beyond it, dragged along the axis that crosses the edge; parked 100 pixels beside the right
// edge; far out, 3000 pixels past it; and off the canvas, 100 pixels beside its right edge,
// dragged into it by 30 pixels a move. Each layer is drawn as the engine draws it, written by
// the engine's writer and opened through the C interface, so that it is what a host has after
// opening a file.
//
// Each row prints one line: the time per drag (a drag that runs past 20 s stops there and is
// extrapolated from the moves it made), the time the pixel layer at the same place takes in
// the same run, the ratio and whether it meets the target (at most 5x the pixel layer's drag,
// or 0.3 s); where the layer stood before and after, as the snapshot gives it; the peak growth
// of the process over 30 moves (in a forked child; they stop after 10 s) against the history
// budget, and how many of those moves stay undoable; whether a 1200 x 900 pixel layer can
// still be added after the drag; and whether the drag leaves the render, the layers' places
// and sizes and the saved file that one move to the same place leaves in a second editor
// opened from the same file. Rows are named BM_PathRasterDrag/<kind>/<place>, so that
// --benchmark_filter picks kinds or places.
//
// Rows BM_PathRasterDragBuilds/<kind>/<place> time the same drags (off the canvas into it, across
// each edge, and inside) on this build and on the earlier builds DAZO_REFERENCE_BUILDS names (see
// build_comparison.h), each a process of its own working through the C interface, the builds
// in turns, the median of three of each; with this build's drag of the pixel layer at the same
// place. Target: within 2x of the first earlier build named, or 5x the pixel layer's drag.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "bench_paths.h"
#include "build_comparison.h"
#include "editor/dazo_editor.h"
#include "editor_host.h"
#include "editor/editor.h"
#include "editor/history.h"
#include "model/document.h"
#include "model/layer.h"
#include "model/layer_style_gradient.h"
#include "model/layer_vector_mask.h"
#include "model/pattern_store.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "peak_memory.h"
#include "psd/document/document_io.h"
#include "vector/shape_raster.h"
#include "vector/vector_mask_raster.h"

namespace kestro {
namespace {

constexpr int kCanvasWidth = 6000;
constexpr int kCanvasHeight = 4000;
constexpr int kLayerWidth = 1200;
constexpr int kLayerHeight = 900;
constexpr int kDragMoves = 100;
constexpr int kHistoryMoves = 30;
constexpr int kStep = 3;
// A timed drag stops once it has run this long, the 30 moves measured for memory once they
// have run half as long: a shape drawn from its data can take seconds a move.
constexpr double kDragCapSeconds = 20.0;
constexpr double kHistoryCapSeconds = 10.0;
constexpr double kTargetRatio = 5.0;
constexpr double kTargetSeconds = 0.3;
constexpr double kHistoryBudgetMib = double(kHistoryBudgetBytes) / 1048576.0;
constexpr const char* kDraggedName = "dragged";
constexpr const char* kPatternId = "5d1e0c2a-7b3f-4c58-9e61-0a2b3c4d5e6f";

enum class DragKind : int {
  pixels,
  mask,
  mask_inverted,
  mask_feathered,
  mask_density,
  mask_density_feathered,
  shape,
  shape_stroked,
  shape_density,
  shape_feathered,
  shape_density_feathered,
  shape_subtract,
  shape_intersect,
  shape_exclude,
  shape_subtract_all,
  shape_gradient,
  shape_pattern,
  shape_inverted,
  shape_parts,
};
constexpr int kKindCount = int(DragKind::shape_parts) + 1;

struct KindName {
  const char* tag;    // in the benchmark's name
  const char* label;  // in the printed line
};

constexpr std::array<KindName, kKindCount> kKindNames{{
    {"pixels", "pixel layer"},
    {"mask", "vector mask"},
    {"mask_inverted", "vector mask inverted"},
    {"mask_feather8", "vector mask feathered 8 px"},
    {"mask_density128", "vector mask density 128"},
    {"mask_density128_feather8", "vector mask density 128 feathered 8 px"},
    {"shape", "shape"},
    {"shape_stroke6", "shape stroked 6 px"},
    {"shape_density128", "shape density 128"},
    {"shape_feather8", "shape feathered 8 px"},
    {"shape_density128_feather8", "shape density 128 feathered 8 px"},
    {"shape_subtract", "shapes: second subtracts"},
    {"shape_intersect", "shapes: second intersects"},
    {"shape_exclude", "shapes: second excludes"},
    {"shape_subtract_all", "shapes: both subtract"},
    {"shape_gradient", "shape with a gradient fill"},
    {"shape_pattern", "shape with a pattern fill"},
    {"shape_inverted", "shape inverted"},
    {"shape_parts", "compound shape of two parts"},
}};

bool is_masked(DragKind kind) { return kind >= DragKind::mask && kind <= DragKind::mask_density_feathered; }

// Where the layer's left-top corner stands, and the step of each move (towards the canvas).
struct DragPlace {
  const char* tag;
  const char* label;
  int x;
  int y;
  int step_x;
  int step_y;
};

constexpr std::array<DragPlace, 8> kPlaces{{
    {"inside", "inside", 1000, 800, kStep, 0},
    {"left_edge", "across the left edge", -800, 800, kStep, 0},
    {"right_edge", "across the right edge", kCanvasWidth - 400, 800, -kStep, 0},
    {"top_edge", "across the top edge", 1000, -600, 0, kStep},
    {"bottom_edge", "across the bottom edge", 1000, kCanvasHeight - 300, 0, -kStep},
    {"parked", "parked beside the canvas", kCanvasWidth + 100, 800, -kStep, 0},
    {"far_out", "far out", kCanvasWidth + 3000, 800, -kStep, 0},
    {"off_canvas", "from off the canvas into it by 30 px", kCanvasWidth + 100, 800, -10 * kStep, 0},
}};

// The ellipse inscribed in the rectangle at (x, y) of w x h, in a shape group, combined with the
// shapes before it by `operation`.
PathSubpath ellipse_part(double x, double y, double w, double h, std::int32_t group, std::uint8_t operation) {
  PathSubpath subpath = bench::ellipse_subpath(x, y, w, h);
  subpath.shape_group = group;
  subpath.operation = operation;
  return subpath;
}

// An opaque 1200 x 900 layer of varying colours at (x, y).
Layer opaque_layer(Document& document, int x, int y) {
  PixelBuffer pixels(kLayerWidth, kLayerHeight, PixelFormat::rgba8());
  std::uint8_t* bytes = pixels.mutable_bytes().data();
  for (std::size_t i = 0; i < pixels.byte_size(); i += 4) {
    bytes[i] = std::uint8_t(i / 4 % 251);
    bytes[i + 1] = 90;
    bytes[i + 2] = std::uint8_t(i / 4 / kLayerWidth % 253);
    bytes[i + 3] = 255;
  }
  Layer layer(document.allocate_layer_id(), kDraggedName, std::move(pixels));
  layer.set_bounds({x, y, kLayerWidth, kLayerHeight});
  return layer;
}

void add_vector_mask(Layer& layer, DragKind kind, int x, int y, Rect canvas) {
  LayerVectorMask mask;
  mask.path.subpaths = {ellipse_part(x, y, kLayerWidth, kLayerHeight, 0, 1)};
  store_path_coordinates(mask.path, canvas.width, canvas.height);
  mask.invert = kind == DragKind::mask_inverted;
  if (kind == DragKind::mask_feathered || kind == DragKind::mask_density_feathered) mask.feather = 8.0;
  if (kind == DragKind::mask_density || kind == DragKind::mask_density_feathered) mask.density = 128;
  layer.set_vector_mask(std::move(mask));
  update_vector_mask_raster(layer, canvas);
}

// The path of a shape kind: the ellipse, or two overlapping ellipses of 800 x 900 spanning
// 1200 x 900 as two shape groups.
VectorPath shape_path(DragKind kind, int x, int y) {
  VectorPath path;
  switch (kind) {
    case DragKind::shape_subtract:
    case DragKind::shape_intersect:
    case DragKind::shape_exclude:
    case DragKind::shape_subtract_all:
    case DragKind::shape_parts: {
      // Operations: 0 exclude, 1 combine, 2 subtract, 3 intersect.
      std::uint8_t first = 1;
      std::uint8_t second = 2;
      if (kind == DragKind::shape_intersect) second = 3;
      if (kind == DragKind::shape_exclude) second = 0;
      if (kind == DragKind::shape_subtract_all) first = 2;
      path.subpaths = {ellipse_part(x, y, 800, kLayerHeight, 0, first),
                       ellipse_part(x + 400, y, 800, kLayerHeight, 1, second)};
      break;
    }
    default:
      path.subpaths = {ellipse_part(x, y, kLayerWidth, kLayerHeight, 0, 1)};
  }
  return path;
}

Layer shape_layer(Document& document, DragKind kind, int x, int y) {
  VectorShapeContent shape;
  shape.path = shape_path(kind, x, y);
  store_path_coordinates(shape.path, document.width(), document.height());
  shape.fill.color = {40, 120, 200};
  if (kind == DragKind::shape_stroked) {
    shape.stroke.enabled = true;
    shape.stroke.width = 6;
    shape.stroke.alignment = 1;
    shape.stroke.blend_mode = BlendMode::normal;
    shape.stroke.content.color = {20, 20, 90};
  }
  if (kind == DragKind::shape_density || kind == DragKind::shape_density_feathered) shape.density = 128;
  if (kind == DragKind::shape_feathered || kind == DragKind::shape_density_feathered) shape.feather = 8.0;
  if (kind == DragKind::shape_inverted) shape.invert = true;
  if (kind == DragKind::shape_pattern) {
    shape.fill.kind = VectorFillKind::pattern;
    shape.fill.pattern_id = kPatternId;
    shape.fill.pattern_name = "Drag tile";
  }
  if (kind == DragKind::shape_parts) {
    // Two former layers merged: the left ellipse in the fill colour, the right one in another,
    // half opaque.
    shape.path.subpaths[1].operation = 1;
    VectorShapePart left;
    left.shape_groups = {0};
    left.fill = shape.fill;
    VectorShapePart right;
    right.shape_groups = {1};
    right.fill.color = {200, 60, 40};
    right.opacity = 0.5f;
    shape.parts = {left, right};
  }
  if (kind == DragKind::shape_gradient) {
    shape.fill.kind = VectorFillKind::gradient;
    LayerStyleGradient& gradient = shape.fill.gradient;
    gradient.style = 0;
    gradient.align = true;
    gradient.dither = false;
    gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                            GradientColorStop{1.0f, {250, 210, 0}, 0.5f, 0}};
    gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f}, GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  }
  Layer layer(document.allocate_layer_id(), kDraggedName, PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(shape));
  update_vector_shape_raster(layer, Rect::from_size(document.width(), document.height()),
                             &document.metadata().patterns);
  return layer;
}

// A 24 x 16 tile of opaque colours, for the pattern fill.
PatternResource drag_pattern() {
  PixelBuffer tile(24, 16, PixelFormat::rgba8());
  for (int y = 0; y < tile.height(); ++y) {
    std::uint8_t* p = tile.row(y).data();
    for (int x = 0; x < tile.width(); ++x, p += 4) {
      p[0] = std::uint8_t(x * 10);
      p[1] = std::uint8_t(y * 15);
      p[2] = std::uint8_t((x + y) % 2 == 0 ? 200 : 60);
      p[3] = 255;
    }
  }
  return PatternResource{kPatternId, "Drag tile", std::move(tile), 0};
}

// The file of the canvas with its white background and the layer of the kind at the place,
// written by the engine.
std::vector<std::uint8_t> drag_file(DragKind kind, const DragPlace& place) {
  Document document(kCanvasWidth, kCanvasHeight, PixelFormat::rgb8());
  PixelBuffer white(kCanvasWidth, kCanvasHeight, PixelFormat::rgb8());
  white.clear(255);
  document.add_layer(Layer(document.allocate_layer_id(), "Background", std::move(white)));
  document.metadata().patterns.adopt(drag_pattern());
  const Rect canvas = Rect::from_size(kCanvasWidth, kCanvasHeight);
  if (kind == DragKind::pixels || is_masked(kind)) {
    Layer layer = opaque_layer(document, place.x, place.y);
    if (is_masked(kind)) add_vector_mask(layer, kind, place.x, place.y, canvas);
    document.add_layer(std::move(layer));
  } else {
    document.add_layer(shape_layer(document, kind, place.x, place.y));
  }
  return psd::DocumentIo::write_layered_rgb8(document, {});
}

// The reference pixel layer's file at each place, built once per run.
const std::vector<std::uint8_t>& pixel_file(int place) {
  static std::map<int, std::vector<std::uint8_t>> files;
  auto found = files.find(place);
  if (found == files.end()) found = files.emplace(place, drag_file(DragKind::pixels, kPlaces[place])).first;
  return found->second;
}

struct CloseEditor {
  void operator()(DazoEditor* editor) const { dazo_editor_close(editor); }
};
using HostEditor = std::unique_ptr<DazoEditor, CloseEditor>;

HostEditor open_host_editor(const std::vector<std::uint8_t>& file) {
  return HostEditor(dazo_editor_open_psd(file.data(), file.size()));
}

std::size_t undo_states(DazoEditor* editor) { return reinterpret_cast<Editor*>(editor)->undo.size(); }

// A layer as the snapshot gives it.
struct LayerPlace {
  std::string id;
  std::string name;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  friend bool operator==(const LayerPlace&, const LayerPlace&) = default;
};

std::vector<LayerPlace> snapshot_layers(DazoEditor* editor) {
  std::vector<LayerPlace> layers;
  char* text = dazo_editor_snapshot(editor);
  if (text == nullptr) return layers;
  const nlohmann::json snapshot = nlohmann::json::parse(text);
  dazo_editor_free(text);
  for (const nlohmann::json& layer : snapshot.at("layers")) {
    layers.push_back({layer.at("id").get<std::string>(), layer.at("name").get<std::string>(),
                      layer.at("x").get<int>(), layer.at("y").get<int>(), layer.at("width").get<int>(),
                      layer.at("height").get<int>()});
  }
  return layers;
}

const LayerPlace* dragged_layer(const std::vector<LayerPlace>& layers) {
  for (const LayerPlace& layer : layers) {
    if (layer.name == kDraggedName) return &layer;
  }
  return nullptr;
}

std::string describe(const LayerPlace& layer) {
  return layer.name + " at " + std::to_string(layer.x) + ", " + std::to_string(layer.y) + " " +
         std::to_string(layer.width) + " x " + std::to_string(layer.height);
}

bool move_layer_to(DazoEditor* editor, const std::string& id, int x, int y) {
  const std::string command = R"({"op":"move_layer","layerId":")" + id + R"(","x":)" + std::to_string(x) +
                              R"(,"y":)" + std::to_string(y) + "}";
  return dazo_editor_dispatch(editor, command.c_str()) == 1;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct DragRun {
  int moves = 0;   // commands sent
  int failed = 0;  // of them, refused
  double seconds = 0;
  bool capped = false;  // stopped before its last move
  std::string error;    // the first refusal's text

  // The time of the whole drag of `planned` moves, extrapolated when it stopped early.
  double drag_seconds(int planned) const { return moves == 0 ? 0 : seconds / moves * planned; }
};

// Up to `moves` moves of the layer from `start` by the place's step, each to an absolute
// place, stopping once they have run `cap_seconds`.
DragRun drag_layer(DazoEditor* editor, const LayerPlace& start, const DragPlace& place, int moves,
                   double cap_seconds) {
  DragRun run;
  const auto began = std::chrono::steady_clock::now();
  for (int i = 1; i <= moves; ++i) {
    if (!move_layer_to(editor, start.id, start.x + i * place.step_x, start.y + i * place.step_y)) {
      if (run.failed++ == 0) run.error = dazo_editor_last_error();
    }
    run.moves = i;
    run.seconds = seconds_since(began);
    if (run.seconds >= cap_seconds && i < moves) {
      run.capped = true;
      break;
    }
  }
  return run;
}

std::string drag_text(const DragRun& run, int planned, double cap_seconds) {
  char text[160];
  if (run.capped) {
    std::snprintf(text, sizeof text, "about %.0f ms per drag (over %.0f s after %d moves)",
                  run.drag_seconds(planned) * 1000.0, cap_seconds, run.moves);
  } else {
    std::snprintf(text, sizeof text, "%.1f ms per drag", run.drag_seconds(planned) * 1000.0);
  }
  std::string out = text;
  if (run.failed > 0) out += " (" + std::to_string(run.failed) + " moves refused: " + run.error + ")";
  return out;
}

// What 30 moves from the opened document leave, written by the child that makes them.
struct HistoryRun {
  int moves = 0;
  int failed = 0;
  int undoable = 0;
  double undo_mib = 0;
  bool capped = false;
};

// The peak growth of a forked child making 30 moves of the layer, and what they leave.
double history_peak(DazoEditor* editor, const LayerPlace& start, const DragPlace& place, HistoryRun& out) {
  void* shared = mmap(nullptr, sizeof(HistoryRun), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) return -1;
  HistoryRun* result = new (shared) HistoryRun();
  const double peak = peak_growth_mib([&] {
    const DragRun run = drag_layer(editor, start, place, kHistoryMoves, kHistoryCapSeconds);
    result->moves = run.moves;
    result->failed = run.failed;
    result->capped = run.capped;
    result->undoable = int(undo_states(editor));
    result->undo_mib = undo_only_bytes(*reinterpret_cast<Editor*>(editor)) / 1048576.0;
  });
  out = *result;
  munmap(shared, sizeof(HistoryRun));
  return peak;
}

std::vector<std::uint8_t> host_file(DazoEditor* editor) {
  std::size_t length = 0;
  std::uint8_t* bytes = dazo_editor_write_psd(editor, 0, &length);
  std::vector<std::uint8_t> out;
  if (bytes != nullptr) out.assign(bytes, bytes + length);
  dazo_editor_free(bytes);
  return out;
}

// How two buffers differ: the bytes that differ (the longer one's extra bytes counting; -1
// when either is missing) and the first of them.
struct BytesApart {
  long long count = -1;
  std::size_t first = 0;
};

BytesApart bytes_apart(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  BytesApart apart;
  if (a.empty() || b.empty()) return apart;
  const std::size_t common = std::min(a.size(), b.size());
  apart.count = std::max(a.size(), b.size()) - common;
  apart.first = common;
  for (std::size_t i = common; i-- > 0;) {
    if (a[i] != b[i]) {
      ++apart.count;
      apart.first = i;
    }
  }
  return apart;
}

// The difference of two files, or of two renders (RGBA rows `width` pixels long) when
// `width` is above 0.
std::string apart_text(const BytesApart& apart, const std::vector<std::uint8_t>& a,
                       const std::vector<std::uint8_t>& b, int width) {
  if (apart.count < 0) return "missing";
  if (apart.count == 0) return "equal";
  std::string text = std::to_string(apart.count) + " bytes differ";
  if (a.size() != b.size()) {
    text += " (" + std::to_string(a.size()) + " against " + std::to_string(b.size()) + " bytes)";
  } else if (width > 0) {
    const std::size_t pixel = apart.first / 4;
    text += " (first at pixel " + std::to_string(pixel % std::size_t(width)) + ", " +
            std::to_string(pixel / std::size_t(width)) + ")";
  } else {
    text += " (first at byte " + std::to_string(apart.first) + ")";
  }
  return text;
}

std::string snapshot_apart_text(const std::vector<LayerPlace>& dragged, const std::vector<LayerPlace>& moved) {
  if (dragged == moved) return "equal";
  if (dragged.size() != moved.size()) {
    return std::to_string(dragged.size()) + " layers against " + std::to_string(moved.size());
  }
  for (std::size_t i = 0; i < dragged.size(); ++i) {
    if (!(dragged[i] == moved[i])) return describe(dragged[i]) + " against " + describe(moved[i]);
  }
  return "differ";
}

// Whether a 1200 x 900 pixel layer can be added, as a host adds one.
std::string add_image_text(DazoEditor* editor, bool& added) {
  std::vector<std::uint8_t> rgba(std::size_t(kLayerWidth) * kLayerHeight * 4, 180);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 255;
  added = dazo_editor_put_pixels(editor, R"({"op":"add_image","x":200,"y":200})", rgba.data(), kLayerWidth,
                                 kLayerHeight, kLayerWidth * 4) == 1;
  return added ? "a 1200 x 900 layer adds" : std::string("a 1200 x 900 layer does not add: ") + dazo_editor_last_error();
}

void print_row(const std::string& row, const std::string& text) {
  std::printf("path raster drag | %s | %s\n", row.c_str(), text.c_str());
  std::fflush(stdout);
}

// What one move to where the drag left the layer, in a second editor opened from the same
// file, leaves against what the drag left.
struct OneMoveComparison {
  std::string text;
  long long render_apart = -1;
  long long file_apart = -1;
  bool snapshot_equal = false;
};

OneMoveComparison compare_with_one_move(DazoEditor* dragged, const std::vector<std::uint8_t>& file,
                                        const LayerPlace& start, int x, int y) {
  OneMoveComparison out;
  HostEditor once = open_host_editor(file);
  if (!once) {
    out.text = std::string("the second editor does not open: ") + dazo_editor_last_error();
    return out;
  }
  if (!move_layer_to(once.get(), start.id, x, y)) {
    out.text = std::string("the one move is refused: ") + dazo_editor_last_error() + "; ";
  }
  {
    const std::vector<std::uint8_t> a = bench::host_render(dragged);
    const std::vector<std::uint8_t> b = bench::host_render(once.get());
    const BytesApart apart = bytes_apart(a, b);
    out.render_apart = apart.count;
    out.text += "render " + apart_text(apart, a, b, kCanvasWidth);
  }
  const std::vector<LayerPlace> after_drag = snapshot_layers(dragged);
  const std::vector<LayerPlace> after_move = snapshot_layers(once.get());
  out.snapshot_equal = after_drag == after_move;
  out.text += ", snapshot " + snapshot_apart_text(after_drag, after_move);
  const std::vector<std::uint8_t> a = host_file(dragged);
  const std::vector<std::uint8_t> b = host_file(once.get());
  const BytesApart apart = bytes_apart(a, b);
  out.file_apart = apart.count;
  out.text += ", file " + apart_text(apart, a, b, 0);
  return out;
}

std::string place_text(const LayerPlace& layer) {
  return std::to_string(layer.x) + ", " + std::to_string(layer.y) + " " + std::to_string(layer.width) + " x " +
         std::to_string(layer.height);
}

// One row: the layer of `kind` at `place`, against the pixel layer there.
void run_drag_row(benchmark::State& state, DragKind kind, int place_index) {
  const DragPlace& place = kPlaces[place_index];
  const std::string row = std::string(kKindNames[int(kind)].label) + " | " + place.label;
  const std::vector<std::uint8_t> file = drag_file(kind, place);
  HostEditor editor = open_host_editor(file);
  if (!editor) {
    print_row(row, std::string("does not open: ") + dazo_editor_last_error());
    state.SkipWithError("the file does not open");
    return;
  }
  const std::vector<LayerPlace> opened = snapshot_layers(editor.get());
  const LayerPlace* found = dragged_layer(opened);
  if (found == nullptr) {
    print_row(row, "the opened file lacks the dragged layer");
    state.SkipWithError("the dragged layer is missing");
    return;
  }
  const LayerPlace start = *found;

  // 30 moves from the opened document, in a child.
  HistoryRun history;
  const double peak = history_peak(editor.get(), start, place, history);

  // The pixel layer's drag, then this layer's.
  DragRun reference;
  {
    HostEditor pixels = open_host_editor(pixel_file(place_index));
    const std::vector<LayerPlace> layers = pixels ? snapshot_layers(pixels.get()) : std::vector<LayerPlace>();
    if (const LayerPlace* layer = dragged_layer(layers)) reference = drag_layer(pixels.get(), *layer, place, kDragMoves, kDragCapSeconds);
  }
  const DragRun run = drag_layer(editor.get(), start, place, kDragMoves, kDragCapSeconds);
  const double seconds = run.drag_seconds(kDragMoves);
  const double reference_seconds = reference.drag_seconds(kDragMoves);
  const double ratio = reference_seconds > 0 ? seconds / reference_seconds : 0;
  const bool meets = seconds <= kTargetRatio * reference_seconds || seconds <= kTargetSeconds;
  state.SetIterationTime(seconds);

  const std::vector<LayerPlace> dragged = snapshot_layers(editor.get());
  const LayerPlace* end = dragged_layer(dragged);
  const OneMoveComparison comparison = compare_with_one_move(
      editor.get(), file, start, start.x + run.moves * place.step_x, start.y + run.moves * place.step_y);
  bool added = false;
  const std::string add = add_image_text(editor.get(), added);

  char text[512];
  std::string line = drag_text(run, kDragMoves, kDragCapSeconds);
  std::snprintf(text, sizeof text, " | pixel layer %.1f ms | %.1fx | %s (at most %.0fx the pixel layer or %.1f s)",
                reference_seconds * 1000.0, ratio, meets ? "meets" : "misses", kTargetRatio, kTargetSeconds);
  line += text;
  if (reference.capped || reference.failed > 0) line += " (pixel layer: " + drag_text(reference, kDragMoves, kDragCapSeconds) + ")";
  line += " | from " + place_text(start) + " to " + (end != nullptr ? place_text(*end) : std::string("nowhere"));
  if (peak < 0) {
    line += " | peak over 30 moves not measured";
  } else {
    std::snprintf(text, sizeof text, " | peak +%.1f MiB over %d moves", peak, history.moves);
    line += text;
    if (history.capped) {
      std::snprintf(text, sizeof text, " (stopped after %.0f s)", kHistoryCapSeconds);
      line += text;
    }
    std::snprintf(text, sizeof text, ", %s the %.0f MiB history budget", peak <= kHistoryBudgetMib ? "within" : "over",
                  kHistoryBudgetMib);
    line += text;
    std::snprintf(text, sizeof text, " | %d of %d moves undoable (undo holds %.1f MiB)", history.undoable,
                  history.moves, history.undo_mib);
    line += text;
    if (history.failed > 0) line += " (" + std::to_string(history.failed) + " refused)";
  }
  line += " | " + add + " | against one move: " + comparison.text;
  print_row(row, line);

  state.counters["ms_per_drag"] = seconds * 1000.0;
  state.counters["moves_timed"] = run.moves;
  state.counters["pixel_ms"] = reference_seconds * 1000.0;
  state.counters["ratio"] = ratio;
  state.counters["meets_target"] = meets ? 1 : 0;
  state.counters["peak_MiB"] = peak;
  state.counters["history_moves"] = history.moves;
  state.counters["undoable"] = history.undoable;
  state.counters["add_ok"] = added ? 1 : 0;
  state.counters["render_bytes_apart"] = double(comparison.render_apart);
  state.counters["snapshot_equal"] = comparison.snapshot_equal ? 1 : 0;
  state.counters["file_bytes_apart"] = double(comparison.file_apart);
}

void BM_PathRasterDrag(benchmark::State& state, DragKind kind, int place) {
  for (auto _ : state) run_drag_row(state, kind, place);
}

// Against earlier builds
// ======================

// The places every kind is dragged from in the rows against earlier builds: off the canvas into
// it by 30 px, across each edge by 3 px, and inside the canvas (where a move draws nothing).
constexpr std::array<int, 6> kBuildPlaces{7, 1, 3, 2, 4, 0};
constexpr int kBuildRounds = 3;
// Targets: within 2x of the first earlier build named, or 5x the pixel layer's drag.
constexpr double kBuildRatio = 2.0;

// One row: the drag of the kind at the place by each build (the median of kBuildRounds
// processes of each, taken in turns), and this build's drag of the pixel layer there.
void run_builds_row(benchmark::State& state, DragKind kind, int place_index) {
  const DragPlace& place = kPlaces[place_index];
  const std::string row = std::string(kKindNames[int(kind)].label) + " | " + place.label;
  const std::string tag = std::string(kKindNames[int(kind)].tag) + "-" + place.tag;
  const std::filesystem::path file = bench::bench_file(tag + ".psd", drag_file(kind, place));
  const std::filesystem::path pixels = bench::bench_file(std::string("pixels-") + place.tag + ".psd", pixel_file(place_index));
  const std::vector<std::string> arguments{"drag", kDraggedName, std::to_string(place.step_x),
                                           std::to_string(place.step_y), std::to_string(kDragMoves)};
  const auto reports = bench::reports_in_turns(file, arguments, kBuildRounds);
  const double pixel_ms = bench::median_ms(bench::run_reports(bench::compared_builds().front(), pixels, arguments,
                                                              kBuildRounds), 0);
  std::vector<double> ms;
  std::string places;
  bool agree = true;
  for (std::size_t b = 0; b < reports.size(); ++b) {
    ms.push_back(bench::median_ms(reports[b], 0));
    for (const bench::HostReport& report : reports[b]) {
      if (!report.error.empty()) {
        places += " | " + bench::compared_builds()[b].name + " failed: " + report.error;
        agree = false;
        break;
      }
      if (report.place != reports[0][0].place) agree = false;
    }
  }
  const bool meets = ms[0] >= 0 && ((reports.size() > 1 && ms[1] > 0 && ms[0] <= kBuildRatio * ms[1]) ||
                                    (pixel_ms > 0 && ms[0] <= kTargetRatio * pixel_ms));
  char text[256];
  std::snprintf(text, sizeof text, "ours %.1f ms per drag | pixel layer %.1f ms (%.1fx) | ", ms[0], pixel_ms,
                pixel_ms > 0 ? ms[0] / pixel_ms : 0.0);
  std::string line = text + bench::against_builds_text(ms);
  std::snprintf(text, sizeof text, " | %s (within %.0fx of the first earlier build or %.0fx the pixel layer)",
                meets ? "meets" : "misses", kBuildRatio, kTargetRatio);
  line += text;
  line += agree ? " | every build leaves it at " + reports[0][0].place : " | builds differ" + places;
  std::printf("path raster drag against builds | %s | %s\n", row.c_str(), line.c_str());
  std::fflush(stdout);
  state.SetIterationTime(ms[0] / 1000.0);
  state.counters["ms_per_drag"] = ms[0];
  state.counters["pixel_ms"] = pixel_ms;
  for (std::size_t b = 1; b < ms.size(); ++b) state.counters[bench::compared_builds()[b].name + "_ms"] = ms[b];
  state.counters["meets_target"] = meets ? 1 : 0;
}

void BM_PathRasterDragBuilds(benchmark::State& state, DragKind kind, int place) {
  for (auto _ : state) run_builds_row(state, kind, place);
}

const bool g_path_raster_drag_registered = [] {
  for (int kind = 0; kind < kKindCount; ++kind) {
    for (int place = 0; place < int(kPlaces.size()); ++place) {
      const std::string name =
          std::string("BM_PathRasterDrag/") + kKindNames[kind].tag + "/" + kPlaces[place].tag;
      benchmark::RegisterBenchmark(name.c_str(), BM_PathRasterDrag, DragKind(kind), place)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  for (int kind = 0; kind < kKindCount; ++kind) {
    for (const int place : kBuildPlaces) {
      const std::string name =
          std::string("BM_PathRasterDragBuilds/") + kKindNames[kind].tag + "/" + kPlaces[place].tag;
      benchmark::RegisterBenchmark(name.c_str(), BM_PathRasterDragBuilds, DragKind(kind), place)
          ->Iterations(1)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
}  // namespace kestro
