// One main for every test program: an offscreen QApplication, a private temporary root
// for every per-user file, and fixed format settings around each test.
#include "support/TestEnvironment.h"

#include "platform/Application.h"
#include "platform/Exceptions.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class FormatSettingsGuard : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { nux::test::ResetFormatSettings(); }
    void OnTestEnd(const testing::TestInfo&) override { nux::test::ResetFormatSettings(); }
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Per-user locations must never reach the real home folder of whoever runs the tests.
    QTemporaryDir root;
    if (!root.isValid())
        return 2;
    nux::test::SetTemporaryRoot(root.path());

    // The platform application: an exception that reaches the event loop is shown, not lost.
    plat::TApplication app(argc, argv);
    // A modal box nobody answers would hang the run: here an exception that reaches the
    // event loop fails the test that let it through. Tests of the showing set their own.
    plat::SetOnException([](const std::exception& e) {
        ADD_FAILURE() << "exception reached the event loop: " << plat::ExceptionMessage(e).toStdString();
    });
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new FormatSettingsGuard);
    return RUN_ALL_TESTS();
}
