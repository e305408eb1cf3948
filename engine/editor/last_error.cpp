// The per-thread last-error text.
#include "editor/last_error.h"

#include <cstdio>

namespace kestro {
namespace {

// Keeps one fixed buffer per thread, so reporting exhausted memory needs no new buffer.
constexpr std::size_t kErrorBufferSize = 4096;
thread_local char g_last_error[kErrorBufferSize] = {};

}  // namespace

char* last_error_buffer() { return g_last_error; }

void clear_last_error() { g_last_error[0] = '\0'; }

// The "%s" format keeps percent signs in the text literal.
void set_last_error(const char* text) { std::snprintf(g_last_error, kErrorBufferSize, "%s", text); }

}  // namespace kestro
