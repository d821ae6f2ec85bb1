/*
 * Gives window tests a fixed title and font; on the way out it checks the modal answers first,
 * then closes modal windows and hides the rest. The recorder replaces the message box presenter
 * with a lambda over its own lists.
 */
#include "support/UiTest.h"

#include "platform/Application.h"

#include <QApplication>
#include <QFont>

namespace nux::test {

TUiTest::TUiTest() {
    plat::SetApplicationTitle(TestApplicationTitle.toString());
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    QApplication::setFont(font);
}

TUiTest::~TUiTest() {
    Answerer.CheckAllAnswered();
    TModalAnswerer::CloseModalWindows();
    CloseAllWindows();
}

// Both lists are declared before FPrevious, so they exist once the lambda can be called.
TScopedMessageBoxRecorder::TScopedMessageBoxRecorder()
    : FPrevious(
          plat::SetMessageBoxPresenter([this](const QString& text, const QString& caption, unsigned flags) {
              FCalls << TCall{text, caption, flags};
              return FAnswers.isEmpty() ? plat::IDOK : FAnswers.takeFirst();
          })) {}

TScopedMessageBoxRecorder::~TScopedMessageBoxRecorder() {
    plat::SetMessageBoxPresenter(std::move(FPrevious));
}

void CloseAllWindows() {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->isVisible())
            widget->hide();
    }
    // A null receiver means pending deletions of all objects, not only of the windows hidden
    // above.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace nux::test
