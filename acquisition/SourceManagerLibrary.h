#pragma once
// The TWAIN source manager library, loaded at run time and released again after each use.
//
// Which library: on Windows "twain_32.dll" (the platform's search order applies) with its
// export ordinal 1. Elsewhere the library named by the environment variable
// PAPERLOOM_TWAIN_DSM when it is set and not empty, else our SANE bridge
// "libpaperloom_sane_dsm.so" in the executable's folder, with its export "DSM_Entry".
#include <string>

#include "acquisition/TwainTypes.h"

// The file the next Load() opens: PAPERLOOM_TWAIN_DSM when set; else our SANE bridge beside
// the executable, or in the private library folder of the prefix the executable is installed in.
std::string SourceManagerLibraryPath();

class TSourceManagerLibrary {
 public:
  TSourceManagerLibrary() = default;
  ~TSourceManagerLibrary();  // releases a library that is still loaded
  TSourceManagerLibrary(const TSourceManagerLibrary&) = delete;
  TSourceManagerLibrary& operator=(const TSourceManagerLibrary&) = delete;

  // Loads the library and looks up its entry point. True only when both are there; a
  // library without the entry point stays loaded (Loaded() is true, Entry() null) until
  // Unload(). A library loaded before is released first.
  bool Load();
  // Releases the library; true when the platform reports success. Loaded() and Entry()
  // are empty afterwards either way.
  bool Unload();

  bool Loaded() const { return module_ != nullptr; }
  DSMENTRYPROC Entry() const { return entry_; }

 private:
  void* module_ = nullptr;
  DSMENTRYPROC entry_ = nullptr;
};
