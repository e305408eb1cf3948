// The selection commands and the way a new selection combines with the previous one.
#include "editor/selection_commands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "editor/command_limits.h"
#include "editor/editor_failure.h"

namespace kestro {
namespace {

// Builds Selection values from command members and stores them in the state. The shape commands
// read the mode, make a selection clipped to the canvas and pass it to apply_selection, which
// either moves it into the state or merges it with the stored one pixel by pixel. Clearing,
// selecting all and inverting assign the state directly. State.selection is assigned only as the
// last step, so a command that fails on its input leaves the previous selection in place.
constexpr std::size_t kMaxPoints = 100000;
// Limit on box pixels times points: a 1000 x 1000 box takes 500 points, and 501 are refused.
constexpr std::int64_t kMaxLassoWork = 500'000'000;

Rect canvas_of(const State& state) {
  return {0, 0, state.document.width(), state.document.height()};
}

// Active with empty bounds, so Selection::at gives 0 everywhere. A default Selection is the
// opposite: inactive, with every pixel counted as selected.
Selection empty_selection() {
  Selection selection;
  selection.active = true;
  selection.kind = "empty";
  return selection;
}

// Fixes the result's bounds from the mode first, then fills one coverage byte per pixel by asking
// both inputs through at, so rectangles without a buffer and masks with one mix freely.
Selection combine(const Selection& previous, const Selection& next, SelectionMode mode,
                  Rect canvas) {
  // With an inactive previous selection, subtract and intersect get empty bounds here and return
  // the empty selection before a buffer is allocated.
  const Rect previous_bounds = previous.active ? previous.bounds : Rect{};
  Rect bounds;
  switch (mode) {
    case SelectionMode::add:
      bounds = unite_rect(previous_bounds, next.bounds);
      break;
    case SelectionMode::subtract:
      // Subtracting can only lower the previous coverage, so no pixel outside the previous bounds
      // can become selected.
      bounds = previous_bounds;
      break;
    default:
      bounds = intersect_rect(previous_bounds, next.bounds);
      break;
  }
  // The previous bounds are clipped too, so the buffer never reaches past the present canvas.
  bounds = intersect_rect(bounds, canvas);
  if (bounds.empty()) return empty_selection();

  // Here an inactive selection covers nothing (not everything, as Selection::at says).
  const auto coverage_of = [](const Selection& s, int x, int y) {
    return s.active ? s.at(x, y) : 0.0f;
  };
  PixelBuffer coverage(bounds.width, bounds.height, PixelFormat::gray8());
  bool any = false;
  for (int row = 0; row < bounds.height; ++row) {
    std::uint8_t* out = coverage.row(row).data();
    const int y = bounds.y + row;
    for (int column = 0; column < bounds.width; ++column) {
      const int x = bounds.x + column;
      const float a = coverage_of(previous, x, y);
      const float b = coverage_of(next, x, y);
      float v = 0.0f;
      switch (mode) {
        case SelectionMode::add:
          // The larger coverage wins instead of the sum: two half-covered pixels stay half covered
          // and the value cannot pass 1.
          v = std::max(a, b);
          break;
        case SelectionMode::subtract:
          // Partial coverage subtracts in proportion: 1 less 128/255 stores 127. The clamp keeps a
          // stronger `next` from giving a negative value, which would not fit the byte.
          v = std::max(a - b, 0.0f);
          break;
        default:
          v = std::min(a, b);
          break;
      }
      // Rounding matters because at divides by 255: a product landing just under a whole number
      // would lose a level if truncated, and untouched coverage would fade with repeated
      // combining.
      out[column] = std::uint8_t(std::lroundf(v * 255.0f));
      any = any || out[column] != 0;
    }
  }
  // An all-zero mask is replaced by the empty kind, so a result that selects nothing has one form
  // whether its bounds or its pixels ran out.
  if (!any) return empty_selection();
  Selection result;
  result.active = true;
  result.kind = "mask";
  result.bounds = bounds;
  result.coverage = std::move(coverage);
  return result;
}

// Flips the even-odd inside flag of every pixel px of the row whose centre lies left of the
// crossing: px + 0.5 < crossing, the same comparison a per-pixel test makes.
void toggle_left_of(std::vector<std::uint8_t>& flips, int row_x, double crossing) {
  // The vector has one entry more than the row has pixels, because `end` can equal the width when
  // the whole row lies left of the crossing.
  const int width = int(flips.size()) - 1;
  // A first guess at the number of such pixels, then corrected with the exact comparison.
  int end = int(std::clamp(std::ceil(crossing - 0.5) - row_x, 0.0, double(width)));
  while (end > 0 && double(row_x + end - 1) + 0.5 >= crossing) --end;
  while (end < width && double(row_x + end) + 0.5 < crossing) ++end;
  // Pixels 0..end-1 flip; the row is read right to left, accumulating these marks.
  if (end > 0) flips[std::size_t(end)] ^= 1;
}

}  // namespace

SelectionMode selection_mode(const json& command) {
  const std::string mode = text(command, "mode", "replace");
  if (mode == "replace") return SelectionMode::replace;
  if (mode == "add") return SelectionMode::add;
  if (mode == "subtract") return SelectionMode::subtract;
  if (mode == "intersect") return SelectionMode::intersect;
  fail("选区模式无效。");
}

// `next` is taken by value so that replace can move its coverage buffer into the state without a
// copy.
void apply_selection(State& state, Selection next, SelectionMode mode) {
  if (mode == SelectionMode::replace) {
    state.selection = std::move(next);
    return;
  }
  // combine returns a separate value, so the old selection stays readable until the assignment.
  state.selection = combine(state.selection, next, mode, canvas_of(state));
}

// Position and size are rounded before clipping. A missing width is the full canvas width even
// when x is given, so x = 10 on a 100 pixel canvas asks for 10..110 and clipping leaves 10..100.
Selection rectangle_selection(const State& state, const json& command, const std::string& kind) {
  const Rect canvas = canvas_of(state);
  const long x = std::lround(number(command, "x", 0, -kMaxCoordinate, kMaxCoordinate));
  const long y = std::lround(number(command, "y", 0, -kMaxCoordinate, kMaxCoordinate));
  const long width = std::lround(number(command, "width", canvas.width, 1, kMaxSide));
  const long height = std::lround(number(command, "height", canvas.height, 1, kMaxSide));
  const Rect r = intersect_rect(
      {std::int32_t(x), std::int32_t(y), std::int32_t(width), std::int32_t(height)}, canvas);
  if (r.empty()) fail("选区未覆盖画布。");

  Selection selection;
  selection.active = true;
  selection.kind = kind;
  selection.bounds = r;
  if (kind == "ellipse") {
    // The test uses the requested rectangle, not the clipped one; the edge is hard.
    const double rx = double(width) / 2;
    // The sides are at least 1, so both radii are at least 0.5 and the divisions below are never
    // by zero.
    const double ry = double(height) / 2;
    const double cx = double(x) + rx;
    const double cy = double(y) + ry;
    selection.coverage = PixelBuffer(r.width, r.height, PixelFormat::gray8());
    for (int row = 0; row < r.height; ++row) {
      std::uint8_t* out = selection.coverage.row(row).data();
      const double dy = (double(r.y + row) + 0.5 - cy) / ry;
      for (int column = 0; column < r.width; ++column) {
        const double dx = (double(r.x + column) + 0.5 - cx) / rx;
        // Pixel centres are tested in units of the radii. For a 4 x 4 ellipse at 0,0 the corner
        // pixel has dx = dy = -0.75, sum 1.125, and is left out; its right neighbour has dx =
        // -0.25, sum 0.625, and is selected.
        out[column] = dx * dx + dy * dy <= 1.0 ? 255 : 0;
      }
    }
  }
  return selection;
}

Selection lasso_selection(const State& state, const json& command) {
  const auto pts = points(command, 3);
  // The maxima start at minus infinity, derived from the min_x declared just before, so the first
  // point sets all four extremes.
  double min_x = std::numeric_limits<double>::infinity(), max_x = -min_x;
  double min_y = min_x, max_y = -min_x;
  for (const auto& [px, py] : pts) {
    min_x = std::min(min_x, px);
    max_x = std::max(max_x, px);
    min_y = std::min(min_y, py);
    max_y = std::max(max_y, py);
  }
  // Coordinates are within +-60000, so every value here fits in 32 bits.
  const Rect box{std::int32_t(std::floor(min_x)), std::int32_t(std::floor(min_y)),
                 std::int32_t(std::ceil(max_x - min_x)) + 1,
                 std::int32_t(std::ceil(max_y - min_y)) + 1};
  // Only the rasterized area is clipped. The edges keep their full coordinates, so a polygon
  // reaching past the canvas keeps its shape inside it.
  const Rect r = intersect_rect(box, canvas_of(state));
  if (r.empty()) fail("套索未覆盖画布。");
  // Checked before the coverage buffer is allocated. The first factor is widened so the whole
  // product is taken in 64 bits.
  if (std::int64_t(r.width) * r.height * std::int64_t(pts.size()) > kMaxLassoWork) {
    fail("套索路径过于复杂，请减少点数或选区范围。");
  }

  Selection selection;
  selection.active = true;
  selection.kind = "lasso";
  selection.bounds = r;
  selection.coverage = PixelBuffer(r.width, r.height, PixelFormat::gray8());
  bool any = false;
  // Even-odd rule at pixel centres over the closed polygon, one row at a time: each edge
  // that straddles the row's centre line flips the pixels left of its crossing.
  std::vector<std::uint8_t> flips(std::size_t(r.width) + 1);
  for (int row = 0; row < r.height; ++row) {
    std::fill(flips.begin(), flips.end(), 0);
    const double yc = double(r.y + row) + 0.5;
    // j trails i by one and starts at the last point, so the first edge tested is the one that
    // closes the polygon.
    for (std::size_t i = 0, j = pts.size() - 1; i < pts.size(); j = i++) {
      const auto [xi, yi] = pts[i];
      const auto [xj, yj] = pts[j];
      // The strict comparisons put a vertex lying exactly on the centre line on one fixed side, so
      // an outline passing through it is counted once, not twice. Horizontal edges fail the test,
      // which also keeps yj - yi from being zero in the division.
      if ((yc < yj) != (yc < yi))
        toggle_left_of(flips, r.x, (yc - yi) * (xj - xi) / (yj - yi) + xi);
    }
    std::uint8_t* out = selection.coverage.row(row).data();
    std::uint8_t inside = 0;
    for (int column = r.width - 1; column >= 0; --column) {
      // A mark at index end starts to act at pixel end - 1, hence the + 1. With r.x = 0, width 5
      // and crossings at 1.2 and 3.7, the marks sit at 1 and 4: pixel 4 is outside, 3 to 1 are
      // inside, and 0 is outside again.
      inside ^= flips[std::size_t(column) + 1];
      out[column] = inside ? 255 : 0;
      any = any || inside;
    }
  }
  // A sliver that passes between pixel centres selects nothing even though its box meets the
  // canvas.
  if (!any) return empty_selection();
  return selection;
}

void set_selection_command(State& state, const json& command) {
  const SelectionMode mode = selection_mode(command);
  apply_selection(state, rectangle_selection(state, command, "rectangle"), mode);
}

void set_ellipse_selection_command(State& state, const json& command) {
  const SelectionMode mode = selection_mode(command);
  apply_selection(state, rectangle_selection(state, command, "ellipse"), mode);
}

void set_lasso_selection_command(State& state, const json& command) {
  const SelectionMode mode = selection_mode(command);
  apply_selection(state, lasso_selection(state, command), mode);
}

// The default value is inactive, so clearing lifts the limit on editing instead of selecting
// nothing.
void clear_selection_command(State& state, const json&) { state.selection = Selection{}; }

// An empty object makes every member take its default, which gives the canvas rectangle at 0,0
// without a coverage buffer.
void select_all_command(State& state, const json&) {
  state.selection = rectangle_selection(state, json::object(), "rectangle");
}

void invert_selection_command(State& state, const json&) {
  const Selection& current = state.selection;
  // Without a selection every pixel counts as selected, so nothing is left.
  if (!current.active) {
    state.selection = empty_selection();
    return;
  }
  // The result spans the whole canvas because pixels outside the old bounds have coverage 0 and
  // become fully selected.
  const Rect canvas = canvas_of(state);
  PixelBuffer coverage(canvas.width, canvas.height, PixelFormat::gray8());
  bool any = false;
  for (int y = 0; y < canvas.height; ++y) {
    std::uint8_t* out = coverage.row(y).data();
    for (int x = 0; x < canvas.width; ++x) {
      // A byte b becomes 255 - b, so soft edges survive: 200 turns into 55.
      out[x] = std::uint8_t(std::lroundf((1.0f - current.at(x, y)) * 255.0f));
      any = any || out[x] != 0;
    }
  }
  if (!any) {
    state.selection = empty_selection();
    return;
  }
  Selection inverted;
  inverted.active = true;
  inverted.kind = "mask";
  inverted.bounds = canvas;
  inverted.coverage = std::move(coverage);
  // `current` refers to this same object, so the assignment has to wait until the loop has read
  // it.
  state.selection = std::move(inverted);
}

// Nothing is clipped here: the result may lie partly or wholly outside the canvas.
Rect rectangle(const json& command, int default_width, int default_height) {
  return {std::int32_t(std::lround(number(command, "x", 0, -kMaxCoordinate, kMaxCoordinate))),
          std::int32_t(std::lround(number(command, "y", 0, -kMaxCoordinate, kMaxCoordinate))),
          std::int32_t(std::lround(number(command, "width", default_width, 1, kMaxSide))),
          std::int32_t(std::lround(number(command, "height", default_height, 1, kMaxSide)))};
}

std::vector<std::pair<double, double>> points(const json& command, std::size_t min_count) {
  const auto it = command.find("points");
  // The count is bounded before anything is reserved or read.
  if (it == command.end() || !it->is_array() || it->size() < min_count || it->size() > kMaxPoints) {
    fail("笔迹/路径点数量无效。");
  }
  std::vector<std::pair<double, double>> out;
  out.reserve(it->size());
  for (const json& element : *it) {
    // A point without either coordinate is not one: taking the missing one as 0 would draw
    // to the canvas's edge.
    if (!element.is_object() || !element.contains("x") || !element.contains("y")) {
      fail("笔迹/路径点必须为含 x、y 的对象。");
    }
    // Fractions are kept, unlike in rectangle(), and the default 0 is never used because both
    // members are known to be present.
    out.emplace_back(number(element, "x", 0, -kMaxCoordinate, kMaxCoordinate),
                     number(element, "y", 0, -kMaxCoordinate, kMaxCoordinate));
  }
  return out;
}

}  // namespace kestro
