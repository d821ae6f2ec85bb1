/*
 * Works out what a label can show at its present size, and separates a progress bar's own numbers
 * from the range handed to Qt. The label breaks its text into lines, counts how many fit and
 * elides the remainder; painting draws that result. The bar's setters update the stored values,
 * and apply() translates them into a Qt range.
 */
#include "platform/Controls.h"

#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>

namespace plat {

// --- TEllipsisLabel ---------------------------------------------------------------------------

TEllipsisLabel::TEllipsisLabel(QWidget* parent) : QLabel(parent) {}

TEllipsisLabel::TEllipsisLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

namespace {

QStringList wrappedLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    const QStringList paragraphs = QString(text).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
    for (const QString& paragraph : paragraphs) {
        // An empty paragraph still takes up a line: "a", an empty line and "b" give three entries.
        if (paragraph.isEmpty()) {
            lines << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // Spaces at the break stay in the line, so lines joined again in DisplayText keep the
            // gaps between their words.
            lines << paragraph.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
    }
    return lines;
}

} // namespace

QString TEllipsisLabel::DisplayText() const {
    const QRect area = contentsRect();
    const QFontMetrics metrics(font());
    if (!wordWrap())
        return metrics.elidedText(QString(text()).remove(QLatin1Char('\r')).section(QLatin1Char('\n'), 0, 0),
                                  Qt::ElideRight, area.width());
    const QStringList lines = wrappedLines(text(), font(), area.width());
    // At least one line is shown, even in a label lower than its font. A height of 50 with a line
    // spacing of 16 gives 3.
    const int fitting = qMax(1, area.height() / qMax(1, metrics.lineSpacing()));
    if (lines.size() <= fitting) {
        QStringList trimmed;
        for (const QString& line : lines)
            trimmed << QString(line).remove(QRegularExpression(QStringLiteral("\\s+$")));
        return trimmed.join(QLatin1Char('\n'));
    }
    QStringList shown;
    for (int index = 0; index < fitting - 1; ++index)
        shown << QString(lines[index]).remove(QRegularExpression(QStringLiteral("\\s+$")));
    const QString rest = lines.mid(fitting - 1).join(QString());
    shown << metrics.elidedText(rest, Qt::ElideRight, area.width());
    return shown.join(QLatin1Char('\n'));
}

void TEllipsisLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect();
    const Qt::Alignment align = QStyle::visualAlignment(layoutDirection(), alignment());
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    painter.drawText(area, int(align) | Qt::TextExpandTabs, DisplayText());
}

// --- TProgressBar -----------------------------------------------------------------------------

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent) {
    setTextVisible(false);
    apply();
}

void TProgressBar::SetMin(int value) {
    FMin = value;
    // qBound needs an upper bound not below the lower one, hence qMax. SetMin(120) with a Max of
    // 100 moves the position to 120.
    FPosition = qBound(FMin, FPosition, qMax(FMin, FMax));
    apply();
}

void TProgressBar::SetMax(int value) {
    FMax = value;
    FPosition = qBound(FMin, FPosition, qMax(FMin, FMax));
    apply();
}

void TProgressBar::SetPosition(int value) {
    FPosition = qBound(FMin, value, qMax(FMin, FMax));
    apply();
}

void TProgressBar::SetStyle(TProgressBarStyle value) {
    FStyle = value;
    apply();
}

void TProgressBar::SetState(TProgressBarState value) {
    FState = value;
    QPalette colours = palette();
    switch (FState) {
    case pbsNormal:
        // A default-constructed QPalette supplies the application's highlight again, which undoes
        // an earlier error or paused colour.
        colours.setColor(QPalette::Highlight, QPalette().color(QPalette::Highlight));
        break;
    case pbsError:
        colours.setColor(QPalette::Highlight, QColor(0xd0, 0x30, 0x30));
        break;
    case pbsPaused:
        colours.setColor(QPalette::Highlight, QColor(0xd8, 0xb0, 0x20));
        break;
    }
    setPalette(colours);
}

// Qt draws a bar whose range is empty as a busy indicator; only the marquee style may.
void TProgressBar::apply() {
    if (FStyle == pbstMarquee) {
        // FMin, FMax and FPosition are left alone here, so apply() can restore them once the style
        // is normal again.
        setRange(0, 0);
        return;
    }
    if (FMax > FMin) {
        setRange(FMin, FMax);
        setValue(FPosition);
    } else {
        // The range 0 to 1 at value 0 draws an empty bar, where 0 to 0 would start the busy
        // indicator.
        setRange(0, 1);
        setValue(0);
    }
}

} // namespace plat
