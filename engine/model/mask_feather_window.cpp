// The feather blur over a window of a plane that is uniform outside one rectangle. Each pass is
// held only where its result can differ from the uniform value and where the later passes read
// it for the window (the window grown by the radii still to come). Where a pass's result can
// differ is found from the departures of what it reads (FeatherLineMass): a pass of radius r
// leaves a sample at the uniform value when its window holds r or less of departure, so the
// first pass leaves a varying row whose departures hold r or less uniform and works out the
// others only where their windows hold more; each vertical pass drops the columns and rows whose
// windows, by the departures the pass before it counted down each column and along each row,
// cannot hold more, and the horizontal pass after it does the same for each row it is given;
// after each horizontal pass the rows that came out uniform are dropped and the rest trimmed to
// the smallest area holding a sample other than the uniform value. A vertical pass whose window
// takes in and lets out the same row leaves its result row as it was, so rows are stored once and
// shared, and each vertical pass runs straight into the horizontal pass after it, one result row
// at a time; the passes take turns with two buffers, and the last vertical pass gives its rows a
// chunk at a time as it works them out, stored in neither. A large pass is shared out in bands
// of rows among the engine's workers: each band of a vertical pass starts its column sums
// afresh, so every row's sums, and so its samples, are those of one pass down the whole plane.
#include "model/mask_feather_window.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "model/detail/feather_blur_count.h"
#include "model/detail/feather_line_mass.h"
#include "model/detail/feather_row_kernels.h"
#include "model/detail/rounded_box_mean.h"
#include "model/parallel_jobs.h"
#include "model/pixel_memory.h"

namespace kestro {
namespace {

std::atomic<std::uint64_t> g_feather_blur_samples{0};

using Span = FeatherSpan;

Span grown_span(Span s, std::int64_t by) { return {s.begin - by, s.end + by}; }
Span common_span(Span a, Span b) { return {std::max(a.begin, b.begin), std::min(a.end, b.end)}; }

struct Area {
  Span x;
  Span y;

  bool empty() const { return x.empty() || y.empty(); }
};

Area area_of(Rect rect) {
  return {{rect.x, std::int64_t{rect.x} + rect.width}, {rect.y, std::int64_t{rect.y} + rect.height}};
}

// One pass of the blur and the part of its result the passes after it read for the window.
struct BoxPass {
  bool horizontal = true;
  int r = 0;
  Area needed;
};

// How many of the positions lo..hi read sample p of a line of n samples, positions beyond the
// line's ends reading its end samples.
std::int64_t clamped_reads(std::int64_t p, std::int64_t lo, std::int64_t hi, std::int64_t n) {
  const std::int64_t from = std::max(p == 0 ? lo : p, lo);
  const std::int64_t to = std::min(p == n - 1 ? hi : p, hi);
  return std::max<std::int64_t>(to - from + 1, 0);
}

// The absolute difference of a sample from the uniform value.
std::uint64_t departure_of(std::uint16_t sample, std::uint16_t beyond) {
  return sample > beyond ? std::uint64_t{sample} - beyond : std::uint64_t{beyond} - sample;
}

// Runs work(first, end) over bands of the rows in `rows` (positions, in order), one band for
// each worker when the pass works out `samples` samples or more than a thread costs; a band
// holds as many of the rows as the next, give or take one.
// A vertical pass runs down its rows in chunks of about this many samples, its columns shared
// out in bands of at least this many.
constexpr std::size_t kPassChunkSamples = std::size_t{1} << 20;
constexpr std::size_t kMinBandColumns = 256;

void in_bands(std::size_t rows, std::uint64_t samples, const std::function<void(std::size_t, std::size_t)>& work) {
  const std::size_t bands = parallel_workers(0, rows, samples * sizeof(std::uint16_t));
  if (bands <= 1) {
    work(0, rows);
    return;
  }
  run_parallel_jobs(bands, bands, [&](std::size_t b) { work(rows * b / bands, rows * (b + 1) / bands); });
}

// Room for samples, left unset when allocated (every sample a pass stores is written before it
// is read). A large store is mapped on huge pages, as pixel blocks are: the passes write tens
// of megabytes afresh, and a fault for each small page of it would cost more than the blur.
// Memory a pass does not write is not paged in.
struct SampleStore {
  std::shared_ptr<PixelMemory> memory;
  std::uint16_t* samples = nullptr;
  std::size_t capacity = 0;
};

SampleStore sample_store(std::size_t capacity) {
  SampleStore store{PixelMemory::allocate(capacity * sizeof(std::uint16_t), false), nullptr, capacity};
  store.samples = reinterpret_cast<std::uint16_t*>(store.memory->data());
  return store;
}

// Memory a room kept as a store (empty for none).
SampleStore kept_store(std::shared_ptr<PixelMemory> kept) {
  if (!kept) return {};
  SampleStore store{std::move(kept), nullptr, 0};
  store.samples = reinterpret_cast<std::uint16_t*>(store.memory->data());
  store.capacity = store.memory->size() / sizeof(std::uint16_t);
  return store;
}

// The index of a row that holds the uniform value throughout: no row is stored for it.
constexpr std::uint32_t kUniformRow = std::numeric_limits<std::uint32_t>::max();

// A pass's result: over `area`, row y holds stored row index[y - area.y.begin] (area.x.size()
// samples from `offset` on in it), or the uniform value throughout where that is kUniformRow;
// every other sample of the plane holds the uniform value. A result that ends in a horizontal
// pass also tells the vertical pass after it, for each stored row, the sum of its departures
// from the uniform value, and for each column of `area` the most departure a window of that
// pass can hold down it.
struct SharedRows {
  Area area;
  SampleStore store;
  std::size_t count = 0;
  std::size_t stride = 0;
  std::size_t offset = 0;
  std::vector<std::uint32_t> index;
  std::vector<std::uint64_t> masses;
  std::vector<std::uint64_t> column_bounds;
  bool given = false;  // the rows were given as they were worked out, and are not held

