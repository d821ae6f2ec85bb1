#pragma once

// A gauge: a value between a minimum and a maximum shown as a bar, a pie or a needle, with
// the caption drawn inverted over it. It paints off-screen: the figure on black combined
// onto a black image by XOR, then the caption in white XOR-ed over that, so the text shows
// inverted against whatever lies under it.

#include <QColor>
#include <QImage>
#include <QWidget>

namespace nux {

enum TNGaugeKind { gkText, gkHorizontalBar, gkVerticalBar, gkPie, gkNeedle };
enum TGaugeBorderStyle { bsNone, bsSingle };

inline constexpr QStringView SOutOfRange = u"Value must be between %d and %d";

// A bitmap made like another: the same size, filled with the window-frame colour.
class TBltBitmap : public QImage {
public:
    TBltBitmap() = default;
    void MakeLike(const QImage& ATemplate);
    // Combines the source onto this bitmap with XOR, pixel by pixel.
    void XorFrom(const QImage& ASource);
};

class TNGauge : public QWidget {
public:
    explicit TNGauge(QWidget* AParent = nullptr);

    int MinValue() const { return FMinValue; }
    // Above the maximum raises EInvalidOperation, except while loading.
    void SetMinValue(int AValue);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int AValue);
    int Progress() const { return FCurValue; }
    // Clamped to the range; repaints only when the percentage changes.
    void SetProgress(int AValue);
    void AddProgress(int ADelta);
    // 0..100; 0 for an empty range.
    int PercentDone() const;

    TNGaugeKind Kind() const { return FKind; }
    void SetGaugeKind(TNGaugeKind AValue);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool AValue);
    TGaugeBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TGaugeBorderStyle AValue);
    QColor ForeColor() const { return FForeColor; }
    void SetForeColor(const QColor& AValue);
    QColor BackColor() const { return FBackColor; }
    void SetBackColor(const QColor& AValue);
    // The control's own colour, around the pie and the needle.
    QColor Color() const { return palette().color(QPalette::Window); }
    void SetColor(const QColor& AValue);
    const QString& Caption() const { return FCaption; }
    // Repaints also when unchanged.
    void SetCaption(const QString& AValue);

    // While loading, bounds are taken as they come.
    void SetLoading(bool AValue) { FLoading = AValue; }

    // The picture the gauge paints at its current size.
    QImage Render() const;

protected:
    void paintEvent(QPaintEvent* AEvent) override;

private:
    // Left, top, right, bottom: right and bottom exclusive, as the platform's rectangles.
    struct TBox {
        int Left, Top, Right, Bottom;
    };
    void PaintAsBar(QImage& AImage, const TBox& ARect) const;
    void PaintAsPie(QImage& AImage, const TBox& ARect) const;
    void PaintAsNeedle(QImage& AImage, const TBox& ARect) const;
    void PaintAsText(TBltBitmap& AImage, const TBox& ARect) const;

    int FMinValue = 0;
    int FMaxValue = 100;
    int FCurValue = 0;
    TNGaugeKind FKind = gkHorizontalBar;
    bool FShowText = true;
    TGaugeBorderStyle FBorderStyle = bsSingle;
    QColor FForeColor = Qt::black;
    QColor FBackColor = Qt::white;
    QString FCaption;
    bool FLoading = false;
};

} // namespace nux
