// main() of every GoogleTest program: adopts the locale of the environment, so that the
// second run under a decimal-comma locale really exercises locale-dependent formatting.
#include <stdlib.h>

#include <clocale>
#include <locale>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Programs that touch Qt Gui or Widgets run without a display unless told otherwise.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setlocale(LC_ALL, "");
  try {
    std::locale::global(std::locale(""));
  } catch (const std::runtime_error&) {
    // Unknown locale name in the environment: the C locale stays.
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
