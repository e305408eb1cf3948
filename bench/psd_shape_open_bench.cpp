// Opening files of stroked shapes as a host does (dazo_editor_open_psd), against the same
// files with the shapes' pixels alone, opened by the same reader in the same run.
//
// A shape whose stroke is drawn apart from its fill comes back with its separate fill and
// stroke only when the file holds exactly what this engine draws for it; the reader finds
// that out for every such shape it opens. The rows:
// - 20 stroked shapes on a 4000 x 3000 canvas whose pixels another program drew: their
//   half-covered edge pixels a level off the engine's, or inside a transparent border a pixel
//   wide as Photoshop stores shapes. Nothing of the drawing is kept, so the open should cost
//   about what the pixels alone cost (target: at most 1.5 times);
// - the same shapes with pixels another program drew that agree with the drawing in their
//   first rows and differ below them (a level off in the middle row);
// - the same shapes as this engine saves them: opened with their stored pixels, each shape
//   checked against the drawing when something first needs its fill and stroke apart;
// - what that check costs when it comes: the first move of one of those shapes (checked
//   first) against its second, and clipping a new layer to one and rendering the document
//   against the same on the pixels alone;
// - psd-tools/effects/stroke-composite.psd resized to 6000 x 6000 and saved by the engine;
// - every corpus file with a shape layer: with DAZO_SHAPE_OPEN_TIMES set, each file's time
//   is written there (one line "milliseconds path"), and with DAZO_SHAPE_OPEN_REFERENCE
//   naming such a file written by another build (one with the rule switched off, say), the
//   files that open more than 10 % slower than there are counted.
//
// A generated file's time is the median (and the least) of kRounds opens taken in turns with
// its reference, so that a change in the load of a shared machine falls on both (the least
// is the steadier figure on a busy machine), and its peak memory the
// growth of a forked child opening it once; a corpus file's time is the least of at least
// five opens.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_paths.h"
#include "editor/dazo_editor.h"
#include "model/document.h"
#include "model/environment.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "peak_memory.h"
#include "psd/document/document_io.h"
#include "vector/shape_raster.h"

