// The cache behind the visible-alpha bounds of layers: results by pixel revision, least
// recently used first out, one computation per revision at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "model/rect.h"

namespace kestro {

class VisibleAlphaBoundsCache {
 public:
  using Bounds = std::optional<Rect>;

  explicit VisibleAlphaBoundsCache(std::size_t capacity) : capacity_(capacity) {}

  // The cached result for `key`, or the result of `compute`, which runs without the lock.
  // While one thread computes a key, other threads asking for it wait for its result; when
  // the computation throws, the exception reaches its caller and a waiting thread computes
  // instead. A result of no bounds is cached like any other.
  Bounds get(std::uint64_t key, const std::function<Bounds()>& compute);
  std::size_t size() const;

 private:
  struct Entry {
    std::uint64_t key;
    Bounds bounds;
  };

  const std::size_t capacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::list<Entry> entries_;  // most recently used first
  std::unordered_map<std::uint64_t, std::list<Entry>::iterator> index_;
  std::unordered_set<std::uint64_t> in_flight_;
};

}  // namespace kestro
