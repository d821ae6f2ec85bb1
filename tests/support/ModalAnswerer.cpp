/*
 * Finds windows by the texts they show and drives them with synthetic clicks and keys. A polling
 * timer compares the front of a queue of expectations with the visible windows and runs its action
 * on the first match, while a second timer limits the wait. Both timers need a running event loop,
 * which a modal dialog supplies while the test's own call is blocked in it. The free functions
 * serve tests that wait for or type into windows directly.
 */
#include "support/ModalAnswerer.h"

#include "platform/DialogBase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace nux::test {

namespace {

// A doubled ampersand stands for a literal one, so it is parked as a control character while the
// single ones are removed: "Save && E&xit" becomes "Save & Exit".
QString withoutMnemonic(QString text) {
    text.replace(QLatin1String("&&"), QString(QChar(0x1)));
    text.remove(QLatin1Char('&'));
    text.replace(QChar(0x1), QLatin1Char('&'));
    return text;
}

QString describe(const QWidget* window) {
    return QStringLiteral("[%1] %2").arg(window->objectName(),
                                         WindowTexts(window).join(QLatin1String(" | ")));
}

QString visibleWindows() {
    QStringList windows;
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWidget* widget : widgets) {
        if (widget->isVisible())
            windows << describe(widget);
    }
    return windows.isEmpty() ? QStringLiteral("(none)") : windows.join(QLatin1Char('\n'));
}

// A TDialog has to report its own modal state as well as Qt's modal flag; for other widgets the
// flag alone decides.
bool isModalShowing(const QWidget* widget) {
    if (!widget->isVisible())
        return false;
    if (auto* dialog = dynamic_cast<const plat::TDialog*>(widget))
        return dialog->IsModalState() && dialog->isModal();
    return widget->isModal();
}

} // namespace

QStringList WindowTexts(const QWidget* window) {
    QStringList texts;
    if (!window->windowTitle().isEmpty())
        texts << window->windowTitle();
    const auto children = window->findChildren<QWidget*>();
    for (const QWidget* child : children) {
        // Visibility is judged relative to the window, so controls on a hidden page are left out,
        // and the result does not depend on the window itself being shown.
        if (!child->isVisibleTo(window))
            continue;
        if (auto* label = qobject_cast<const QLabel*>(child))
            texts << label->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(child))
            texts << withoutMnemonic(button->text());
        else if (auto* line = qobject_cast<const QLineEdit*>(child))
            texts << line->text();
        else if (auto* plain = qobject_cast<const QPlainTextEdit*>(child))
            texts << plain->toPlainText();
        else if (auto* rich = qobject_cast<const QTextEdit*>(child))
            texts << rich->toPlainText();
        else if (auto* group = qobject_cast<const QGroupBox*>(child))
            texts << group->title();
        else if (auto* tabs = qobject_cast<const QTabBar*>(child)) {
            for (int index = 0; index < tabs->count(); ++index) {
                if (tabs->isTabVisible(index))
                    texts << tabs->tabText(index);
            }
        } else if (auto* list = qobject_cast<const QListWidget*>(child)) {
            for (int index = 0; index < list->count(); ++index)
                texts << list->item(index)->text();
        }
    }
    // Blank labels and icon-only buttons leave empty strings, which would only clutter the failure
    // messages.
    texts.removeAll(QString());
    return texts;
}

// Each wanted text may be just a part of a shown one, and two wanted texts may be found in the
// same one. An empty list matches every window.
bool WindowMatches(const QWidget* window, const QStringList& texts) {
    const QStringList shown = WindowTexts(window);
    for (const QString& wanted : texts) {
        bool found = false;
        for (const QString& text : shown) {
            if (text.contains(wanted)) {
                found = true;
                break;
            }
        }
        if (!found)
            return false;
    }
    return true;
}

// Unlike the window match, the caption must be equal in full: "OK" does not find "OK to all". A
// disabled button is still returned, so callers check that themselves.
QWidget* FindButton(const QWidget* window, const QString& caption) {
    const auto buttons = window->findChildren<QAbstractButton*>();
    for (QAbstractButton* button : buttons) {
        if (button->isVisibleTo(window) && withoutMnemonic(button->text()) == caption)
            return button;
    }
    return nullptr;
}

