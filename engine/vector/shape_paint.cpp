// Painting coverage with solid colours, gradients and patterns, and feathering the painted
// images of a shape.
#include "vector/detail/shape_paint.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "color/gradient.h"
#include "model/effects_reference_point.h"
#include "model/environment.h"
#include "model/mask_feather_reach.h"
#include "model/mask_feather_window.h"
#include "model/parallel_jobs.h"
#include "vector/detail/bounded_coverage.h"
#include "vector/pattern_tile_sampler.h"

namespace kestro::render_detail {

namespace {

// The fraction of the coverage byte, rounded half away from zero (as lround) and clamped to a
// byte, without the library call.
std::uint8_t alpha_byte(double fraction, int coverage) {
  if (fraction == 1.0) return static_cast<std::uint8_t>(std::clamp(coverage, 0, 255));
  const double v = fraction * coverage;
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  const int whole = static_cast<int>(v);  // the floor of a positive value
  return static_cast<std::uint8_t>(whole + (v - whole >= 0.5 ? 1 : 0));
}

// Runs run(x, end) for each run [x, end) of covered (non-zero) bytes along a coverage row of
// `width` bytes, left to right.
template <typename Run>
void for_each_covered_run(const std::uint8_t* row, int width, Run run) {
  for (int x = 0; x < width;) {
    if (row[x] == 0) {
      ++x;
      continue;
    }
    int end = x + 1;
    while (end < width && row[end] != 0) ++end;
    run(x, end);
    x = end;
  }
}

}  // namespace

PixelBuffer paint_coverage(const CoverageBuffer& coverage, const VectorFill& fill, Rect paint_rect,
                           const PatternStore* patterns, const Layer* layer,
                           std::optional<Rect> gradient_bounds) {
  const Rect b = coverage.bounds;
  PixelBuffer image(b.width, b.height, PixelFormat::rgba8());
  if (b.empty() || coverage.coverage.empty()) return image;
  switch (fill.kind) {
    case VectorFillKind::solid: {
      // Run by run of covered pixels, each pixel the colour's bytes with its coverage as alpha.
      const std::array<std::uint8_t, 4> colour{fill.color.r, fill.color.g, fill.color.b, 0};
      std::uint32_t base = 0;
      std::memcpy(&base, colour.data(), 4);
      constexpr int kAlphaShift = std::endian::native == std::endian::little ? 24 : 0;
      const std::uint8_t* in = coverage.coverage.const_bytes().data();
      std::uint8_t* bytes = image.mutable_bytes().data();
      for (int y = 0; y < b.height; ++y) {
        const std::size_t first = std::size_t(y) * std::size_t(b.width);
        const std::uint8_t* row = in + first;
        std::uint8_t* out = bytes + 4 * first;
        for_each_covered_run(row, b.width, [&](int x, int end) {
          for (int i = x; i < end; ++i) {
            const std::uint32_t pixel = base | std::uint32_t{row[i]} << kAlphaShift;
            std::memcpy(out + 4 * std::size_t(i), &pixel, 4);
          }
        });
      }
      break;
    }
    case VectorFillKind::gradient: {
      const LayerStyleGradient& gradient = fill.gradient;
      const Rect span = gradient.align ? gradient_bounds.value_or(b) : paint_rect;
      // The dither's noise is laid from the corner of what the gradient spans, so that an
      // aligned gradient moved with its shape by whole pixels shows the same pixels moved.
      const int noise_x = gradient.align ? span.x : 0;
      const int noise_y = gradient.align ? span.y : 0;
      // The placement is worked out once; a colour and an opacity depend on the position alone,
      // which neighbours often share (along a gradient's rows or columns) and rows repeat (a
      // gradient across them): each position's are kept in a small table by its bits.
      const GradientPlacement placement(gradient, GradientBox::from_rect(span), GradientSpanBasis::side_to_side);
      struct Known {
        std::uint32_t t_bits = 0;
        bool known = false;
        RgbColor color{};
        float opacity = 0.0f;
      };
      // Some four entries for each position along a row, so that a row's positions seldom put
      // each other out before the next row comes back to them.
      const std::size_t known_positions =
          std::clamp<std::size_t>(std::bit_ceil(4 * std::size_t(b.width)), 2048, 16384);
      const int known_shift = 32 - std::countr_zero(known_positions);
      std::vector<Known> known(known_positions);
      // Besides, each column keeps the position it had in the row above (a gradient across the
      // rows repeats it there) and a row the one of the pixel before (a gradient down the rows).
      std::vector<Known> columns(std::size_t(b.width));
      // A gradient laid across the rows has its positions worked out for one row, and one laid
      // down the columns one position a row.
      std::vector<float> positions(std::size_t(b.width));
      std::vector<std::int8_t> offsets(std::size_t(b.width));
      const bool rows_alike = placement.same_down_columns();
      const bool row_alike = placement.same_along_rows();
      if (rows_alike) placement.row_positions(b.x, b.y, b.width, positions.data());
      // A position's colour and opacity, from the small table.
      const auto value_at = [&](float t) -> const Known& {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(t);
        Known& k = known[(bits * 0x9E3779B1u) >> known_shift];
        if (!k.known || k.t_bits != bits) {
          k.t_bits = bits;
          k.color = gradient_color(gradient, t, true);
          k.opacity = gradient_stop_opacity(gradient, t, true);
          k.known = true;
        }
        return k;
      };
      // The dithered colour and the coverage's share of the opacity.
      const auto put = [](const Known& value, int offset, int c, std::uint8_t* out) {
        out[0] = static_cast<std::uint8_t>(std::clamp(value.color.r + offset, 0, 255));
        out[1] = static_cast<std::uint8_t>(std::clamp(value.color.g + offset, 0, 255));
        out[2] = static_cast<std::uint8_t>(std::clamp(value.color.b + offset, 0, 255));
        out[3] = alpha_byte(value.opacity, c);
      };
      // So are their values: each column's once, or each row's. Without the dither, a fully
      // covered pixel is its value's own pixel, kept with it.
      std::vector<std::array<std::uint8_t, 4>> column_pixels;
      const auto full_pixel = [&put](const Known& value) {
        std::array<std::uint8_t, 4> pixel{};
        put(value, 0, 255, pixel.data());
        return pixel;
      };
      if (rows_alike) {
        if (!gradient.dither) column_pixels.resize(std::size_t(b.width));
        for (int x = 0; x < b.width; ++x) {
          columns[std::size_t(x)] = value_at(positions[std::size_t(x)]);
          if (!gradient.dither) column_pixels[std::size_t(x)] = full_pixel(columns[std::size_t(x)]);
        }
      }
      const std::uint8_t* in = coverage.coverage.const_bytes().data();
      std::uint8_t* bytes = image.mutable_bytes().data();
      for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* row = in + std::size_t(y) * std::size_t(b.width);
        std::uint8_t* out_row = bytes + 4 * std::size_t(y) * std::size_t(b.width);
        const Known row_value = row_alike && !rows_alike ? value_at(placement.position(b.x, b.y + y)) : Known{};
        const std::array<std::uint8_t, 4> row_pixel =
            row_alike && !rows_alike && !gradient.dither ? full_pixel(row_value) : std::array<std::uint8_t, 4>{};
        for_each_covered_run(row, b.width, [&](int x, int end) {
          const int count = end - x;
          // Without the dither the offsets are never written and stay zero.
          if (gradient.dither) {
            gradient_dither_offsets(gradient, b.x + x - noise_x, b.y + y - noise_y, count, offsets.data());
          }
          if (rows_alike || row_alike) {
            for (int i = x; i < end; ++i) {
              std::uint8_t* out = out_row + 4 * std::size_t(i);
              if (!gradient.dither && row[i] == 255) {
                std::memcpy(out, rows_alike ? column_pixels[std::size_t(i)].data() : row_pixel.data(), 4);
              } else {
                put(rows_alike ? columns[std::size_t(i)] : row_value, offsets[std::size_t(i - x)], row[i], out);
              }
            }
            return;
          }
          placement.row_positions(b.x + x, b.y + y, count, positions.data() + x);
          const Known* last = nullptr;
          for (int i = x; i < end; ++i) {
            const float t = positions[std::size_t(i)];
            const std::uint32_t bits = std::bit_cast<std::uint32_t>(t);
            Known& column = columns[std::size_t(i)];
            if (last != nullptr && last->t_bits == bits) {
              column = *last;
            } else if (!column.known || column.t_bits != bits) {
              column = value_at(t);
            }
            last = &column;
            put(column, offsets[std::size_t(i - x)], row[i], out_row + 4 * std::size_t(i));
          }
        });
      }
      break;
    }
    case VectorFillKind::pattern: {
      const PatternResource* pattern = patterns ? patterns->find(fill.pattern_id) : nullptr;
      if (pattern == nullptr || pattern->tile.width() <= 0 || pattern->tile.height() <= 0) break;
      // The phase, scale and angle come rounded through single precision, as the file
      // stores them; values that are not finite would leave the tile nowhere and fall back
      // to the pattern's defaults in the sampler's set-up.
      double origin_x = static_cast<float>(fill.pattern_phase_x);
      double origin_y = static_cast<float>(fill.pattern_phase_y);
      if (fill.pattern_align) {
        const auto [rx, ry] = layer ? layer_effects_reference_point(*layer) : std::pair{0.0, 0.0};
        origin_x += rx;
        origin_y += ry;
      }
      const PatternTileSampler sampler = make_pattern_tile_sampler(
          pattern->tile, static_cast<float>(fill.pattern_scale),
          static_cast<float>(fill.pattern_angle), origin_x, origin_y);
      // Run by run of covered pixels along each row, the tile looked up once for each run.
      const std::uint8_t* in = coverage.coverage.const_bytes().data();
      std::uint8_t* bytes = image.mutable_bytes().data();
      std::vector<PatternSample> samples(std::size_t(b.width));
      for (int y = 0; y < b.height; ++y) {
        const std::uint8_t* row = in + std::size_t(y) * std::size_t(b.width);
        for_each_covered_run(row, b.width, [&](int x, int end) {
          sampler.sample_row(b.x + x, b.y + y, end - x, samples.data());
          for (int i = x; i < end; ++i) {
            const PatternSample& sample = samples[std::size_t(i - x)];
            std::uint8_t* out = bytes + 4 * (std::size_t(y) * std::size_t(b.width) + std::size_t(i));
            out[0] = sample.color.r;
            out[1] = sample.color.g;
            out[2] = sample.color.b;
            out[3] = alpha_byte(sample.alpha, row[i]);
          }
        });
      }
      break;
    }
    default:
      break;
  }
  return image;
}

