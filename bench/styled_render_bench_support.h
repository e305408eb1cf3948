// What the layer-style render benchmarks share: the 4000 x 3000 canvas, its styled ellipse
// layers and the timed flatten that reports milliseconds per megapixel and peak heap.
#pragma once

#include <functional>

#include "model/document.h"
#include "model/layer_style.h"

namespace benchmark {
class State;
}  // namespace benchmark

namespace kestro {

// A 4000 x 3000 rgb8 document of ten 1600 x 1200 ellipse layers spread over the canvas,
// each in a colour of its own and carrying a drop shadow, an outer glow and a satin, to
// which add_effects(i, style) adds the i-th layer's other effects.
Document styled_ellipse_document(const std::function<void(int, LayerStyle&)>& add_effects);

// Flattens `document` on the benchmark's worker count (range 0; 0 for every hardware
// thread) and reports workers, milliseconds per megapixel and the most heap one render
// holds at a time, and labels the result with a hash of the rendered bytes.
void run_styled_render_benchmark(benchmark::State& state, const Document& document);

}  // namespace kestro
