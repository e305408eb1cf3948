// Visibility marker for the engine's exported programming interface.
//
// The engine builds with hidden visibility. Public headers open the exported
// namespaces as `namespace kestro KESTRO_API { ... }` (nested namespaces inside
// that block inherit it), and C entry points are declared with KESTRO_API too.
#pragma once

#define KESTRO_API __attribute__((visibility("default")))
