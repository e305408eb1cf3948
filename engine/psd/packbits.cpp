// PackBits encoding and the strict and tolerant decoders.
#include "psd/packbits.h"

#include <algorithm>
#include <stdexcept>

#include "psd/detail/packbits_rows.h"

namespace kestro::psd {

namespace {

// Turns rows of bytes into PackBits packets and back. The encoder asks run_at at each position
// whether a repeat packet pays off and gathers everything else into literals. decode_packbits is
// the strict way back and throws on a cut packet or a wrong total. decode_packbits_row_into
// instead keeps what it can and returns true for damage, which decode_packbits_scanline passes on.
// split_first_long_literal edits bytes that are already packed.
constexpr std::size_t kMaxPacket = 128;

// Equal bytes starting at p, at most 128.
std::size_t run_at(std::span<const std::uint8_t> row, std::size_t p) {
  // Counts the byte at p without a bounds check, so p must lie inside the row; both loops of the
  // encoder test that first.
  std::size_t run = 1;
  while (p + run < row.size() && run < kMaxPacket && row[p + run] == row[p]) {
    ++run;
  }
  return run;
}

}  // namespace

std::vector<std::uint8_t> encode_packbits_row(std::span<const std::uint8_t> row) {
  std::vector<std::uint8_t> out;
  out.reserve(row.size() + row.size() / kMaxPacket + 1);
  std::size_t p = 0;
  while (p < row.size()) {
    const std::size_t run = run_at(row, p);
    if (run >= 3) {
      // The signed header for n equal bytes is 1 - n, stored as 257 - n: 3 bytes give 254 (-2) and
      // 128 give 129 (-127), so the no-op value 128 is not produced.
      out.push_back(static_cast<std::uint8_t>(257 - run));
      out.push_back(row[p]);
      p += run;
      continue;
    }
    std::size_t q = p;
    std::size_t length = 0;
    while (q < row.size() && length < kMaxPacket) {
      const std::size_t r = run_at(row, q);
      if (r >= 3) {
        break;
      }
      // A pair stays inside the literal. At length 127 only its first byte still fits, and the
      // second one opens the next packet.
      const std::size_t take = std::min(r, kMaxPacket - length);
      length += take;
      q += take;
    }
    out.push_back(static_cast<std::uint8_t>(length - 1));
    out.insert(out.end(), row.begin() + static_cast<std::ptrdiff_t>(p),
               row.begin() + static_cast<std::ptrdiff_t>(q));
    p = q;
  }
  return out;
}

std::vector<std::uint8_t> decode_packbits(std::span<const std::uint8_t> input, std::size_t expected,
                                          std::size_t* consumed) {
  std::vector<std::uint8_t> out;
  // Caps what is reserved up front, so a huge expected length costs no memory until packets really
  // fill it.
  out.reserve(std::min<std::size_t>(expected, 65536));
  std::size_t pos = 0;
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
  // Packets are not clipped above, so this catches a run that overshoots expected as well as input
  // that ended early.
  if (out.size() != expected) {
    throw std::runtime_error("PSD PackBits row decoded to the wrong length");
  }
  if (consumed != nullptr) {
    *consumed = pos;
  }
  return out;
}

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
    // Clipping to the room left keeps the write inside out, while pos below still advances by the
    // packet's full size.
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
      if (available < count) {
        damaged = true;
      }
      pos += count + 1;
    }
    written += to_write;
  }
  // A short row counts as damage too. The bytes after written keep what the caller had there,
  // which is why decode_packbits_scanline starts from zeros.
  return damaged || written != out.size();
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

// Only the first literal of two or more bytes is split: 2, A, B, C becomes 0, A, 1, B, C, one byte
// longer with the same decoded bytes. Returns false when there is none.
bool split_first_long_literal(std::vector<std::uint8_t>& row) {
  std::size_t pos = 0;
  while (pos < row.size()) {
    const auto header = static_cast<std::int8_t>(row[pos]);
    if (header >= 1) {
      // h, b0, b1 .. bh  becomes  0, b0, h - 1, b1 .. bh
      const std::uint8_t first = pos + 1 < row.size() ? row[pos + 1] : 0;
      row[pos] = 0;
      if (pos + 1 < row.size()) {
        row[pos + 1] = first;
      }
      row.insert(row.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                 static_cast<std::uint8_t>(header - 1));
      return true;
    }
    // Repeats and one-byte literals both take two bytes, the no-op just one.
    pos += header == -128 ? 1 : 2;
  }
  return false;
}

}  // namespace kestro::psd