namespace {

// The largest premultiplied 16-bit alpha that rounds to an alpha of 0: (a16 + 128) / 257.
constexpr std::uint32_t kClearAlpha16 = 128;

// What a colour plane of a feathered buffer is: its own, the alpha plane, or nothing.
enum class ColourPlane { own, alpha, none };

// (a16 / 2 + colour16 x 255) / a16 in whole numbers, for an alpha above kClearAlpha16, by a
// division of doubles: the numerator stays below 2^24, so the quotient rounds to the whole
// number itself where it is one and stays within 2^-30 of it otherwise, while a fraction of it
// is at least 1 / a16; its floor is the whole-number quotient, at a fraction of a division's cost.
std::uint32_t straight_colour16(std::uint32_t colour16, std::uint32_t a16) {
  return static_cast<std::uint32_t>(static_cast<double>(a16 / 2 + colour16 * 255) / static_cast<double>(a16));
}

// The straight RGBA8 pixel a feathered pixel's premultiplied 16-bit planes give: clear where its
// alpha rounds to 0 (the colour of the few 16-bit levels below it would only tell how far the
// blur carried the shape's colour); a colour plane that is the alpha plane gives 255, one that is
// nothing 0.
void pixel_from_planes(std::uint32_t a16, const std::array<std::uint32_t, 3>& colour16,
                       const std::array<ColourPlane, 3>& planes, std::uint8_t* o) {
  if (a16 <= kClearAlpha16) return;
  for (std::size_t c = 0; c < 3; ++c) {
    if (planes[c] == ColourPlane::own) {
      o[c] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, straight_colour16(colour16[c], a16)));
    } else {
      o[c] = planes[c] == ColourPlane::alpha ? 255 : 0;
    }
  }
  o[3] = static_cast<std::uint8_t>((a16 + 128) / 257);
}

