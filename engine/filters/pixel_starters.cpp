// The per-pixel starters: each output pixel depends on the same input pixel, its position or
// statistics of the whole image.
#include <array>
#include <cmath>
#include <cstdint>

#include "filters/builtin_starters.h"
#include "filters/composite_looks.h"
#include "filters/inline_filters.h"
#include "filters/pattern_kernels.h"
#include "filters/starter_helpers.h"
#include "filters/tone_kernels.h"

namespace kestro {

// Applies filters with fixed settings to a buffer in place. Simple ones change the bytes directly
// or call one kernel, while the combined looks chain several starters and adjustments, each
// working on the result of the step before, so their order shapes the picture. Steps that also
// need the unedited picture take it as the original handed to their callback. Inverting and
// posterizing touch at most three channels, which leaves alpha as it was.
void invert_starter(PixelBuffer& buffer) {
  require_8_bit_starter(buffer);
  const std::size_t colours = std::min<std::size_t>(buffer.format().channels, 3);
  each_starter_pixel(buffer, [colours](std::uint8_t* p) {
    for (std::size_t c = 0; c < colours; ++c) p[c] = static_cast<std::uint8_t>(255 - p[c]);
  });
}

void brightness_contrast_starter(PixelBuffer& buffer) { require_8_bit_starter(buffer); }

void grayscale_starter(PixelBuffer& buffer) {
  // The filter at amount 100 keeps its result as it is.
  colour_starter(buffer, [&](const PixelBuffer& original) { grayscale_filter_pixels(buffer, original, 100, nullptr); });
}

void desaturate_starter(PixelBuffer& buffer) { grayscale_starter(buffer); }

void auto_tone_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] { auto_levels_pixels(buffer, AutoLevelsMode::tone, nullptr); });
}

void auto_contrast_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] { auto_levels_pixels(buffer, AutoLevelsMode::contrast, nullptr); });
}

void auto_color_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] { auto_levels_pixels(buffer, AutoLevelsMode::color, nullptr); });
}

// Grain goes in before the grey conversion and the contrast step, so both act on it as well. The
// vignette comes last, so the contrast step does not alter its falloff.
void noir_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] {
    film_grain_starter(buffer);
    grayscale_starter(buffer);
    starter_adjust_contrast(buffer, 1.55f, 128);
    vignette_starter(buffer);
  });
}

void cinematic_matte_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] {
    starter_adjust_saturation(buffer, 0.82f);
    starter_adjust_contrast(buffer, 0.92f, 128);
    cinematic_split_tone(buffer, nullptr);
    vignette_starter(buffer);
  });
}

void vintage_fade_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    // The sepia starter edits its argument, so it gets a copy; the blend needs both the plain and
    // the toned picture.
    PixelBuffer washed = buffer;
    sepia_starter(washed);
    blend_overlay_filter_pixels(buffer, washed, 45, nullptr);
    starter_adjust_saturation(buffer, 0.72f);
    starter_adjust_contrast(buffer, 0.86f, 112);
    vintage_fade_lift(buffer, original, nullptr);
    // Grain is added after the fading steps, so they do not weaken it.
    film_grain_starter(buffer);
  });
}

void sepia_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) { sepia_filter_pixels(buffer, original, 100, nullptr); });
}

void threshold_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] { threshold_filter_pixels(buffer, 128, nullptr); });
}

void posterize_starter(PixelBuffer& buffer) {
  require_8_bit_starter(buffer);
  const std::size_t colours = std::min<std::size_t>(buffer.format().channels, 3);
  each_starter_pixel(buffer, [colours](std::uint8_t* p) {
    // Integer division sorts values into four bands, 0 to 3, and 85 spreads them over 0, 85, 170
    // and 255. For example, 130 / 64 is 2, which gives 170.
    for (std::size_t c = 0; c < colours; ++c) p[c] = static_cast<std::uint8_t>((p[c] / 64) * 85);
  });
}

void clouds_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] {
    const std::size_t channels = buffer.format().channels;
    std::uint8_t* p = buffer.data().data();
    for (int y = 0; y < buffer.height(); ++y) {
      for (int x = 0; x < buffer.width(); ++x, p += channels) {
        // The factor equals 1 + 40 / 65, so this is the noise of the full Clouds filter at scale
        // 96, detail 6, contrast 40 and seed 1, written as grey from black to white.
        const double t = clouds_value(x, y, 96, 6, 1.6153846153846154, 1);
        p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::clamp<long>(std::lround(t * 255), 0, 255));
        if (channels >= 4) p[3] = 255;
      }
    }
  });
}

void color_halftone_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&](const PixelBuffer& original) {
    std::array<double, 256> level{};
    // The slope 2.2 is what the full filter uses at contrast 60. Values up to 69 get the full dot
    // level of 1, and values from 186 get level 0.
    for (int v = 0; v < 256; ++v) level[static_cast<std::size_t>(v)] = std::clamp((1 - v / 255.0 - 0.5) * 2.2 + 0.5, 0.0, 1.0);
    color_halftone_screen(buffer, original, 10, 75, level, nullptr);
  });
}

void film_grain_starter(PixelBuffer& buffer) {
  require_8_bit_starter(buffer);
  film_grain_pixels(buffer, 15, nullptr);
}

void vignette_starter(PixelBuffer& buffer) {
  colour_starter(buffer, [&] {
    const float cx = static_cast<float>(buffer.width() - 1) * 0.5f;
    const float cy = static_cast<float>(buffer.height() - 1) * 0.5f;
    // Distance from the centre to a corner, which makes the falloff fit any image shape.
    const float reach = std::sqrt(cx * cx + cy * cy);
    // A single pixel is its own centre, so the distance is 0 and the division below would be 0 /
    // 0; it stays as it is.
    if (reach <= 0) return;
    const std::size_t channels = buffer.format().channels;
    std::uint8_t* p = buffer.data().data();
    for (int y = 0; y < buffer.height(); ++y) {
      for (int x = 0; x < buffer.width(); ++x, p += channels) {
        const float dx = static_cast<float>(x) - cx;
        const float dy = static_cast<float>(y) - cy;
        const float g = std::sqrt(dx * dx + dy * dy) / reach;
        // The factor falls with the squared distance from 1 at the centre to 0.45 in the corners,
        // where 200 becomes 90. The minimum stops rounding from pushing a corner below that.
        const float f = std::min(1.0f, g * g) * -0.55f + 1.0f;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(std::clamp<long>(std::lroundf(static_cast<float>(p[c]) * f), 0, 255));
      }
    }
  });
}

}  // namespace kestro
