// Marker of the engine's programming interface, the one its folders offer one another.
//
// The engine builds with hidden visibility; public headers open their namespaces as
// `namespace kestro KESTRO_API { ... }` (nested namespaces inside that block inherit it).
// The shared library libdazo-editor-native keeps this interface to itself: its export list
// (engine/editor/exports.map) lets only the dazo_editor_* C functions out.
#pragma once

#define KESTRO_API __attribute__((visibility("default")))
