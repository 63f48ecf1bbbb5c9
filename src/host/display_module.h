/* The interface between the program and a display module (lib/orvale/hosts/window.so, terminal.so).
 *
 * A module exports one C function, orv_display_module. The program calls it with the interface
 * version it was built for, its import table (the host's functions a display may call, each
 * taking the opaque host handle) and the display's options. A module built for another version
 * returns its own version and touches nothing; one built for this version fills the export table
 * (its display's functions and handle) and returns the same version. Nothing else crosses: no C++
 * type of either side, no exception. A host function that ends the run (a quit key, the window
 * closed, a signal) returns nonzero; the display then returns from the call it is in at once, and
 * the program ends the run once that call is back. Times are nanoseconds of CLOCK_MONOTONIC.
 *
 * Bump ORV_DISPLAY_INTERFACE_VERSION with any change to a table, a struct, a constant or what a
 * call means: a module of another version is refused, never called. */
#ifndef ORV_HOST_DISPLAY_MODULE_H
#define ORV_HOST_DISPLAY_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ORV_DISPLAY_INTERFACE_VERSION 1u
#define ORV_DISPLAY_MODULE_ENTRY "orv_display_module"

/* The emulated screen: 640 x 480 pixels; the text screen 80 x 25 cells; the console's rows on
 * the graphics screen 80 x 30; at most 16 colours at a time. */
#define ORV_SCREEN_WIDTH 640
#define ORV_SCREEN_HEIGHT 480
#define ORV_TEXT_COLUMNS 80
#define ORV_TEXT_ROWS 25
#define ORV_CONSOLE_ROWS 30
#define ORV_SCREEN_COLOURS 16
/* The BIOS video modes a display tells apart. */
#define ORV_MODE_TEXT 0x03
#define ORV_MODE_GRAPHICS 0x12

/* A character cell: a Shift-JIS byte, its attribute (foreground colour number in bits 0-3,
 * background in 4-6) and which half of a double-byte character it is. */
enum { ORV_CELL_SINGLE = 0, ORV_CELL_LEAD = 1, ORV_CELL_TRAIL = 2 };
typedef struct orv_text_cell {
  uint8_t character;
  uint8_t attribute;
  uint8_t half;
} orv_text_cell;

/* The text screen's cells, row by row, and the colour of each colour number as it shows. */
typedef struct orv_text_screen {
  orv_text_cell cells[ORV_TEXT_ROWS * ORV_TEXT_COLUMNS];
  uint8_t colours[ORV_SCREEN_COLOURS][3];
} orv_text_screen;

/* The DOS/V console's text on the graphics screen, as written (a picture drawn over it does not
 * change it): its rows, whether a row goes on from the one above it (a line that wrapped), and
 * the cursor. */
typedef struct orv_console_text {
  orv_text_cell cells[ORV_CONSOLE_ROWS * ORV_TEXT_COLUMNS];
  uint8_t continues[ORV_CONSOLE_ROWS];
  int32_t row, column;
} orv_console_text;

typedef struct orv_host orv_host;

/* What a display may ask of the host. The screen's calls come with the display's own watch of it:
 * what it last showed and its text cursor's blink. Calls that say "ended" return nonzero when the
 * run is over: the display returns from its call at once. */
