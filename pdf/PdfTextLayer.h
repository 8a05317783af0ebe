#pragma once
// The invisible text layer of a page: recognised (or typed) words drawn in text render mode 3
// over the page image, so that readers find, select and copy them where they stand on the
// picture. One text object per line; each word starts at its baseline start and is scaled
// horizontally to the length of its box; all lines of a block share one font size, because
// readers join words into blocks only while their sizes agree.
#include <string>
#include <vector>

class TPdfCanvas;

// A word in PDF units (y up): where its baseline starts and how long its run is.
struct TPdfTextWord {
  std::string Text;  // UTF-8, no spaces
  float X = 0;
  float Y = 0;
  float Length = 0;
};

struct TPdfTextLine {
  // Direction of the text in quarter turns clockwise from left to right (1: downwards).
  int QuarterTurns = 0;
  // The em of the line's letters: their height above the baseline is
  // TPdfInvisibleFont::kAscent thousandths of it.
  float FontSize = 0;
  std::vector<TPdfTextWord> Words;
};

// Draws the lines in order on the canvas's current page, inside q ... Q so that the text
// state of the page is left as it was. Characters get codes in the document's invisible
// fonts (TPdfInvisibleFont), first come first served, so the same lines in the same order
// give the same bytes. Words without characters, or with a length or font size not above 0,
// are left out; a line with no word left writes nothing. Invalid UTF-8 bytes become U+FFFD.
void DrawInvisibleText(TPdfCanvas& canvas, const std::vector<TPdfTextLine>& lines);
