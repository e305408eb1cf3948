/* The update bridge's C interface: start the updater, check for, cancel and install updates, and poll the
 * status, the download counters and the last error text.
 *
 * Every int result is 1 for success and 0 otherwise. Start, check, cancel and install_now run on the main
 * thread: called from another thread they wait until the main thread has run them, so they must not be
 * called from a thread the main thread is waiting for. The status, the counters and the error text can be
 * read from any thread. */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DAZO_SPARKLE_API __attribute__((visibility("default")))

/* Creates and starts the updater once; later calls return 1 at once. Fails when the main bundle is not the
 * host application or its Info.plist lacks SUFeedURL or SUPublicEDKey, or when the updater refuses to start. */
DAZO_SPARKLE_API int dazo_sparkle_start(void);

/* Starts the updater if needed, then begins a user-initiated check (status 1); fails while another update
 * session is running. */
DAZO_SPARKLE_API int dazo_sparkle_check(void);

/* Cancels the running check or download (status 8); 0 when there is nothing to cancel. */
DAZO_SPARKLE_API int dazo_sparkle_cancel(void);

/* Installs the downloaded update (status 7); 0 unless an update is ready to install (status 4). */
DAZO_SPARKLE_API int dazo_sparkle_install_now(void);

/* 0 idle, 1 checking, 2 downloading, 3 extracting, 4 ready to install, 5 up to date, 6 failed,
 * 7 installing, 8 cancelled. */
DAZO_SPARKLE_API int dazo_sparkle_status(void);

/* Bytes received by the current download. */
DAZO_SPARKLE_API uint64_t dazo_sparkle_downloaded(void);

/* Expected length of the current download; 0 until known. */
DAZO_SPARKLE_API uint64_t dazo_sparkle_total(void);

/* Copies the last error text (UTF-8, empty before the first error) into `buffer`: at most size - 1 bytes
 * and a terminating zero byte, so a short buffer may end inside a character. Nothing when `buffer` is null
 * or `size` is 0. */
DAZO_SPARKLE_API void dazo_sparkle_error(char* buffer, size_t size);

#ifdef __cplusplus
}
#endif
