// Digests and differences of the seeded sessions' states.
#include "session_compare.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace kestro::test {
namespace {

// Odd, so the multiplication modulo 2^64 can be undone and does not fold two hash values into one.
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

// For a given word each step can be undone, so two different hashes stay different after it.
// Inputs of one length that differ in a single word therefore always get different digests.
std::uint64_t mixed(std::uint64_t hash, std::uint64_t word) {
  hash ^= word;
  hash *= kMultiplier;
  return hash ^ (hash >> 29);
}

bool hex_digit(std::uint8_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// An id of 36 characters at `at`, each `width` bytes (1: ASCII; 2: UTF-16BE).
bool id_at(const std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t width) {
  // Checked before any byte is read: an id takes 36 bytes as ASCII and 72 as UTF-16BE.
  if (at + 36 * width > bytes.size()) return false;
  for (std::size_t k = 0; k < 36; ++k) {
    if (width == 2 && bytes[at + 2 * k] != 0) return false;
    const std::uint8_t c = bytes[at + width * k + width - 1];
    const bool dash = k == 8 || k == 13 || k == 18 || k == 23;
    if (dash ? c != '-' : !hex_digit(c)) return false;
  }
  return true;
}

}  // namespace

std::uint64_t bytes_digest(std::span<const std::uint8_t> bytes, std::uint64_t seed) {
  // The length goes in first because a tail of zero bytes adds up to 0, just like no tail; only
  // the length tells one zero byte from none.
  std::uint64_t hash = mixed(seed ^ 0x6A09E667F3BCC908ULL, bytes.size());
  // 20 bytes give 16 here: two words in the loop and 4 bytes left for the tail.
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t at = 0; at < whole; at += 8) {
    std::uint64_t word;
    // memcpy because the data may not be aligned to 8 bytes. The word takes the machine's byte
    // order, so digests compare only between machines that share it.
    std::memcpy(&word, bytes.data() + at, 8);
    hash = mixed(hash, word);
  }
  std::uint64_t tail = 0;
  for (std::size_t at = whole; at < bytes.size(); ++at) tail = tail << 8 | bytes[at];
  return mixed(hash, tail);
}

std::uint64_t text_digest(const std::string& text, std::uint64_t seed) {
  return bytes_digest({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, seed);
}

std::string image_difference(const HostImage& want, const HostImage& got) {
  std::ostringstream out;
  if (want.width != got.width || want.height != got.height || want.rgba.size() != got.rgba.size()) {
    out << got.width << " x " << got.height << " instead of " << want.width << " x " << want.height;
    return out.str();
  }
  std::size_t differing = 0;
  int worst = 0;
  // One past the last index stands for "no difference found yet".
  std::size_t first = want.rgba.size();
  for (std::size_t i = 0; i < want.rgba.size(); ++i) {
    const int d = std::abs(int(want.rgba[i]) - int(got.rgba[i]));
    if (d == 0) continue;
    worst = std::max(worst, d);
    if (first == want.rgba.size()) first = i / 4 * 4;
    if (i % 4 == 0 || want.rgba[i - i % 4] == got.rgba[i - i % 4]) ++differing;
  }
  if (differing == 0) return "the same pixels";
  // With a width of 100 and first at 1204, the pixel is 301, reported as (1, 3).
  const std::size_t pixel = first / 4;
  out << differing << " pixels differ by up to " << worst << "; first at (" << pixel % std::size_t(want.width)
      << ", " << pixel / std::size_t(want.width) << "): RGBA";
  for (int c = 0; c < 4; ++c) out << ' ' << int(got.rgba[first + std::size_t(c)]);
  out << " instead of";
  for (int c = 0; c < 4; ++c) out << ' ' << int(want.rgba[first + std::size_t(c)]);
  return out.str();
}

SessionRender session_render(HostEditor& editor, std::size_t keep_bytes) {
  SessionRender render;
  std::size_t length = 0;
  std::uint8_t* bytes = dazo_editor_render(editor.handle(), 0, &render.width, &render.height, &length);
  // A null render counts as no bytes, so the digest and the copy below read nothing through the
  // pointer.
  if (bytes == nullptr) length = 0;
  render.digest = bytes_digest({bytes, length});
  if (length <= keep_bytes) render.image = HostImage{render.width, render.height, {bytes, bytes + length}};
  // Freed last: the digest and the kept image both read the buffer.
  dazo_editor_free(bytes);
  return render;
}

// Only words a difference the caller has already found: for equal sizes without both images it
// says the pixels differ, whatever the digests are.
std::string render_difference(const SessionRender& want, const SessionRender& got) {
  if (want.image && got.image) return image_difference(*want.image, *got.image);
  std::ostringstream out;
  if (want.width != got.width || want.height != got.height) {
    out << got.width << " x " << got.height << " instead of " << want.width << " x " << want.height;
  } else {
    out << "the pixels of the " << want.width << " x " << want.height << " render differ";
  }
  return out.str();
}

std::string documents_render_difference(HostEditor& want, HostEditor& got) {
  return image_difference(want.render(), got.render());
}

std::string text_difference(const std::string& want, const std::string& got) {
  std::size_t at = 0;
  while (at < want.size() && at < got.size() && want[at] == got[at]) ++at;
  // Counts bytes: a difference at 100 is shown from 20, for up to 200 bytes.
  const std::size_t from = at > 80 ? at - 80 : 0;
  return "\n    got:  ..." + got.substr(std::min(from, got.size()), 200) + "\n    want: ..." +
         want.substr(std::min(from, want.size()), 200);
}

std::string lowercase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::vector<std::uint8_t> with_numbered_ids(std::vector<std::uint8_t> bytes) {
  std::map<std::string, std::string> numbers;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t width = 0;
    if (id_at(bytes, at, 1)) width = 1;
    else if (id_at(bytes, at, 2)) width = 2;
    if (width == 0) {
      ++at;
      continue;
    }
    std::string id;
    for (std::size_t k = 0; k < 36; ++k) id.push_back(char(bytes[at + width * k + width - 1]));
    auto [it, added] = numbers.try_emplace(id, "");
    // The new entry is already counted in size(), so the first id becomes number 1. The text is 24
    // + 12 = 36 characters, the length of an id, so it overwrites in place and nothing after it
    // moves.
    if (added) {
      char number[40];
      std::snprintf(number, sizeof number, "00000000-0000-0000-0000-%012zu", numbers.size());
      it->second = number;
    }
    for (std::size_t k = 0; k < 36; ++k) bytes[at + width * k + width - 1] = std::uint8_t(it->second[k]);
    // Skips the number just written, which itself has the form of an id.
    at += 36 * width;
  }
  return bytes;
}

}  // namespace kestro::test
