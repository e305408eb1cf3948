// Starting libvips on first use and releasing it again.
#pragma once

#include <string>

namespace dazo::image {

// Starts libvips once (thread-safe, double-checked) after checking that the libvips loaded at run
// time has the interface number of the headers the library was built with. concurrency > 0 sets
// libvips' worker count, also when it is already running. Returns 0, or 2 with error set to
// libvips' text ("libvips initialization failed" when it has none); a later call tries again.
int ensure_initialized(int concurrency, std::string& error);

// Returns libvips to the not-started state; the next ensure_initialized starts it again.
void release_vips();

}  // namespace dazo::image
