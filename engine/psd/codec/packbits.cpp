// PackBits encoding and the strict and tolerant decoders.
#include "psd/codec/packbits.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "psd/codec/detail/packbits_rows.h"

namespace kestro::psd {

namespace {

// Packs rows into PackBits packets, unpacks them in a strict and a tolerant way, and lengthens a
// packed row by one byte without changing its pixels. A header byte h from 0 to 127 precedes h + 1
// literal bytes, -1 to -127 repeats the next byte 1 - h times, and -128 is skipped. The encoder
// alternates between run_at and next_triple, whose SSE2 loops only speed up the plain loops after
// them. decode_packbits throws on bad data, while decode_packbits_row_into fills what it can and
// reports damage.
constexpr std::size_t kMaxPacket = 128;

// Equal bytes starting at p, at most `cap` and never past the end.
std::size_t run_at(const std::uint8_t* row, std::size_t size, std::size_t p, std::size_t cap) {
  // Needs p < size, because row[p] is read unconditionally.
  const std::size_t limit = std::min(size - p, cap);
  const std::uint8_t value = row[p];
  std::size_t run = 1;
#if defined(__SSE2__)
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
  while (run + 16 <= limit) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + p + run));
    // Set bits mark bytes that differ. The mask removes the upper half that the inversion sets,
    // and the lowest set bit is the number of equal bytes in this chunk: 5 equal bytes give bit 5.
    const unsigned differ = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted))) & 0xFFFFu;
    if (differ != 0) return run + static_cast<std::size_t>(__builtin_ctz(differ));
    run += 16;
  }
#endif
  while (run < limit && row[p + run] == value) ++run;
  return run;
}

// The first position j in [from, limit) where three equal bytes start (j + 2 < size), or
// `limit`.
std::size_t next_triple(const std::uint8_t* row, std::size_t size, std::size_t from,
                        std::size_t limit) {
  std::size_t j = from;
#if defined(__SSE2__)
  // The third load reaches row[j + 17], hence the 18.
  while (j + 18 <= size && j < limit) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j + 1));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + j + 2));
    const unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, b), _mm_cmpeq_epi8(a, c))));
    // A chunk can look past limit, so a hit there is cut back to limit.
    if (mask != 0) return std::min(limit, j + static_cast<std::size_t>(__builtin_ctz(mask)));
    j += 16;
  }
#endif
  for (; j < limit && j + 2 < size; ++j) {
    if (row[j] == row[j + 1] && row[j] == row[j + 2]) return j;
  }
  return limit;
}

}  // namespace

// Runs of 3 or more equal bytes (up to 128) become repeat packets; everything between them
// goes into literals of up to 128 bytes, so a literal ends where the next run of three
// starts. (Pairs stay inside literals: a pair cannot hide the start of a run of three.)
std::size_t encode_packbits_row_to(std::span<const std::uint8_t> row, std::uint8_t* out) {
  // The buffer at out must hold the worst case, which encode_packbits_row obtains from
  // packbits_row_bound. The row 1 2 2 2 2 5 becomes 00 01, FD 02, 00 05.
  const std::uint8_t* in = row.data();
  const std::size_t size = row.size();
  std::uint8_t* written = out;
  std::size_t p = 0;
  while (p < size) {
    const std::size_t run = run_at(in, size, p, kMaxPacket);
    // The header is 257 - run: a run of 3 gives 254, which reads back as -2, and 128 gives 129, or
    // -127. The value 128, the skipped header, cannot arise.
    if (run >= 3) {
      *written++ = static_cast<std::uint8_t>(257 - run);
      *written++ = in[p];
      p += run;
      continue;
    }
    // Starting at p + 1 gives a literal at least one byte, so the loop always advances. Of 130
    // equal bytes, 128 become a repeat and the last 2 a literal.
    const std::size_t end = next_triple(in, size, p + 1, std::min(size, p + kMaxPacket));
    const std::size_t length = end - p;
    *written++ = static_cast<std::uint8_t>(length - 1);
    std::memcpy(written, in + p, length);
    written += length;
    p = end;
  }
  return static_cast<std::size_t>(written - out);
}

std::vector<std::uint8_t> encode_packbits_row(std::span<const std::uint8_t> row) {
  std::vector<std::uint8_t> out(packbits_row_bound(row.size()));
  out.resize(encode_packbits_row_to(row, out.data()));
  return out;
}

