// Damaged copies of JPEG, PNG and WebP files, made byte by byte.
#pragma once

#include <string>

namespace dazo::image::test {

// How a file's image data falls short of what its header declares.
enum class Damage {
  kCut,         // the file ends early: only its first 3/5 is left
  kEndTooSoon,  // the image data ends early but the file is well formed after it: a JPEG's end
                // marker, a PNG's IEND chunk, a WebP image chunk and RIFF length that fit
  kTaller,      // the header declares twice the rows the data holds
};

// The bytes of a JPEG, PNG or WebP file (told by its signature) with the damage done.
std::string damaged(const std::string& bytes, Damage damage);

// Damage that libvips warns about although no image data is missing: a JPEG with four stray
// bytes before its start-of-scan marker; a PNG with an extra text chunk whose checksum is wrong.
std::string with_harmless_damage(const std::string& bytes);

// The bytes with the image size the header declares changed to width x height: the
// start-of-frame of a JPEG; the logical screen and first frame of a GIF (its loader takes a
// screen larger than every frame for a damaged one).
std::string with_declared_size(const std::string& bytes, int width, int height);

// Where the image data of a PNG or WebP file (told by its signature) ends, so that a cut at or
// after it leaves every pixel of the first image: after the last image data chunk of a PNG (its
// checksum included); after the data of a WebP's first image chunk (VP8, VP8L, or an
// animation's first frame).
std::size_t image_data_end(const std::string& bytes);

}  // namespace dazo::image::test
