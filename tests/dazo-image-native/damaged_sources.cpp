// Damaged copies of JPEG, PNG and WebP files, made byte by byte.
#include "damaged_sources.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "image_fixture.h"

namespace dazo::image::test {
namespace {

// Makes faulty copies of encoded images in memory, reading just enough of each container to find
// the bytes to change. damaged() picks the format by signature. A JPEG is patched at marker
// offsets, while PNG and WebP files are split into chunks, edited and joined again, so that
// lengths, checksums and padding fit the new data. Numbers go through the big-endian and
// little-endian helpers, which do not check bounds. jpeg_marker and image_data_end report a failed
// search with ADD_FAILURE and still return 0.
std::uint32_t get_be(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  // The cast keeps a byte such as 0xff from being sign-extended over the higher bits. Bytes 01 2c
  // give 1 * 256 + 44 = 300.
  for (int i = 0; i < size; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void put_be(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
  for (int i = size - 1; i >= 0; --i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xff);
}

std::uint32_t get_le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

void put_le(std::string& bytes, std::size_t at, int size, std::uint32_t value) {
  for (int i = 0; i < size; ++i, value >>= 8) bytes[at + i] = static_cast<char>(value & 0xff);
}

// Multiplies before dividing: 10 bytes leave 6, and an empty string stays empty.
std::string first_part(const std::string& bytes) { return bytes.substr(0, bytes.size() * 3 / 5); }

// The offset of a JPEG's first marker with a wanted code, walking the markers from the start of
// the file up to the start of scan (0xda).
std::size_t jpeg_marker(const std::string& bytes, bool (*wanted)(unsigned char)) {
  std::size_t at = 2;
  while (at + 4 <= bytes.size() && static_cast<unsigned char>(bytes[at]) == 0xff) {
    const auto code = static_cast<unsigned char>(bytes[at + 1]);
    if (wanted(code)) return at;
    // Entropy-coded data with no length field follows this marker, so the walk cannot go on. The
    // test above comes first so that 0xda itself can be found.
    if (code == 0xda) break;
    // The length counts its own two bytes but not the marker: length 16 moves on by 18.
    at += 2 + get_be(bytes, at + 2, 2);
  }
  ADD_FAILURE() << "no such marker";
  return 0;
}

bool is_start_of_frame(unsigned char code) { return code >= 0xc0 && code <= 0xc2; }
bool is_start_of_scan(unsigned char code) { return code == 0xda; }

// PNG chunks after the signature, as (type, data).
struct PngChunk {
  std::string type;
  std::string data;
};

std::vector<PngChunk> png_chunks(const std::string& bytes) {
  std::vector<PngChunk> chunks;
  for (std::size_t at = 8; at + 12 <= bytes.size();) {
    const std::uint32_t length = get_be(bytes, at, 4);
    chunks.push_back({bytes.substr(at + 4, 4), bytes.substr(at + 8, length)});
    // Length, type and checksum take 12 bytes. The old checksum is not kept, since png_file
    // computes a new one.
    at += 12 + length;
  }
  return chunks;
}

std::string png_file(const std::vector<PngChunk>& chunks) {
  std::string file = "\x89PNG\r\n\x1a\n";
  for (const PngChunk& chunk : chunks) append_png_chunk(file, chunk.type.c_str(), chunk.data);
  return file;
}

// WebP chunks after the RIFF header, as (four-letter type, data).
std::vector<PngChunk> webp_chunks(const std::string& bytes) {
  std::vector<PngChunk> chunks;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::uint32_t length = get_le(bytes, at + 4, 4);
    chunks.push_back({bytes.substr(at, 4), bytes.substr(at + 8, length)});
    // A chunk of odd length is followed by a padding byte that its length leaves out: 5 bytes of
    // data take 8 + 5 + 1 = 14.
    at += 8 + length + (length & 1);
  }
  return chunks;
}

std::string webp_file(const std::vector<PngChunk>& chunks) {
  std::string body = "WEBP";
  for (const PngChunk& chunk : chunks) {
    std::string length(4, '\0');
    put_le(length, 0, 4, static_cast<std::uint32_t>(chunk.data.size()));
    body += chunk.type + length + chunk.data;
    if (chunk.data.size() % 2 != 0) body += '\0';
  }
  std::string length(4, '\0');
  // The RIFF length counts "WEBP" and the chunks but not the eight bytes before them.
  put_le(length, 0, 4, static_cast<std::uint32_t>(body.size()));
  return "RIFF" + length + body;
}

std::string damaged_jpeg(const std::string& bytes, Damage damage) {
  if (damage == Damage::kEndTooSoon) return first_part(bytes) + "\xff\xd9";
  std::string out = bytes;
  const std::size_t frame = jpeg_marker(out, is_start_of_frame);
  // The height follows the marker, the segment length and one byte of precision: 2 + 2 + 1 = 5.
  put_be(out, frame + 5, 2, get_be(out, frame + 5, 2) * 2);
  return out;
}

std::string damaged_png(const std::string& bytes, Damage damage) {
  std::vector<PngChunk> chunks = png_chunks(bytes);
  if (damage == Damage::kTaller) {
    put_be(chunks.front().data, 4, 4, get_be(chunks.front().data, 4, 4) * 2);
    return png_file(chunks);
  }
  // One IDAT chunk with the first part of the compressed data, then the end.
  std::vector<PngChunk> kept;
  std::string data;
  for (const PngChunk& chunk : chunks) {
    if (chunk.type == "IDAT") {
      // The IDAT chunks hold one compressed stream, so they are joined before the cut.
      data += chunk.data;
    } else if (data.empty() && chunk.type != "IEND") {
      kept.push_back(chunk);
    }
  }
  kept.push_back({"IDAT", first_part(data)});
  kept.push_back({"IEND", ""});
  return png_file(kept);
}

std::string damaged_webp(const std::string& bytes, Damage damage) {
  std::vector<PngChunk> chunks = webp_chunks(bytes);
  std::vector<PngChunk> kept;
  for (PngChunk& chunk : chunks) {
    const bool image = chunk.type == "VP8 " || chunk.type == "VP8L";
    if (damage == Damage::kEndTooSoon && image) {
      chunk.data = first_part(chunk.data);
      kept.push_back(chunk);
      break;
    }
    if (damage == Damage::kTaller) {
      // For 100 rows the field holds 99 and becomes 199, which means 200.
      if (chunk.type == "VP8X") put_le(chunk.data, 7, 3, get_le(chunk.data, 7, 3) * 2 + 1);  // height - 1
      // Lossy: 14 bits of height after the frame tag, start code and width.
      if (chunk.type == "VP8 ") put_le(chunk.data, 8, 2, (get_le(chunk.data, 8, 2) & 0x3fff) * 2);
      // Lossless: 14 bits of height - 1 after the signature byte and 14 bits of width - 1.
      if (chunk.type == "VP8L") {
        const std::uint32_t fields = get_le(chunk.data, 1, 4);
        const std::uint32_t height = ((fields >> 14) & 0x3fff) + 1;
        // Clears the old height and keeps the width and the bits above. The doubled height must be
        // at most 16384 to fit 14 bits.
        put_le(chunk.data, 1, 4, (fields & ~(0x3fffu << 14)) | ((height * 2 - 1) << 14));
      }
    }
    kept.push_back(chunk);
  }
  return webp_file(kept);
}

}  // namespace

std::string damaged(const std::string& bytes, Damage damage) {
  // Needs no signature, so it comes before the format checks.
  if (damage == Damage::kCut) return first_part(bytes);
  if (bytes.starts_with("\xff\xd8")) return damaged_jpeg(bytes, damage);
  if (bytes.starts_with("\x89PNG")) return damaged_png(bytes, damage);
  if (bytes.starts_with("RIFF")) return damaged_webp(bytes, damage);
  ADD_FAILURE() << "not a JPEG, PNG or WebP file";
  return bytes;
}

std::string with_harmless_damage(const std::string& bytes) {
  if (bytes.starts_with("\xff\xd8")) {
    const std::size_t scan = jpeg_marker(bytes, is_start_of_scan);
    // None of the stray bytes is 0xff, so they cannot be taken for a marker.
    return bytes.substr(0, scan) + std::string("\x01\x02\x03\x04", 4) + bytes.substr(scan);
  }
  std::vector<PngChunk> chunks = png_chunks(bytes);
  std::string file = png_file({chunks.front()});
  // An ancillary chunk with a checksum one off: libpng warns and skips it.
  append_png_chunk(file, "tEXt", std::string("Comment\0damaged", 15));
  // The checksum is the last four bytes of what has been built so far.
  put_be(file, file.size() - 4, 4, get_be(file, file.size() - 4, 4) + 1);
  chunks.erase(chunks.begin());
  // The rest is built as a file of its own, whose 8-byte signature is then dropped.
  return file + png_file(chunks).substr(8);
}

std::size_t image_data_end(const std::string& bytes) {
  if (bytes.starts_with("\x89PNG")) {
    std::size_t end = 0;
    for (std::size_t at = 8; at + 12 <= bytes.size(); at += 12 + get_be(bytes, at, 4)) {
      // Runs on to the last IDAT; 12 covers length, type and checksum.
      if (bytes.compare(at + 4, 4, "IDAT") == 0) end = at + 12 + get_be(bytes, at, 4);
    }
    if (end == 0) ADD_FAILURE() << "no image data chunk";
    return end;
  }
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string type = bytes.substr(at, 4);
    const std::uint32_t length = get_le(bytes, at + 4, 4);
    // A padding byte after odd data is not counted.
    if (type == "VP8 " || type == "VP8L" || type == "ANMF") return at + 8 + length;
    at += 8 + length + (length & 1);
  }
  ADD_FAILURE() << "no image chunk";
  return 0;
}

std::string with_declared_size(const std::string& bytes, int width, int height) {
  std::string out = bytes;
  if (out.starts_with("GIF")) {
    put_le(out, 6, 2, static_cast<std::uint32_t>(width));
    put_le(out, 8, 2, static_cast<std::uint32_t>(height));
    const auto flags = static_cast<unsigned char>(out[10]);
    // The header is 13 bytes. A global colour table, if flagged, adds 3 bytes for each of 2^(n +
    // 1) colours: n = 7 gives 3 << 8 = 768.
    std::size_t at = 13 + ((flags & 0x80) != 0 ? 3u << ((flags & 7) + 1) : 0);
    // Extensions are skipped block by block up to the first image descriptor.
    while (at + 9 < out.size() && out[at] == 0x21) {
      at += 2;
      while (at < out.size() && out[at] != 0) at += static_cast<unsigned char>(out[at]) + 1u;
      ++at;
    }
    if (at + 9 >= out.size() || out[at] != 0x2c) {
      ADD_FAILURE() << "no image descriptor";
      return out;
    }
    put_le(out, at + 5, 2, static_cast<std::uint32_t>(width));
    put_le(out, at + 7, 2, static_cast<std::uint32_t>(height));
    return out;
  }
  const std::size_t frame = jpeg_marker(out, is_start_of_frame);
  put_be(out, frame + 5, 2, static_cast<std::uint32_t>(height));
  put_be(out, frame + 7, 2, static_cast<std::uint32_t>(width));
  return out;
}

}  // namespace dazo::image::test