namespace kestro::psd {
namespace {

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr int kShapes = 20;
constexpr int kRounds = 15;
constexpr double kCorpusMinimumSeconds = 0.05;

// Shapes
// ======

// Shape i: ellipses and rounded rectangles of about 900 x 650 at staggered places, some with a
// gradient fill, stroked 4 to 12 pixels wide inside, along or outside the outline.
VectorShapeContent bench_shape(int i) {
  const double w = 700 + (i * 37) % 400;
  const double h = 500 + (i * 53) % 300;
  const double x = 40.25 + (i * 173) % (kWidth - 1200);
  const double y = 30.5 + (i * 131) % (kHeight - 900);
  VectorShapeContent shape;
  shape.path.subpaths = {i % 2 == 0 ? bench::ellipse_subpath(x, y, w, h)
                                    : bench::rounded_rectangle_subpath(x, y, w, h, 60)};
  store_path_coordinates(shape.path, kWidth, kHeight);
  shape.fill.color = {static_cast<std::uint8_t>(40 + i * 9), 120, static_cast<std::uint8_t>(200 - i * 7)};
  if (i % 4 == 3) {
    shape.fill.kind = VectorFillKind::gradient;
    shape.fill.gradient.color_stops = {GradientColorStop{0.0f, {0, 80, 200}, 0.5f, 0},
                                       GradientColorStop{1.0f, {250, 250, 0}, 0.5f, 0}};
    shape.fill.gradient.alpha_stops = {GradientAlphaStop{0.0f, 1.0f, 0.5f},
                                       GradientAlphaStop{1.0f, 1.0f, 0.5f}};
  }
  shape.stroke.enabled = true;
  shape.stroke.width = 4 + (i % 3) * 4;
  shape.stroke.alignment = static_cast<std::uint8_t>(i % 3);
  shape.stroke.content.color = {20, 20, static_cast<std::uint8_t>(60 + i * 5)};
  return shape;
}

// Half-covered pixels a level more or less opaque, as another program's anti-aliasing leaves
// them; the bounds stay.
void drawn_elsewhere(PixelBuffer& pixels) {
  for (int y = 0; y < pixels.height(); ++y) {
    std::uint8_t* p = pixels.row(y).data();
    for (int x = 0; x < pixels.width(); ++x, p += 4) {
      if (p[3] > 1 && p[3] < 254) p[3] = static_cast<std::uint8_t>(p[3] + ((x + y) % 2 == 0 ? 1 : -1));
    }
  }
}

// The pixels inside a transparent border one pixel wide.
PixelBuffer with_border(const PixelBuffer& pixels) {
  PixelBuffer wider(pixels.width() + 2, pixels.height() + 2, PixelFormat::rgba8());
  for (int y = 0; y < pixels.height(); ++y) std::copy_n(pixels.row(y).data(), pixels.row(y).size(), wider.row(y + 1).data() + 4);
  return wider;
}

// A level off in the middle row's first half-covered pixel: the first rows agree with the
// drawing.
void off_in_the_middle(PixelBuffer& pixels) {
  std::uint8_t* p = pixels.row(pixels.height() / 2).data();
  for (int x = 0; x < pixels.width(); ++x, p += 4) {
    if (p[3] > 1 && p[3] < 254) {
      ++p[3];
      return;
    }
  }
}

enum class Stored { engine, elsewhere, elsewhere_below, bordered, pixels_alone };

// The 20 shapes with pixels the engine drew, another program drew (edge pixels a level off,
// or inside a transparent border), or without the vector data.
std::vector<std::uint8_t> shapes_file(Stored stored) {
  Document document(kWidth, kHeight, PixelFormat::rgb8());
  for (int i = 0; i < kShapes; ++i) {
    Layer layer(document.allocate_layer_id(), "Shape " + std::to_string(i + 1), PixelBuffer());
    layer.metadata()["kestro.vector.shape"] = "1";
    layer.set_vector_shape(bench_shape(i));
    update_vector_shape_raster(layer, Rect::from_size(kWidth, kHeight), nullptr);
    PixelBuffer pixels = layer.pixels();
    if (stored == Stored::elsewhere || stored == Stored::elsewhere_below) {
      const Rect b = layer.bounds();
      if (stored == Stored::elsewhere) {
        drawn_elsewhere(pixels);
        layer.set_pixels(std::move(pixels));
      } else {
        off_in_the_middle(pixels);
        layer.set_pixels(std::move(pixels));
        layer.set_bounds(b);
      }
    } else if (stored == Stored::bordered) {
      const Rect b = layer.bounds();
      layer.set_pixels(with_border(pixels));
      layer.set_bounds(Rect{b.x - 1, b.y - 1, b.width + 2, b.height + 2});
    } else if (stored == Stored::pixels_alone) {
      Layer plain(layer.id(), layer.name(), std::move(pixels));
      plain.set_bounds(layer.bounds());
      layer = std::move(plain);
    }
    document.add_layer(std::move(layer));
  }
  return DocumentIo::write_layered_rgb8(document, {});
}

// Opening as a host does
// ======================

double open_seconds(const std::vector<std::uint8_t>& bytes) {
  const auto start = std::chrono::steady_clock::now();
  DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (editor == nullptr) return -1;
  dazo_editor_close(editor);
  return seconds;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Comparison {
  double ours = 0;  // seconds: the median and the least of the runs
  double ours_least = 0;
  double reference = 0;
  double reference_least = 0;
  double ours_peak_mib = 0;
  double reference_peak_mib = 0;
};

// Medians of kRounds opens of each, taken in turns.
Comparison compare(const std::vector<std::uint8_t>& file, const std::vector<std::uint8_t>& reference) {
  open_seconds(file);
  open_seconds(reference);
  std::vector<double> ours, theirs;
  for (int round = 0; round < kRounds; ++round) {
    if (round % 2 == 0) {
      ours.push_back(open_seconds(file));
      theirs.push_back(open_seconds(reference));
    } else {
      theirs.push_back(open_seconds(reference));
      ours.push_back(open_seconds(file));
    }
  }
  Comparison c;
  c.ours = median(ours);
  c.ours_least = *std::min_element(ours.begin(), ours.end());
  c.reference = median(theirs);
  c.reference_least = *std::min_element(theirs.begin(), theirs.end());
  c.ours_peak_mib = peak_growth_mib([&] { open_seconds(file); });
  c.reference_peak_mib = peak_growth_mib([&] { open_seconds(reference); });
  return c;
}

void report(benchmark::State& state, const char* name, const Comparison& c) {
  state.counters["ms"] = c.ours * 1000;
  state.counters["pixels_alone_ms"] = c.reference * 1000;
  state.counters["ratio"] = c.ours / c.reference;
  state.counters["least_ratio"] = c.ours_least / c.reference_least;
  state.counters["peak_MiB"] = c.ours_peak_mib;
  state.counters["pixels_alone_peak_MiB"] = c.reference_peak_mib;
  std::printf("%s: %.1f ms (least %.1f, peak %.0f MiB) against %.1f ms (least %.1f, peak %.0f MiB) with the "
              "pixels alone: %.2fx (least %.2fx)\n",
              name, c.ours * 1000, c.ours_least * 1000, c.ours_peak_mib, c.reference * 1000,
              c.reference_least * 1000, c.reference_peak_mib, c.ours / c.reference,
              c.ours_least / c.reference_least);
  std::fflush(stdout);
}

void BM_ShapeOpenDrawnElsewhere(benchmark::State& state) {
  const std::vector<std::uint8_t> file = shapes_file(Stored::elsewhere);
  const std::vector<std::uint8_t> reference = shapes_file(Stored::pixels_alone);
  Comparison c;
  for (auto _ : state) c = compare(file, reference);
  report(state, "20 stroked shapes another program drew, 4000 x 3000", c);
}

void BM_ShapeOpenDrawnElsewhereBelow(benchmark::State& state) {
  const std::vector<std::uint8_t> file = shapes_file(Stored::elsewhere_below);
  const std::vector<std::uint8_t> reference = shapes_file(Stored::pixels_alone);
  Comparison c;
  for (auto _ : state) c = compare(file, reference);
  report(state, "20 stroked shapes another program drew, alike in their first rows, 4000 x 3000", c);
}

void BM_ShapeOpenAsPhotoshopStoresThem(benchmark::State& state) {
  const std::vector<std::uint8_t> file = shapes_file(Stored::bordered);
  const std::vector<std::uint8_t> reference = shapes_file(Stored::pixels_alone);
  Comparison c;
  for (auto _ : state) c = compare(file, reference);
  report(state, "20 stroked shapes in a transparent border, 4000 x 3000", c);
}

void BM_ShapeOpenTheEngineSaved(benchmark::State& state) {
  const std::vector<std::uint8_t> file = shapes_file(Stored::engine);
  const std::vector<std::uint8_t> reference = shapes_file(Stored::pixels_alone);
  Comparison c;
  for (auto _ : state) c = compare(file, reference);
  report(state, "20 stroked shapes the engine saved, 4000 x 3000", c);
}

// The check when it comes
// =======================

double dispatch_seconds(DazoEditor* editor, const char* command) {
  const auto start = std::chrono::steady_clock::now();
  const int ok = dazo_editor_dispatch(editor, command);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (ok != 1) std::printf("%s: %s\n", command, dazo_editor_last_error());
  return seconds;
}

double render_seconds(DazoEditor* editor) {
  const auto start = std::chrono::steady_clock::now();
  int width = 0, height = 0;
  std::size_t size = 0;
  std::uint8_t* pixels = dazo_editor_render(editor, 0, &width, &height, &size);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  dazo_editor_free(pixels);
  return seconds;
}

// Medians over kRounds fresh opens of `file`: the first and the second move of shape 1.
void BM_ShapeOpenFirstMove(benchmark::State& state) {
  const std::vector<std::uint8_t> file = shapes_file(Stored::engine);
  std::vector<double> first, second;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      DazoEditor* editor = dazo_editor_open_psd(file.data(), file.size());
      if (editor == nullptr) {
        state.SkipWithError("the file does not open");
        return;
      }
      first.push_back(dispatch_seconds(editor, R"({"op":"move_layer","layerId":"1","x":100,"y":80})"));
      second.push_back(dispatch_seconds(editor, R"({"op":"move_layer","layerId":"1","x":120,"y":90})"));
      dazo_editor_close(editor);
    }
  }
  state.counters["first_move_ms"] = median(first) * 1000;
  state.counters["second_move_ms"] = median(second) * 1000;
  std::printf("a shape the engine saved, 4000 x 3000: first move %.1f ms, second %.1f ms\n",
              median(first) * 1000, median(second) * 1000);
  std::fflush(stdout);
}

// Medians over kRounds fresh opens: a new layer clipped to shape 1, then the document
// rendered, on the engine's file and on the pixels alone.
void BM_ShapeOpenFirstClippedRender(benchmark::State& state) {
  const std::vector<std::uint8_t> file = shapes_file(Stored::engine);
  const std::vector<std::uint8_t> reference = shapes_file(Stored::pixels_alone);
  const auto clip_and_render = [](const std::vector<std::uint8_t>& bytes, std::vector<double>& clip,
                                  std::vector<double>& render) {
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    if (editor == nullptr) return false;
    dispatch_seconds(editor, R"({"op":"select_layer","layerId":"1"})");
    double seconds = dispatch_seconds(editor, R"({"op":"add_layer"})");
    seconds += dispatch_seconds(editor, R"({"op":"set_clipping","clipping":true})");
    clip.push_back(seconds);
    render.push_back(render_seconds(editor));
    dazo_editor_close(editor);
    return true;
  };
  std::vector<double> clip, render, reference_clip, reference_render;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      if (!clip_and_render(file, clip, render) || !clip_and_render(reference, reference_clip, reference_render)) {
        state.SkipWithError("a file does not open");
        return;
      }
    }
  }
  state.counters["clip_ms"] = median(clip) * 1000;
  state.counters["render_ms"] = median(render) * 1000;
  state.counters["pixels_alone_clip_ms"] = median(reference_clip) * 1000;
  state.counters["pixels_alone_render_ms"] = median(reference_render) * 1000;
  std::printf("a layer clipped to a shape the engine saved, 4000 x 3000: clipped in %.1f ms, rendered in %.1f ms; "
              "pixels alone %.1f ms and %.1f ms\n",
              median(clip) * 1000, median(render) * 1000, median(reference_clip) * 1000,
              median(reference_render) * 1000);
  std::fflush(stdout);
}

