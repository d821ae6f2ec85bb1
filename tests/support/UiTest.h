#pragma once

// The fixture of tests that show windows: a fixed application title and font, recorded
// beeps, flashes and task-bar progress, a modal answerer with its watchdog, and no window
// left open for the next test.

#include "support/ModalAnswerer.h"

#include "platform/WinSeams.h"

#include <QString>
#include <gtest/gtest.h>

namespace nux::test {

inline constexpr QStringView TestApplicationTitle = u"Тест Nuxlib";

class TUiTest : public testing::Test {
protected:
    TUiTest();
    ~TUiTest() override;

    // The beeps, flashes and task-bar calls made so far.
    QStringList& SeamEvents() { return FSeams.Events(); }
    plat::TWinSeamsRecorder& Seams() { return FSeams.Recorder(); }

    TModalAnswerer Answerer;

private:
    plat::TScopedWinSeamsRecorder FSeams;
};

// Hides every visible top-level window and lets pending deletions run.
void CloseAllWindows();

} // namespace nux::test
