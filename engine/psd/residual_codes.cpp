// Block-adaptive Rice codes of folded byte differences.
#include "psd/detail/residual_codes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestro::psd {
namespace {

constexpr std::size_t kBlock = 64;
constexpr unsigned kParameterBits = 3;
constexpr unsigned kEscapeQuotient = 8;

constexpr std::uint8_t fold(std::uint8_t byte) {
  const auto s = static_cast<std::int8_t>(byte);
  return static_cast<std::uint8_t>(s >= 0 ? 2 * s : -2 * s - 1);
}

constexpr std::uint8_t unfold(unsigned v) {
  return static_cast<std::uint8_t>((v & 1) != 0 ? -static_cast<int>((v + 1) / 2) : static_cast<int>(v / 2));
}

// Bits written most significant first, four bytes at a time. The caller makes sure there is
// room (has_room) before each block.
class BitWriter {
 public:
  explicit BitWriter(std::span<std::uint8_t> out) : out_(out) {}

  bool has_room(std::size_t bits) const { return at_ + (pending_ + bits + 7) / 8 + 4 <= out_.size(); }

  // Appends the low `count` bits of `bits` (count <= 32).
  void put(std::uint64_t bits, unsigned count) {
    buffer_ = (buffer_ << count) | bits;
    pending_ += count;
    if (pending_ >= 32) {
      pending_ -= 32;
      const auto word = static_cast<std::uint32_t>(buffer_ >> pending_);
      out_[at_] = static_cast<std::uint8_t>(word >> 24);
      out_[at_ + 1] = static_cast<std::uint8_t>(word >> 16);
      out_[at_ + 2] = static_cast<std::uint8_t>(word >> 8);
      out_[at_ + 3] = static_cast<std::uint8_t>(word);
      at_ += 4;
    }
  }

  // Pads the last byte with zeros; the bytes written.
  std::size_t finish() {
    while (pending_ >= 8) {
      pending_ -= 8;
      out_[at_++] = static_cast<std::uint8_t>(buffer_ >> pending_);
    }
    if (pending_ > 0) out_[at_++] = static_cast<std::uint8_t>(buffer_ << (8 - pending_));
    pending_ = 0;
    return at_;
  }

 private:
  std::span<std::uint8_t> out_;
  std::size_t at_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned pending_ = 0;
};

class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> codes) : codes_(codes) {}

  // The next 32 bits without taking them; zeros past the end.
  std::uint32_t peek() {
    while (available_ <= 56) {
      const std::uint64_t byte = at_ < codes_.size() ? codes_[at_] : 0;
      ++at_;
      buffer_ |= byte << (56 - available_);
      available_ += 8;
    }
    return static_cast<std::uint32_t>(buffer_ >> 32);
  }

  void skip(unsigned count) {
    buffer_ <<= count;
    available_ -= count;
    consumed_ += count;
  }

  // False once more bits were taken than the codes hold.
  bool within() const { return consumed_ <= std::uint64_t(codes_.size()) * 8; }

 private:
  std::span<const std::uint8_t> codes_;
  std::size_t at_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned available_ = 0;
  std::uint64_t consumed_ = 0;
};

// Bits of the block's values with parameter k, past the 1 + k every value takes.
unsigned extra_bits(const std::uint8_t* folded, std::size_t count, unsigned k) {
  const unsigned escaped = kEscapeQuotient + 8 - 1 - k;
  unsigned bits = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned quotient = unsigned(folded[i]) >> k;
    bits += quotient < kEscapeQuotient ? quotient : escaped;
  }
  return bits;
}

// The block's k: the best of the three around 2^k = half the block's mean (for geometrically
// distributed values the best lies there).
unsigned parameter_for(const std::uint8_t* folded, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += folded[i];
  unsigned guess = 0;
  while (guess < 7 && (unsigned(count) << (guess + 1)) < sum) ++guess;
  unsigned best = guess;
  std::size_t best_bits = ~std::size_t{0};
  for (unsigned k = guess > 0 ? guess - 1 : 0; k <= std::min(guess + 1, 7u); ++k) {
    const std::size_t bits = count * (1 + k) + extra_bits(folded, count, k);
    if (bits < best_bits) {
      best_bits = bits;
      best = k;
    }
  }
  return best;
}

}  // namespace

std::size_t encode_residuals(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out) {
  // The longest block: its parameter and 64 escapes.
  constexpr std::size_t kMaxBlockBits = kParameterBits + kBlock * (kEscapeQuotient + 8);
  BitWriter writer(out);
  std::uint8_t folded[kBlock];
  for (std::size_t start = 0; start < bytes.size(); start += kBlock) {
    if (!writer.has_room(kMaxBlockBits)) return 0;
    const std::size_t count = std::min(kBlock, bytes.size() - start);
    for (std::size_t i = 0; i < count; ++i) folded[i] = fold(bytes[start + i]);
    const unsigned k = parameter_for(folded, count);
    writer.put(k, kParameterBits);
    const unsigned low_mask = (1u << k) - 1;
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned quotient = folded[i] >> k;
      if (quotient >= kEscapeQuotient) {
        writer.put((std::uint64_t{1} << (kEscapeQuotient + 8)) - 256 + folded[i], kEscapeQuotient + 8);
      } else {
        // The quotient's ones and closing zero, then the low k bits.
        const std::uint64_t ones = ((std::uint64_t{1} << quotient) - 1) << 1;
        writer.put((ones << k) | (folded[i] & low_mask), quotient + 1 + k);
      }
    }
  }
  return writer.finish();
}

bool decode_residuals(std::span<const std::uint8_t> codes, std::span<std::uint8_t> out) {
  BitReader reader(codes);
  for (std::size_t start = 0; start < out.size(); start += kBlock) {
    const std::size_t count = std::min(kBlock, out.size() - start);
    const unsigned k = reader.peek() >> (32 - kParameterBits);
    reader.skip(kParameterBits);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint32_t bits = reader.peek();
      const unsigned quotient = unsigned(std::countl_one(bits));
      if (quotient >= kEscapeQuotient) {
        reader.skip(kEscapeQuotient);
        out[start + i] = unfold(reader.peek() >> 24);
        reader.skip(8);
      } else {
        const unsigned low = k == 0 ? 0 : (bits << (quotient + 1)) >> (32 - k);
        out[start + i] = unfold((quotient << k) | low);
        reader.skip(quotient + 1 + k);
      }
    }
    if (!reader.within()) return false;
  }
  return reader.within();
}

}  // namespace kestro::psd
