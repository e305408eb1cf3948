// The corpus files with layer styles and a real stored composite, with the figure our
// render of each reaches against that composite.
#pragma once

namespace kestro::test {

struct StyledFile {
  const char* path;  // below the corpus folder
  double floor;      // dB the render must reach
  const char* shortfall;  // why the floor is below 35 dB, or empty
};

// Every corpus file with layer effects and a real stored composite (three more hold effects
// but no real composite: ag-psd/read-write/stroke, psd-tools/blend-and-clipping and
// psd-tools/effects/effects-enabled). Floors sit a little under what the engine reaches.
inline constexpr StyledFile kStyledFiles[] = {
    {"ag-psd/read-write/gradient-mode/src.psd", 35.0, ""},
    {"ag-psd/read/2026-blend-modes/src.psd", 50.0, ""},
    {"ag-psd/read/blend-mode/src.psd", 35.0, ""},
    {"ag-psd/read/group-drop-shadows/src.psd", 48.0, ""},
    {"ag-psd/read/pattern/src.psd", 40.0, ""},
    {"psd-tools/clipping-mask2.psd", 34.0,
     "a clipped shape layer's mask is feathered by 2 pixels, which Photoshop's composite does "
     "not show (38.6 dB without the feather)"},
    {"psd-tools/fill_adjustments.psd", 18.0,
     "adjustment layers the engine does not render yet (exposure, vibrance, black and white, "
     "photo filter, channel mixer, colour lookup, selective colour, gradient map)"},
    {"psd-tools/transparency/fill-opacity.psd", 60.0, ""},
    // Files with strokes or bevels besides.
    {"ag-psd/read/effects/src.psd", 27.0,
     "a noise-gradient overlay: Photoshop's random colours are not reproduced (38.6 dB "
     "outside that layer)"},
    {"ag-psd/read-write/effects/src.psd", 27.5,
     "a noise-gradient overlay (33.8 dB outside that layer); the edges of the inner shadows "
     "and of the translucent stroke"},
    {"psd-tools/advanced-blending.psd", 93.0, ""},
    {"psd-tools/effect-stroke-gradient.psd", 18.0,
     "gradient strokes on type: a noise gradient (random colours not reproduced) and an "
     "aligned one laid over the text's visible bounds, where Photoshop spans the band"},
    {"psd-tools/effects/double-stroke-effects.psd", 70.0, ""},
    {"psd-tools/effects/shape-fx2.psd", 37.5, ""},
    {"psd-tools/effects/stroke-composite.psd", 46.0, ""},
    {"psd-tools/effects/stroke-effect-transparent-shape.psd", 70.0, ""},
    {"psd-tools/effects/stroke-effects.psd", 35.5, ""},
    {"psd-tools/layer_comps.psd", 41.0, ""},
    // A type layer: along the glyphs' anti-aliased edges Photoshop's composite blends the
    // text and its stroke unlike the layer's stored pixels (38.9 dB).
    {"psd-tools/layer_effects.psd", 37.5, ""},
    {"psd-tools/layer_params.psd", 27.5,
     "a hard-light outer glow with a 43 % range and a spread shadow; a radial gradient stroke "
     "not aligned with the layer lies over the layer's grown bounds, where Photoshop lays it "
     "over the canvas"},
    {"psd-tools/masks.psd", 43.0, ""},
};

}  // namespace kestro::test
