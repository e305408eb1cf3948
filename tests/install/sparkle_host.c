/* A host of the installed update bridge, run outside any application bundle: nothing has
 * happened yet, and starting the updater fails with the configuration error. */
#include <stdio.h>
#include <string.h>

#include <dazo/dazo_sparkle.h>

int main(void) {
  char error[256];

  dazo_sparkle_error(error, sizeof error);
  if (dazo_sparkle_status() != 0 || error[0] != '\0') return 10;
  if (dazo_sparkle_start() != 0 || dazo_sparkle_status() != 6) return 11;
  dazo_sparkle_error(error, sizeof error);
  if (strcmp(error, "应用更新配置不完整，请重新安装正式版本") != 0) {
    fprintf(stderr, "unexpected error text: %s\n", error);
    return 12;
  }
  return 0;
}
