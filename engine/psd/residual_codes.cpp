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

// Bits written most significant first.
class BitWriter {
 public:
  explicit BitWriter(std::span<std::uint8_t> out) : out_(out) {}

  // Appends the low `count` bits of `bits` (count <= 32).
  void put(std::uint64_t bits, unsigned count) {
    if (full_) return;
    buffer_ = (buffer_ << count) | (bits & ((std::uint64_t{1} << count) - 1));
    pending_ += count;
    while (pending_ >= 8) {
      pending_ -= 8;
      if (at_ == out_.size()) {
        full_ = true;
        return;
      }
      out_[at_++] = static_cast<std::uint8_t>(buffer_ >> pending_);
    }
  }

  // Pads the last byte with zeros; the bytes written, 0 when `out` was too small.
  std::size_t finish() {
    if (!full_ && pending_ > 0) put(0, 8 - pending_);
    return full_ ? 0 : at_;
  }

  bool full() const { return full_; }

 private:
  std::span<std::uint8_t> out_;
  std::size_t at_ = 0;
  std::uint64_t buffer_ = 0;
  unsigned pending_ = 0;
  bool full_ = false;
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

// The k that codes the block in the fewest bits, from the sum of its folded values.
unsigned parameter_for(const std::uint8_t* folded, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += folded[i];
  // Near the mean of a geometric distribution, the best k is about log2 of the mean.
  const unsigned mean = sum / unsigned(count);
  const unsigned guess = mean == 0 ? 0 : unsigned(std::bit_width(mean)) - 1;
  unsigned best = guess;
  std::size_t best_bits = ~std::size_t{0};
  for (unsigned k = guess > 0 ? guess - 1 : 0; k <= std::min(guess + 1, 7u); ++k) {
    std::size_t bits = count * (1 + k);
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned quotient = folded[i] >> k;
      bits += quotient >= kEscapeQuotient ? kEscapeQuotient + 8 - 1 - k : quotient;
    }
    if (bits < best_bits) {
      best_bits = bits;
      best = k;
    }
  }
  return best;
}

}  // namespace

std::size_t encode_residuals(std::span<const std::uint8_t> bytes, std::span<std::uint8_t> out) {
  BitWriter writer(out);
  std::uint8_t folded[kBlock];
  for (std::size_t start = 0; start < bytes.size() && !writer.full(); start += kBlock) {
    const std::size_t count = std::min(kBlock, bytes.size() - start);
    for (std::size_t i = 0; i < count; ++i) folded[i] = fold(bytes[start + i]);
    const unsigned k = parameter_for(folded, count);
    writer.put(k, kParameterBits);
    for (std::size_t i = 0; i < count; ++i) {
      const unsigned quotient = folded[i] >> k;
      if (quotient >= kEscapeQuotient) {
        writer.put((std::uint64_t{1} << kEscapeQuotient) - 1, kEscapeQuotient);
        writer.put(folded[i], 8);
      } else {
        // The quotient's ones and closing zero, then the low k bits.
        const std::uint64_t ones = ((std::uint64_t{1} << quotient) - 1) << 1;
        writer.put((ones << k) | (folded[i] & ((1u << k) - 1)), quotient + 1 + k);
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
