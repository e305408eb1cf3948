// The visible-alpha bounds cache: lookup, single-flight computation and LRU eviction.
#include "model/detail/visible_alpha_bounds_cache.h"

namespace kestro {

// Returns the stored bounds for a key or computes them once while other callers of that key wait.
// The mutex guards the list, the index and the in-flight set, but is released during the
// computation so other keys can proceed. With capacity 0 nothing is stored, and each waiter
// computes in turn.
VisibleAlphaBoundsCache::Bounds VisibleAlphaBoundsCache::get(
    std::uint64_t key, const std::function<Bounds()>& compute) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (const auto hit = index_.find(key); hit != index_.end()) {
      // Splicing moves the entry to the front without invalidating its iterator, so the index
      // needs no update.
      entries_.splice(entries_.begin(), entries_, hit->second);
      return hit->second->bounds;
    }
    if (in_flight_.insert(key).second) break;
    ready_.wait(lock);  // another thread is scanning the same pixels
  }
  lock.unlock();

  Bounds bounds;
  try {
    bounds = compute();
  } catch (...) {
    lock.lock();
    in_flight_.erase(key);
    lock.unlock();
    ready_.notify_all();  // a waiting thread retries and computes
    throw;
  }

  lock.lock();
  in_flight_.erase(key);
  if (const auto stale = index_.find(key); stale != index_.end()) {
    entries_.erase(stale->second);
    index_.erase(stale);
  }
  if (capacity_ > 0) {
    if (entries_.size() >= capacity_) {
      // The index entry goes first, because its key is read from the list entry about to be
      // removed.
      index_.erase(entries_.back().key);
      entries_.pop_back();
    }
    entries_.push_front({key, bounds});
    index_[key] = entries_.begin();
  }
  lock.unlock();
  ready_.notify_all();
  return bounds;
}

std::size_t VisibleAlphaBoundsCache::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace kestro
