// Benchmark of layer styles in a render: a 4000 x 3000 document with ten styled layers (drop
// shadow, outer glow, satin and an overlay each), flattened with one worker and with all of
// them; reports milliseconds per megapixel and the most heap one render holds at a time.
#include <benchmark/benchmark.h>

#include "model/document.h"
#include "model/layer_style.h"
#include "styled_render_bench_support.h"

namespace kestro {
namespace {

const Document& styled_document() {
  static const Document document = styled_ellipse_document([](int i, LayerStyle& style) {
    if (i % 2 == 0) {
      LayerColorOverlay overlay;
      overlay.enabled = true;
      overlay.opacity = 0.4f;
      overlay.color = {250, 200, 20};
      style.color_overlays = {overlay};
    } else {
      LayerGradientFill gradient;
      gradient.enabled = true;
      gradient.opacity = 0.5f;
      gradient.gradient.color_stops = {{0.0f, {255, 0, 0}}, {1.0f, {0, 0, 255}}};
      style.gradient_fills = {gradient};
    }
  });
  return document;
}

void BM_StyledDocument4000x3000(benchmark::State& state) {
  run_styled_render_benchmark(state, styled_document());
}
BENCHMARK(BM_StyledDocument4000x3000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kestro