  std::size_t width() const { return static_cast<std::size_t>(area.x.size()); }
  const std::uint16_t* row(std::uint32_t k) const { return store.samples + std::size_t(k) * stride + offset; }
  // Row y of `area`, null when it holds the uniform value throughout.
  const std::uint16_t* row_at(std::int64_t y) const {
    const std::uint32_t k = index[static_cast<std::size_t>(y - area.y.begin)];
    return k == kUniformRow ? nullptr : row(k);
  }
  // Stored row k as a pass writes it, before its result is trimmed.
  std::uint16_t* row_to_write(std::uint32_t k) { return store.samples + std::size_t(k) * stride; }
  // Room for `rows` stored rows in `storage`, or in a store of its own when that is too small.
  void store_in(SampleStore storage, std::size_t rows) {
    stride = width();
    offset = 0;
    store = storage.capacity < rows * width() ? sample_store(rows * width()) : std::move(storage);
    count = rows;
  }
};

// Writes the uniform value over the positions of `to` outside `live`, in a row holding `to`.
void fill_around(std::uint16_t* row, Span to, Span live, std::uint16_t beyond) {
  std::fill(row, row + (live.begin - to.begin), beyond);
  std::fill(row + (live.end - to.begin), row + to.size(), beyond);
}

// The horizontal pass over lines of n samples that hold given samples over `from` and the
// uniform value elsewhere, giving the result over a part of `to`. The line holds every sample
// the windows over `to` read, and the uniform value stays where it is from one line to the next.
class LineBlur {
 public:
  LineBlur(std::int64_t n, int r, Span from, Span to, std::uint16_t beyond)
      : n_(n), r_(r), from_(from), mean_(r), row_means_(r) {
    lo_ = std::min(std::max<std::int64_t>(to.begin - r, 0), from.begin);
    const std::int64_t hi = std::max(std::min<std::int64_t>(to.end + r, n - 1), from.end - 1);
    line_.assign(static_cast<std::size_t>(hi - lo_ + 1), beyond);
  }

  // Where the line's samples over `from` go.
  std::uint16_t* samples() { return line_.data() + (from_.begin - lo_); }

