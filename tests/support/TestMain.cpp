// Every test binary runs headless on the offscreen platform. The tests of the libraries below the
// programs get a QGuiApplication and no Widgets; the others a QApplication.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TestSupport.h"
#ifdef VANTRELL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#endif

int main(int argc, char** argv) {
  // First, while this process has one thread: the helper that starts the FFmpeg tools for the tests.
  TestSupport::StartProgramRunner();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TestApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
