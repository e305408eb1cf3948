// Digests and descriptions of differences for the seeded sessions: documents run at their
// own size, so states are kept as digests and only small renders are kept whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host_editor.h"
#include "support/file_difference.h"

namespace kestro::test {

// A 64-bit digest of the bytes, eight at a time (renders of large documents are tens of
// megabytes, and the tests are built without optimisation).
std::uint64_t bytes_digest(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);
std::uint64_t text_digest(const std::string& text, std::uint64_t seed = 0);

// How `got` differs from `want`: the size, or the pixels that differ, by how much, and the
// first of them.
std::string image_difference(const HostImage& want, const HostImage& got);

// A render as a session keeps it: its size and digest, and its pixels while they are few
// (renders of large documents are tens of megabytes, and a session keeps one a state).
struct SessionRender {
  int width = 0;
  int height = 0;
  std::uint64_t digest = 0;
  std::optional<HostImage> image;

  bool same_as(const SessionRender& other) const {
    return width == other.width && height == other.height && digest == other.digest;
  }
};

inline constexpr std::size_t kKeptRenderBytes = std::size_t(1) << 20;

// The document rendered at full size; its pixels are kept when they take at most
// `keep_bytes`.
SessionRender session_render(HostEditor& editor, std::size_t keep_bytes = kKeptRenderBytes);

// How `got` differs from `want`: pixel by pixel when both kept their pixels, else by size or
// digest.
std::string render_difference(const SessionRender& want, const SessionRender& got);

// How the render of `got` differs from that of `want`, two open documents: both are rendered
// again whole to say which pixels differ.
std::string documents_render_difference(HostEditor& want, HostEditor& got);


// Where two texts part, with some text on either side.
std::string text_difference(const std::string& want, const std::string& got);

// The text with its ASCII letters in lower case: colours are the same whatever the case of
// their hexadecimal digits.
std::string lowercase(std::string text);

// The bytes with every smart-object id (36 characters 8-4-4-4-12 of lowercase hexadecimal,
// as ASCII or UTF-16BE) replaced by a counter of first appearance: ids are random, so two
// runs of one seed differ only there.
std::vector<std::uint8_t> with_numbered_ids(std::vector<std::uint8_t> bytes);

}  // namespace kestro::test
