/* The floor of the whole-process comparisons: the least a converter of ANSI
 * text to PNG must do. It reads FILE with the simplest reading of it (text,
 * CR, LF, the line wrap at column 80, SGR colours, cursor forward; every
 * other escape sequence skipped; the file ends at ^Z), draws the cells with
 * the VGA's 8x16 ROM font in 9-dot cells (the ninth column repeating the
 * eighth for C0h-DFh), the blink attribute in its visible phase, and writes
 * a 4-bit palette PNG with libpng at zlib level 6 on one thread:
 *
 *   vorn_floor OUT.png FILE
 *
 * Pictures that use no more than that come out pixel for pixel as
 * `vornview --render=OUT.png FILE` draws them. */
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "floor_font.h" /* kFloorFont: 256 glyphs of 16 lines, bit 7 left */

enum { kColumns = 80, kGlyphLines = 16, kDots = 9, kWidth = kColumns * kDots };

static const unsigned char kPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};
/* SGR 30-37 and 40-47 name the colours in ANSI order; the VGA's differ. */
static const unsigned char kAnsiToVga[8] = {0, 4, 2, 6, 1, 5, 3, 7};

struct Screen {
  unsigned char *cells; /* character, attribute */
  int rows;             /* rows allocated */
  int used;             /* rows drawn: the last one written to, plus one */
};

static void Put(struct Screen *s, int row, int column, unsigned char ch, unsigned char attr) {
  if (row >= s->rows) {
    int rows = s->rows * 2 > row + 1 ? s->rows * 2 : row + 1;
    s->cells = realloc(s->cells, (size_t)rows * kColumns * 2);
    if (s->cells == NULL) exit(3);
    for (size_t i = (size_t)s->rows * kColumns; i < (size_t)rows * kColumns; ++i) {
      s->cells[2 * i] = ' ';
      s->cells[2 * i + 1] = 0x07;
    }
    s->rows = rows;
  }
  s->cells[((size_t)row * kColumns + (size_t)column) * 2] = ch;
  s->cells[((size_t)row * kColumns + (size_t)column) * 2 + 1] = attr;
  if (row + 1 > s->used) s->used = row + 1;
}

static void Sgr(const int *params, int count, unsigned char *attr) {
  if (count == 0) *attr = 0x07;
  for (int i = 0; i < count; ++i) {
    int p = params[i];
    if (p == 0) *attr = 0x07;
    else if (p == 1) *attr |= 0x08;
    else if (p == 5) *attr |= 0x80;
    else if (p >= 30 && p <= 37) *attr = (unsigned char)((*attr & 0xF8) | kAnsiToVga[p - 30]);
    else if (p >= 40 && p <= 47) *attr = (unsigned char)((*attr & 0x8F) | (kAnsiToVga[p - 40] << 4));
  }
}

static void Interpret(const unsigned char *text, size_t size, struct Screen *s) {
  int row = 0, column = 0;
  unsigned char attr = 0x07;
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = text[i];
    if (c == 0x1A) break;
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      ++row;
    } else if (c == 0x1B && i + 1 < size && text[i + 1] == '[') {
      int params[16], count = 0, value = 0, digits = 0;
      for (i += 2; i < size; ++i) {
        c = text[i];
        if (c >= '0' && c <= '9') {
          value = value * 10 + (c - '0');
          digits = 1;
        } else if (c == ';') {
          if (count < 16) params[count++] = value;
          value = digits = 0;
        } else {
          break;
        }
      }
      if (i >= size) break;
      if (digits && count < 16) params[count++] = value;
      if (c == 'm') {
        Sgr(params, count, &attr);
      } else if (c == 'C') {
        column += count > 0 && params[0] > 0 ? params[0] : 1;
        if (column > kColumns - 1) column = kColumns - 1;
      }
    } else {
      Put(s, row, column, c, attr);
      if (++column == kColumns) {
        column = 0;
        ++row;
      }
    }
  }
}

/* Scan line y of the picture, two pixels a byte. */
static void DrawLine(const struct Screen *s, int y, unsigned char *packed) {
  unsigned char line[kWidth];
  const unsigned char *cells = s->cells + (size_t)(y / kGlyphLines) * kColumns * 2;
  for (int x = 0; x < kColumns; ++x) {
    unsigned char ch = cells[2 * x], attr = cells[2 * x + 1];
    unsigned char bits = kFloorFont[ch * kGlyphLines + y % kGlyphLines];
    unsigned char fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    unsigned char *out = line + x * kDots;
    for (int b = 0; b < 8; ++b) out[b] = (bits & (0x80 >> b)) ? fg : bg;
    out[8] = ch >= 0xC0 && ch <= 0xDF && (bits & 1) ? fg : bg;
  }
  for (int x = 0; x < kWidth; x += 2) packed[x / 2] = (unsigned char)(line[x] << 4 | line[x + 1]);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vorn_floor OUT.png FILE\n");
    return 2;
  }
  FILE *in = fopen(argv[2], "rb");
  if (in == NULL) {
    perror(argv[2]);
    return 1;
  }
  size_t size = 0, capacity = 1 << 16;
  unsigned char *text = malloc(capacity);
  for (size_t got; text != NULL && (got = fread(text + size, 1, capacity - size, in)) > 0;) {
    size += got;
    if (size == capacity) text = realloc(text, capacity *= 2);
  }
  fclose(in);
  if (text == NULL) return 3;
  struct Screen screen = {NULL, 0, 0};
  Interpret(text, size, &screen);
  free(text);
  if (screen.used == 0) Put(&screen, 0, 0, ' ', 0x07);

  FILE *out = fopen(argv[1], "wb");
  if (out == NULL) {
    perror(argv[1]);
    return 1;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    fprintf(stderr, "vorn_floor: cannot write %s\n", argv[1]);
    return 1;
  }
  png_init_io(png, out);
  png_set_compression_level(png, 6);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_IHDR(png, info, kWidth, (png_uint_32)(screen.used * kGlyphLines), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    palette[i].red = kPalette[i][0];
    palette[i].green = kPalette[i][1];
    palette[i].blue = kPalette[i][2];
  }
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  unsigned char packed[kWidth / 2];
  for (int y = 0; y < screen.used * kGlyphLines; ++y) {
    DrawLine(&screen, y, packed);
    png_write_row(png, packed);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  free(screen.cells);
  return fclose(out) == 0 ? 0 : 1;
}