std::vector<std::uint8_t> decode_packbits(std::span<const std::uint8_t> input, std::size_t expected,
                                          std::size_t* consumed) {
  std::vector<std::uint8_t> out;
  // The reservation is capped because expected may be far more than the input delivers; the vector
  // grows past it when needed.
  out.reserve(std::min<std::size_t>(expected, 65536));
  std::size_t pos = 0;
  // Input left over once the row is full is no error; consumed tells the caller where it begins.
  while (pos < input.size() && out.size() < expected) {
    const auto header = static_cast<std::int8_t>(input[pos]);
    if (header == -128) {
      pos += 1;
    } else if (header < 0) {
      if (pos + 1 >= input.size()) {
        throw std::runtime_error("PSD PackBits repeat run is truncated");
      }
      out.insert(out.end(), static_cast<std::size_t>(1 - header), input[pos + 1]);
      pos += 2;
    } else {
      const std::size_t count = static_cast<std::size_t>(header) + 1;
      if (input.size() - pos - 1 < count) {
        throw std::runtime_error("PSD PackBits literal run is truncated");
      }
      out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(pos + 1),
                 input.begin() + static_cast<std::ptrdiff_t>(pos + 1 + count));
      pos += count + 1;
    }
  }
  // Catches both input that ends early and a last packet that overshoots the row.
  if (out.size() != expected) {
    throw std::runtime_error("PSD PackBits row decoded to the wrong length");
  }
  if (consumed != nullptr) {
    *consumed = pos;
  }
  return out;
}

// Fills all of out whatever the input holds and returns true if anything was cut short or missing.
// With room for 4 bytes, the input 02 A B promises 3 literals but has 2, so out becomes A B 0 0
// and the result is true.
bool decode_packbits_row_into(std::span<const std::uint8_t> input, std::span<std::uint8_t> out) {
  bool damaged = false;
  std::size_t pos = 0;
  std::size_t written = 0;
  while (pos < input.size() && written < out.size()) {
    const auto header = static_cast<std::int8_t>(input[pos]);
    if (header == -128) {
      pos += 1;
      continue;
    }
    const std::size_t count =
        header < 0 ? static_cast<std::size_t>(1 - header) : static_cast<std::size_t>(header) + 1;
    const std::size_t room = out.size() - written;
    std::size_t to_write = std::min(count, room);
    if (count > room) {
      damaged = true;
    }
    if (header < 0) {
      if (pos + 1 >= input.size()) {
        damaged = true;
        break;
      }
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(written), to_write, input[pos + 1]);
      pos += 2;
    } else {
      const std::size_t available = input.size() - pos - 1;
      if (available < to_write) {
        to_write = available;
        damaged = true;
      }
      std::copy_n(input.begin() + static_cast<std::ptrdiff_t>(pos + 1), to_write,
                  out.begin() + static_cast<std::ptrdiff_t>(written));
      // Also flags a literal that the input cuts short after the row already has all it needs.
      if (available < count) {
        damaged = true;
      }
      // This may move pos past the end of a truncated input, which simply ends the loop.
      pos += count + 1;
    }
    written += to_write;
  }
  if (written != out.size()) {
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(written), out.end(), std::uint8_t{0});
    return true;
  }
  return damaged;
}

std::vector<std::uint8_t> decode_packbits_scanline(std::span<const std::uint8_t> input,
                                                   std::size_t row_length, bool* damaged) {
  std::vector<std::uint8_t> out(row_length, 0);
  const bool row_damaged = decode_packbits_row_into(input, out);
  if (damaged != nullptr) {
    *damaged = row_damaged;
  }
  return out;
}

bool split_first_long_literal(std::vector<std::uint8_t>& row) {
  const std::size_t size = row.size();
  // Provides the spare byte that the in-place split needs; the resize drops it again if nothing
  // was split.
  row.push_back(0);
  const std::size_t split = split_first_long_literal_in_place(row.data(), size);
  row.resize(split);
  return split != size;
}

// Needs room for size + 1 bytes at row. The packet 01 A B becomes 00 A 00 B, which decodes to the
// same two bytes; the result is the new size, or the old one when there is no literal of two or
// more bytes.
std::size_t split_first_long_literal_in_place(std::uint8_t* row, std::size_t size) {
  std::size_t pos = 0;
  while (pos < size) {
    const auto header = static_cast<std::int8_t>(row[pos]);
    if (header >= 1 && pos + 2 <= size) {
      // h, b0, b1 .. bh  becomes  0, b0, h - 1, b1 .. bh
      std::memmove(row + pos + 3, row + pos + 2, size - (pos + 2));
      // Written only after the move, since this position held b1.
      row[pos + 2] = static_cast<std::uint8_t>(header - 1);
      row[pos] = 0;
      return size + 1;
    }
    // Repeats and one-byte literals both take two bytes, so a single step covers them.
    pos += header == -128 ? 1 : 2;
  }
  return size;
}

}  // namespace kestro::psd
