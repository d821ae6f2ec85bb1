/*
 * Draws a gauge as a plain field, bar, pie or needle. Setters store a property and ask for a
 * repaint; paintEvent then shows the picture that Render builds off screen. Render starts from a
 * black image, paints the chosen shape on a second one and combines them by XOR, then combines the
 * caption the same way, which inverts the colours beneath it. The shapes take their extent from
 * PercentDone, so they move in whole percents.
 */
#include "controls/NGauges.h"

#include "platform/Exceptions.h"

#include <QPainter>

#include <cmath>
#include <limits>
#include <numbers>

namespace nux {

namespace {

constexpr int MaxInt = std::numeric_limits<int>::max();

// The platform's rectangle from (x1, y1) to (x2, y2), both ends exclusive.
QRect Span(int AX1, int AY1, int AX2, int AY2) {
    // QRect built from two points includes both, hence the minus one: 0 to 100 covers pixels 0 to
    // 99.
    return QRect(QPoint(AX1, AY1), QPoint(AX2 - 1, AY2 - 1));
}

// Filled with the brush and outlined with the pen, as the platform's Rectangle.
void Rectangle(QPainter& APainter, int AX1, int AY1, int AX2, int AY2, const QColor& AColor) {
    APainter.fillRect(Span(AX1, AY1, AX2, AY2), AColor);
}

// Rounding to the nearest integer with halves to even.
int Round(double AValue) {
    return int(std::nearbyint(AValue));
}

int Fill(int APercent, int AExtent) {
    return int(APercent * 0.01 * AExtent);
}

} // namespace

// Only the size is taken from the template, not its pixels. The 32-bit format is what lets XorFrom
// treat rows as QRgb.
void TBltBitmap::MakeLike(const QImage& ATemplate) {
    *static_cast<QImage*>(this) = QImage(ATemplate.size(), QImage::Format_RGB32);
    fill(Qt::black); // the window-frame colour
}

// Works on the area both images share and keeps alpha opaque. XOR with black leaves a colour as it
// is, with white it inverts it: 00FF00 becomes FF00FF.
void TBltBitmap::XorFrom(const QImage& ASource) {
    for (int y = 0; y < std::min(height(), ASource.height()); ++y) {
        auto* target = reinterpret_cast<QRgb*>(scanLine(y));
        const auto* source = reinterpret_cast<const QRgb*>(ASource.constScanLine(y));
        for (int x = 0; x < std::min(width(), ASource.width()); ++x)
            target[x] = 0xFF000000u | ((target[x] ^ source[x]) & 0x00FFFFFFu);
    }
}

TNGauge::TNGauge(QWidget* AParent) : QWidget(AParent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(100, 100);
}

int TNGauge::PercentDone() const {
    // In 64 bits: a range wider than 2^31 would overflow a 32-bit span.
    const qint64 span = qint64(FMaxValue) - FMinValue;
    if (span == 0)
        return 0;
    // Truncated, not rounded: value 2 in a range of 0 to 3 gives 66.
    return int((qint64(FCurValue) - FMinValue) * 100.0 / double(span));
}

void TNGauge::SetMinValue(int AValue) {
    if (AValue == FMinValue)
        return;
    // While loading, the limits may arrive in either order, so the check is off and the minimum
    // can pass the maximum for a time.
    if (AValue > FMaxValue && !FLoading)
        throw plat::EInvalidOperation(SOutOfRange, {-MaxInt, qint64(FMaxValue) - 1});
    FMinValue = AValue;
    if (FCurValue < AValue)
        FCurValue = AValue;
    update();
}

void TNGauge::SetMaxValue(int AValue) {
    if (AValue == FMaxValue)
        return;
    if (AValue < FMinValue && !FLoading)
        throw plat::EInvalidOperation(SOutOfRange, {qint64(FMinValue) + 1, MaxInt});
    FMaxValue = AValue;
    if (FCurValue > AValue)
        FCurValue = AValue;
    update();
}

void TNGauge::SetProgress(int AValue) {
    // std::clamp needs its lower bound not above the upper one, which the limits do not ensure
    // during loading.
    const int value = std::clamp(AValue, std::min(FMinValue, FMaxValue), std::max(FMinValue, FMaxValue));
    if (value == FCurValue)
        return;
    const int percent = PercentDone();
    FCurValue = value;
    // A change within the same percent needs no repaint: in a range of 0 to 1000, going from 500
    // to 505 stays at 50.
    if (PercentDone() != percent)
        update();
}

void TNGauge::AddProgress(int ADelta) {
    // Added in 64 bits and cut to the int range first, so that a large delta cannot wrap around.
    const qint64 value = qint64(FCurValue) + ADelta;
    SetProgress(int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), MaxInt)));
    update();
}

void TNGauge::SetGaugeKind(TNGaugeKind AValue) {
    if (AValue != FKind) {
        FKind = AValue;
        update();
    }
}

void TNGauge::SetShowText(bool AValue) {
    if (AValue != FShowText) {
        FShowText = AValue;
        update();
    }
}

void TNGauge::SetBorderStyle(TGaugeBorderStyle AValue) {
    if (AValue != FBorderStyle) {
        FBorderStyle = AValue;
        update();
    }
}

void TNGauge::SetForeColor(const QColor& AValue) {
    if (AValue != FForeColor) {
        FForeColor = AValue;
        update();
    }
}

void TNGauge::SetBackColor(const QColor& AValue) {
    if (AValue != FBackColor) {
        FBackColor = AValue;
        update();
    }
}

void TNGauge::SetColor(const QColor& AValue) {
    QPalette colours = palette();
    colours.setColor(QPalette::Window, AValue);
    setPalette(colours);
    update();
}

void TNGauge::SetCaption(const QString& AValue) {
    FCaption = AValue;
    update();
}

