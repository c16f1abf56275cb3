#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/qt/ProgramLanguage.h"

int main(int argc, char** argv)
{
    // Widget tests run without a display unless the caller chose a platform.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::testing::InitGoogleTest(&argc, argv);
    // Qt's system locale as the program has it.
    vornix::ProgramLocaleScope locale;
    QApplication app(argc, argv);
    locale.Restore();
    return RUN_ALL_TESTS();
}
