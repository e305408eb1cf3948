// Benchmark of strokes and bevels in a render: a 4000 x 3000 document of ten styled layers
// (drop shadow, outer glow, satin and an overlay each) that also carry a stroke and a bevel
// of each kind in turn, flattened with one worker and with all of them; reports
// milliseconds per megapixel and the most heap one render holds at a time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "model/document.h"
#include "model/layer_style.h"
#include "styled_render_bench_support.h"

namespace kestro {
namespace {

LayerStroke stroke_for(int i) {
  LayerStroke stroke;
  stroke.enabled = true;
  stroke.size = 3.0f + static_cast<float>(i % 4) * 2.0f;
  stroke.position = i % 3;
  stroke.opacity = i % 2 == 0 ? 1.0f : 0.7f;  // every other one takes part in the knock-out
  stroke.color = {20, 20, static_cast<std::uint8_t>(40 * i)};
  if (i % 5 == 4) {
    stroke.gradient_fill = true;
    stroke.gradient.style = i == 9 ? 5 : 0;
    stroke.gradient.color_stops = {{0.0f, {255, 200, 0}}, {1.0f, {0, 60, 255}}};
  }
  return stroke;
}

LayerBevelEmboss bevel_for(int i) {
  LayerBevelEmboss bevel;
  bevel.enabled = true;
  bevel.style = i % 5;
  bevel.technique = i % 3;
  bevel.size = 6.0f + static_cast<float>(i);
  bevel.soften = static_cast<float>(i % 3);
  bevel.contour.enabled = i % 4 == 1;
  bevel.contour.contour.points = {{0, 0}, {128, 200}, {255, 255}};
  return bevel;
}

const Document& styled_document() {
  static const Document document = styled_ellipse_document([](int i, LayerStyle& style) {
    LayerColorOverlay overlay;
    overlay.enabled = true;
    overlay.opacity = 0.4f;
    overlay.color = {250, 200, 20};
    style.color_overlays = {overlay};
    style.strokes = {stroke_for(i)};
    style.bevels = {bevel_for(i)};
  });
  return document;
}

void BM_StrokesAndBevels4000x3000(benchmark::State& state) {
  run_styled_render_benchmark(state, styled_document());
}
BENCHMARK(BM_StrokesAndBevels4000x3000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestro
