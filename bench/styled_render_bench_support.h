// What the layer-style render benchmarks share: the 4000 x 3000 canvas, its styled ellipse
// layers and the timed flatten that reports milliseconds per megapixel and peak heap.
#pragma once

#include "model/document.h"
#include "model/layer.h"

namespace benchmark {
class State;
}  // namespace benchmark

namespace kestro {

inline constexpr int kStyledBenchWidth = 4000;
inline constexpr int kStyledBenchHeight = 3000;

// The i-th of ten 1600 x 1200 ellipse layers spread over the canvas, each in a colour of its
// own, carrying a drop shadow, an outer glow and a satin.
Layer styled_ellipse_layer(int i);

// Flattens `document` on the benchmark's worker count (range 0; 0 for every hardware
// thread) and reports workers, milliseconds per megapixel and the most heap one render
// holds at a time.
void run_styled_render_benchmark(benchmark::State& state, const Document& document);

}  // namespace kestro
