// The global allocation functions replaced to watch the largest request, for the bad-settings
// tests.
#include "support/bad_settings_support.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> g_largest_allocation{0};
}  // namespace

// GCC sees free() meet operator new once both are inlined here; they are a matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  std::size_t seen = g_largest_allocation.load();
  while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size)) {
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// The non-throwing form is replaced too, as every block it hands out is freed by the
// operator delete above (std::stable_sort takes its buffer through it).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(size);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace kestro::test {

void reset_largest_allocation() { g_largest_allocation = 0; }

std::size_t largest_allocation() { return g_largest_allocation.load(); }

}  // namespace kestro::test
