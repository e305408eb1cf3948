// Telling an image file that ends before its own structure does from one that is no image.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace dazo::image {

// How a walk of the structure that a source's bytes begin to declare ended.
enum class StructureWalk {
  kNotCutShort,
  kCutShort,
  // The walk asked for a byte past the end that none of its checks saw coming: a fault of the
  // walk, stopped by the checked read. The source is not called cut short.
  kReadPastEnd,
};

// Whether bytes begin as a JPEG, PNG, GIF, WebP or TIFF file and end before the structure they
// begin declares, up to where the loaders start on the pixels:
// - inside the file's signature, once enough of it is there to tell it from text: the JPEG
//   start-of-image marker (2 bytes), "\x89P" of a PNG, "GIF", "II*" or "MM\0" of a TIFF, "RIFF";
// - JPEG: before the header of its first scan is complete (also at an end marker before it);
// - PNG: before the header of its first image data chunk (also at its end chunk before it);
// - GIF: before its trailer;
// - WebP: before the end of its first image chunk (a VP8 or VP8L chunk, or an animation's first
//   frame), or of a chunk before it, or of its RIFF length before it;
// - TIFF (classic or BigTIFF): before the end of its first directory or of a value it points to.
// A segment, chunk or block that declares more bytes than the file holds ends it early too. A
// file that is empty, begins otherwise, or breaks its structure in another way (a marker length
// below 2, a chunk length above 2^31 - 1, an unknown GIF block) is not cut short.
StructureWalk walk_structure(std::string_view bytes);

// walk_structure(bytes) is kCutShort.
bool cut_short(std::string_view bytes);

// cut_short for the regular file at path, read a little at a time in place; false for anything
// else (missing, unreadable, a pipe or device, which is never opened for a blocking read).
bool file_cut_short(const std::string& path);

// A WebP file cut after its image (in the metadata chunks that follow it, or in a later frame of
// an animation) holds every pixel of its first image, but libvips refuses it. This is the file
// without the chunk the cut fell in and what follows, with its RIFF length and the extended
// header's flags for the metadata left out made to match: libvips reads it. nullopt for any
// other bytes (not a WebP, not cut, or cut before the end of its first image chunk).
std::optional<std::string> webp_cut_to_whole_chunks(std::string_view bytes);

// webp_cut_to_whole_chunks for the regular file at path; nullopt for anything else.
std::optional<std::string> file_webp_cut_to_whole_chunks(const std::string& path);

}  // namespace dazo::image
