// The snapshot: the JSON description of an editor's current state and of the fixed facts
// the host needs to drive the engine.
#pragma once

#include <string>
#include <vector>

#include "editor/command_json.h"
#include "editor/editor.h"
#include "model/document.h"
#include "model/layer.h"

namespace kestro {

// The snapshot value; fills the current selection's outline cache. The caller holds the
// editor's lock.
json snapshot(Editor& editor);

// The snapshot as compact text with non-ASCII characters as raw UTF-8. Bytes that are not
// valid UTF-8 (in names, metadata or warnings) are written as U+FFFD, so that one bad name
// does not hide the whole document from the host.
std::string snapshot_text(Editor& editor);

// Appends one object per layer, each followed by its children's (pre-order), to `out`;
// `parent_id` is the enclosing group's id in decimal, empty for the root list.
void layers_json(const Document& document, const std::vector<Layer>& layers,
                 const std::string& parent_id, json& out);

// The metadata value under `key`, or `fallback` when the key is absent.
std::string meta(const Layer& layer, const char* key, std::string fallback);

// The number at the start of the metadata value (leading white space skipped, trailing text
// ignored); `fallback` when there is none, it is out of range or not finite.
double meta_number(const Layer& layer, const char* key, double fallback);

}  // namespace kestro