// A colour's premultiplied 16-bit sample, as the planes hold it.
std::uint32_t premultiplied16(std::uint32_t channel, std::uint32_t a16) { return (channel * a16 + 127) / 255; }

// Tiles of a feathered buffer worked out apart: as wide as this at least, and four feather
// reaches; a feather reaching farther than this is worked out whole.
constexpr std::int64_t kFeatherTile = 64;
constexpr std::int64_t kMostTiledReach = 64;

// Whether the RGBA8 bytes `in` (covering `from`, `beyond` at every other pixel) hold one colour
// over all of `region`; that colour when it does.
std::optional<std::array<std::uint8_t, 4>> uniform_over(const std::uint8_t* in, Rect from, Rect region,
                                                        const std::array<std::uint8_t, 4>& beyond) {
  const Rect inside = intersect_rect(from, region);
  if (inside.empty()) return beyond;
  const auto at = [&](int x, int y) {
    return in + 4 * (std::size_t(y - from.y) * std::size_t(from.width) + std::size_t(x - from.x));
  };
  std::array<std::uint8_t, 4> colour = beyond;
  if (inside == region) std::copy_n(at(inside.x, inside.y), 4, colour.begin());
  for (int y = inside.y; y < inside.y + inside.height; ++y) {
    const std::uint8_t* p = at(inside.x, y);
    for (int x = 0; x < inside.width; ++x, p += 4) {
      if (p[0] != colour[0] || p[1] != colour[1] || p[2] != colour[2] || p[3] != colour[3]) return std::nullopt;
    }
  }
  return colour;
}

