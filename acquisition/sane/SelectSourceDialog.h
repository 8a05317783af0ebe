#pragma once
// The source manager's selection dialog: the sources in a list (object name SourceList),
// the default one selected, and the buttons Select (SelectButton) and Cancel
// (CancelButton); a double click selects too. Modal; needs a QApplication.
#include <optional>
#include <vector>

#include "acquisition/sane/SaneDevices.h"

// The index into `sources` of the one the user picked, or nothing when cancelled.
std::optional<size_t> RunSelectSourceDialog(const std::vector<TSaneSourceEntry>& sources,
                                            size_t defaultIndex);
