/* The floor that a viewer's start-up is measured against: a process that links libpng and nothing
 * else of its own, and reads one PNG's header. bench/startup.sh times it beside the program. */
#include <png.h>
#include <stdio.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: bench_png_only FILE.png\n", stderr);
    return 2;
  }
  FILE* file = fopen(argv[1], "rb");
  if (!file) return 1;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  int status = 1;
  if (info && !setjmp(png_jmpbuf(png))) {
    png_init_io(png, file);
    png_read_info(png, info);
    status = png_get_image_width(png, info) > 0 ? 0 : 1;
  }
  png_destroy_read_struct(&png, &info, NULL);
  fclose(file);
  return status;
}
