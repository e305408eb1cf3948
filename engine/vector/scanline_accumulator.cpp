// The exact-area scanline accumulator: edges bucketed by their first row, each row's edge
// pieces summed into per-column cover and area cells, and the cells turned into coverage
// bytes with the even-odd or non-zero rule.
#include <algorithm>
#include <cstring>
#include <vector>

#include "vector/detail/raster_edges.h"

namespace kestro::render_detail {

namespace {

// round(n / d) for d > 0, halves away from zero.
std::int64_t rounded_quotient(std::int64_t n, std::int64_t d) {
  const std::int64_t q = ((n < 0 ? -n : n) + d / 2) / d;
  return n < 0 ? -q : q;
}

std::int64_t floor_div_256(std::int64_t v) { return v >> 8; }

// The x where the edge from its upper end (xt, yt) to its lower end (xb, yb) meets the
// height y. An edge reaching far past the raster forms products beyond 64 bits.
std::int64_t x_at(std::int64_t xt, std::int64_t yt, std::int64_t xb, std::int64_t yb, std::int64_t y) {
  constexpr std::int64_t kSmall = std::int64_t{1} << 31;
  const std::int64_t run = y - yt;
  const std::int64_t width = xb - xt;
  if (run < kSmall && width < kSmall && width > -kSmall) return xt + rounded_quotient(run * width, yb - yt);
  const __int128 n = static_cast<__int128>(run) * width;
  const __int128 d = yb - yt;
  const __int128 q = ((n < 0 ? -n : n) + d / 2) / d;
  return xt + static_cast<std::int64_t>(n < 0 ? -q : q);
}

class RowCells {
 public:
  explicit RowCells(int width)
      : width_(width), cover_(std::size_t(width), 0), area_(std::size_t(width), 0), touched_(std::size_t(width), 0) {}

  void reset() {
    if (columns_.size() <= kFewColumns) {
      for (const int c : columns_) {
        cover_[std::size_t(c)] = 0;
        area_[std::size_t(c)] = 0;
        touched_[std::size_t(c)] = 0;
      }
    } else if (first_ <= last_) {
      std::fill(cover_.begin() + first_, cover_.begin() + last_ + 1, 0);
      std::fill(area_.begin() + first_, area_.begin() + last_ + 1, 0);
      std::fill(touched_.begin() + first_, touched_.begin() + last_ + 1, 0);
    }
    columns_.clear();
    first_ = width_;
    last_ = -1;
  }

  // One piece inside a single column c: x1, x2 within [256 c, 256 c + 256].
  void add(std::int64_t c, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
    if (y1 == y2 || c >= width_) return;
    const std::int64_t dy = y2 - y1;
    std::int64_t twice_right;
    if (c < 0) {
      c = 0;
      twice_right = 512;
    } else {
      twice_right = 512 - (x1 - 256 * c) - (x2 - 256 * c);
    }
    const auto i = static_cast<std::size_t>(c);
    cover_[i] += dy;
    area_[i] += twice_right * dy;
    if (touched_[i] == 0) {
      touched_[i] = 1;
      if (columns_.size() <= kFewColumns) columns_.push_back(static_cast<int>(c));
    }
    first_ = std::min(first_, static_cast<int>(c));
    last_ = std::max(last_, static_cast<int>(c));
  }

  // The piece (xa, ya) -> (xb, yb) inside one row band, walked column by column. Columns left
  // of the raster all add to its first one, as a piece on its left side does, so their run is
  // crossed in one step to where the piece meets that side; columns right of it add nothing.
  // Every crossing is measured from the piece's own ends, so the steps skipped change nothing.
  void accumulate(std::int64_t xa, std::int64_t ya, std::int64_t xb, std::int64_t yb) {
    if (ya == yb) return;
    std::int64_t c = floor_div_256(xa);
    const std::int64_t end = floor_div_256(xb);
    if (c == end) {
      add(c, xa, ya, xb, yb);
      return;
    }
    const std::int64_t dx = xb - xa;
    const std::int64_t dy = yb - ya;
    const auto crossing = [&](std::int64_t bx) {
      return ya + (dx > 0 ? rounded_quotient((bx - xa) * dy, dx) : rounded_quotient((xa - bx) * dy, -dx));
    };
    std::int64_t x = xa, y = ya;
    if (dx > 0) {
      if (c < 0) {
        if (end < 0) {
          add(-1, xa, ya, xb, yb);
          return;
        }
        const std::int64_t by = crossing(0);
        add(-1, x, y, 0, by);
        x = 0;
        y = by;
        c = 0;
      }
      for (; c != end; ++c) {
        if (c >= width_) return;
        const std::int64_t bx = 256 * (c + 1);
        const std::int64_t by = crossing(bx);
        add(c, x, y, bx, by);
        x = bx;
        y = by;
      }
    } else {
      if (c >= width_) {
        if (end >= width_) return;
        const std::int64_t bx = 256 * std::int64_t{width_};
        y = crossing(bx);
        x = bx;
        c = width_ - 1;
      }
      for (; c != end; --c) {
        if (c < 0) {
          add(-1, x, y, xb, yb);
          return;
        }
        const std::int64_t bx = 256 * c;
        const std::int64_t by = crossing(bx);
        add(c, x, y, bx, by);
        x = bx;
        y = by;
      }
    }
    add(c, x, y, xb, yb);
  }

