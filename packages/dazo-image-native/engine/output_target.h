// What an output path can hold: the saver its suffix selects, the options it takes, and the
// largest image it can be given.
#pragma once

#include <cstdint>
#include <string>

namespace dazo::image {

// The most pixels a conversion writes: a request above it would take many gigabytes and minutes
// of every core before failing or filling the disk.
constexpr std::int64_t kMaxOutputPixels = 268'435'456;

struct OutputTarget {
  std::string path;
  std::string saver;     // libvips' nickname, e.g. "webpsave"
  std::int64_t max_side;  // the widest or tallest image the file type can store
};

// Finds the saver that the suffix of path selects and checks that it takes option_text (libvips'
// bracket syntax, may be empty), before any work is done. Throws std::runtime_error
// ("<path>: the name's suffix names no image type", or "cannot write <path>: ..." when the
// requested format's options do not suit the saver).
OutputTarget find_output_target(const std::string& path, const std::string& option_text);

// Throws std::runtime_error ("cannot write <path>: ...") when a width x height image is more
// than kMaxOutputPixels or has a side the target's file type cannot store.
void check_output_size(const OutputTarget& target, std::int64_t width, std::int64_t height);

}  // namespace dazo::image