  // The line blurred over `over` (within `to`), written to out.
  void blur(std::uint16_t* out, Span over) const {
    const auto at = [this](std::int64_t j) { return line_.data() + (std::clamp<std::int64_t>(j, 0, n_ - 1) - lo_); };
    // The first window, samples beyond the ends read as many times as positions fall past them.
    const std::int64_t first = over.begin - r_;
    const std::int64_t last = over.begin + r_;
    const std::uint16_t* a = at(first);
    const std::uint16_t* b = at(last);
    std::uint64_t sum = 0;
    if (a == b) {
      sum = static_cast<std::uint64_t>(last - first + 1) * *a;
    } else {
      sum = static_cast<std::uint64_t>((a - line_.data()) + lo_ - first + 1) * *a +
            static_cast<std::uint64_t>(last - ((b - line_.data()) + lo_) + 1) * *b;
      for (const std::uint16_t* p = a + 1; p < b; ++p) sum += *p;
    }
    // Stretches over which the sample entering the window (x + r + 1) and the one leaving it
    // (x - r) each either step along the line or stay on its end sample.
    const std::int64_t leaves_inside = r_;           // from here on x - r >= 0
    const std::int64_t enters_at_end = n_ - r_ - 1;  // from here on x + r + 1 > n - 1
    std::array<std::int64_t, 4> bounds{over.begin, std::clamp(leaves_inside, over.begin, over.end),
                                       std::clamp(enters_at_end, over.begin, over.end), over.end};
    std::sort(bounds.begin() + 1, bounds.end() - 1);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
      const std::int64_t begin = bounds[i];
      const std::int64_t end = bounds[i + 1];
      if (begin == end) continue;
      const std::uint16_t* entering = at(begin + r_ + 1);
      const std::uint16_t* leaving = at(begin - r_);
      const std::ptrdiff_t entering_step = begin < enters_at_end ? 1 : 0;
      const std::ptrdiff_t leaving_step = begin >= leaves_inside ? 1 : 0;
      std::uint16_t* o = out + (begin - over.begin);
      if (!row_means_.exact()) {
        for (std::int64_t x = begin; x < end; ++x) {
          *o++ = mean_(sum);
          sum = sum + *entering - *leaving;
          entering += entering_step;
          leaving += leaving_step;
        }
        continue;
      }
      // The window's sums (which fit in 32 bits) run along a stretch of the row first, and their
      // means are taken together.
      sums_.resize(static_cast<std::size_t>(std::min<std::int64_t>(end - begin, kSumsChunk)));
      auto running = static_cast<std::uint32_t>(sum);
      for (std::int64_t x = begin; x < end;) {
        const std::int64_t stop = std::min(end, x + kSumsChunk);
        const auto count = static_cast<std::size_t>(stop - x);
        running = feather_running_sums(sums_.data(), running, entering, leaving, entering_step, leaving_step, count);
        entering += entering_step * std::ptrdiff_t(count);
        leaving += leaving_step * std::ptrdiff_t(count);
        row_means_(sums_.data(), o, count);
        o += stop - x;
        x = stop;
      }
      sum = running;
    }
  }

 private:
  static constexpr std::int64_t kSumsChunk = 1024;

  std::int64_t n_;
  int r_;
  Span from_;
  RoundedBoxMean mean_;
  RoundedBoxRowMeans row_means_;
  std::int64_t lo_ = 0;
  std::vector<std::uint16_t> line_;
  mutable std::vector<std::uint32_t> sums_;  // a stretch's sums, for their means
};

// What a horizontal pass learns of the rows it stores as it stores them, for the vertical pass
// after it (of radius next_r): where each departs from the uniform value, by how much in all and
// at most. A window of that pass reads a stored row once for each position it stands at, and the
// plane's top and bottom rows next_r more times (the positions past the ends); so down a column a
// window holds at most the sum, over the rows departing there, of each one's largest departure
// times those reads.
class RowsTally {
 public:
  RowsTally(const SharedRows& rows, std::int64_t plane_height, std::int64_t next_r)
      : weights_(rows.count, 0), extents_(rows.count), masses_(rows.count, 0), peaks_(rows.count, 0) {
    for (std::size_t i = 0; i < rows.index.size(); ++i) {
      const std::int64_t y = rows.area.y.begin + std::int64_t(i);
      std::uint64_t& weight = weights_[rows.index[i]];
      weight += 1;
      if (y == 0) weight += static_cast<std::uint64_t>(next_r);
      if (y == plane_height - 1) weight += static_cast<std::uint64_t>(next_r);
    }
  }

  // Stored row k, whose samples over `live` (positions of the plane) start at `samples`.
  void add(std::uint32_t k, const std::uint16_t* samples, Span live, std::uint16_t beyond) {
    std::int64_t a = 0;
    std::int64_t b = live.size();
    while (a < b && samples[a] == beyond) ++a;
    while (b > a && samples[b - 1] == beyond) --b;
    extents_[k] = {live.begin + a, live.begin + b};
    // In 32-bit lanes, summed in stretches that cannot pass 2^32.
    constexpr std::int64_t kStretch = 65536;
    // The departures in 16-bit lanes (a saturating subtraction each way), so that the loop runs
    // on vector lanes.
    std::uint64_t mass = 0;
    std::uint16_t peak = 0;
    for (std::int64_t from = a; from < b; from += kStretch) {
      const std::int64_t to = std::min(b, from + kStretch);
      std::uint32_t part = 0;
      std::uint16_t most = 0;
      for (std::int64_t x = from; x < to; ++x) {
        const std::uint16_t v = samples[x];
        const auto d = static_cast<std::uint16_t>(v > beyond ? v - beyond : beyond - v);
        part += d;
        most = std::max(most, d);
      }
      mass += part;
      peak = std::max(peak, most);
    }
    masses_[k] = mass;
    peaks_[k] = peak;
  }

