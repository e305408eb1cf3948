// SharedBytes: bytes kept as a file gave them and never changed in place, so that every copy
// of a document (each undo step holds one) shares them instead of holding its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

class SharedBytes {
 public:
  SharedBytes() = default;
  // Takes the bytes over; an empty vector holds nothing.
  SharedBytes(std::vector<std::uint8_t> bytes)  // NOLINT: implicit, as a vector member was
      : bytes_(bytes.empty() ? nullptr
                             : std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {}

  std::span<const std::uint8_t> span() const {
    return bytes_ ? std::span<const std::uint8_t>(*bytes_) : std::span<const std::uint8_t>();
  }
  operator std::span<const std::uint8_t>() const { return span(); }  // NOLINT

  const std::uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
  std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
  bool empty() const { return size() == 0; }

 private:
  std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
};

}  // namespace kestro
