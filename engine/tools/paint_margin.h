// How far outside the canvas painting may reach.
#pragma once

#include "model/export.h"

namespace kestro KESTRO_API {

// Stroke points may lie this many pixels outside the canvas, and a pixel block painted
// into a layer is clipped to the canvas grown by it, which bounds how far a layer grows.
inline constexpr int kPaintCanvasMargin = 1000;

}  // namespace kestro