  // Marks the rows that hold the uniform value throughout (those never added among them), trims
  // `rows` to the smallest area holding every other sample (an empty area when none is left), and
  // gives it the rows' sums and its columns' bounds.
  void settle(SharedRows& rows) {
    std::size_t first = rows.index.size();
    std::size_t last = 0;
    Span x{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()};
    for (std::size_t i = 0; i < rows.index.size(); ++i) {
      std::uint32_t& k = rows.index[i];
      if (k == kUniformRow || extents_[k].empty()) {
        k = kUniformRow;
        continue;
      }
      first = std::min(first, i);
      last = i;
      x = {std::min(x.begin, extents_[k].begin), std::max(x.end, extents_[k].end)};
    }
    if (first == rows.index.size()) {
      rows.area = {};
      rows.index.clear();
      return;
    }
    rows.index.erase(rows.index.begin() + std::ptrdiff_t(last) + 1, rows.index.end());
    rows.index.erase(rows.index.begin(), rows.index.begin() + std::ptrdiff_t(first));
    rows.area.y = {rows.area.y.begin + std::int64_t(first), rows.area.y.begin + std::int64_t(last) + 1};
    rows.offset += static_cast<std::size_t>(x.begin - rows.area.x.begin);
    rows.area.x = x;
    // Each row's weighted peak over its extent, summed column by column through their steps.
    std::vector<std::uint64_t> steps(static_cast<std::size_t>(x.size()) + 1, 0);
    for (std::size_t k = 0; k < extents_.size(); ++k) {
      if (extents_[k].empty()) continue;
      const std::uint64_t most = weights_[k] * peaks_[k];
      steps[static_cast<std::size_t>(extents_[k].begin - x.begin)] += most;
      steps[static_cast<std::size_t>(extents_[k].end - x.begin)] -= most;
    }
    rows.column_bounds.resize(static_cast<std::size_t>(x.size()));
    std::uint64_t bound = 0;
    for (std::size_t c = 0; c < rows.column_bounds.size(); ++c) {
      bound += steps[c];
      rows.column_bounds[c] = bound;
    }
    rows.masses = std::move(masses_);
  }

