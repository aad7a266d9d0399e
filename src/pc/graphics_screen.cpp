/*
 * Removes characters from the screen's text list once pixels have been drawn over them. cover()
 * rebuilds the list, passing each text to keep_uncovered(), which checks one character box at a
 * time with meets(). Survivors keep their drawing order.
 */
#include "pc/graphics_screen.h"

namespace pc {

namespace {

bool meets(const GraphicsText& text, size_t index, int left, int top, int right, int bottom) {
  const int x = text.x + int(index) * text.cell_width;
  return x <= right && x + text.cell_width - 1 >= left && text.y <= bottom && text.y + text.cell_height - 1 >= top;
}

// The runs of characters of text that the rectangle leaves in sight.
void keep_uncovered(const GraphicsText& text, int left, int top, int right, int bottom,
                    std::vector<GraphicsText>& kept) {
  size_t start = 0;
  while (start < text.text.size()) {
    while (start < text.text.size() && meets(text, start, left, top, right, bottom)) ++start;
    size_t end = start;
    while (end < text.text.size() && !meets(text, end, left, top, right, bottom)) ++end;
    if (end > start) {
      GraphicsText run = text;
      // With "ABCDE" at x 0, cells 8 wide and C covered (pixels 16 to 23), the runs are "AB" at 0
      // and "DE" at 24.
      run.x = text.x + int(start) * text.cell_width;
      run.text = text.text.substr(start, end - start);
      kept.push_back(std::move(run));
    }
    start = end;
  }
}

}  // namespace

void GraphicsScreen::cover(int left, int top, int right, int bottom) {
  // The overlap test does not reject an inverted rectangle: left 5, right 4 would still meet a box
  // at 0 to 7.
  if (right < left || bottom < top) return;
  std::vector<GraphicsText> kept;
  kept.reserve(texts.size());
  for (const GraphicsText& text : texts) keep_uncovered(text, left, top, right, bottom, kept);
  texts = std::move(kept);
}

}  // namespace pc
