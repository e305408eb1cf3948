// Planes of floats and bytes that the walks of one thread take and give back, so that a
// band's mask planes and isolated buffers reuse the memory of the band before instead of
// allocating (and first touching) it again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kestro::render_detail {

// A vector of `count` elements, all `value`, whose storage comes from this thread's given
// back planes when one is large enough.
std::vector<float> take_float_plane(std::size_t count, float value);
std::vector<std::uint8_t> take_byte_plane(std::size_t count, std::uint8_t value);

// Keeps the plane's storage for the thread's next take; a thread keeps a few planes of at
// most 16 MiB in all and frees the rest.
void give_back_plane(std::vector<float>&& plane);
void give_back_plane(std::vector<std::uint8_t>&& plane);

// Frees every plane this thread keeps; a walk that is done calls it so that nothing stays
// allocated between calls.
void release_scratch_planes();

// Gives a plane back when it goes out of scope.
template <typename T>
class ScratchPlane {
 public:
  explicit ScratchPlane(std::vector<T> plane) : plane_(std::move(plane)) {}
  ScratchPlane(const ScratchPlane&) = delete;
  ScratchPlane& operator=(const ScratchPlane&) = delete;
  ~ScratchPlane() { give_back_plane(std::move(plane_)); }
  std::vector<T>& operator*() { return plane_; }
  const std::vector<T>& operator*() const { return plane_; }
  std::vector<T>* operator->() { return &plane_; }
  const std::vector<T>* operator->() const { return &plane_; }

 private:
  std::vector<T> plane_;
};

}  // namespace kestro::render_detail
