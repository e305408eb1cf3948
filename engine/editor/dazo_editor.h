/* The C interface of the editing engine: editor handles over one document each, JSON commands,
 * the JSON snapshot and the buffers the library hands out. */
#ifndef DAZO_EDITOR_H
#define DAZO_EDITOR_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DAZO_EDITOR_API __attribute__((visibility("default")))

/* One open document with its undo and redo history. Opaque to the host. */
typedef struct DazoEditor DazoEditor;

/* Every function that can fail first empties the calling thread's error text, then returns
 * NULL or 0 on failure and leaves a UTF-8 message (at most 4095 bytes) readable through
 * dazo_editor_last_error. No failure is reported any other way. Calls on one handle are
 * serialised by the handle's own lock; calls on different handles may run in parallel. */

/* The version of this interface: 5. */
DAZO_EDITOR_API int dazo_editor_abi_version(void);

/* The calling thread's last error text, empty after a successful call. The buffer belongs
 * to the thread and stays valid for its life; do not free it. */
DAZO_EDITOR_API const char* dazo_editor_last_error(void);

/* A new editor over a transparent RGBA canvas of width x height pixels (each side 1..30000,
 * at most 64,000,000 pixels) with one layer named "背景". NULL on failure. */
DAZO_EDITOR_API DazoEditor* dazo_editor_create(int width, int height);

/* A copy of the editor's document, saved status and open interactive edit, without undo or
 * redo history. The source is unchanged. NULL on failure. */
DAZO_EDITOR_API DazoEditor* dazo_editor_clone(DazoEditor* source);

/* Releases the editor and everything it holds; NULL is ignored. This function takes no
 * lock: the host must not call it while another call on the same handle is running, and
 * must not use the handle afterwards. Buffers returned earlier stay valid. */
DAZO_EDITOR_API void dazo_editor_close(DazoEditor* editor);

/* The editor's state as a NUL-terminated compact JSON text. The host releases it with
 * dazo_editor_free. NULL on failure. */
DAZO_EDITOR_API char* dazo_editor_snapshot(DazoEditor* editor);

/* Applies one JSON command (a NUL-terminated UTF-8 object named by its member "op").
 * Returns 1 on success; 0 on failure, with the editor unchanged. */
DAZO_EDITOR_API int dazo_editor_dispatch(DazoEditor* editor, const char* command_json);

/* A new editor over the document in the PSD or PSB bytes (26 bytes to 512 MiB; each side
 * at most 30000 pixels, at most 64,000,000 pixels). The bytes stay the host's. The editor
 * starts clean, without history. NULL on failure. */
DAZO_EDITOR_API DazoEditor* dazo_editor_open_psd(const uint8_t* data, size_t size);

/* Hands the host's RGBA8 pixels (rows `stride` bytes apart, at least width x 4; each side
 * 1..30000, at most 64,000,000 pixels) to the command in command_json, for example
 * {"op":"set_text","text":"Hi"} with the rendered text. The pixels are copied; the host keeps
 * its buffer. Returns 1 when the command was applied, 0 on failure. */
DAZO_EDITOR_API int dazo_editor_put_pixels(DazoEditor* editor, const char* command_json,
                                           const uint8_t* rgba, int width, int height, int stride);

/* The document as a layered 8-bit RGB file: PSD when psb is 0, PSB otherwise; during an
 * interactive edit, the document as it was before it. The byte count is written through
 * out_len (0 on failure); the host releases the bytes with dazo_editor_free. NULL on
 * failure. The editor is not changed. */
DAZO_EDITOR_API uint8_t* dazo_editor_write_psd(DazoEditor* editor, int psb, size_t* out_len);

/* The document flattened to RGBA8 (straight colour, rows top to bottom), scaled down so that
 * its longer side is at most max_side (0: full size). Writes the size and byte count through
 * the three pointers (0 on failure); the host releases the bytes with dazo_editor_free.
 * Holds the editor's lock while rendering. NULL on failure. */
DAZO_EDITOR_API uint8_t* dazo_editor_render(DazoEditor* editor, int max_side, int* out_width,
                                            int* out_height, size_t* out_len);

/* The id of the topmost layer whose pixels cover the canvas point (x, y), 0 for none. Never
 * waits: 0 when another call holds the editor, and 0 without an error text for points
 * outside the canvas or not finite. */
DAZO_EDITOR_API uint64_t dazo_editor_hit_test(DazoEditor* editor, double x, double y);

/* A thumbnail of one layer (layer_id: its id as decimal text), rendered alone, visible,
 * unclipped and in normal blending, cropped to its bounds (a group: the whole canvas) and
 * shrunk so that its longer side is at most max_side (1..1024); RGBA8 like
 * dazo_editor_render. An adjustment layer has none. The editor is locked only while its
 * state is copied. NULL on failure. */
DAZO_EDITOR_API uint8_t* dazo_editor_render_layer(DazoEditor* editor, const char* layer_id,
                                                  int max_side, int* out_width,
                                                  int* out_height, size_t* out_len);

/* The document as the command (one of the ops that can be previewed) would leave it,
 * rendered like dazo_editor_render with max_side 1..4096, without changing the editor. The
 * editor is locked only while its state is copied. NULL on failure. */
DAZO_EDITOR_API uint8_t* dazo_editor_preview(DazoEditor* editor, const char* command_json,
                                             int max_side, int* out_width, int* out_height,
                                             size_t* out_len);

/* Releases a buffer returned by this library; NULL is ignored. */
DAZO_EDITOR_API void dazo_editor_free(void* buffer);

#undef DAZO_EDITOR_API

#ifdef __cplusplus
}
#endif

#endif /* DAZO_EDITOR_H */