 private:
  std::vector<std::uint64_t> weights_;
  std::vector<Span> extents_;
  std::vector<std::uint64_t> masses_;
  std::vector<std::uint64_t> peaks_;
};

// The first horizontal pass, over the varying rows that `pass` needs, read from the plane; the
// vertical pass after it has radius next_r. A row is worked out only over the positions whose
// windows hold more than r of departure (none at all for most rows under a radius far larger
// than what the drawing departs by).
SharedRows blur_varying_rows(const UniformBeyondPlane& plane, const BoxPass& pass, std::int64_t next_r,
                             SampleStore storage) {
  SharedRows out;
  const Area varying = area_of(plane.varying);
  out.area = {common_span(common_span(grown_span(varying.x, pass.r), {0, plane.width}), pass.needed.x),
              common_span(varying.y, pass.needed.y)};
  if (out.area.empty()) {
    out.store = std::move(storage);
    return out;
  }
  const auto rows = static_cast<std::size_t>(out.area.y.size());
  out.store_in(std::move(storage), rows);
  out.index.resize(rows);
  for (std::uint32_t k = 0; k < rows; ++k) out.index[k] = k;
  RowsTally tally(out, plane.height, next_r);
  const std::size_t width = out.width();
  in_bands(rows, std::uint64_t(rows) * (width + std::uint64_t(varying.x.size())),
           [&](std::size_t first, std::size_t end) {
             std::vector<std::uint16_t> samples(static_cast<std::size_t>(varying.x.size()));
             FeatherLineMass mass;
             // Rows are read into the line once it is made (for the first row to survive), and
             // into `samples` before.
             std::optional<LineBlur> line;
             std::uint64_t worked = 0;
             for (std::size_t k = first; k < end; ++k) {
               std::uint16_t* read = line ? line->samples() : samples.data();
               plane.varying_row(static_cast<int>(out.area.y.begin + std::int64_t(k) - varying.y.begin), read);
               const Span live = mass.surviving(plane.width, varying.x, pass.r, out.area.x, [read, &plane](std::size_t i) {
                 return departure_of(read[i], plane.beyond);
               });
               if (live.empty()) continue;  // the row comes out uniform
               if (!line) {
                 line.emplace(plane.width, pass.r, varying.x, out.area.x, plane.beyond);
                 std::copy(samples.begin(), samples.end(), line->samples());
               }
               std::uint16_t* row = out.row_to_write(static_cast<std::uint32_t>(k));
               fill_around(row, out.area.x, live, plane.beyond);
               std::uint16_t* worked_out = row + (live.begin - out.area.x.begin);
               line->blur(worked_out, live);
               worked += width;
               tally.add(static_cast<std::uint32_t>(k), worked_out, live, plane.beyond);
             }
             count_feather_blur_samples(worked);
           });
  tally.settle(out);
  return out;
}

// The varying rows within `window` as they are.
SharedRows varying_rows(const UniformBeyondPlane& plane, const Area& window) {
  SharedRows out;
  const Area varying = area_of(plane.varying);
  out.area = {varying.x, common_span(varying.y, window.y)};
  if (out.area.empty()) return out;
  out.store_in({}, static_cast<std::size_t>(out.area.y.size()));
  for (std::int64_t y = out.area.y.begin; y < out.area.y.end; ++y) {
    const auto k = static_cast<std::uint32_t>(y - out.area.y.begin);
    plane.varying_row(static_cast<int>(y - varying.y.begin), out.row_to_write(k));
    out.index.push_back(k);
  }
  return out;
}

// Gives the rows of `window`, which holds rows.area, to `take`, in bands of rows as the passes
// share theirs.
void give_rows(const SharedRows& rows, const Area& window, std::uint16_t beyond,
               const std::function<void(int y, const std::uint16_t* samples)>& take) {
  const std::size_t width = static_cast<std::size_t>(window.x.size());
  const std::vector<std::uint16_t> uniform(width, beyond);
  const Span columns = common_span(rows.area.x, window.x);
  const bool whole = columns.begin == window.x.begin && columns.end == window.x.end;
  const auto height = static_cast<std::size_t>(window.y.size());
  in_bands(height, std::uint64_t(height) * width, [&](std::size_t first, std::size_t end) {
    std::vector<std::uint16_t> line;
    if (!whole) line = uniform;
    for (std::size_t at = first; at < end; ++at) {
      const std::int64_t y = window.y.begin + std::int64_t(at);
      const std::uint16_t* row = rows.area.empty() || columns.empty() || y < rows.area.y.begin || y >= rows.area.y.end
                                     ? nullptr
                                     : rows.row_at(y);
      if (row == nullptr) {
        take(static_cast<int>(at), uniform.data());
        continue;
      }
      row += columns.begin - rows.area.x.begin;
      if (whole) {
        take(static_cast<int>(at), row);
      } else {
        std::copy_n(row, columns.size(), line.begin() + (columns.begin - window.x.begin));
        take(static_cast<int>(at), line.data());
      }
    }
  });
}

// Where the last pass gives its result: each row of `kept` to `take`, as the pass works it out,
// so that no pass after it needs the result stored.
struct GivenRows {
  Area kept;
  const std::function<void(int y, const std::uint16_t* samples)>* take = nullptr;
};

// A vertical pass over the rows of `in` that `pass` needs, running column sums down them, and
// the horizontal pass `then` (when given; the vertical pass after it has radius next_r) over each
// row it gives; its rows are stored in `storage`, or, for the last pass when `give` is and they
// take more than a chunk, given to its `take` a chunk at a time and not stored (the result is
// then marked `given` and holds only `storage`, unused).
// Columns whose windows cannot hold more than r of departure by in.column_bounds, and rows whose
// windows cannot by in.masses, come out uniform and are not worked out; `then` works a row out
// only where its windows hold more than its radius.
SharedRows blur_rows_down(const SharedRows& in, const BoxPass& pass, const BoxPass* then, std::int64_t next_r,
                          std::int64_t plane_width, std::int64_t plane_height, std::uint16_t beyond,
                          SampleStore storage, const GivenRows* give = nullptr) {
  const auto nothing = [&storage] {
    SharedRows none;
    none.store = std::move(storage);
    return none;
  };
  const auto r = static_cast<std::uint64_t>(pass.r);
  const Span columns = common_span(in.area.x, pass.needed.x);
  Span live_x{columns.end, columns.begin};
  for (std::int64_t x = columns.begin; x < columns.end; ++x) {
    if (in.column_bounds[static_cast<std::size_t>(x - in.area.x.begin)] <= r) continue;
    live_x = {std::min(live_x.begin, x), x + 1};
  }
  if (live_x.empty()) return nothing();
  FeatherLineMass line_mass;
  const Span rows = common_span(common_span(grown_span(in.area.y, pass.r), {0, plane_height}), pass.needed.y);
  Area area{live_x, line_mass.surviving(plane_height, in.area.y, pass.r, rows, [&in](std::size_t i) {
              const std::uint32_t k = in.index[i];
              return k == kUniformRow ? std::uint64_t{0} : in.masses[k];
            })};
  SharedRows out;
  out.area = area;
  if (then != nullptr && !area.empty()) {
    // A sample of this pass departs by at most floor((m + r) / (2r + 1)) for a window holding m,
    // whatever its row: the positions of `then` whose windows cannot hold more than its radius by
    // those bounds come out uniform in every row.
    const Span columns_then = common_span(common_span(grown_span(area.x, then->r), {0, plane_width}), then->needed.x);
    const std::uint64_t* bounds = in.column_bounds.data() + (area.x.begin - in.area.x.begin);
    out.area.x = line_mass.surviving(plane_width, area.x, then->r, columns_then, [bounds, r](std::size_t i) {
      return std::min<std::uint64_t>((bounds[i] + r) / (2 * r + 1), 65535);
    });
    out.area.y = area.y = common_span(area.y, then->needed.y);
  }
  if (area.empty() || out.area.empty()) return nothing();

  const std::size_t width = static_cast<std::size_t>(area.x.size());
  const std::int64_t skip = area.x.begin - in.area.x.begin;
  const std::vector<std::uint16_t> uniform(width, beyond);
  // The row read at position j, clamped to the plane; one pointer for each distinct row.
  const auto row_at = [&](std::int64_t j) -> const std::uint16_t* {
    const std::int64_t p = std::clamp<std::int64_t>(j, 0, plane_height - 1);
    if (p < in.area.y.begin || p >= in.area.y.end) return uniform.data();
    const std::uint16_t* row = in.row_at(p);
    return row == nullptr ? uniform.data() : row + skip;
  };

  // The sums of the window at row y0 over the columns [c0, c1) of the pass, each distinct row
  // taken as many times as the window reads it.
  const auto window_sums = [&](std::int64_t y0, std::size_t c0, std::size_t c1) {
    const std::int64_t lo = y0 - pass.r;
    const std::int64_t hi = y0 + pass.r;
    std::vector<std::uint64_t> reads(in.count, 0);
    std::uint64_t uniform_reads = static_cast<std::uint64_t>(hi - lo + 1);
    const Span reached = common_span(in.area.y, {std::clamp<std::int64_t>(lo, 0, plane_height - 1),
                                                 std::clamp<std::int64_t>(hi, 0, plane_height - 1) + 1});
    for (std::int64_t p = reached.begin; p < reached.end; ++p) {
      const std::uint32_t k = in.index[static_cast<std::size_t>(p - in.area.y.begin)];
      if (k == kUniformRow) continue;
      const std::uint64_t n = static_cast<std::uint64_t>(clamped_reads(p, lo, hi, plane_height));
      reads[k] += n;
      uniform_reads -= n;
    }
    std::vector<std::uint64_t> sums(c1 - c0, uniform_reads * beyond);
    for (std::uint32_t k = 0; k < reads.size(); ++k) {
      if (reads[k] == 0) continue;
      const std::uint16_t* row = in.row(k) + skip + c0;
      for (std::size_t x = 0; x < sums.size(); ++x) sums[x] += reads[k] * row[x];
    }
    return sums;
  };

  // A row whose window takes in the row it lets out is the row before it: one stored row less.
  const auto takes_new_row = [&](std::int64_t y) {
    return y == area.y.begin || row_at(y + pass.r) != row_at(y - pass.r - 1);
  };
  std::vector<std::int64_t> new_rows;  // the rows that take a new row, in order
  out.index.reserve(static_cast<std::size_t>(area.y.size()));
  for (std::int64_t y = area.y.begin; y < area.y.end; ++y) {
    if (takes_new_row(y)) new_rows.push_back(y);
    out.index.push_back(static_cast<std::uint32_t>(new_rows.size() - 1));
  }
  const GivenRows* given =
      give != nullptr && std::uint64_t(new_rows.size()) * width > kPassChunkSamples ? give : nullptr;
  if (given == nullptr) out.store_in(std::move(storage), new_rows.size());
  std::optional<RowsTally> tally;
  if (then != nullptr) tally.emplace(out, plane_height, next_r);

  // The pass runs down the new rows a chunk at a time. Each column's window sum is its own, so
  // the columns are shared out among the workers, each band of them running its sums down from
  // the top once (a band of rows would start its sums afresh, at the cost of a window of rows);
  // the horizontal pass after it, which needs whole rows, then shares out the chunk's rows.
  const RoundedBoxMean mean(pass.r);
  const RoundedBoxRowMeans row_means(pass.r);
  const std::size_t count = new_rows.size();
  const std::size_t chunk_rows = std::max<std::size_t>(1, kPassChunkSamples / width);
  const std::size_t column_bands =
      parallel_workers(0, (width + kMinBandColumns - 1) / kMinBandColumns,
                       std::uint64_t(count) * width * sizeof(std::uint16_t));
  // Each band's sums, kept from one chunk to the next: 32 bits where they fit the row means.
  struct ColumnBand {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::vector<std::uint64_t> sums;
    std::vector<std::uint32_t> narrow;
  };
  std::vector<ColumnBand> bands(column_bands);
  for (std::size_t b = 0; b < column_bands; ++b) bands[b] = {width * b / column_bands, width * (b + 1) / column_bands, {}, {}};
  // The means of a chunk's rows, for the horizontal pass (which reads them whole).
  const bool chunked = then != nullptr || given != nullptr;
  std::vector<std::uint16_t> chunk(chunked ? std::min(chunk_rows, count) * width : 0);
  // The rows of given->kept are given in order: those above the result and, after each chunk,
  // those whose stored row the chunk holds (a row index only grows down the result).
  std::int64_t given_to = 0;
  const auto give_through = [&](std::int64_t end, const SharedRows& rows) {
    if (end <= given_to) return;
    const Area part{given->kept.x, {given_to, end}};
    const auto first = static_cast<int>(given_to - given->kept.y.begin);
    give_rows(rows, part, beyond, [&](int y, const std::uint16_t* samples) { (*given->take)(first + y, samples); });
    given_to = end;
  };
  std::size_t next_given = 0;  // the index in out.index of the first row of the result not given
  if (given != nullptr) {
    given_to = given->kept.y.begin;
    give_through(area.y.begin, SharedRows{});
  }
  std::atomic<std::uint64_t> worked{0};
  for (std::size_t top = 0; top < count; top += chunk_rows) {
    const std::size_t bottom = std::min(count, top + chunk_rows);
    run_parallel_jobs(column_bands, column_bands, [&](std::size_t b) {
      ColumnBand& band = bands[b];
      const std::size_t columns = band.end - band.begin;
      if (columns == 0) return;
      if (top == 0) {
        band.sums = window_sums(new_rows[0], band.begin, band.end);
        if (row_means.exact()) band.narrow.assign(band.sums.begin(), band.sums.end());
      }
      for (std::size_t k = top; k < bottom; ++k) {
        const std::int64_t y = new_rows[k];
        if (k != 0) {
          const std::uint16_t* entering = row_at(y + pass.r) + band.begin;
          const std::uint16_t* leaving = row_at(y - pass.r - 1) + band.begin;
          if (row_means.exact()) {
            feather_column_sums_step(band.narrow.data(), entering, leaving, columns);
          } else {
            for (std::size_t x = 0; x < columns; ++x) band.sums[x] = band.sums[x] + entering[x] - leaving[x];
          }
        }
        std::uint16_t* means =
            (chunked ? chunk.data() + (k - top) * width : out.row_to_write(static_cast<std::uint32_t>(k))) +
            band.begin;
        if (row_means.exact()) {
          row_means(band.narrow.data(), means, columns);
        } else {
          for (std::size_t x = 0; x < columns; ++x) means[x] = mean(band.sums[x]);
        }
      }
    });
    worked += std::uint64_t(bottom - top) * width;
    if (given != nullptr) {
      // The chunk's rows as a result of their own, over the rows of the result they stand for.
      SharedRows rows;
      rows.store.samples = chunk.data();
      rows.stride = width;
      rows.count = bottom - top;
      const std::size_t from = next_given;
      while (next_given < out.index.size() && out.index[next_given] < bottom) {
        rows.index.push_back(static_cast<std::uint32_t>(out.index[next_given] - top));
        ++next_given;
      }
      rows.area = {area.x, {area.y.begin + std::int64_t(from), area.y.begin + std::int64_t(next_given)}};
      give_through(rows.area.y.end, rows);
      continue;
    }
    if (then == nullptr) continue;
    in_bands(bottom - top, std::uint64_t(bottom - top) * (width + out.width()), [&](std::size_t first, std::size_t end) {
      LineBlur line(plane_width, then->r, area.x, out.area.x, beyond);
      FeatherLineMass mass;
      std::uint64_t rows_worked = 0;
      for (std::size_t k = top + first; k < top + end; ++k) {
        const std::uint16_t* means = chunk.data() + (k - top) * width;
        const Span live = mass.surviving(plane_width, area.x, then->r, out.area.x,
                                         [means, beyond](std::size_t i) { return departure_of(means[i], beyond); });
        if (live.empty()) continue;  // the row comes out uniform
        std::copy_n(means, width, line.samples());
        std::uint16_t* row = out.row_to_write(static_cast<std::uint32_t>(k));
        fill_around(row, out.area.x, live, beyond);
        std::uint16_t* worked_out = row + (live.begin - out.area.x.begin);
        line.blur(worked_out, live);
        rows_worked += out.width();
        tally->add(static_cast<std::uint32_t>(k), worked_out, live, beyond);
      }
      worked += rows_worked;
    });
  }
  count_feather_blur_samples(worked);
  if (given != nullptr) {
    give_through(given->kept.y.end, SharedRows{});
    SharedRows none;
    none.store = std::move(storage);
    none.given = true;
    return none;
  }
  if (tally) tally->settle(out);
  return out;
}

bool lies_within(Rect rect, int width, int height) {
  return rect.x >= 0 && rect.y >= 0 && std::int64_t{rect.x} + rect.width <= width &&
         std::int64_t{rect.y} + rect.height <= height;
}

}  // namespace

