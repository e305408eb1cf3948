// A per-thread store of planes given back by render walks.
#include "render/scratch_planes.h"

#include <algorithm>

namespace kestro::render_detail {

namespace {

// Both limits apply to one thread and one element type, because the float and the byte store each
// keep their own count.
constexpr std::size_t kMaxKeptPlanes = 8;
constexpr std::size_t kMaxKeptBytes = std::size_t{16} << 20;

template <typename T>
struct PlaneStore {
  // The sum of capacity times element size over planes, not of their lengths. Whatever adds or
  // removes a plane must change it by the same figure, or the byte limit drifts.
  std::vector<std::vector<T>> planes;
  std::size_t bytes = 0;
};

template <typename T>
PlaneStore<T>& store() {
  // One store for each thread and element type, so taking and giving back need no lock.
  thread_local PlaneStore<T> kept;
  return kept;
}

template <typename T>
std::vector<T> take(std::size_t count, T value) {
  PlaneStore<T>& kept = store<T>();
  // The smallest kept plane that holds `count` elements.
  auto best = kept.planes.end();
  for (auto it = kept.planes.begin(); it != kept.planes.end(); ++it) {
    // Best fit keeps the larger planes for larger requests: with capacities 100, 400 and 900, a
    // request for 300 takes the 400.
    if (it->capacity() >= count && (best == kept.planes.end() || it->capacity() < best->capacity())) {
      best = it;
    }
  }
  if (best == kept.planes.end()) return std::vector<T>(count, value);
  std::vector<T> plane = std::move(*best);
  kept.planes.erase(best);
  // Moving the vector carries its storage along, so the capacity read here is the one that
  // give_back added.
  kept.bytes -= plane.capacity() * sizeof(T);
  // The capacity already suffices, so this overwrites old contents without allocating.
  plane.assign(count, value);
  return plane;
}

template <typename T>
void give_back(std::vector<T>&& plane) {
  const std::size_t bytes = plane.capacity() * sizeof(T);
  if (bytes == 0) return;
  PlaneStore<T>& kept = store<T>();
  // A plane over the limit could not fit even in an empty store; without this test the loop below
  // would drop every kept plane for nothing.
  if (bytes > kMaxKeptBytes) {
    std::vector<T>().swap(plane);
    return;
  }
  // Room is made by letting go of the smallest kept planes.
  while (!kept.planes.empty() &&
         (kept.planes.size() >= kMaxKeptPlanes || kept.bytes + bytes > kMaxKeptBytes)) {
    auto smallest = std::min_element(
        kept.planes.begin(), kept.planes.end(),
        [](const std::vector<T>& a, const std::vector<T>& b) { return a.capacity() < b.capacity(); });
    kept.bytes -= smallest->capacity() * sizeof(T);
    kept.planes.erase(smallest);
  }
  kept.bytes += bytes;
  kept.planes.push_back(std::move(plane));
  // Leaves the caller's vector plainly empty after the move.
  plane = std::vector<T>();
}

}  // namespace

std::vector<float> take_float_plane(std::size_t count, float value) {
  return take<float>(count, value);
}

std::vector<std::uint8_t> take_byte_plane(std::size_t count, std::uint8_t value) {
  return take<std::uint8_t>(count, value);
}

void give_back_plane(std::vector<float>&& plane) { give_back(std::move(plane)); }

void give_back_plane(std::vector<std::uint8_t>&& plane) { give_back(std::move(plane)); }

// Affects the calling thread's stores only; assigning empty stores frees the planes and zeroes the
// byte counts together.
void release_scratch_planes() {
  store<float>() = PlaneStore<float>();
  store<std::uint8_t>() = PlaneStore<std::uint8_t>();
}

}  // namespace kestro::render_detail
