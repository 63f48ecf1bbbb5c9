#pragma once
// The screen in block characters: each cell one of the block elements (halves, quarters,
// eighths of a cell) in two colours, both chosen to look as much as possible like the part of
// the screen the cell covers. The cell is seen as 2 x 4 areas (square in a cell of 1:2); each
// area's colour is the average of its pixels' light, as a dithered picture is seen from afar; of
// the glyphs and their best two colours, the one that leaves the least difference from the areas
// in CIELAB, where distance is what the eye sees, is drawn.
#include <vector>

#include "host/terminal/terminal_picture.h"

namespace orv::host {

struct BlockCell {
  char32_t glyph = U' ';
  Rgb front{}, back{};  // a space shows `back` alone
};

// The cells of `picture` on a grid of `columns` x `rows` cells, row by row, into `cells`.
void FitBlocks(const ScreenPicture& picture, int columns, int rows, std::vector<BlockCell>& cells);

}  // namespace orv::host
