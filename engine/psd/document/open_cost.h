// What opening a document's file costs against a read's memory budget, counted from the
// document itself: what the opened document holds, kind by kind, and the largest transient
// work one step of the read needs.
#pragma once

#include <cstdint>

#include "model/document.h"
#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace psd {

// The bytes a read of the document's layered file keeps for good, by kind, and the most
// any one step of it needs beside them. The reader charges the kept bytes as it makes each
// item and checks each step's work against the work allowance, so a document whose cost is
// within a budget is written as a file that a read with that budget opens, and the read's
// charges (ReadCharges) equal `kept()`.
struct OpenCost {
  // Layer pixels (pixel, text, smart-object layers and shapes the file holds as their own
  // pixels): 4 bytes a pixel, 3 for a first layer without transparency covering the canvas
  // from its origin (an opaque background); an empty document is written with a 1 x 1 layer.
  std::uint64_t layer_pixels = 0;
  // Shapes the engine drew, written with the mark of their drawing: 4 bytes a pixel of what
  // they hold within their drawing's area (marked_drawing_rects' `kept`).
  std::uint64_t shape_drawings = 0;
  // Raster masks of layers and groups: 1 byte a pixel.
  std::uint64_t masks = 0;
  // Vector masks, as a read draws them afresh: 1 byte a pixel of vector_mask_raster_reach over
  // the canvas, for the path as the file holds it (a feathered mask's drawing may hold less).
  std::uint64_t vector_masks = 0;
  // Smart-filter masks: 1 byte a pixel.
  std::uint64_t filter_masks = 0;
  // Document channels (alpha and spot channels): 1 byte a pixel.
  std::uint64_t channels = 0;
  // Embedded smart-object sources shown by a layer: their file bytes, once each.
  std::uint64_t sources = 0;
  // Pattern tiles of the document's store: 4 bytes a pixel.
  std::uint64_t patterns = 0;
  // The largest transient work of one step of the read: a marked shape's record decoded
  // before its mark cuts it (its colour beyond laid over the canvas), a mask plane written
  // twice or standing for a vector mask, a vector mask or a shape drawn over the canvas, the
  // saved channels' composite decoded.
  std::uint64_t work = 0;

  std::uint64_t kept() const {
    return layer_pixels + shape_drawings + masks + vector_masks + filter_masks + channels + sources + patterns;
  }
};

OpenCost open_cost(const Document& document);

// The transient work of drawing a vector mask's raster over `canvas` while reading (1 byte a
// pixel of the canvas) and of drawing a shape or comparing its stored pixels with the
// engine's drawing (4 bytes a pixel of the canvas).
std::uint64_t vector_mask_drawing_work(Rect canvas);
std::uint64_t shape_drawing_work(Rect canvas);

}  // namespace psd
}  // namespace kestro
