// Visibility marker for the platform library's programming interface.
//
// The build uses hidden visibility. Public headers open the namespace as
// `namespace platform PLATFORM_API { ... }` so everything declared there is exported. Free
// functions carry the marker on their declaration as well: clang gives a function the visibility
// of the namespace block that defines it, and the source files open the namespace without it.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))

// Marks a member of an exported class that only the library itself calls.
#define PLATFORM_INTERNAL __attribute__((visibility("hidden")))