// --- TModalAnswerer ---------------------------------------------------------------------------

TModalAnswerer::TModalAnswerer(int watchdogMs) : FWatchdogMs(watchdogMs) {
    FPoll.setInterval(5);
    // The timers are members, so these connections end with the object and the captured this
    // cannot outlive it.
    QObject::connect(&FPoll, &QTimer::timeout, [this] { tick(); });
    FWatchdog.setSingleShot(true);
    QObject::connect(&FWatchdog, &QTimer::timeout, [this] { watchdog(); });
    FPoll.start();
}

TModalAnswerer::~TModalAnswerer() {
    CheckAllAnswered();
}

TModalAnswerer& TModalAnswerer::Expect(const QStringList& texts, TAction action) {
    FQueue.push_back({texts, std::move(action)});
    // A countdown already running is not extended, so queueing more expectations gives the front
    // one no extra time.
    if (!FWatchdog.isActive())
        FWatchdog.start(FWatchdogMs);
    return *this;
}

void TModalAnswerer::CheckAllAnswered() {
    for (const TExpectation& expectation : FQueue)
        ADD_FAILURE() << "no window appeared with the texts: "
                      << expectation.texts.join(QLatin1String(" | ")).toStdString();
    FQueue.clear();
}

void TModalAnswerer::tick() {
    // With nothing expected, an open modal window starts the countdown once and later ticks let it
    // run. It stops as soon as a tick finds no modal window, so a dialog that closes in time is
    // not reported.
    if (FQueue.empty()) {
        bool unexpected = false;
        const auto widgets = QApplication::topLevelWidgets();
        for (const QWidget* widget : widgets)
            unexpected = unexpected || isModalShowing(widget);
        if (!unexpected)
            FWatchdog.stop();
        else if (!FWatchdog.isActive())
            FWatchdog.start(FWatchdogMs);
        return;
    }
    // The innermost modal window first, then any other visible one.
    QWidgetList candidates;
    if (QWidget* modal = QApplication::activeModalWidget())
        candidates << modal;
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (widget->isVisible() && !candidates.contains(widget))
            candidates << widget;
    }
    for (QWidget* window : candidates) {
        // Only the front expectation is compared, which enforces the queue order even when a later
        // one would already match.
        if (!window->isVisible() || !WindowMatches(window, FQueue.front().texts))
            continue;
        TExpectation expectation = std::move(FQueue.front());
        FQueue.pop_front();
        // The texts are taken before the action runs, because the action may change or close the
        // window.
        FAnswered << WindowTexts(window);
        if (FQueue.empty())
            FWatchdog.stop();
        else
            FWatchdog.start(FWatchdogMs);
        // Run outside this timer's slot: Qt never fires a timer inside its own slot, and
        // the action may start a modal loop in which the next expectation is answered.
        FPoll.stop();
        QTimer::singleShot(
            0, window, [this, window = QPointer<QWidget>(window), action = std::move(expectation.action)] {
                // Polling resumes before the action, since a click that opens another dialog
                // returns only after that dialog has closed.
                FPoll.start();
                if (window)
                    action(window);
            });
        return;
    }
}

void TModalAnswerer::watchdog() {
    if (FQueue.empty())
        ADD_FAILURE() << "a modal window stayed open that no test expected:\n"
                      << visibleWindows().toStdString();
    else
        ADD_FAILURE() << "no window appeared with the texts: "
                      << FQueue.front().texts.join(QLatin1String(" | ")).toStdString()
                      << "\nvisible windows:\n"
                      << visibleWindows().toStdString();
    // The remaining expectations are dropped with the failed one, so the destructor does not
    // report them again. Closing the modal windows then lets the blocked calls return to the test.
    FQueue.clear();
    CloseModalWindows();
}

