#pragma once

// The fixture of tests that show windows: a fixed application title and font, recorded
// beeps, flashes and task-bar progress, a modal answerer with its watchdog, and no window
// left open for the next test.

#include "support/ModalAnswerer.h"

#include "platform/MessageBox.h"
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

// Stands in for the message box while it lives: every call is recorded and answered with the
// next queued result (IDOK when none is queued).
class TScopedMessageBoxRecorder {
public:
    struct TCall {
        QString Text;
        QString Caption;
        unsigned Flags = 0;
    };

    TScopedMessageBoxRecorder();
    ~TScopedMessageBoxRecorder();
    TScopedMessageBoxRecorder(const TScopedMessageBoxRecorder&) = delete;
    TScopedMessageBoxRecorder& operator=(const TScopedMessageBoxRecorder&) = delete;

    void Answer(int result) { FAnswers << result; }
    const QList<TCall>& Calls() const { return FCalls; }

private:
    QList<TCall> FCalls;
    QList<int> FAnswers;
    plat::TMessageBoxPresenter FPrevious;
};

// Hides every visible top-level window and lets pending deletions run.
void CloseAllWindows();

} // namespace nux::test
