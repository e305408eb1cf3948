/* A host of the installed conversion library: prints the library version, then converts the
 * image named by the first argument into the file named by the second, 3 pixels wide. */
#include <stdio.h>
#include <string.h>

#include <dazo/dazo_image_native.h>

int main(int argc, char** argv) {
  DazoImageOperation operation;
  DazoImageResult result;
  int code;

  printf("%s\n", dazo_image_native_version());
  if (argc != 3) return 10;
  memset(&operation, 0, sizeof operation);
  operation.source_path = argv[1];
  operation.output_path = argv[2];
  operation.type = DAZO_IMAGE_OPERATION_RESIZE;
  operation.target_width = 3;
  operation.strip_metadata = 1;
  code = dazo_image_native_process(&operation, &result);
  dazo_image_native_shutdown();
  if (code != 0 || !result.ok || result.width != 3) {
    fprintf(stderr, "conversion failed (%d): %s\n", code, result.message);
    return 11;
  }
  return 0;
}