  // Coverage bytes of the row.
  void emit(WindingRule rule, std::uint8_t* out) {
    const auto byte_of = [rule](std::int64_t a) -> std::uint8_t {
      const std::int64_t m = ((a < 0 ? -a : a) + 256) >> 9;
      std::int64_t v;
      if (rule == WindingRule::non_zero) {
        v = std::min<std::int64_t>(m, 256);
      } else {
        const std::int64_t s = (a < 0 ? -m : m) & 511;
        v = s <= 256 ? s : 512 - s;
      }
      return static_cast<std::uint8_t>((v * 255 + 128) >> 8);
    };
    if (last_ < first_) {
      std::memset(out, 0, std::size_t(width_));
      return;
    }
    if (columns_.size() <= kFewColumns) {
      // A column no piece touched holds the cover accumulated left of it: runs of such columns
      // are one byte each.
      std::sort(columns_.begin(), columns_.end());
      std::int64_t acc = 0;
      int at = 0;
      for (const int c : columns_) {
        const auto i = static_cast<std::size_t>(c);
        std::memset(out + at, byte_of(512 * acc), std::size_t(c - at));
        out[c] = byte_of(area_[i] + 512 * acc);
        acc += cover_[i];
        at = c + 1;
      }
      std::memset(out + at, byte_of(512 * acc), std::size_t(width_ - at));
      return;
    }
    std::memset(out, 0, std::size_t(first_));
    std::int64_t acc = 0;
    for (int x = first_; x <= last_; ++x) {
      const auto i = static_cast<std::size_t>(x);
      out[x] = byte_of(area_[i] + 512 * acc);
      acc += cover_[i];
    }
    if (last_ + 1 < width_) {
      std::memset(out + last_ + 1, byte_of(512 * acc), std::size_t(width_ - last_ - 1));
    }
  }

 private:
  int width_;
  int first_ = 0;
  int last_ = -1;
  // Rows touched in no more columns than this keep a list of them; others are walked whole.
  static constexpr std::size_t kFewColumns = 64;

  std::vector<std::int64_t> cover_;
  std::vector<std::int64_t> area_;
  std::vector<std::uint8_t> touched_;
  // The columns touched, while there are at most kFewColumns (one more marks a row with more).
  std::vector<int> columns_;
};

}  // namespace

void rasterize_edge_rows(const std::vector<Edge>& edges, int width, int height, WindingRule rule,
                         int first_row, int end_row, std::uint8_t* out, std::size_t stride) {
  if (width <= 0 || height <= 0) return;
  first_row = std::clamp(first_row, 0, height);
  end_row = std::clamp(end_row, first_row, height);
  if (first_row == end_row) return;
  // Counting sort of the edges by first row; edges that begin above the first row written
  // start out active.
  std::vector<std::uint32_t> row_start(std::size_t(height) + 1, 0);
  std::vector<std::int32_t> first_row_of(edges.size(), -1);
  std::vector<std::int32_t> last_row(edges.size(), -1);
  const auto clamp_row = [height](std::int64_t r) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(r, 0, height - 1));
  };
  std::vector<std::uint32_t> active;
  for (std::size_t i = 0; i < edges.size(); ++i) {
    const Edge& e = edges[i];
    if (e.y0 == e.y1) continue;
    first_row_of[i] = clamp_row(floor_div_256(std::min(e.y0, e.y1)));
    last_row[i] = clamp_row(floor_div_256(std::max(e.y0, e.y1) - 1));
    if (first_row_of[i] < first_row) {
      if (last_row[i] >= first_row) active.push_back(static_cast<std::uint32_t>(i));
      continue;
    }
    ++row_start[std::size_t(first_row_of[i]) + 1];
  }
  for (std::size_t r = 0; r < std::size_t(height); ++r) row_start[r + 1] += row_start[r];
  std::vector<std::uint32_t> order(row_start.back());
  {
    std::vector<std::uint32_t> fill(row_start.begin(), row_start.end() - 1);
    for (std::size_t i = 0; i < edges.size(); ++i) {
      if (first_row_of[i] >= first_row) order[fill[std::size_t(first_row_of[i])]++] = static_cast<std::uint32_t>(i);
    }
  }

  RowCells cells(width);
  for (int r = first_row; r < end_row; ++r) {
    const auto row = static_cast<std::size_t>(r);
    for (std::uint32_t k = row_start[row]; k < row_start[row + 1]; ++k) active.push_back(order[k]);
    cells.reset();
    const std::int64_t band_top = std::int64_t{r} * 256;
    const std::int64_t band_bottom = band_top + 256;
    for (const std::uint32_t index : active) {
      const Edge& e = edges[index];
      const bool down = e.y0 < e.y1;
      const std::int64_t xt = down ? e.x0 : e.x1, yt = down ? e.y0 : e.y1;
      const std::int64_t xb = down ? e.x1 : e.x0, yb = down ? e.y1 : e.y0;
      const std::int64_t v = std::max(yt, band_top);
      const std::int64_t w = std::min(yb, band_bottom);
      if (v >= w) continue;
      const std::int64_t xv = x_at(xt, yt, xb, yb, v);
      const std::int64_t xw = x_at(xt, yt, xb, yb, w);
      if (down) {
        cells.accumulate(xv, v, xw, w);
      } else {
        cells.accumulate(xw, w, xv, v);
      }
    }
    cells.emit(rule, out + std::size_t(r - first_row) * stride);
    std::erase_if(active, [&](std::uint32_t index) { return last_row[index] <= r; });
  }
}

void rasterize_edges(const std::vector<Edge>& edges, int width, int height, WindingRule rule,
                     std::uint8_t* out, std::size_t stride) {
  rasterize_edge_rows(edges, width, height, rule, 0, height, out, stride);
}

}  // namespace kestro::render_detail
