// The size guards every command uses: the canvas and layer size limit, the budget of memory
// that re-opening a saved document would take, and the count of layer records a saved file may
// hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/command_limits.h"
#include "model/document.h"

namespace kestro {

// Fails unless both sides are 1..30000 and width x height is at most 64,000,000; a side
// below 1 has its own message.
void dimensions(int width, int height);

// Whether `dimensions` takes the sides.
bool within_dimensions(int width, int height);

// Fails like `dimensions` when the pixel layer, grown to take in `area` as painting grows a
// layer to what it paints, would pass the limits: checked before the paint allocates the
// grown layer. A layer without pixels would become `area` itself; an empty area grows
// nothing.
void grown_layer_dimensions(const Layer& layer, Rect area);

// Fails with the re-open budget's message when `bytes` exceed `budget` (the state's
// reopen_budget, 512 MiB).
void reopen_budget(double bytes, std::uint64_t budget);

// Fails with the re-open budget's message when what a read of the document's file keeps
// (psd::open_cost: layers, shapes, masks, vector masks, smart-filter masks, channels,
// embedded sources and patterns) plus `extra` would exceed `budget`, or when one step of that
// read would need more than `budget` beside it.
void document_budget(const Document& document, std::uint64_t extra, std::uint64_t budget);

// Fails with the record limit's message when `result` holds more layer records than a saved
// file may (psd::kLayerRecordLimit, counted as psd::layered_record_count counts them: groups
// two) and more than `start`, the document the command began from. So no command takes a
// document past what a save writes, and a document already past it (opened from such a file)
// still takes every command that adds no records, deleting and merging among them.
void layer_record_limit(const Document& start, const Document& result);
// The same with the records of the start counted before the command ran.
void layer_record_limit(std::size_t start_records, const Document& result);

// The checks a command's result passes before it is committed, whatever the command: the
// canvas limit, the re-open budget and the layer-record limit against `start`.
void result_limits(const Document& start, const Document& result, std::uint64_t budget);

// The refusal of a save of a document of `records` layer records, more than a saved file may
// hold.
std::string record_limit_text(std::size_t records);

// The warning of an opened file of `records` layer records, more than a saved file may hold. It
// speaks of the file as it was opened, so it stays true as the document changes.
std::string opened_record_limit_text(std::size_t records);

// Fails with record_limit_text when a saved file could not hold the document's layer records.
void savable_layer_records(const Document& document);

}  // namespace kestro
