// Entry point of every GoogleTest binary: a Qt application object first (the code under test
// logs through Qt and uses its event loop), then the C runtime's numeric locale back to "C",
// which the application object changed from the environment.

#include <gtest/gtest.h>

#ifdef SCOPELIX_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <clocale>

int main(int argc, char** argv)
{
    TestApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
