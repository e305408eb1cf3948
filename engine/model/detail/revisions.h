// The process-wide revision counters of layers and document channels, and the revision
// trace on standard error.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

namespace kestro {

extern std::atomic<std::uint64_t> g_layer_revision_counter;
extern std::atomic<std::uint64_t> g_document_channel_revision_counter;

// Each draw is one atomic increment; the new value is returned, so every value is unique
// in the process and later draws are larger.
inline std::uint64_t draw_layer_revision() {
  return g_layer_revision_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

inline std::uint64_t draw_document_channel_revision() {
  return g_document_channel_revision_counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Writes "REVBUMP <label> <layer name>" to standard error when KESTRO_REV_TRACE was set
// at the first call in this process.
void trace_revision_bump(std::string_view label, std::string_view layer_name);

}  // namespace kestro
