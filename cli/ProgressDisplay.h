#pragma once
// What the batch tool shows on standard error while it works: a bar redrawn in place on a
// terminal, one line per written page when standard error goes elsewhere (a log, a pipe),
// nothing when quiet. Error messages go through it too, so that they never land in the
// middle of a bar.
#include <QString>
#include <cstdio>

class TProgressDisplay {
 public:
  enum class TStyle { Quiet, Lines, Bar };

  // The style for stderr: Bar on a terminal, Lines otherwise, Quiet when asked.
  static TStyle StyleFor(bool quiet);

  TProgressDisplay(TStyle style, std::FILE* out);
  ~TProgressDisplay();
  TProgressDisplay(const TProgressDisplay&) = delete;
  TProgressDisplay& operator=(const TProgressDisplay&) = delete;

  void Imported(int done, int total);     // files read and encoded
  void PageWritten(int done, int total);  // pages printed into the document
  // A finishing message ("wrote ..."); not shown when quiet.
  void Note(const QString& text);
  // An error message; always shown.
  void Error(const QString& text);

 private:
  void DrawBar(const char* phase, int done, int total);
  void EndBar();

  const TStyle style_;
  std::FILE* const out_;
  bool barShown_ = false;
};
