// Test programs with widgets share this main: headless unless told otherwise (ctest's
// discovery runs the binary outside the test environment), and one QApplication.
#include "MemoryKeeper.h"
#include "PasswordHash.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Never the user's own keyring; a test that needs one installs its own keeper.
    SetPasswordKeeper(&NoKeyring());
    PasswordHash::UseFastLimitsForTests();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
