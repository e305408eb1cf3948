// Text layers shown with a stand-in of their text: another program's text whose file held no
// visible pixels, which the engine shows with a placeholder raster while a save writes the
// file's own pixels back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace psd {

// Whether the layer is a text shown with a stand-in ("kestro.text.raster_status" is
// "placeholder"): its pixels are the placeholder, not the text's.
bool text_shows_stand_in(const Layer& layer);

// Keeps on a text layer that shows a stand-in the size of the raster its file held (0 x 0 for
// an empty record), at the layer's corner.
void store_stand_in_raster_size(Layer& layer, int width, int height);

// The rectangle a file gets for the pixels of a text shown with a stand-in, every one of them
// transparent: the raster its file held, at the layer's corner, while the layer still shows the
// stand-in drawn over that raster (however far it moved); the layer's box once the stand-in was
// drawn anew (a transform resampled it). Nothing for any other layer.
std::optional<Rect> stand_in_text_written_rect(const Layer& layer);

// Whether a stand-in over `box`, with the reach of its layer's effects around it, falls on the
// canvas. One that does not stands in for nothing the canvas shows: a reader draws none there
// (this engine parks beyond the canvas the text a crop cut away), and one kept there would come
// into view when the canvas later grows or turns.
bool stand_in_reaches_canvas(Rect box, Rect canvas, int effect_reach);

// The pixel revision of every text of the tree shown with a stand-in, by layer id.
std::map<std::uint64_t, std::uint64_t> text_stand_in_revisions(const std::vector<Layer>& layers);

// Keeps every text of the tree shown with a stand-in as a file the document saves opens with it,
// after a command: one whose pixels changed since `before` (their revision differs) into something
// else than that stand-in (a turn or resize of the canvas resampled it) takes the box they now
// fill as the raster its file holds, every pixel transparent as it is written, and the stand-in is
// drawn anew over it, upright and unscaled; one whose stand-in no longer reaches the `canvas` (a
// move or crop carried it off) shows nothing from then on: its pixels are that raster (none for
// an empty one, and the text then stands where its transform puts it). Only those layers and the
// groups that hold them change.
void settle_text_stand_ins(std::vector<Layer>& layers, const std::map<std::uint64_t, std::uint64_t>& before,
                           Rect canvas);

// Whether a layer of the tree is a text shown with a stand-in.
bool any_text_stand_in(const std::vector<Layer>& layers);

// Every text of the tree shown with a stand-in left without pixels, as its file holds it
// (nothing that shows): the tree a file's merged image is made of.
void drop_text_stand_ins(std::vector<Layer>& layers);

}  // namespace psd
}  // namespace kestro
