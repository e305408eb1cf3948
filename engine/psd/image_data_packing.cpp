// Predicting each stored sample from those decoded before it, and coding the differences.
#include "psd/detail/image_data_packing.h"

#include <algorithm>
#include <cstring>

#include "psd/detail/mapped_scratch.h"
#include "psd/detail/residual_codes.h"

namespace kestro::psd {
namespace {

// The rows of a section as they are decoded, for predicting the next sample.
class SamplePredictor {
 public:
  explicit SamplePredictor(std::size_t width) : width_(width), above_(width), current_(width) {}

  void start_row(bool has_row_above) {
    has_above_ = has_row_above && width_ > 0;
    last_ = 0;
    x_ = 0;
  }

  // The prediction of the sample at the row's next position: the mean of the sample to its
  // left and the three above it, or the last sample of the row where there is no row above
  // or the position lies past the row's width (a damaged PackBits row).
  std::uint8_t predict() const {
    if (!has_above_ || x_ >= width_) return last_;
    const std::uint8_t* above = above_.data();
    const std::size_t left_x = x_ > 0 ? x_ - 1 : 0;
    const std::size_t right_x = x_ + 1 < width_ ? x_ + 1 : x_;
    const unsigned left = x_ > 0 ? last_ : above[0];
    return static_cast<std::uint8_t>((left + above[x_] + above[left_x] + above[right_x] + 2) >> 2);
  }

  // `count` samples of `value` decoded at the next position.
  void put(std::uint8_t value, std::size_t count) {
    if (x_ < width_) std::memset(current_.data() + x_, value, std::min(count, width_ - x_));
    x_ += count;
    last_ = value;
  }

  void end_row() {
    if (x_ < width_) std::memset(current_.data() + x_, 0, width_ - x_);
    std::swap(above_, current_);
  }

  // A raw row at once: `out` gets the differences, or with kRestore the samples from the
  // differences in `in` (which may be `out`).
  template <bool kRestore>
  void raw_row(const std::uint8_t* in, std::uint8_t* out) {
    std::uint8_t* current = current_.data();
    const std::uint8_t* above = above_.data();
    const std::size_t w = width_;
    if (!has_above_) {
      std::uint8_t left = 0;
      for (std::size_t x = 0; x < w; ++x) {
        const std::uint8_t value = kRestore ? std::uint8_t(in[x] + left) : in[x];
        out[x] = kRestore ? value : std::uint8_t(value - left);
        current[x] = value;
        left = value;
      }
    } else {
      unsigned left = above[0];
      for (std::size_t x = 0; x < w; ++x) {
        const unsigned upper_left = above[x > 0 ? x - 1 : 0];
        const unsigned upper_right = above[x + 1 < w ? x + 1 : x];
        const auto prediction = std::uint8_t((left + above[x] + upper_left + upper_right + 2) >> 2);
        const std::uint8_t value = kRestore ? std::uint8_t(in[x] + prediction) : in[x];
        out[x] = kRestore ? value : std::uint8_t(value - prediction);
        current[x] = value;
        left = value;
      }
    }
    x_ = w;
    last_ = w > 0 ? current[w - 1] : 0;
    end_row();
  }

 private:
  std::size_t width_;
  std::vector<std::uint8_t> above_;
  std::vector<std::uint8_t> current_;
  bool has_above_ = false;
  std::uint8_t last_ = 0;
  std::size_t x_ = 0;
};

// A header as the codes see it: literal headers turned round, so that the commonest one,
// a literal of 128 bytes, is 0 and long literals are small, while repeat headers, read as
// signed bytes, are already small for short runs. It is its own inverse.
constexpr std::uint8_t shifted_header(std::uint8_t header) {
  return header <= 127 ? std::uint8_t(127 - header) : header;
}

// One PackBits row: headers shifted (shifted_header), every sample (a literal's bytes, a repeat's value)
// replaced by its difference from the prediction, or with kRestore the other way round.
// Headers are shifted by a fixed map only, so a restore walks the same packets whatever the
// bytes are; a packet cut short by the row's end is taken as far as it goes.
template <bool kRestore>
void packbits_row(const std::uint8_t* in, std::uint8_t* out, std::size_t length,
                  SamplePredictor& predictor) {
  const auto sample = [&](std::size_t i, std::size_t count) {
    const std::uint8_t prediction = predictor.predict();
    const std::uint8_t value = kRestore ? std::uint8_t(in[i] + prediction) : in[i];
    out[i] = kRestore ? value : std::uint8_t(value - prediction);
    predictor.put(value, count);
  };
  std::size_t i = 0;
  while (i < length) {
    const std::uint8_t header = kRestore ? shifted_header(in[i]) : in[i];
    out[i] = kRestore ? header : shifted_header(header);
    ++i;
    if (header < 128) {
      const std::size_t end = std::min(length, i + header + 1);
      for (; i < end; ++i) sample(i, 1);
    } else if (header > 128 && i < length) {
      sample(i, 257 - std::size_t(header));
      ++i;
    }
  }
}

template <bool kRestore>
void transform_rows(const std::uint8_t* in, std::uint8_t* out,
                    std::span<const std::uint32_t> lengths, std::uint64_t first,
                    const SectionRowLayout& layout) {
  SamplePredictor predictor(layout.width);
  std::size_t offset = 0;
  for (std::size_t r = 0; r < lengths.size(); ++r) {
    const std::uint64_t row = first + r;
    predictor.start_row(r > 0 && (layout.plane_rows == 0 || row % layout.plane_rows != 0));
    if (layout.packbits) {
      packbits_row<kRestore>(in + offset, out + offset, lengths[r], predictor);
      predictor.end_row();
    } else {
      predictor.raw_row<kRestore>(in + offset, out + offset);
    }
    offset += lengths[r];
  }
}

bool lengths_fit(std::span<const std::uint32_t> lengths, const SectionRowLayout& layout,
                 std::size_t total) {
  std::uint64_t sum = 0;
  for (const std::uint32_t length : lengths) {
    if (!layout.packbits && length != layout.width) return false;
    sum += length;
  }
  return sum == total;
}

}  // namespace

std::vector<std::uint8_t> pack_section_rows(std::span<const std::uint8_t> stored,
                                            std::span<const std::uint32_t> lengths,
                                            std::uint64_t first, const SectionRowLayout& layout) {
  if (stored.empty() || !lengths_fit(lengths, layout, stored.size())) {
    return {};
  }
  MappedScratch differences(stored.size());
  transform_rows<false>(stored.data(), differences.data(), lengths, first, layout);
  MappedScratch packed(stored.size());
  const std::size_t size = encode_residuals({differences.data(), stored.size()}, {packed.data(), stored.size()});
  if (size == 0 || size >= stored.size()) return {};
  return std::vector<std::uint8_t>(packed.data(), packed.data() + size);
}

bool unpack_section_rows(std::span<const std::uint8_t> packed,
                         std::span<const std::uint32_t> lengths, std::uint64_t first,
                         const SectionRowLayout& layout, std::span<std::uint8_t> out) {
  if (out.empty() || !lengths_fit(lengths, layout, out.size()) || !decode_residuals(packed, out)) {
    return false;
  }
  transform_rows<true>(out.data(), out.data(), lengths, first, layout);
  return true;
}

}  // namespace kestro::psd