// The memory one thread blurs a feathered buffer's windows in: the room its planes are blurred
// in turn in, touched once.
struct FeatherScratch {
  FeatherBlurRoom room;
};

// One RGBA8 buffer covering `from`, `beyond` at every other pixel, feathered over `padded`
// and cut to `final_rect` (which `padded` holds): only what reaches `final_rect` is blurred.
// One with a short feather two tiles long or more (also a strip a move brings into view) is
// worked out tile by tile: a tile whose every pixel the blur reads holds one colour is that
// colour as the planes carry it (a box mean of one value is that value), and the others are
// blurred over themselves alone, which reads nothing beyond the feather's reach around them.
// Tiles, or the rows of a whole blur, are worked out on the engine's workers; the bytes do not
// depend on it.
PixelBuffer feather_buffer(const PixelBuffer& buffer, Rect from, const std::array<int, 3>& radii,
                           Rect padded, Rect final_rect, const std::array<std::uint8_t, 4>& beyond) {
  const Rect overlap = intersect_rect(from, padded);
  const std::uint32_t beyond16 = std::uint32_t{beyond[3]} * 257;
  const std::uint8_t* in = buffer.const_bytes().data();
  // A colour plane whose channel is 255 wherever the buffer shows (and beyond, or the colour
  // beyond is clear) is the alpha plane, and one whose channel is 0 there is nothing: each blurs
  // to that, which its colour then is (255, 0) wherever the alpha shows.
  std::array<ColourPlane, 3> planes{ColourPlane::own, ColourPlane::own, ColourPlane::own};
  for (std::size_t c = 0; c < 3; ++c) {
    bool full = beyond[3] == 0 || beyond[c] == 255;
    bool none = beyond[3] == 0 || beyond[c] == 0;
    for (int y = overlap.y; y < overlap.y + overlap.height && (full || none); ++y) {
      const std::uint8_t* p = in + 4 * (std::size_t(y - from.y) * std::size_t(from.width) + std::size_t(overlap.x - from.x));
      for (int x = 0; x < overlap.width; ++x, p += 4) {
        if (p[3] == 0) continue;
        full = full && p[c] == 255;
        none = none && p[c] == 0;
      }
    }
    planes[c] = none ? ColourPlane::none : full ? ColourPlane::alpha : ColourPlane::own;
  }
  PixelBuffer out(final_rect.width, final_rect.height, PixelFormat::rgba8());
  // Rows are written from the blur's workers, so through one pointer taken here.
  std::uint8_t* const out_bytes = out.mutable_bytes().data();
  const std::int64_t reach = std::int64_t{radii[0]} + radii[1] + radii[2];
  // The part of `final_rect` in `window` blurred, reading the buffer over `near` alone (beyond it
  // the plane is taken as the colour beyond), in the memory of `scratch`.
  const auto blur_window = [&](Rect window, Rect near, FeatherScratch& scratch) {
    FeatherBlurRoom& room = scratch.room;
    const Rect varying = near.empty() ? Rect{} : Rect{near.x - padded.x, near.y - padded.y, near.width, near.height};
    const Rect kept{window.x - padded.x, window.y - padded.y, window.width, window.height};
    const std::size_t kept_width = std::size_t(window.width);
    const auto pixel_at = [&](int y) {
      return in + 4 * (std::size_t(near.y + y - from.y) * std::size_t(from.width) + std::size_t(near.x - from.x));
    };
    const auto out_row = [&](int y) {
      return out_bytes + 4 * (std::size_t(window.y - final_rect.y + y) * std::size_t(final_rect.width) +
                              std::size_t(window.x - final_rect.x));
    };
    // The alpha plane first, then each colour plane of its own, row by row as it comes. Until
    // the last colour plane of its own (`last`) is written, a pixel keeps its 16-bit alpha in the
    // bytes of that plane (low) and of alpha (high), where the colour planes before it read it;
    // the last one writes its colour and the alpha byte over them, or clears them where the
    // alpha rounds to 0. Without a colour plane of its own the alpha plane writes the pixel
    // whole: the alpha byte, and 255 for a colour plane that is the alpha plane, 0 for the others.
    std::array<std::uint8_t, 3> alpha_colour{};
    for (std::size_t c = 0; c < 3; ++c) alpha_colour[c] = planes[c] == ColourPlane::alpha ? 255 : 0;
    std::size_t last = 3;
    for (std::size_t c = 0; c < 3; ++c) {
      if (planes[c] == ColourPlane::own) last = c;
    }
    const bool all_own = std::count(planes.begin(), planes.end(), ColourPlane::own) == 3;
    const auto alpha_bytes = [&](int y, const std::uint16_t* alpha) {
      std::uint8_t* o = out_row(y);
      if (last == 3) {
        for (std::size_t x = 0; x < kept_width; ++x, o += 4) {
          const std::uint32_t a16 = alpha[x];
          if (a16 <= kClearAlpha16) continue;
          std::copy_n(alpha_colour.data(), 3, o);
          o[3] = static_cast<std::uint8_t>((a16 + 128) / 257);
        }
        return;
      }
      for (std::size_t x = 0; x < kept_width; ++x, o += 4) {
        const std::uint32_t a16 = alpha[x];
        o[last] = static_cast<std::uint8_t>(a16 & 0xFF);
        o[3] = static_cast<std::uint8_t>(a16 >> 8);
        if (all_own || a16 <= kClearAlpha16) continue;
        for (std::size_t c = 0; c < 3; ++c) {
          if (planes[c] != ColourPlane::own) o[c] = alpha_colour[c];
        }
      }
    };
    for (const std::size_t c : {std::size_t{3}, std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
      if (c != 3 && planes[c] != ColourPlane::own) continue;
      const std::uint32_t uniform = c == 3 ? beyond16 : premultiplied16(beyond[c], beyond16);
      const UniformBeyondPlane plane{
          padded.width, padded.height, varying, static_cast<std::uint16_t>(uniform),
          [&, c](int y, std::uint16_t* samples) {
            const std::uint8_t* p = pixel_at(y);
            for (int x = 0; x < varying.width; ++x, p += 4) {
              const std::uint32_t a16 = std::uint32_t{p[3]} * 257;
              samples[x] = static_cast<std::uint16_t>(c == 3 ? a16 : premultiplied16(p[c], a16));
            }
          }};
      if (c == 3) {
        mask_feather_blur_window(plane, radii, kept, alpha_bytes, &room);
        continue;
      }
      mask_feather_blur_window(
          plane, radii, kept,
          [&, c](int y, const std::uint16_t* samples) {
            std::uint8_t* o = out_row(y);
            const auto alpha_at = [last](const std::uint8_t* p) {
              return std::uint32_t{p[last]} | std::uint32_t{p[3]} << 8;
            };
            const auto colour = [](std::uint32_t sample, std::uint32_t a16) {
              return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, straight_colour16(sample, a16)));
            };
            if (c != last) {
              for (std::size_t x = 0; x < kept_width; ++x, o += 4) {
                const std::uint32_t a16 = alpha_at(o);
                if (a16 > kClearAlpha16) o[c] = colour(samples[x], a16);
              }
              return;
            }
            for (std::size_t x = 0; x < kept_width; ++x, o += 4) {
              const std::uint32_t a16 = alpha_at(o);
              if (a16 <= kClearAlpha16) {
                o[last] = o[3] = 0;
                continue;
              }
              o[last] = colour(samples[x], a16);
              o[3] = static_cast<std::uint8_t>((a16 + 128) / 257);
            }
          },
          &room);
    }
  };
  const std::int64_t tile = std::max(kFeatherTile, 4 * reach);
  if (reach > kMostTiledReach || (final_rect.width < 2 * tile && final_rect.height < 2 * tile)) {
    FeatherScratch scratch;
    blur_window(final_rect, overlap, scratch);
    return out;
  }
  // Tiles are shared out among the engine's workers, each taking the next tile not yet taken and
  // blurring in memory of its own.
  const auto tile_rows = static_cast<std::size_t>((std::int64_t{final_rect.height} + tile - 1) / tile);
  const auto tile_columns = static_cast<std::size_t>((std::int64_t{final_rect.width} + tile - 1) / tile);
  const std::size_t tiles = tile_rows * tile_columns;
  // Each tile's blur runs six passes over each of its planes, 16 bits a sample.
  const auto blurred = static_cast<std::uint64_t>(1 + std::count(planes.begin(), planes.end(), ColourPlane::own));
  const std::size_t workers =
      parallel_workers(0, tiles, 12 * blurred * std::uint64_t(final_rect.width) * final_rect.height);
  std::atomic<std::size_t> next_tile{0};
  run_parallel_jobs(workers, workers, [&](std::size_t) {
    FeatherScratch scratch;
    for (std::size_t taken = next_tile++; taken < tiles; taken = next_tile++) {
      const std::int64_t ty = final_rect.y + std::int64_t(taken / tile_columns) * tile;
      const std::int64_t tx = final_rect.x + std::int64_t(taken % tile_columns) * tile;
      const Rect window = intersect_rect(
          Rect{static_cast<std::int32_t>(tx), static_cast<std::int32_t>(ty), static_cast<std::int32_t>(tile),
               static_cast<std::int32_t>(tile)},
          final_rect);
      const Rect read = intersect_rect(grown_rect(window, reach), padded);
      if (const std::optional<std::array<std::uint8_t, 4>> one = uniform_over(in, from, read, beyond)) {
        const std::array<std::uint8_t, 4> pixel = feathered_colour(*one);
        if (pixel[3] == 0) continue;
        for (int y = 0; y < window.height; ++y) {
          std::uint8_t* o = out_bytes + 4 * (std::size_t(window.y - final_rect.y + y) * std::size_t(final_rect.width) +
                                             std::size_t(window.x - final_rect.x));
          for (int x = 0; x < window.width; ++x, o += 4) std::copy_n(pixel.data(), 4, o);
        }
        continue;
      }
      blur_window(window, intersect_rect(overlap, read), scratch);
    }
  });
  return out;
}

