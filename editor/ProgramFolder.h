#pragma once
// The folder that holds "settings.ini", "lang.ini", "temp.jpg" and "Languages/".
#include <QString>

// The folder with a trailing "/". On first use it is the executable's folder when that is
// writable and the program is not installed in a prefix (a portable install or the build
// tree), else the per-user data folder; it is created, with any missing parents, when it does
// not exist. Needs a QCoreApplication.
QString ProgramFolder();

// The installed data folder of the program (share/paperloom/ beside the prefix's bin/) with a
// trailing "/", when the executable runs from an installed prefix; empty otherwise.
QString InstalledDataFolder();

// Replaces the folder for the rest of the run (tests, the batch tool) and creates it.
// A missing trailing "/" is added.
void SetProgramFolder(const QString& folder);