// Corpus files
// ============

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool has_shape(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return layer.vector_shape() != nullptr || has_shape(layer.children());
  });
}

// The document with every shape layer turned into a pixel layer of its pixels, written again.
void drop_shapes(std::vector<Layer>& layers) {
  for (Layer& layer : layers) {
    drop_shapes(layer.children());
    if (!layer.vector_shape()) continue;
    Layer plain(layer.id(), layer.name(), layer.pixels());
    plain.set_bounds(layer.bounds());
    plain.set_opacity(layer.opacity());
    plain.set_blend_mode(layer.blend_mode());
    plain.set_visible(layer.visible());
    plain.set_clipped(layer.clipped());
    layer = std::move(plain);
  }
}

// The file resized to 6000 x 6000 and saved by the engine; empty when that fails.
std::vector<std::uint8_t> resized_and_saved(const std::vector<std::uint8_t>& bytes) {
  DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
  if (editor == nullptr) return {};
  std::vector<std::uint8_t> out;
  if (dazo_editor_dispatch(editor, R"({"op":"resize","width":6000,"height":6000})") == 1) {
    std::size_t size = 0;
    std::uint8_t* data = dazo_editor_write_psd(editor, 0, &size);
    if (data != nullptr) out.assign(data, data + size);
    dazo_editor_free(data);
  } else {
    std::printf("resize: %s\n", dazo_editor_last_error());
  }
  dazo_editor_close(editor);
  return out;
}

