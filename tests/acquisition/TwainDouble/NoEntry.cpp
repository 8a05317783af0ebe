// A shared library without the source manager's entry point, for the case of a library
// that loads but cannot serve as a source manager.
extern "C" __attribute__((visibility("default"))) int PaperloomNotASourceManager() {
  return 0;
}
