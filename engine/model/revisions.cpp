// The revision counters and the revision trace.
#include <cstdio>

#include "model/detail/revisions.h"
#include "model/environment.h"

namespace kestro {

// Holds the process-wide atomic revision counters, both starting at 0, and an optional stderr
// trace whose switch is read once, at the first call.
std::atomic<std::uint64_t> g_layer_revision_counter{0};
std::atomic<std::uint64_t> g_document_channel_revision_counter{0};

void trace_revision_bump(std::string_view label, std::string_view layer_name) {
  static const bool enabled = environment_variable_is_set("KESTRO_REV_TRACE");
  if (!enabled) return;
  // Explicit lengths are passed because a string_view need not end in a null character.
  std::fprintf(stderr, "REVBUMP %.*s %.*s\n", static_cast<int>(label.size()), label.data(),
               static_cast<int>(layer_name.size()), layer_name.data());
}

}  // namespace kestro
