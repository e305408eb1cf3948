// Effect masks whose blur reads whole blobs (the chamfer's source strengths) computed so
// that the result does not depend on how the canvas is cut into render strips.
#pragma once

#include <vector>

#include "model/layer_style.h"
#include "model/rect.h"
#include "styles/effect_frame.h"

namespace kestro::render_detail {

// True when `plane`, covering `part` of `full`, holds a blob that touches an edge of part
// lying inside full and whose strongest value stays below 1: beyond the cut the same blob
// may be stronger. With `inverted` the blobs are those of 1 - clamp_unit(value).
bool cut_blob_may_be_stronger(const std::vector<float>& plane, Rect part, Rect full, bool inverted);

// True when an enabled effect of the style computes its mask through the chamfer transform
// (a precise outer glow, a precise inner glow with choke, a spread or choke dilation above
// the soft disc's radius), whose blob strengths read the whole shape.
bool style_masks_read_whole_blobs(const LayerStyle& style);

// The values of `plane` (covering `from`) inside `to`, which lies within from.
std::vector<float> crop_plane(const std::vector<float>& plane, Rect from, Rect to);

// The mask over m: source(m), then finish(plane, m). When reads_blobs is set, m is only part
// of the full mask rect and a cut blob may be stronger beyond m, it is computed over the
// full rect instead and cut down to m.
template <typename Source, typename Finish>
std::vector<float> mask_keeping_whole_blobs(Rect m, Rect full, bool reads_blobs, bool inverted,
                                            const Source& source, const Finish& finish) {
  std::vector<float> plane = source(m);
  if (reads_blobs && m != full && cut_blob_may_be_stronger(plane, m, full, inverted)) {
    plane = source(full);
    finish(plane, full);
    return crop_plane(plane, full, m);
  }
  finish(plane, m);
  return plane;
}

// The make_mask of style_mask_for_render for the soft-mask effects (shadows and glows): an
// entry holding mask_keeping_whole_blobs over the rect asked for. Keeps references to
// source and finish.
template <typename Source, typename Finish>
auto whole_blob_mask_maker(Rect full, bool reads_blobs, bool inverted, const Source& source,
                           const Finish& finish) {
  return [full, reads_blobs, inverted, &source, &finish](Rect m) {
    StyleMaskEntry made;
    made.mask = mask_keeping_whole_blobs(m, full, reads_blobs, inverted, source, finish);
    return made;
  };
}

}  // namespace kestro::render_detail
