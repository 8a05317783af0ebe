/*
 * Finds the source manager's file, opens it with the platform's loader and keeps the module handle
 * together with the entry point looked up in it. The path is worked out afresh at each load, and
 * the entry point may be called only until the library is released.
 */
#include "acquisition/SourceManagerLibrary.h"

#include <QCoreApplication>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifndef _WIN32
constexpr char kLibraryName[] = "libpaperloom_sane_dsm.so";

// Qt can name the folder only once an application object exists; before that, the link to the
// running binary gives it.
std::filesystem::path ExecutableFolder() {
  if (QCoreApplication::instance() != nullptr) {
    return std::filesystem::path(QCoreApplication::applicationDirPath().toStdString());
  }
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
}
#endif

}  // namespace

std::string SourceManagerLibraryPath() {
#ifdef _WIN32
  return "twain_32.dll";
#else
  const char* named = std::getenv("PAPERLOOM_TWAIN_DSM");
  if (named != nullptr && *named != '\0') return named;
  // Beside the executable in the build tree (and a portable copy); in the private library
  // folder of an installed prefix.
  const std::filesystem::path folder = ExecutableFolder();
  const std::filesystem::path beside = folder / kLibraryName;
  std::error_code error;
  // With the error code, a folder that cannot be examined counts as having no library instead of
  // throwing.
  if (std::filesystem::exists(beside, error)) return beside.string();
  // Not tested for existence: a missing file shows up as a failed Load().
  return (folder / PAPERLOOM_PKGLIBDIR_FROM_BIN / kLibraryName).lexically_normal().string();
#endif
}

TSourceManagerLibrary::~TSourceManagerLibrary() {
  if (Loaded()) Unload();
}

bool TSourceManagerLibrary::Load() {
  // Also clears entry_, so a failed load cannot leave the previous library's pointer behind.
  if (Loaded()) Unload();
  const std::string path = SourceManagerLibraryPath();
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path.c_str());
  module_ = module;
  if (module != nullptr) {
    // Through void (*)(), the generic function pointer type, as FARPROC carries no signature.
    const auto address = reinterpret_cast<void (*)()>(GetProcAddress(module, MAKEINTRESOURCEA(1)));
    entry_ = reinterpret_cast<DSMENTRYPROC>(address);
  }
#else
  // RTLD_NOW makes unresolved functions fail here rather than at a later call.
  module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module_ != nullptr) entry_ = reinterpret_cast<DSMENTRYPROC>(dlsym(module_, "DSM_Entry"));
#endif
  return module_ != nullptr && entry_ != nullptr;
}

bool TSourceManagerLibrary::Unload() {
  if (!Loaded()) return false;
#ifdef _WIN32
  const bool released = FreeLibrary(static_cast<HMODULE>(module_)) != 0;
#else
  const bool released = dlclose(module_) == 0;
#endif
  module_ = nullptr;
  entry_ = nullptr;
  return released;
}
