// The numeric limits of the C interface and the command protocol: command coordinates,
// canvas and layer sizes, render sizes and the re-open budget.
#pragma once

#include <cstdint>

// kMaxCoordinate: positions a command may name ("x", "y", points), in document pixels, either
// sign; a text that shows nothing stands within the same range.
#include "model/coordinate_range.h"

namespace kestro {

// Sides of canvases, layers and command rectangles: 1..kMaxSide pixels.
inline constexpr int kMaxSide = 30000;
// Pixels of a canvas or a layer.
inline constexpr std::uint64_t kMaxPixels = 64'000'000;
// The longest side of a layer thumbnail: 1..kMaxThumbnailSide pixels.
inline constexpr int kMaxThumbnailSide = 1024;
// The longest side of a preview: 1..kMaxPreviewSide pixels.
inline constexpr int kMaxPreviewSide = 4096;
// What re-opening a saved document may keep in memory (psd::open_cost), and the most one step
// of that read may need beside it: the default of State::reopen_budget.
inline constexpr std::uint64_t kReopenBudgetBytes = 536'870'912;  // 512 MiB

// The pixels the dabs of one brush command ("stroke", "clone", "heal") may visit, and of
// all brush commands of one batch together (see brush_dab_pixels): a few seconds of work on
// one core for the slowest brush (mask painting, about 15 ns a pixel).
inline constexpr std::uint64_t kMaxBrushWork = 500'000'000;
inline constexpr const char* kBrushWorkMessage =
    "笔迹工作量超过上限：画笔经过的像素（点数 × 笔刷面积）超过 5 亿，请减少点数、缩小画笔或分次绘制。";
// The pixel bytes of the layers the other commands of one batch rewrite, counted each time
// a command rewrites a layer: four times the re-open budget.
inline constexpr std::uint64_t kMaxBatchPixelBytes = 4 * kReopenBudgetBytes;
inline constexpr const char* kBatchWorkMessage =
    "批量编辑的工作量超过上限：各命令重写的图层像素合计超过 2 GB，请分成多次编辑。";

}  // namespace kestro
