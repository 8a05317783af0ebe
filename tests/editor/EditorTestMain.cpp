// main() of the editor tests: the locale of the environment (so that the decimal-comma run
// means something) and a QGuiApplication, which fonts and painting need.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <clocale>
#include <locale>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  try {
    std::locale::global(std::locale(""));
  } catch (const std::runtime_error&) {
    // Unknown locale name in the environment: the C locale stays.
  }
  // Also when ctest lists the tests, which it does without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