// Whether `count` images of `pixels` pixels each are feathered on threads of their own: more
// than one, of 65,536 to 4,194,304 pixels (each thread holds the planes of its image, some
// 10 bytes a pixel, so a larger one goes alone), while the engine has a worker for each and
// runs threaded.
bool feather_apart(std::size_t count, std::int64_t pixels) {
  constexpr std::int64_t kMinPixels = 65536;
  constexpr std::int64_t kMaxPixels = 4194304;
  if (count < 2 || pixels < kMinPixels || pixels > kMaxPixels ||
      environment_variable_is_set("KESTRO_RENDER_SINGLE_THREADED")) {
    return false;
  }
  const int workers = max_blocking_fanout_workers(std::min(hardware_worker_threads(), int(count)));
  return workers >= int(count);
}

}  // namespace

std::array<std::uint8_t, 4> feathered_colour(const std::array<std::uint8_t, 4>& colour) {
  const std::uint32_t a16 = std::uint32_t{colour[3]} * 257;
  std::array<std::uint8_t, 4> out{0, 0, 0, 0};
  pixel_from_planes(a16,
                    {premultiplied16(colour[0], a16), premultiplied16(colour[1], a16), premultiplied16(colour[2], a16)},
                    {ColourPlane::own, ColourPlane::own, ColourPlane::own}, out.data());
  return out;
}