void TModalAnswerer::CloseModalWindows() {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) {
        if (!isModalShowing(widget))
            continue;
        if (auto* dialog = dynamic_cast<plat::TDialog*>(widget))
            dialog->SetModalResult(plat::mrCancel);
        else if (auto* other = qobject_cast<QDialog*>(widget))
            other->reject();
        else
            widget->close();
    }
}

TModalAnswerer::TAction TModalAnswerer::ClickButton(const QString& caption) {
    return [caption](QWidget* window) {
        QWidget* button = FindButton(window, caption);
        if (!button || !button->isEnabled()) {
            ADD_FAILURE() << "no enabled button \"" << caption.toStdString() << "\" in "
                          << describe(window).toStdString();
            // Without this the dialog's modal loop would go on waiting for a click that never
            // comes.
            CloseModalWindows();
            return;
        }
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

TModalAnswerer::TAction TModalAnswerer::PressKey(int key, Qt::KeyboardModifiers modifiers) {
    return [key, modifiers](QWidget* window) {
        // The focus is looked up when the action runs, not when it is queued; a window without a
        // focus widget receives the key itself.
        QWidget* target = window->focusWidget() ? window->focusWidget() : window;
        SendKey(target, key, modifiers);
    };
}

TModalAnswerer::TAction TModalAnswerer::TypeText(const QString& text) {
    return
        [text](QWidget* window) { SendText(window->focusWidget() ? window->focusWidget() : window, text); };
}

// The second action gets the same pointer unchecked, so the first must leave the window alive:
// type first, then click the button that closes it.
TModalAnswerer::TAction TModalAnswerer::Both(TAction first, TAction second) {
    return [first, second](QWidget* window) {
        first(window);
        second(window);
    };
}

// --- keys ---------------------------------------------------------------------------------------

namespace {
// Maps a character to the key code sent with it: 'c' is 2 past 'a' and gives Key_C, and a Cyrillic
// small letter gives the code of its capital.
int keyOf(QChar character) {
    const ushort code = character.unicode();
    if (code >= 'a' && code <= 'z')
        return Qt::Key_A + (code - 'a');
    if (character == QLatin1Char('\n') || character == QLatin1Char('\r'))
        return Qt::Key_Return;
    if (character == QLatin1Char('\t'))
        return Qt::Key_Tab;
    // Qt names every other key by the upper-case form of the character it types.
    return character.toUpper().unicode();
}
} // namespace

// With text given, the press and release events are built here and delivered before the call
// returns, so the text reaches the control whatever the keyboard layout.
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (text.isEmpty()) {
        QTest::keyClick(target, Qt::Key(key), modifiers);
        return;
    }
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

void SendText(QWidget* target, const QString& text) {
    for (QChar character : text)
        SendKey(target, keyOf(character), Qt::NoModifier, QString(character));
}

// The condition is called repeatedly, at once and then about every 5 ms, so it must bear being
// evaluated more than once. If it already holds, no event loop is started.
bool WaitUntil(const std::function<bool()>& condition, int watchdogMs) {
    if (condition())
        return true;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (condition())
            loop.quit();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool fired = false;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        fired = true;
        loop.quit();
    });
    poll.start();
    watchdog.start(watchdogMs);
    loop.exec();
    // The condition is asked once more after the time runs out, so one that came true since the
    // last poll still counts as success.
    if (fired && !condition()) {
        ADD_FAILURE() << "the awaited condition did not come about; visible windows:\n"
                      << visibleWindows().toStdString();
        return false;
    }
    return true;
}

QWidget* WaitForWindow(const QStringList& texts, int watchdogMs) {
    // Stays null on a timeout, as it is set only on a match, and turns null if the window is
    // destroyed before the return.
    QPointer<QWidget> found;
    WaitUntil(
        [&] {
            const auto widgets = QApplication::topLevelWidgets();
            for (QWidget* widget : widgets) {
                if (widget->isVisible() && WindowMatches(widget, texts)) {
                    found = widget;
                    return true;
                }
            }
            return false;
        },
        watchdogMs);
    return found.data();
}

} // namespace nux::test
