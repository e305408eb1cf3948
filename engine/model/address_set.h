// A set of storage addresses, as the accounting of shared storage collects them after every
// command: open addressing in one array, so that an insertion allocates nothing but the
// array's growth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace kestro {

class AddressSet {
 public:
  // Adds the address; true when it was not there yet.
  bool insert(const void* address) {
    if (address == nullptr) {
      const bool added = !holds_null_;
      holds_null_ = true;
      size_ += added ? 1 : 0;
      return added;
    }
    if (2 * (size_ + 1) > slots_.size()) grow();
    std::uintptr_t& slot = slots_[find(address)];
    if (slot != 0) return false;
    slot = reinterpret_cast<std::uintptr_t>(address);
    ++size_;
    return true;
  }

  // 1 when the set holds the address, else 0.
  std::size_t count(const void* address) const {
    if (address == nullptr) return holds_null_ ? 1 : 0;
    if (slots_.empty()) return 0;
    return slots_[find(address)] != 0 ? 1 : 0;
  }

  std::size_t size() const { return size_; }

  void clear() {
    slots_.clear();
    size_ = 0;
    holds_null_ = false;
  }

 private:
  // The slot holding the address, or the empty one where it would go.
  std::size_t find(const void* address) const {
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = static_cast<std::size_t>((std::uint64_t{value} * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (slots_[at] != 0 && slots_[at] != value) at = (at + 1) & mask;
    return at;
  }

  void grow() {
    std::vector<std::uintptr_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 64 : 2 * old.size(), 0);
    for (const std::uintptr_t value : old) {
      if (value != 0) slots_[find(reinterpret_cast<const void*>(value))] = value;
    }
  }

  std::vector<std::uintptr_t> slots_;
  std::size_t size_ = 0;
  bool holds_null_ = false;
};

}  // namespace kestro