namespace {

// How far each pixel of `image` (covering `from`, `around` at every other pixel) departs from
// `around` on the plane that departs most of the four the feather blurs: the premultiplied
// 16-bit alpha and colours.
PlaneDepartures premultiplied_departures(const PixelBuffer& image, Rect from, const std::array<std::uint8_t, 4>& around) {
  PlaneDepartures departures = plane_departures(from);
  const std::uint32_t around16 = std::uint32_t{around[3]} * 257;
  std::array<std::uint32_t, 3> around_colour{};
  for (std::size_t c = 0; c < 3; ++c) around_colour[c] = premultiplied16(around[c], around16);
  // A pixel whose bytes are those of `around` departs on no plane, and one whose bytes are those
  // of the pixel before it departs as much: a drawing over a colour beyond that shows is mostly
  // that colour and runs of its own, each passed over by its bytes alone. A row's departures are
  // whole numbers, summed in an integer and added to the row's sum once.
  std::uint32_t around_bytes = 0;
  std::memcpy(&around_bytes, around.data(), 4);
  double* const column_sums = departures.column_sums.data();
  double* const column_peaks = departures.column_peaks.data();
  for (int y = 0; y < from.height; ++y) {
    const std::uint8_t* p = image.row(y).data();
    std::uint32_t last_bytes = around_bytes;
    std::uint32_t most = 0;
    std::uint64_t row_sum = 0;
    std::uint32_t row_peak = 0;
    for (int x = 0; x < from.width; ++x, p += 4) {
      std::uint32_t bytes = 0;
      std::memcpy(&bytes, p, 4);
      if (bytes != last_bytes) {
        const std::uint32_t a16 = std::uint32_t{p[3]} * 257;
        most = a16 > around16 ? a16 - around16 : around16 - a16;
        for (std::size_t c = 0; c < 3; ++c) {
          const std::uint32_t v = premultiplied16(p[c], a16);
          most = std::max(most, v > around_colour[c] ? v - around_colour[c] : around_colour[c] - v);
        }
        last_bytes = bytes;
        row_peak = std::max(row_peak, most);
      }
      if (most == 0) continue;
      row_sum += most;
      column_sums[x] += double(most);
      column_peaks[x] = std::max(column_peaks[x], double(most));
    }
    departures.row_sums[std::size_t(y)] += double(row_sum);
    departures.row_peaks[std::size_t(y)] = std::max(departures.row_peaks[std::size_t(y)], double(row_peak));
  }
  return departures;
}

}  // namespace

