#pragma once

// Answers the dialogs a test makes the code show. Expectations are queued in the order the
// dialogs will appear; each one waits for a visible window whose texts contain all the
// given texts and then acts on it (a click, a key, typed text, or any check). A watchdog
// keeps a test from hanging: when the awaited dialog does not appear, or a modal dialog
// stays open that nobody expects, the test fails and every modal window is closed.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <deque>
#include <functional>

namespace nux::test {

// Every text shown by the window: its title, labels, buttons (without '&'), edits, memos,
// tab captions and list items.
QStringList WindowTexts(const QWidget* window);
// True when each of texts occurs in one of the window's texts.
bool WindowMatches(const QWidget* window, const QStringList& texts);
// The visible button of the window whose caption (without '&') is caption; null if none.
QWidget* FindButton(const QWidget* window, const QString& caption);

class TModalAnswerer {
public:
    using TAction = std::function<void(QWidget* window)>;

    explicit TModalAnswerer(int watchdogMs = 20000);
    ~TModalAnswerer();
    TModalAnswerer(const TModalAnswerer&) = delete;
    TModalAnswerer& operator=(const TModalAnswerer&) = delete;

    TModalAnswerer& Expect(const QStringList& texts, TAction action);
    TModalAnswerer& Click(const QStringList& texts, const QString& button) {
        return Expect(texts, ClickButton(button));
    }
    TModalAnswerer& Key(const QStringList& texts, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        return Expect(texts, PressKey(key, modifiers));
    }

    // A mouse click on the button with that caption; a missing or disabled one fails the
    // test and closes the window.
    static TAction ClickButton(const QString& caption);
    // A key pressed in the control that has the window's focus.
    static TAction PressKey(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    static TAction TypeText(const QString& text);
    static TAction Both(TAction first, TAction second);

    // Expectations not yet met.
    int Pending() const { return int(FQueue.size()); }
    // The texts of each window answered, in order.
    const QList<QStringList>& Answered() const { return FAnswered; }
    // Fails the test for every expectation still pending and forgets them.
    void CheckAllAnswered();

    // Closes every modal window: a TDialog with mrCancel, other dialogs rejected.
    static void CloseModalWindows();

private:
    struct TExpectation {
        QStringList texts;
        TAction action;
    };

    void tick();
    void watchdog();

    std::deque<TExpectation> FQueue;
    QList<QStringList> FAnswered;
    QTimer FPoll;
    QTimer FWatchdog;
    int FWatchdogMs;
};

// Key events with text, for any character: QTest's own helpers cannot type Cyrillic.
void SendText(QWidget* target, const QString& text);
void SendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
             const QString& text = QString());

// Runs the event loop until the condition holds or the watchdog fires (which fails the
// test); returns whether it holds.
bool WaitUntil(const std::function<bool()>& condition, int watchdogMs = 20000);
// A visible top-level window with those texts, waited for; null when the watchdog fired.
QWidget* WaitForWindow(const QStringList& texts, int watchdogMs = 20000);

} // namespace nux::test
