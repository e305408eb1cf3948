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
    {"ag-psd/read-write/gradient-mode/src.psd", 59.5, ""},
    {"ag-psd/read/2026-blend-modes/src.psd", 50.0, ""},
    {"ag-psd/read/blend-mode/src.psd", 62.0, ""},
    {"ag-psd/read/group-drop-shadows/src.psd", 48.0, ""},
    {"ag-psd/read/pattern/src.psd", 40.0, ""},
    {"psd-tools/clipping-mask2.psd", 58.0, ""},
    {"psd-tools/fill_adjustments.psd", 18.0,
     "adjustment layers the engine does not render yet (exposure, vibrance, black and white, "
     "photo filter, channel mixer, colour lookup, selective colour, gradient map)"},
    {"psd-tools/transparency/fill-opacity.psd", 60.0, ""},
    // Files with strokes or bevels besides.
    {"ag-psd/read/effects/src.psd", 28.0,
     "a noise-gradient overlay: Photoshop's random colours are not reproduced (42.5 dB "
     "outside that layer's bounds)"},
    {"ag-psd/read-write/effects/src.psd", 28.0,
     "a noise-gradient overlay (42.5 dB outside that layer's bounds); the edges of the inner "
     "shadows and of the translucent stroke"},
    {"psd-tools/advanced-blending.psd", 93.0, ""},
    {"psd-tools/effect-stroke-gradient.psd", 20.5,
     "a noise-gradient stroke on type: Photoshop's random colours are not reproduced"},
    {"psd-tools/effects/double-stroke-effects.psd", 70.0, ""},
    {"psd-tools/effects/shape-fx2.psd", 41.5, ""},
    {"psd-tools/effects/stroke-composite.psd", 59.5, ""},
    {"psd-tools/effects/stroke-effect-transparent-shape.psd", 70.0, ""},
    {"psd-tools/effects/stroke-effects.psd", 44.0, ""},
    {"psd-tools/layer_comps.psd", 41.0, ""},
    // Type layers: along the glyphs' anti-aliased edges Photoshop's composite blends the
    // text and its stroke unlike the layers' stored pixels (44.9 dB).
    {"psd-tools/layer_effects.psd", 44.5, ""},
    {"psd-tools/layer_params.psd", 29.5,
     "a hard-light outer glow with a 43 % range and a spread shadow (23.9 dB around the shape; "
     "30.6 dB around the type with its radial gradient stroke laid over the canvas)"},
    {"psd-tools/masks.psd", 43.0, ""},
};

}  // namespace kestro::test
