#pragma once

// Controls of the platform that Qt's own do not quite match: a label that ends its text
// with an ellipsis when it does not fit, and a progress bar whose range never turns it into
// a busy indicator by accident.

#include <QLabel>
#include <QProgressBar>

namespace plat {

// Draws its text word-wrapped (or on one line) in its rectangle; a text that does not fit
// is cut after the last whole line that does, which ends in an ellipsis.
class TEllipsisLabel : public QLabel {
public:
    explicit TEllipsisLabel(QWidget* parent = nullptr);
    TEllipsisLabel(const QString& text, QWidget* parent = nullptr);

    // The text as it is drawn in the current size.
    QString DisplayText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

enum TProgressBarStyle { pbstNormal, pbstMarquee };
enum TProgressBarState { pbsNormal, pbsError, pbsPaused };

// Min, Max and Position as the platform keeps them: the position stays within the range,
// an empty range (Max not above Min) shows an empty bar, and the marquee style keeps the
// range for when the bar shows positions again.
class TProgressBar : public QProgressBar {
public:
    explicit TProgressBar(QWidget* parent = nullptr);

    int Min() const { return FMin; }
    void SetMin(int value);
    int Max() const { return FMax; }
    void SetMax(int value);
    int Position() const { return FPosition; }
    void SetPosition(int value);
    int Step() const { return FStep; }
    void SetStep(int value) { FStep = value; }
    void StepIt() { SetPosition(FPosition + FStep); }

    TProgressBarStyle Style() const { return FStyle; }
    void SetStyle(TProgressBarStyle value);
    // Paused and error bars are drawn in other colours; the state does not stop anything.
    TProgressBarState State() const { return FState; }
    void SetState(TProgressBarState value);

private:
    void apply();

    int FMin = 0;
    int FMax = 100;
    int FPosition = 0;
    int FStep = 10;
    TProgressBarStyle FStyle = pbstNormal;
    TProgressBarState FState = pbsNormal;
};

} // namespace plat
