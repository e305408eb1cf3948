// Placeholder text rasters and alpha measures of text layers.
#include "psd/text/placeholder_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "psd/text/text_fields.h"

namespace kestro::psd {

namespace {

using GlyphRows = std::array<std::uint8_t, 7>;

// Glyphs are drawn at twice their table size, 10 x 14 pixels, so a step of 12 leaves 2 clear
// pixels between characters and a step of 18 leaves 4 between lines.
constexpr int kGlyphAdvance = 12;
constexpr int kLineAdvance = 18;

struct GlyphEntry {
  char c;
  GlyphRows rows;
};

// Seven rows of five columns each; bit 4 is the leftmost column.
constexpr GlyphEntry kGlyphTable[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1E, 0x01, 0x01, 0x0E, 0x01, 0x01, 0x1E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x10, 0x1E, 0x01, 0x01, 0x1E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'J', {0x07, 0x02, 0x02, 0x02, 0x12, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}}, {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}}, {'N', {0x11, 0x19, 0x15, 0x13, 0x11, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}}, {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}}, {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}}, {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
};

// Built once, on first use, from the table; read-only afterwards.
const GlyphRows* glyph_for(char c) {
  // The static is initialised under the language's thread-safe rule and the map is not changed
  // afterwards, so the returned pointers stay valid for later calls.
  static const std::map<char, GlyphRows> glyphs = [] {
    std::map<char, GlyphRows> map;
    // emplace keeps the first entry if a character is listed twice.
    for (const GlyphEntry& entry : kGlyphTable) map.emplace(entry.c, entry.rows);
    return map;
  }();
  const auto it = glyphs.find(c);
  return it == glyphs.end() ? nullptr : &it->second;
}

// Folds ASCII letters only; the bytes of multi-byte UTF-8 characters pass through unchanged and
// find no glyph.
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Writes each set bit as a 2 x 2 block of opaque black and leaves the other pixels alone. Row 0x0E
// sets columns 1 to 3, which fills pixels x + 2 to x + 7. Four bytes are written per pixel, so the
// buffer must be 8-bit with four channels.
void draw_glyph(PixelBuffer& buffer, const GlyphRows& rows, int x, int y) {
  for (int r = 0; r < 7; ++r) {
    for (int c = 0; c < 5; ++c) {
      if ((rows[r] & (0x10 >> c)) == 0) continue;
      for (int dy = 0; dy < 2; ++dy) {
        const int py = y + 2 * r + dy;
        // Clipping is per pixel, so a glyph that crosses an edge is drawn in part rather than
        // dropped.
        if (py < 0 || py >= buffer.height()) continue;
        for (int dx = 0; dx < 2; ++dx) {
          const int px = x + 2 * c + dx;
          if (px < 0 || px >= buffer.width()) continue;
          std::uint8_t* pixel = buffer.pixel(px, py);
          pixel[0] = 0;
          pixel[1] = 0;
          pixel[2] = 0;
          pixel[3] = 255;
        }
      }
    }
  }
}

// An empty buffer also fails, so the measures below give their "nothing found" result for it.
bool is_8bit(const PixelBuffer& pixels) {
  return !pixels.empty() && pixels.format().depth == BitDepth::u8;
}

}  // namespace

// Counts bytes, not characters. The 14 pixels allowed per byte exceed the 12 of an advance, so up
// to 64 bytes without line breaks fit on one line: 5 bytes give 78 x 28, and the last glyph starts
// at x = 50.
std::array<int, 2> placeholder_text_size(std::string_view text, int min_width, int min_height) {
  // The cap is applied before the cast, so a huge text cannot overflow int.
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), 64));
  return {std::max(min_width, 14 * n + 8), std::max(min_height, kPlaceholderTextHeight)};
}

PixelBuffer render_placeholder_text(std::string_view text, int min_width, int min_height) {
  const auto [width, height] = placeholder_text_size(text, min_width, min_height);
  PixelBuffer buffer(width, height, PixelFormat::rgba8());
  // A glyph may start only left of width - 10 and above height - 14, which keeps it whole inside
  // the raster. At the minimum height of 28 the first line, at y = 4, is drawn and a second, at y
  // = 22, is not.
  const int right = width - 10;
  const int bottom = height - 14;
  int x = 2;
  int y = 4;
  for (const char c : text) {
    // Spaces advance without the wrap test, so a run of them can pass the right edge and the next
    // printed character then wraps.
    if (c == ' ') {
      x += kGlyphAdvance;
      continue;
    }
    // CR takes no width, so CR LF makes a single line break.
    if (c == '\r') continue;
    if (c == '\n') {
      y += kLineAdvance;
      x = 2;
      continue;
    }
    if (x >= right) {
      y += kLineAdvance;
      x = 2;
    }
    // y only grows, so nothing after this point could fit.
    if (y >= bottom) break;
    // A byte without a glyph still advances, leaving a blank cell; a two-byte UTF-8 letter leaves
    // two.
    if (const GlyphRows* glyph = glyph_for(upper(c))) draw_glyph(buffer, *glyph, x, y);
    x += kGlyphAdvance;
  }
  return buffer;
}

