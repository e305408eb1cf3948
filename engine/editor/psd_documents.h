// Opening PSD and PSB bytes as a new editor, and saving an editor's document as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "editor/command_limits.h"
#include "editor/editor.h"
#include "psd/codec/byte_buffer.h"

namespace kestro {

// Checks the byte count and the header's sizes before anything is decoded, reads the
// document, collects the user warnings, enforces the re-open budget and picks an active
// layer. The editor is clean: revision 0, nothing saved, no history. Fails with the
// editor's Chinese texts or the reader's own. `budget` is the read's memory budget and the
// editor's re-open budget (State::reopen_budget); the C interface always opens with
// kReopenBudgetBytes.
std::unique_ptr<Editor> open_psd_editor(const std::uint8_t* data, std::size_t size,
                                        std::uint64_t budget = kReopenBudgetBytes);

// The current document (or, during an interactive edit, the state before it) as a layered
// 8-bit RGB PSD or PSB file of at most 512 MiB that a read with the editor's re-open budget
// opens, in memory from the C allocator so that the C interface hands it over as it is. The
// caller holds the editor's lock.
psd::ByteBuffer write_psd_bytes(const Editor& editor, bool psb);

}  // namespace kestro
