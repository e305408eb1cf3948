// Peak resident memory of one piece of work, measured in a forked child of its own so that
// what the parent freed or cached before does not hide or inflate it.
#pragma once

#include <functional>

namespace kestro {

// Runs `work` in a forked child that first returns the free memory it inherited to the
// system and resets its peak resident memory; the MiB the child grew by at its peak, or -1
// when it could not be measured.
double peak_growth_mib(const std::function<void()>& work);

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:", ...), 0 when it is not there.
long process_status_kib(const char* field);

}  // namespace kestro