typedef struct orv_host_imports {
  orv_host* host;
  /* The BIOS video mode. */
  uint8_t (*video_mode)(orv_host* host);
  /* Whether the screen differs from what this display last showed (or it showed none). */
  int (*screen_changed)(orv_host* host);
  /* The display is about to show the screen as it is now (the cursor starts its on phase if it
   * changed). */
  void (*screen_showing)(orv_host* host);
  /* Flips the text cursor's phase when that is due; nonzero when the screen must be drawn again. */
  int (*cursor_blink)(orv_host* host);
  /* Nanoseconds until the next blink; INT64_MAX when the cursor does not blink. */
  int64_t (*until_blink)(orv_host* host);
  /* The screen as RGB, 3 bytes a pixel, ORV_SCREEN_WIDTH x ORV_SCREEN_HEIGHT, in the cursor's
   * present phase. */
  void (*screen_rgb)(orv_host* host, uint8_t* rgb);
  /* The screen as one colour number a pixel (ORV_SCREEN_WIDTH x ORV_SCREEN_HEIGHT bytes) and the
   * colours they stand for (`palette`: ORV_SCREEN_COLOURS entries); returns how many colours. */
  int (*screen_colour_numbers)(orv_host* host, uint8_t* numbers, uint8_t (*palette)[3]);
  void (*text_screen)(orv_host* host, orv_text_screen* screen);
  void (*console_text)(orv_host* host, orv_console_text* text);
  /* The BIOS keyboard buffer holds no key. */
  int (*keyboard_empty)(orv_host* host);
  /* The program is reading a line (the copy question): keys are its text. */
  int (*at_line_input)(orv_host* host);
  /* A key the user typed, in BIOS form (scan code x 256 + character); ended. */
  int (*typed)(orv_host* host, uint16_t code);
  /* A key of text the user pasted: the program's, as typed text, past any quit rule; it waits its
   * turn when the keyboard buffer is full. */
  void (*pasted)(orv_host* host, uint16_t code);
  /* The user closed the display: the run ends; ended (always). */
  int (*closed)(orv_host* host);
  /* While the display waits: a signal that has come ends the run; ended. */
  int (*check)(orv_host* host);
  /* The display can go on no longer (its terminal is gone): the program ends; ended (always). */
  int (*end_program)(orv_host* host);
  /* One line for the user on standard error, "orv: " and the text made printable. */
  void (*report_problem)(orv_host* host, const char* text, size_t length);
} orv_host_imports;

typedef struct orv_display orv_display;

/* The module's display. The program calls these from one thread, with the run's machine waiting
 * meanwhile; destroy last, once. */
typedef struct orv_display_exports {
  orv_display* display;
  /* At the program's first video mode set; zero when there is no display to show (the reason
   * went to report_problem). */
  int (*open)(orv_display* display);
  /* Shows the screen if it changed since it was last shown. */
  void (*present)(orv_display* display);
  /* The same when a frame is due at the display's rate. */
  void (*present_if_due)(orv_display* display);
  /* Takes the user's events for up to `timeout` nanoseconds, sleeping while there are none; 0:
   * a glance, as often as the display can afford. */
  void (*idle)(orv_display* display, int64_t timeout);
  /* Sleeps until a key is in the keyboard buffer (or the run ended). */
  void (*wait_for_key)(orv_display* display);
  /* The same, or until `deadline`. */
  void (*wait_until)(orv_display* display, int64_t deadline);
  /* The title bar's text, UTF-8. */
  void (*set_title)(orv_display* display, const char* title, size_t length);
  /* The display draws in the terminal the program runs in: the console text must not reach it. */
  int (*owns_terminal)(const orv_display* display);
  /* A message the user must see, with an OK button; returns when it is dismissed. Also before,
   * or without, a successful open. */
  void (*show_message)(orv_display* display, const char* title, size_t title_length, const char* text,
                       size_t text_length);
  void (*destroy)(orv_display* display);
} orv_display_exports;

/* The ways a picture reaches a terminal. */
enum { ORV_TERMINAL_AUTO = 0, ORV_TERMINAL_KITTY, ORV_TERMINAL_SIXEL, ORV_TERMINAL_ITERM, ORV_TERMINAL_SYMBOLS };

typedef struct orv_display_options {
  /* The window. */
  int32_t scale;      /* 0: the largest that fits the desktop, at most 2 */
  int32_t fullscreen;
  int32_t dos_keys;   /* F11 is the program's key, not full screen */
  /* The terminal. */
  int32_t protocol;   /* ORV_TERMINAL_* */
  int32_t suspend_key; /* Ctrl+Z stops the run */
} orv_display_options;

/* The module's entry. The imports stay valid until destroy. `exports->display` is NULL when the
 * module could make no display. */
typedef uint32_t (*orv_display_module_function)(uint32_t version, const orv_host_imports* imports,
                                               const orv_display_options* options, orv_display_exports* exports);

#if defined(__GNUC__)
#define ORV_DISPLAY_MODULE_EXPORT __attribute__((visibility("default")))
#else
#define ORV_DISPLAY_MODULE_EXPORT
#endif

ORV_DISPLAY_MODULE_EXPORT uint32_t orv_display_module(uint32_t version, const orv_host_imports* imports,
                                                      const orv_display_options* options,
                                                      orv_display_exports* exports);

#ifdef __cplusplus
}
#endif

#endif