Rect feathered_images_show(const ShapeRasterResult& result, const std::array<int, 3>& radii,
                           const std::array<std::uint8_t, 4>& beyond, Rect padded) {
  const Rect v = result.bounds;
  if (v.empty() || result.image.empty()) return Rect{};
  const int alpha = beyond[3];
  if (alpha != 0) {
    // Over a colour beyond that shows, a pixel differs from that colour (as the feather leaves
    // it) wherever any of the planes it is made of does: where every premultiplied plane of
    // every image blurs back to exactly its value beyond, it is that colour, to the byte. The
    // fill and the stroke apart are blurred too, the stroke over a clear beyond.
    Rect all;
    const auto add = [&](const PixelBuffer& image, const std::array<std::uint8_t, 4>& around) {
      if (image.empty()) return;
      const Rect one = intersect_rect(feather_exact_reach(premultiplied_departures(image, v, around), radii), padded);
      if (!one.empty()) all = all.empty() ? one : unite_rect(all, one);
    };
    add(result.image, beyond);
    add(result.fill_image, beyond);
    add(result.stroke_image, {0, 0, 0, 0});
    return all;
  }
  PlaneDepartures departures = plane_departures(v);
  // A row's departures (0 where the alpha is that beyond, which adds nothing) are worked out
  // first, then added to the columns' and the row's own; they are whole numbers, so the sums are
  // exact in any order.
  std::vector<std::uint32_t> row_departures(std::size_t(v.width));
  for (int y = 0; y < v.height; ++y) {
    const std::uint8_t* p = result.image.row(y).data();
    for (int x = 0; x < v.width; ++x) {
      row_departures[std::size_t(x)] = 257u * std::uint32_t{p[4 * std::size_t(x) + 3]};
    }
    std::uint64_t sum = 0;
    std::uint32_t peak = 0;
    double* column_sums = departures.column_sums.data();
    double* column_peaks = departures.column_peaks.data();
    for (int x = 0; x < v.width; ++x) {
      const std::uint32_t d = row_departures[std::size_t(x)];
      sum += d;
      peak = std::max(peak, d);
      column_sums[x] += double(d);
      column_peaks[x] = std::max(column_peaks[x], double(d));
    }
    departures.row_sums[std::size_t(y)] = double(sum);
    departures.row_peaks[std::size_t(y)] = double(peak);
  }
  // The fill and the stroke apart are each at most as opaque as the image at every pixel, and
  // so, blurred, wherever it is; over a clear beyond they show only where it does. Besides the
  // rounding of the alpha to a byte, the blur's own rounding bounds it: where the alpha plane
  // blurs back to exactly 0, the pixel is clear.
  return intersect_rect(intersect_rect(feather_departure_reach(departures, radii, double(kClearAlpha16)),
                                       feather_exact_reach(departures, radii)),
                        padded);
}

