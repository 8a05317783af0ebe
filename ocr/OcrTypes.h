#pragma once
// What text recognition finds on a picture: words with their boxes, grouped into lines in
// reading order (blocks, then paragraphs, then lines, as the recogniser orders them).
// Coordinates are pixels of the picture given, x to the right and y down from its top left.
#include <string>
#include <vector>

struct TOcrRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;   // exclusive
  int Bottom = 0;  // exclusive
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  friend bool operator==(const TOcrRect&, const TOcrRect&) = default;
};

struct TOcrWord {
  std::string Text;  // UTF-8
  TOcrRect Box;
  float Confidence = 0;  // 0 ... 100
};

// The direction the text of a line runs in the picture, in quarter turns clockwise from
// left-to-right upright text (1: the text runs downwards, the picture is turned right).
struct TOcrLine {
  int Block = 0;      // index of the block in reading order
  int Paragraph = 0;  // index of the paragraph within the page, in reading order
  TOcrRect Box;
  // The baseline from its start to its end, in the direction the text runs.
  int BaselineX1 = 0;
  int BaselineY1 = 0;
  int BaselineX2 = 0;
  int BaselineY2 = 0;
  int QuarterTurns = 0;
  std::vector<TOcrWord> Words;
};

struct TOcrPage {
  int Width = 0;
  int Height = 0;
  std::vector<TOcrLine> Lines;
};
