/* orvale/pi.h - reading and writing 16-colour Pi pictures.
 *
 * liborvale-pi is the decoder and the encoder of the Orvale viewer behind a small C API:
 * the same header step, input buffer and pixel decoder that show a picture on the viewer's
 * screen, over bytes in the caller's memory.
 *
 *     pi_info info;
 *     if (pi_read_info(NULL, data, size, &info) < 0) ...;      size, palette, comment
 *     uint8_t *pixels = malloc((size_t)info.width * info.height);
 *     pi_status s = pi_decode(NULL, data, size, &info, pixels, info.width);
 *     if (s < 0) ...;                      PI_TRUNCATED (> 0) still gives the whole height
 *
 * Statuses: PI_OK is 0, PI_TRUNCATED is positive (a picture was written), every failure is
 * negative; pi_status_text() gives the words for each.
 *
 * Threads: a pi_decoder is used by one thread at a time; different decoders share nothing.
 * Memory: the library allocates at most PI_DECODER_MEMORY_BOUND bytes for a decoder (whatever
 * size a header declares); the pixel buffer is the caller's. pi_encode holds the picture and
 * its file in memory while it runs.
 */
#ifndef ORVALE_PI_H
#define ORVALE_PI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define PI_API __attribute__((visibility("default")))
#else
#define PI_API
#endif

/* The most that pi_decoder_new allocates, and the most a decode with a NULL decoder allocates. */
#define PI_DECODER_MEMORY_BOUND (1024u * 1024u)

/* The longest comment pi_encode writes: with a palette and a position record the header still
   lies within the decoder's first read of the file, as every decoder of the format needs. */
#define PI_MAX_COMMENT_SIZE 57432u

/* The sizes a Pi picture can have. */
#define PI_MIN_WIDTH 2u
#define PI_MAX_WIDTH 1280u
#define PI_MIN_HEIGHT 1u
#define PI_MAX_HEIGHT 65535u

typedef struct pi_decoder pi_decoder; /* reusable; one thread at a time */

typedef struct {
  uint32_t width, height;
  int has_palette;          /* 0: the file has none and the default palette is used */
  uint8_t palette[16][3];   /* the colours, 8 bits a component, in the file's order; a palette
                               of 4-bit values (every low nibble 0) widened, 0xF0 to 0xFF */
  int has_position;         /* the position record */
  uint16_t x, y;
  uint8_t aspect[2];        /* the two aspect bytes as stored */
  const uint8_t *comment;   /* the comment's bytes as stored (Shift-JIS), into the caller's
                               data: valid only while that data is */
  size_t comment_size;
  uint32_t rows_complete;   /* rows decoded whole (== height unless truncated) */
  uint8_t stored_palette[16][3]; /* the palette's bytes as the file stores them (a file without
                                    one: the default palette's), before a 4-bit palette is
                                    widened into `palette` */
} pi_info;

typedef enum {
  PI_OK = 0,
  PI_TRUNCATED = 1,       /* the data ends before the picture: the whole height is written */
  PI_NOT_PI = -1,
  PI_NOT_16_COLOURS = -2, /* width and height are filled */
  PI_BAD_HEADER = -3,
  PI_TOO_LARGE = -4,      /* a size outside 2..1280 x 1..65535 */
  PI_NO_MEMORY = -5,
  PI_BAD_ARGUMENT = -6,
  PI_STOPPED = -7,        /* a callback asked to stop */
  PI_NOT_UTF8 = -8,       /* pi_comment_from_utf8: the text is not UTF-8 */
  PI_NO_SHIFT_JIS = -9,   /* pi_comment_from_utf8: a character without a Shift-JIS form */
  PI_COMMENT_END = -10    /* pi_comment_from_utf8: 1Ah or 00h, which end a comment and a header */
} pi_status;

PI_API pi_decoder *pi_decoder_new(void);
PI_API void pi_decoder_free(pi_decoder *decoder);

/* The header alone, without decoding. Any decoder argument may be NULL. */
PI_API pi_status pi_read_info(pi_decoder *decoder, const void *data, size_t size, pi_info *info);

/* Into the caller's buffer: one byte a pixel (colour number 0-15), rows `stride` bytes apart. */
PI_API pi_status pi_decode(pi_decoder *decoder, const void *data, size_t size, pi_info *info,
                           uint8_t *pixels, size_t stride);

/* Row by row from the top; the function returns non-zero to stop (PI_STOPPED). */
typedef int (*pi_row_function)(void *user, uint32_t y, const uint8_t *row);
PI_API pi_status pi_decode_rows(pi_decoder *decoder, const void *data, size_t size, pi_info *info,
                                pi_row_function function, void *user);

/* The comment in UTF-8: returns the length the whole text needs (without the NUL) and writes at
   most `size` bytes, NUL-terminated, as snprintf does. */
PI_API size_t pi_comment_utf8(const pi_info *info, char *buffer, size_t size);

/* A comment's UTF-8 text as the Shift-JIS bytes a Pi file stores, for info->comment: the inverse
   of pi_comment_utf8 for the text it gives. LF, CR and CR LF become CR LF. Sets *length to the
   length of the whole comment (without the NUL) and writes at most `size` bytes of it,
   NUL-terminated, as snprintf does. Text that cannot be a comment gives PI_NOT_UTF8,
   PI_NO_SHIFT_JIS or PI_COMMENT_END, with *at (when `at` is not NULL) the offset in `text` of the
   first character that is the cause; it is left alone on PI_OK. `length` may be NULL. */
PI_API pi_status pi_comment_from_utf8(const char *text, size_t text_size, char *buffer, size_t size,
                                      size_t *length, size_t *at);

/* A picture of 16 colours written through `write`, which returns 0 when it wrote the bytes;
   non-zero stops, and pi_encode returns PI_STOPPED. `info` gives size, palette, position,
   aspect and the comment's bytes. */
typedef int (*pi_write_function)(void *user, const void *bytes, size_t n);
PI_API pi_status pi_encode(const uint8_t *pixels, size_t stride, const pi_info *info,
                           pi_write_function write, void *user);

PI_API const char *pi_status_text(pi_status status);
PI_API const char *pi_version(void);

#ifdef __cplusplus
}
#endif

#endif /* ORVALE_PI_H */