void feather_shape_raster(ShapeRasterResult& result, const std::array<int, 3>& radii, Rect padded,
                          Rect final_rect, const std::array<std::uint8_t, 4>& beyond) {
  std::vector<PixelBuffer*> buffers;
  std::vector<std::array<std::uint8_t, 4>> around;
  const std::array<PixelBuffer*, 3> images{&result.image, &result.fill_image, &result.stroke_image};
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (images[i]->empty()) continue;
    buffers.push_back(images[i]);
    // The stroke image is clear beyond the stroke; the image and the fill take the fill's colour.
    around.push_back(i == 2 ? std::array<std::uint8_t, 4>{0, 0, 0, 0} : beyond);
  }
  // The images are feathered apart from each other, each on a thread of its own when they are
  // large enough to share; the result does not depend on it.
  std::vector<PixelBuffer> feathered(buffers.size());
  const auto feather = [&](std::size_t i) {
    feathered[i] = feather_buffer(*buffers[i], result.bounds, radii, padded, final_rect, around[i]);
  };
  if (feather_apart(buffers.size(), std::int64_t{padded.width} * padded.height)) {
    run_parallel_jobs(buffers.size(), buffers.size(), feather);
  } else {
    for (std::size_t i = 0; i < buffers.size(); ++i) feather(i);
  }
  for (std::size_t i = 0; i < buffers.size(); ++i) *buffers[i] = std::move(feathered[i]);
  result.bounds = final_rect;
}

}  // namespace kestro::render_detail
