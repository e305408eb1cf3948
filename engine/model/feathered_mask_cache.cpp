// The feathered-mask cache list.
#include "model/detail/feathered_mask_cache.h"

#include <utility>

namespace kestro {

FeatheredMaskCache::Value FeatheredMaskCache::find(const FeatheredMaskKey& key) {
  const std::lock_guard<std::mutex> lock(mutex_);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->key == key) {
      // Splicing relinks the found node at the front without copying it, so the list runs from
      // most to least recently used and insert can drop the back.
      entries_.splice(entries_.begin(), entries_, it);
      return entries_.front().value;
    }
  }
  return nullptr;
}

void FeatheredMaskCache::insert(const FeatheredMaskKey& key, Value value) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Without this return, a zero capacity would reach pop_back on an empty list.
  if (capacity_ == 0) return;
  if (entries_.size() >= capacity_) entries_.pop_back();
  entries_.push_front({key, std::move(value)});
}

std::size_t FeatheredMaskCache::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

}  // namespace kestro
