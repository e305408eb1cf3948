// Finding a drawing's edges side by side, one strip at a time.
#include "vector/drawing_extent.h"

#include <algorithm>
#include <cstdint>

#include "vector/detail/raster_edges.h"

namespace kestro {
namespace {

// Each side of the reach is searched on its own by asking the callback about strips from that side
// inwards, and the four edges are then joined into one rectangle. A search that gives up or finds
// nothing answers with the reach's own edge, so a drawing that holds nothing yields the whole
// reach, not an empty rectangle.
constexpr std::int32_t kStrip = 32;
constexpr std::int64_t kMostAcross = std::int64_t{1} << 16;
constexpr std::int64_t kMostArea = std::int64_t{1} << 24;

// The edge on one side: `side` 0 left, 1 top, 2 right, 3 bottom.
std::int64_t edge_on(Rect reach, int side, const DrawingHeld& held) {
  const bool columns = side == 0 || side == 2;
  const std::int64_t length = columns ? reach.width : reach.height;
  const std::int64_t across = columns ? reach.height : reach.width;
  const std::int64_t start = columns ? reach.x : reach.y;
  const std::int64_t end = start + length;
  const bool from_start = side < 2;
  if (across > kMostAcross || length > kMostAcross) return from_start ? start : end;
  for (std::int64_t done = 0; done < length; done += kStrip) {
    // The area counted is what earlier strips covered, so the strip that passes the limit is still
    // drawn. At 65536 across, the strip starting at 256 is drawn (exactly 2^24) and the one at 288
    // is not.
    if (done * across > kMostArea) break;
    const std::int64_t size = std::min<std::int64_t>(kStrip, length - done);
    // From the far side the short last strip ends up at the start: a length of 70 gives offsets
    // 38, 6 and 0.
    const std::int64_t at = from_start ? start + done : end - done - size;
    const Rect strip = columns ? Rect{std::int32_t(at), reach.y, std::int32_t(size), reach.height}
                               : Rect{reach.x, std::int32_t(at), reach.width, std::int32_t(size)};
    const Rect found = intersect_rect(held(strip), strip);
    if (found.empty()) continue;
    if (side == 0) return found.x;
    if (side == 1) return found.y;
    if (side == 2) return std::int64_t{found.x} + found.width;
    return std::int64_t{found.y} + found.height;
  }
  return from_start ? start : end;
}

}  // namespace

Rect drawing_extent(Rect reach, const DrawingHeld& held) {
  if (reach.empty()) return {};
  const std::int64_t left = edge_on(reach, 0, held);
  const std::int64_t top = edge_on(reach, 1, held);
  const std::int64_t right = edge_on(reach, 2, held);
  const std::int64_t bottom = edge_on(reach, 3, held);
  if (right <= left || bottom <= top) return {};
  return render_detail::rect_from_bounds(left, top, right, bottom).value_or(Rect{});
}

}  // namespace kestro