std::vector<std::uint8_t> without_shapes(const std::vector<std::uint8_t>& bytes) {
  Document document = DocumentIo::read(bytes, {});
  drop_shapes(document.layers());
  return DocumentIo::write_layered_rgb8(document, {});
}

void BM_ShapeOpenStrokeComposite6000(benchmark::State& state) {
  const std::vector<std::uint8_t> source =
      file_bytes(std::filesystem::path(DAZO_CORPUS_DIR) / "psd-tools/effects/stroke-composite.psd");
  const std::vector<std::uint8_t> file = resized_and_saved(source);
  if (file.empty()) {
    state.SkipWithError("stroke-composite.psd could not be resized and saved");
    return;
  }
  const std::vector<std::uint8_t> reference = without_shapes(file);
  Comparison c;
  for (auto _ : state) c = compare(file, reference);
  report(state, "stroke-composite.psd resized to 6000 x 6000 and saved by the engine", c);
}

// The least of at least five runs that add up to kCorpusMinimumSeconds.
double least_seconds(const std::vector<std::uint8_t>& file) {
  double least = 1e30, spent = 0;
  for (int run = 0; run < 5 || spent < kCorpusMinimumSeconds; ++run) {
    const double seconds = open_seconds(file);
    if (seconds < 0) return -1;
    least = std::min(least, seconds);
    spent += seconds;
  }
  return least;
}

