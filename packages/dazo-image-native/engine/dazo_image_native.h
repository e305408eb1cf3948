/* C interface of libdazo-image-native: conversion records, codes and the five entry points. */
#ifndef DAZO_IMAGE_NATIVE_H
#define DAZO_IMAGE_NATIVE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define DAZO_IMAGE_NATIVE_API __attribute__((visibility("default")))

typedef enum DazoImageOperationType {
  DAZO_IMAGE_OPERATION_CROP = 1,
  DAZO_IMAGE_OPERATION_RESIZE = 2,
  DAZO_IMAGE_OPERATION_CONVERT = 3,
  DAZO_IMAGE_OPERATION_CROP_RESIZE = 4,
  DAZO_IMAGE_OPERATION_RENDER_CROP = 5
} DazoImageOperationType;

/* Chooses the save options (and whether PNG keeps alpha); the output suffix picks the saver. */
typedef enum DazoImageFormat {
  DAZO_IMAGE_FORMAT_AUTO = 0,
  DAZO_IMAGE_FORMAT_JPEG = 1,
  DAZO_IMAGE_FORMAT_PNG = 2,
  DAZO_IMAGE_FORMAT_WEBP = 3,
  DAZO_IMAGE_FORMAT_TIFF = 4
} DazoImageFormat;

typedef enum DazoImageCropShape {
  DAZO_IMAGE_CROP_SHAPE_RECT = 0,
  DAZO_IMAGE_CROP_SHAPE_OVAL = 1,
  DAZO_IMAGE_CROP_SHAPE_ROUND_RECT = 2,
  DAZO_IMAGE_CROP_SHAPE_STAR = 3,
  DAZO_IMAGE_CROP_SHAPE_HEXAGON = 4,
  DAZO_IMAGE_CROP_SHAPE_TRIANGLE = 5
} DazoImageCropShape;

typedef enum DazoImageErrorCode {
  DAZO_IMAGE_ERROR_NONE = 0,
  DAZO_IMAGE_ERROR_INVALID_ARGUMENT = 1,
  DAZO_IMAGE_ERROR_INIT_FAILED = 2,
  DAZO_IMAGE_ERROR_PROCESSING_FAILED = 3,
  DAZO_IMAGE_ERROR_UNSUPPORTED_OPERATION = 4
} DazoImageErrorCode;

typedef struct DazoImageRect {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
} DazoImageRect;

/* One request. The caller owns the record and both path texts (UTF-8, NUL-terminated). */
typedef struct DazoImageOperation {
  const char* source_path;
  const char* output_path;
  int32_t type;            /* DazoImageOperationType */
  int32_t format;          /* DazoImageFormat; other values behave as AUTO */
  DazoImageRect rect;      /* crop rectangle in source pixels */
  int32_t target_width;    /* < 1: follow the height */
  int32_t target_height;   /* < 1: follow the width */
  int32_t dpi;             /* < 1: leave the resolution alone */
  double quality;          /* (0, 1] fraction, > 1 percent, <= 0 means 95 */
  int32_t auto_rotate;
  int32_t keep_alpha;
  int32_t strip_metadata;
  int32_t render_width;
  int32_t render_height;
  double render_transform[6]; /* a, b, c, d, dx, dy */
  int32_t shape;           /* DazoImageCropShape */
  int32_t shape_param;     /* rounded-rectangle radius in percent of the shorter side */
  int32_t clip;
  int32_t background_r;
  int32_t background_g;
  int32_t background_b;
} DazoImageOperation;

/* One outcome, written by the library. */
typedef struct DazoImageResult {
  int32_t ok;
  int32_t error_code;      /* DazoImageErrorCode */
  int64_t elapsed_ms;
  int32_t width;
  int32_t height;
  char message[512];       /* NUL-terminated, at most 511 bytes; empty on success */
} DazoImageResult;

/* Called on a worker thread as soon as results[index] is written. */
typedef void (*DazoImageBatchCallback)(int index, const DazoImageResult* result, void* user_data);

/* The library version text (static storage). */
DAZO_IMAGE_NATIVE_API const char* dazo_image_native_version(void);

/* Starts libvips (optional: processing calls start it themselves). concurrency > 0 sets libvips'
   worker count. Writes the start-up error text (empty on success) into error when it is non-null
   and error_size > 0. Returns 0 or 2. */
DAZO_IMAGE_NATIVE_API int dazo_image_native_init(int concurrency, char* error, size_t error_size);

/* Releases what libvips holds; a later call starts it again. Must not run beside processing calls. */
DAZO_IMAGE_NATIVE_API void dazo_image_native_shutdown(void);

/* Runs one operation. Returns 0 on success, else the error code (1 for a null result record). */
DAZO_IMAGE_NATIVE_API int dazo_image_native_process(const DazoImageOperation* operation,
                                                     DazoImageResult* result);

/* Runs count operations on worker threads (max_threads <= 0: chosen from the machine) and writes
   results[i] for each. Returns 0 when every item ran (each reports its own outcome), 1 for bad
   arguments (nothing written) or 2 when libvips failed to start (every record says so). */
DAZO_IMAGE_NATIVE_API int dazo_image_native_process_batch(const DazoImageOperation* operations,
                                                           int count, int max_threads,
                                                           DazoImageResult* results,
                                                           DazoImageBatchCallback callback,
                                                           void* user_data);

#ifdef __cplusplus
}
#endif

#endif