// Without an alpha channel the colour bytes decide, so an entirely black RGB raster counts as not
// visible.
bool has_visible_alpha(const PixelBuffer& pixels) {
  if (!is_8bit(pixels)) return false;
  const std::span<const std::uint8_t> bytes = pixels.data();
  const std::size_t channels = pixels.format().channels;
  if (channels >= 4) {
    for (std::size_t i = 3; i < bytes.size(); i += channels) {
      if (bytes[i] != 0) return true;
    }
    return false;
  }
  return std::any_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
}

std::optional<Rect> visible_pixel_local_bounds(const PixelBuffer& pixels) {
  if (!is_8bit(pixels) || pixels.format().channels < 3) return std::nullopt;
  const int channels = pixels.format().channels;
  if (channels == 3) return Rect::from_size(pixels.width(), pixels.height());
  // The box starts inside out, so the first visible pixel sets all four edges, and right stays -1
  // when there is none.
  int left = pixels.width(), top = pixels.height(), right = -1, bottom = -1;
  for (int y = 0; y < pixels.height(); ++y) {
    const std::span<const std::uint8_t> row = pixels.row(y);
    for (int x = 0; x < pixels.width(); ++x) {
      if (row[static_cast<std::size_t>(x) * channels + 3] == 0) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return std::nullopt;
  // The edges are inclusive, hence the + 1: columns 3 to 7 are 5 wide.
  return Rect{left, top, right - left + 1, bottom - top + 1};
}

std::optional<PsdTextBoundsD> visible_text_local_bounds_from_layer_pixels(
    const Layer& layer, const Rect& visible, const std::array<double, 6>& transform) {
  const auto [xx, xy, yx, yy, tx, ty] = transform;
  // The transform maps text (x, y) to (xx * x + yx * y + tx, xy * x + yy * y + ty), and d is its
  // determinant. The inverse below divides by d, so values near 0 are refused.
  const double d = xx * yy - yx * xy;
  if (!std::isfinite(d) || std::abs(d) < 1e-6) return std::nullopt;
  const double left = double(layer.bounds().x) + visible.x;
  const double top = double(layer.bounds().y) + visible.y;
  const double right = left + visible.width;
  const double bottom = top + visible.height;
  double min_x = INFINITY, min_y = INFINITY, max_x = -INFINITY, max_y = -INFINITY;
  // Under rotation or shear any corner can be the extreme one, so all four are mapped and
  // enclosed. With transform 2, 0, 0, 2, 100, 50, the corner (110, 70) maps to (5, 10).
  for (const auto& [cx, cy] : {std::pair{left, top}, {right, top}, {right, bottom}, {left, bottom}}) {
    const double dx = cx - tx;
    const double dy = cy - ty;
    const double x = (yy * dx - yx * dy) / d;
    const double y = (-xy * dx + xx * dy) / d;
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  if (!(max_x > min_x) || !(max_y > min_y)) return std::nullopt;
  return PsdTextBoundsD{min_x, min_y, max_x, max_y};
}

// Scans rows from the top and groups those with ink into lines, then scales the median line
// height.
int estimate_text_size_from_alpha(const PixelBuffer& pixels) {
  constexpr int kFallback = 48;
  if (!is_8bit(pixels) || pixels.format().channels < 4 || pixels.height() < 1) return kFallback;
  const std::size_t channels = pixels.format().channels;
  std::vector<int> heights;
  int first = -1;
  int last = -1;
  int gap = 0;
  // last needs no reset, because the next ink row sets it together with first.
  const auto close_line = [&] {
    heights.push_back(std::max(last - first + 1, 1));
    first = -1;
    gap = 0;
  };
  for (int y = 0; y < pixels.height(); ++y) {
    const std::span<const std::uint8_t> row = pixels.row(y);
    bool ink = false;
    for (std::size_t i = 3; i < static_cast<std::size_t>(pixels.width()) * channels; i += channels) {
      if (row[i] > 7) {
        ink = true;
        break;
      }
    }
    // Up to two blank rows stay within a line and the third closes it. Ink on rows 4 to 17 closes
    // at row 20 with height 14, as blank rows are not counted.
    if (ink) {
      if (first < 0) first = y;
      last = y;
      gap = 0;
    } else if (first >= 0 && ++gap == 3) {
      close_line();
    }
  }
  // Closes a line that ends fewer than three rows above the bottom.
  if (first >= 0) close_line();
  if (heights.empty()) return kFallback;
  std::sort(heights.begin(), heights.end());
  // With an even count this takes the upper of the two middle heights: 10 and 20 pick 20, which
  // gives 27.
  const double size = heights[heights.size() / 2] * 1.35;
  return static_cast<int>(std::clamp<long long>(round_to_integer(size), 8, 220));
}

}  // namespace kestro::psd