void count_feather_blur_samples(std::uint64_t samples) {
  if (samples != 0) g_feather_blur_samples.fetch_add(samples, std::memory_order_relaxed);
}

std::uint64_t feather_blur_samples_worked() { return g_feather_blur_samples.load(std::memory_order_relaxed); }

// The memory of the two stores a blur leaves for the next one in the same room.
struct FeatherBlurStores {
  std::shared_ptr<PixelMemory> first;
  std::shared_ptr<PixelMemory> second;
};

void mask_feather_blur_window(const UniformBeyondPlane& plane, const std::array<int, 3>& radii, Rect window,
                              const std::function<void(int y, const std::uint16_t* samples)>& take,
                              FeatherBlurRoom* room) {
  const Rect varying = plane.varying.empty() ? Rect{} : plane.varying;
  if (!lies_within(window, plane.width, plane.height) ||
      (!varying.empty() && !lies_within(varying, plane.width, plane.height))) {
    throw std::invalid_argument("Mask feather window lies outside its plane");
  }
  if (window.empty()) return;
  const Area kept = area_of(window);
  if (varying.empty()) {  // a uniform plane blurs to itself
    give_rows(SharedRows{}, kept, plane.beyond, take);
    return;
  }

  // The passes in order, then from the last back, what each must give for the window.
  std::vector<BoxPass> passes;
  for (const int r : radii) {
    if (r <= 0) continue;
    passes.push_back({true, r, {}});
    passes.push_back({false, r, {}});
  }
  if (passes.empty()) {
    give_rows(varying_rows(plane, kept), kept, plane.beyond, take);
    return;
  }
  const Area plane_area = area_of(Rect::from_size(plane.width, plane.height));
  Area needed = kept;
  for (auto pass = passes.rbegin(); pass != passes.rend(); ++pass) {
    pass->needed = needed;
    Span& along = pass->horizontal ? needed.x : needed.y;
    along = common_span(grown_span(along, pass->r), pass->horizontal ? plane_area.x : plane_area.y);
  }

  // The two buffers are the room's, grown where a pass stores more than they hold.
  FeatherBlurStores stores;
  if (room != nullptr && room->stores) stores = std::move(*room->stores);
  SharedRows rows = blur_varying_rows(plane, passes[0], passes[1].r, kept_store(std::move(stores.first)));
  SampleStore spare = kept_store(std::move(stores.second));
  // The last pass gives its rows as it works them out.
  const GivenRows given{kept, &take};
  bool given_all = false;
  for (std::size_t k = 1; k < passes.size() && !rows.area.empty(); k += 2) {
    const BoxPass* then = k + 1 < passes.size() ? &passes[k + 1] : nullptr;
    const std::int64_t next_r = k + 2 < passes.size() ? passes[k + 2].r : 0;
    SharedRows next = blur_rows_down(rows, passes[k], then, next_r, plane.width, plane.height, plane.beyond,
                                     std::move(spare), then == nullptr ? &given : nullptr);
    given_all = next.given;
    spare = std::move(rows.store);
    rows = std::move(next);
  }
  if (!given_all) give_rows(rows, kept, plane.beyond, take);
  if (room != nullptr) {
    // The larger of what is left goes first, for the first pass of the next blur.
    std::shared_ptr<PixelMemory> a = std::move(rows.store.memory);
    std::shared_ptr<PixelMemory> b = std::move(spare.memory);
    if ((a ? a->size() : 0) < (b ? b->size() : 0)) std::swap(a, b);
    room->stores = std::make_shared<FeatherBlurStores>(FeatherBlurStores{std::move(a), std::move(b)});
  }
}

}  // namespace kestro
