// Compiles when the header named by PAPERLOOM_PROBE_HEADER is reachable from the target's
// include folders, and fails at the #include otherwise.
#include PAPERLOOM_PROBE_HEADER
