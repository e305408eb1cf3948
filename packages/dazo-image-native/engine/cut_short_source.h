// Telling an image file that ends before its own structure does from one that is no image.
#pragma once

#include <string>
#include <string_view>

namespace dazo::image {

// True when bytes begin as a JPEG, PNG, GIF, WebP or TIFF file and end before the structure
// they begin declares, up to where the loaders start on the pixels:
// - inside the file's signature, once enough of it is there to tell it from text: the JPEG
//   start-of-image marker (2 bytes), "\x89P" of a PNG, "GIF", "II*" or "MM\0" of a TIFF, "RIFF";
// - JPEG: before the header of its first scan is complete (also at an end marker before it);
// - PNG: before the header of its first image data chunk (also at its end chunk before it);
// - GIF: before its trailer; WebP: before the length its RIFF header declares;
// - TIFF (classic or BigTIFF): before the end of its first directory or of a value it points to.
// A file that is empty, begins otherwise, or breaks its structure in another way (a marker
// length below 2, a chunk length above 2^31 - 1, an unknown GIF block) is not cut short.
bool cut_short(std::string_view bytes);

// cut_short for the regular file at path, read a little at a time in place; false for anything
// else (missing, unreadable, a pipe or device, which is never opened for a blocking read).
bool file_cut_short(const std::string& path);

}  // namespace dazo::image