std::map<std::string, double> reference_times() {
  std::map<std::string, double> times;
  const std::optional<std::string> path = environment_variable("DAZO_SHAPE_OPEN_REFERENCE");
  if (!path) return times;
  std::ifstream in(*path);
  double ms = 0;
  std::string name;
  while (in >> ms && std::getline(in >> std::ws, name)) times[name] = ms;
  return times;
}

void BM_ShapeOpenCorpus(benchmark::State& state) {
  const std::filesystem::path corpus(DAZO_CORPUS_DIR);
  std::vector<std::filesystem::path> paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus)) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".psd" || extension == ".psb")) paths.push_back(entry.path());
  }
  std::sort(paths.begin(), paths.end());
  const std::map<std::string, double> reference = reference_times();
  const std::optional<std::string> times_path = environment_variable("DAZO_SHAPE_OPEN_TIMES");
  std::unique_ptr<std::ofstream> times;
  if (times_path) times = std::make_unique<std::ofstream>(*times_path);
  int files = 0, slower = 0, compared = 0;
  double total = 0, total_reference = 0;
  for (auto _ : state) {
    for (const std::filesystem::path& path : paths) {
      const std::vector<std::uint8_t> bytes = file_bytes(path);
      try {
        if (!has_shape(DocumentIo::read(bytes, {}).layers())) continue;
      } catch (const std::exception&) {
        continue;
      }
      const double seconds = least_seconds(bytes);
      if (seconds < 0) continue;
      const std::string name = std::filesystem::relative(path, corpus).string();
      ++files;
      total += seconds;
      if (times) *times << seconds * 1000 << ' ' << name << '\n';
      if (const auto found = reference.find(name); found != reference.end()) {
        ++compared;
        total_reference += found->second / 1000;
        if (seconds * 1000 > 1.1 * found->second) {
          ++slower;
          std::printf("  %s: %.3f ms against %.3f ms\n", name.c_str(), seconds * 1000, found->second);
        }
      }
    }
  }
  state.counters["files"] = files;
  state.counters["ms"] = total * 1000;
  std::printf("%d corpus files with shapes open in %.1f ms in all", files, total * 1000);
  if (!reference.empty()) {
    state.counters["reference_ms"] = total_reference * 1000;
    state.counters["over_10pc_slower"] = slower;
    std::printf(" (%.1f ms with the reference times); %d of %d open more than 10 %% slower than there",
                total_reference * 1000, slower, compared);
  }
  std::printf("\n");
}

BENCHMARK(BM_ShapeOpenDrawnElsewhere)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeOpenDrawnElsewhereBelow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeOpenAsPhotoshopStoresThem)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeOpenTheEngineSaved)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeOpenStrokeComposite6000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeOpenFirstMove)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeOpenFirstClippedRender)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapeOpenCorpus)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kestro::psd
