// The exported entry point of the source manager library.
#include "acquisition/TwainTypes.h"
#include "acquisition/sane/SaneSourceManager.h"

namespace {

// Lives as long as the library is loaded; the program loads it for each use.
TSaneSourceManager& Manager() {
  static TSaneSourceManager manager;
  return manager;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) TW_UINT16 TW_CALLINGSTYLE
DSM_Entry(TW_IDENTITY* origin, TW_IDENTITY* dest, TW_UINT32 dataGroup, TW_UINT16 dataArgType,
          TW_UINT16 message, TW_MEMREF data) {
  return Manager().Entry(origin, dest, dataGroup, dataArgType, message, data);
}
