#pragma once
// "settings.ini": the options together with three values of the main window, carried from
// one run to the next. Fourteen lines identified by their index, each ended by CR LF, in the
// locale's 8-bit encoding:
//   0 empty, 1 layout index, 2 compression, 3 sharpness, 4 empty, 5 show scan interface,
//   6 stretch, 7 page height, 8 page width, 9 margin, 10 grayscale, 11 Pro-Mode,
//   12 scanner source name, 13 zoom percent.
#include <QString>

#include "editor/Options.h"

// The values of the main window that travel in the settings file with the options.
struct TSessionValues {
  bool ProMode = false;
  QString SourceName = "VAZIDIVEZIVAVIV";
  int ZoomPercent = 20;
};

// ProgramFolder() + "settings.ini".
QString SettingsFileName();

// Reads the file into `options` and `session`. Returns false, changing nothing, when the
// file does not exist. Text lines are copied as they stand; a check box is on exactly when
// its line is "True". What cannot be read keeps its current value: lines missing from a
// short file, a line 1 that is not an integer from -1 to 3, a line 13 that is not a positive
// integer. Throws Exception, changing nothing, when the file exists but cannot be read, is no
// regular file (a fifo, a device) or is larger than 1 MiB.
bool LoadSettings(const QString& fileName, TOptions& options, TSessionValues& session);

// Writes the fourteen lines, replacing the file only once the new one is complete.
// Throws Exception (the file creation error) when it cannot be written; the old file is
// left as it was then.
void SaveSettings(const QString& fileName, const TOptions& options, const TSessionValues& session);
