// Rows of a raster worked out alone: the fill and stroke rasterisers given rows give each of
// those rows exactly as the whole raster has it, and nothing outside them.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vector/detail/centre_stroke.h"
#include "vector/detail/raster_edges.h"
#include "vector/path_builders.h"
#include "vector/path_coverage.h"
#include "vector/stroke_outline.h"

namespace kestro {
namespace {

// Checks that rasterising a band of rows gives the same pixels as cutting that band out of a full
// drawing. Each test draws a path once over the whole clip, then once per band, and hands both
// buffers to one comparison helper. That helper looks at the buffer's bounds first and then at the
// pixels where band and clip overlap. The stroke test also puts the centre-stroke helper's
// optional result through the same comparison. The clip, paths and bands are shared, so an entry
// added to either list widens both tests.
const Rect kRowsClip{0, 0, 72, 60};

struct RowsPath {
  const char* name;
  VectorPath path;
};

// A line left open, its sharp turns and its ends past the band's edges in some bands.
VectorPath open_zigzag() {
  // The knots span y 8.25 to 52.9. Band 24..40 holds no knot, only the three segments passing
  // through, while band 3..12 holds the first end and the turn at 10.6.
  PathSubpath line = test::polygon({{4.5, 8.25}, {30.75, 44.5}, {38.1, 10.6}, {66.3, 52.9}});
  // Open, so the line has two ends for the stroke test's caps to act on.
  line.closed = false;
  return test::path_of({line});
}

std::vector<RowsPath> rows_paths() {
  return {
      {"ellipse", test::path_of({test::ellipse(6.3, 4.7, 56.5, 46.6)})},
      {"ellipse past the clip", test::path_of({test::ellipse(-9.5, -7.25, 50.6, 43.35)})},
      {"triangle", test::path_of({test::polygon({{3.2, 55.9}, {40.7, 2.1}, {69.4, 47.3}})})},
      {"two shapes combined", test::path_of({test::ellipse(4.1, 6.6, 34.4, 34.8, 0),
                                             test::rectangle(24.5, 18.25, 66.75, 52.5, 1, 1)})},
      {"a shape subtracted", test::path_of({test::rectangle(5.5, 5.5, 60.5, 50.5, 0),
                                            test::ellipse(15.2, 12.9, 45.3, 38.2, 1, 2)})},
      {"shapes intersected", test::path_of({test::ellipse(4.1, 6.6, 44.4, 44.8, 0),
                                            test::ellipse(20.4, 14.3, 65.3, 54.4, 1, 3)})},
      {"a shape excluded", test::path_of({test::ellipse(4.1, 6.6, 44.4, 44.8, 0),
                                          test::ellipse(20.4, 14.3, 65.3, 54.4, 1, 0)})},
      {"first shape subtracted", test::path_of({test::ellipse(14.1, 16.6, 44.4, 44.8, 0, 2)})},
      {"open zigzag", open_zigzag()},
      {"no knot", VectorPath{}},
  };
}

// Bands of rows: around the top of the ellipses, one row, the middle, past the bottom, wholly
// above and wholly below the clip, and one starting above it.
const std::vector<RasterRows> kBands = {{3, 12}, {20, 21}, {24, 40}, {50, 90},
                                        {-30, -2}, {60, 70}, {-5, 6}};

// Every pixel of the clip within the band is the whole raster's; nothing lies outside the band.
void expect_rows_of(const CoverageBuffer& whole, const CoverageBuffer& rows, RasterRows band) {
  // An empty result has no meaningful position, so only its pixels are compared.
  if (!rows.bounds.empty()) {
    EXPECT_GE(rows.bounds.y, band.first);
    // The end row is exclusive: band 20..21 is row 20 alone.
    EXPECT_LE(rows.bounds.y + rows.bounds.height, band.end);
  }
  // Counted rather than expected pixel by pixel, so a bad band gives one failure instead of
  // thousands.
  int differing = 0;
  // Band 50..90 compares rows 50 to 59 and band -5..6 rows 0 to 5. For -30..-2 and 60..70 the
  // range is empty, leaving only the bounds check.
  for (int y = std::max(band.first, kRowsClip.y); y < std::min(band.end, kRowsClip.y + kRowsClip.height); ++y) {
    for (int x = kRowsClip.x; x < kRowsClip.x + kRowsClip.width; ++x) {
      if (render_detail::coverage_at(whole, x, y) != render_detail::coverage_at(rows, x, y)) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(RasterRows, FillRowsAreTheWholeFillsRows) {
  for (const RowsPath& c : rows_paths()) {
    const CoverageBuffer whole = rasterize_vector_path(c.path, VectorRasterOptions{kRowsClip});
    for (const RasterRows band : kBands) {
      // Failures are reported from inside the helper, so the trace is what tells which path and
      // band failed.
      SCOPED_TRACE(std::string(c.name) + " rows " + std::to_string(band.first) + ".." + std::to_string(band.end));
      expect_rows_of(whole, rasterize_vector_path(c.path, VectorRasterOptions{kRowsClip, band}), band);
    }
  }
}

TEST(RasterRows, StrokeRowsAreTheWholeStrokesRows) {
  struct Stroke {
    const char* name;
    double width;
    std::uint8_t alignment;
    VectorStrokeJoin join;
    std::vector<double> dashes;
    // Last and defaulted, so rows that don't care about caps can leave it out.
    VectorStrokeCap cap = VectorStrokeCap::butt;
  };
  const Stroke strokes[] = {
      {"centre 2.5", 2.5, 1, VectorStrokeJoin::miter, {}},
      {"centre 1.5, round", 1.5, 1, VectorStrokeJoin::round, {}},
      {"inside 3", 3, 0, VectorStrokeJoin::miter, {}},
      {"outside 4.25", 4.25, 2, VectorStrokeJoin::bevel, {}},
      {"centre 2 dashed", 2, 1, VectorStrokeJoin::miter, {3, 2}},
      {"centre 5, round caps", 5, 1, VectorStrokeJoin::round, {}, VectorStrokeCap::round},
      {"inside 4, square caps", 4, 0, VectorStrokeJoin::miter, {}, VectorStrokeCap::square},
  };
  for (const RowsPath& c : rows_paths()) {
    for (const Stroke& s : strokes) {
      // Built afresh for each case; settings not assigned below keep their defaults.
      VectorStroke stroke;
      stroke.enabled = true;
      stroke.width = s.width;
      stroke.alignment = s.alignment;
      stroke.join = s.join;
      stroke.dash_pattern = s.dashes;
      stroke.cap = s.cap;
      const CoverageBuffer whole = rasterize_vector_stroke(c.path, stroke, VectorRasterOptions{kRowsClip});
      // May hold no value, so the banded call has to agree on that as well as on pixels.
      const std::optional<CoverageBuffer> half =
          render_detail::centre_stroke_outside_fill(c.path, stroke, VectorRasterOptions{kRowsClip});
      for (const RasterRows band : kBands) {
        SCOPED_TRACE(std::string(c.name) + ", " + s.name + " rows " + std::to_string(band.first) + ".." +
                     std::to_string(band.end));
        expect_rows_of(whole, rasterize_vector_stroke(c.path, stroke, VectorRasterOptions{kRowsClip, band}), band);
        const std::optional<CoverageBuffer> half_rows =
            render_detail::centre_stroke_outside_fill(c.path, stroke, VectorRasterOptions{kRowsClip, band});
        // Must be an ASSERT: it leaves the test on a mismatch, so the next line can test `half`
        // alone before dereferencing both.
        ASSERT_EQ(half_rows.has_value(), half.has_value());
        if (half) expect_rows_of(*half, *half_rows, band);
      }
    }
  }
}

}  // namespace
}  // namespace kestro
