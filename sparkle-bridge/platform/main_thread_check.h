// The platform's guard for operations that may only be used on the main thread.
#pragma once

namespace platform {

// Stops the process with a message naming `operation` when called off the main thread, as the platform
// does for main-thread-only interfaces: such a call is a fault in the caller, not a condition to handle.
void require_main_thread(const char* operation) noexcept;

}  // namespace platform
