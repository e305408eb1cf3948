// libvips' warnings: kept off standard error and counted for the conversion that caused them.
#pragma once

namespace dazo::image {

// Routes libvips' warnings (its log domain "VIPS", warning level) to debug level, where GLib
// shows them only on request (G_MESSAGES_DEBUG=VIPS) or hands them to a log writer the host
// installed, and counts each one for the conversion running on the thread that logs it. Called
// once, after libvips has started; the routing is removed again when the library is unloaded.
// Other domains and levels (a host's own logs, critical messages) are left as they are.
void route_vips_warnings();

// Counts the libvips warnings logged on the constructing thread since construction (a libvips
// loader reports the problems it worked around when its image is released, on the releasing
// thread). Read it on that thread.
class VipsWarningCount {
 public:
  VipsWarningCount();
  long count() const;

 private:
  long start_;
};

}  // namespace dazo::image
