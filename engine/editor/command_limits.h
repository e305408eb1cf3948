// The numeric limits of the C interface and the command protocol: command coordinates,
// canvas and layer sizes, render sizes and the re-open budget.
#pragma once

#include <cstdint>

namespace kestro {

// Positions a command may name ("x", "y", points), in document pixels, either sign.
inline constexpr double kMaxCoordinate = 60000;
// Sides of canvases, layers and command rectangles: 1..kMaxSide pixels.
inline constexpr int kMaxSide = 30000;
// Pixels of a canvas or a layer.
inline constexpr std::uint64_t kMaxPixels = 64'000'000;
// The longest side of a layer thumbnail: 1..kMaxThumbnailSide pixels.
inline constexpr int kMaxThumbnailSide = 1024;
// The longest side of a preview: 1..kMaxPreviewSide pixels.
inline constexpr int kMaxPreviewSide = 4096;
// Pixel bytes that re-opening a saved document may decode.
inline constexpr std::uint64_t kReopenBudgetBytes = 536'870'912;  // 512 MiB

}  // namespace kestro