QImage TNGauge::Render() const {
    TBltBitmap image;
    image.MakeLike(QImage(size(), QImage::Format_RGB32));
    TBox rect{0, 0, width(), height()};
    // The one-pixel margin left out here stays black in both images and so forms the border.
    if (FBorderStyle == bsSingle)
        rect = {1, 1, width() - 1, height() - 1};
    TBltBitmap overlay;
    overlay.MakeLike(image);
    switch (FKind) {
    case gkText: {
        QPainter painter(&overlay);
        painter.fillRect(Span(rect.Left, rect.Top, rect.Right, rect.Bottom), FBackColor);
        break;
    }
    case gkHorizontalBar:
    case gkVerticalBar:
        PaintAsBar(overlay, rect);
        break;
    case gkPie:
        PaintAsPie(overlay, rect);
        break;
    case gkNeedle:
        PaintAsNeedle(overlay, rect);
        break;
    }
    image.XorFrom(overlay);
    if (FShowText)
        PaintAsText(image, rect);
    return image;
}

void TNGauge::PaintAsBar(QImage& AImage, const TBox& ARect) const {
    const int width = ARect.Right - ARect.Left + 1;
    const int height = ARect.Bottom - ARect.Top + 1;
    QPainter painter(&AImage);
    painter.fillRect(Span(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom), FBackColor);
    // Without a border the computed width is one more than the box, so a full bar would run past
    // it; the clip keeps it inside.
    painter.setClipRect(Span(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom));
    if (FKind == gkHorizontalBar) {
        const int fill = std::min(Fill(PercentDone(), width), width);
        if (fill > 0)
            Rectangle(painter, ARect.Left, ARect.Top, fill, height, FForeColor);
    } else {
        const int fill = std::min(Fill(PercentDone(), height), height - 1);
        // The bar grows upward from the bottom: for a box 100 high without border, height is 101
        // and 50 percent fills rows 51 to 99.
        Rectangle(painter, ARect.Left, height - fill, width, height, FForeColor);
    }
}

void TNGauge::PaintAsPie(QImage& AImage, const TBox& ARect) const {
    const int border = FBorderStyle == bsSingle ? 1 : 0;
    // Width and height serve below as the right and bottom edges, not as sizes: for a 100-pixel
    // gauge with border, 98 + 1 gives 99, equal to Right.
    const int width = ARect.Right - ARect.Left + border;
    const int height = ARect.Bottom - ARect.Top + border;
    QPainter painter(&AImage);
    painter.fillRect(Span(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom), Color());
    const QRect bounds = Span(ARect.Left, ARect.Top, width, height);
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(FBackColor);
    painter.drawEllipse(bounds.adjusted(0, 0, -1, -1));
    const int percent = PercentDone();
    if (percent <= 0)
        return;
    // The sector runs clockwise from twelve o'clock.
    painter.setBrush(FForeColor);
    // Qt counts angles in sixteenths of a degree, counterclockwise from three o'clock. For 25
    // percent the span is 1440, a quarter turn, and the start is 0, so the sector ends at twelve.
    const int span = Round(percent * 3.6 * 16);
    painter.drawPie(bounds.adjusted(0, 0, -1, -1), 90 * 16 - span, span);
}

void TNGauge::PaintAsNeedle(QImage& AImage, const TBox& ARect) const {
    const int border = FBorderStyle == bsSingle ? 1 : 0;
    const int x = ARect.Left;
    const int y = ARect.Top;
    const int width = ARect.Right - ARect.Left + border;
    const int height = ARect.Bottom - ARect.Top + border;
    QPainter painter(&AImage);
    painter.fillRect(Span(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom), Color());
    painter.setPen(QPen(palette().color(QPalette::WindowText), 1));
    painter.setBrush(FBackColor);
    // The upper half of an ellipse standing on the bottom line.
    painter.drawPie(Span(x, y, width, 2 * height - 1).adjusted(0, 0, -1, -1), 0, 180 * 16);
    painter.drawLine(x, ARect.Bottom, x + width, ARect.Bottom);
    const int percent = PercentDone();
    if (percent <= 0)
        return;
    painter.setPen(QPen(FForeColor, 1));
    const int middle = this->width() / 2;
    // The needle swings from the left through upright at 50 percent to the right at 100. At 25
    // percent in a 100 by 100 gauge without border the tip is at (15, 29).
    const double angle = std::numbers::pi * percent / 100;
    painter.drawLine(middle, ARect.Bottom - 1, Round(middle * (1 - std::cos(angle))),
                     Round((ARect.Bottom - 1) * (1 - std::sin(angle))));
}

void TNGauge::PaintAsText(TBltBitmap& AImage, const TBox& ARect) const {
    if (FCaption.isEmpty())
        return;
    TBltBitmap text;
    text.MakeLike(AImage);
    {
        // The inner block ends the painter before XorFrom reads the image.
        QPainter painter(&text);
        painter.setFont(font());
        painter.setPen(Qt::white);
        const QFontMetrics metrics(font());
        const int textWidth = metrics.horizontalAdvance(FCaption);
        const int textHeight = metrics.height();
        painter.setClipRect(Span(ARect.Left, ARect.Top, ARect.Right, ARect.Bottom));
        // A caption wider than the box gives a negative x and is clipped on both sides.
        const int x = (ARect.Right - ARect.Left + 1 - textWidth) / 2;
        const int y = (ARect.Bottom - ARect.Top + 1 - textHeight) / 2;
        painter.drawText(QRect(x, y, textWidth, textHeight), Qt::AlignLeft | Qt::AlignTop, FCaption);
    }
    AImage.XorFrom(text);
}

void TNGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(0, 0, Render());
}

} // namespace nux
