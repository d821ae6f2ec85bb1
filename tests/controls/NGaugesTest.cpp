// The gauge: its percentage over wide ranges, the bounds' checks, the repaint rule and what
// it paints.
#include "controls/NGauges.h"

#include "support/Printers.h"
#include "support/Raised.h"

#include <QApplication>
#include <QPainter>
#include <gtest/gtest.h>

#include <limits>

using namespace nux;

namespace {

constexpr int MaxInt = std::numeric_limits<int>::max();
constexpr int MinInt = std::numeric_limits<int>::min();

// The share of the span is cut to a whole number: 1 in 0..3 is 33.3 and gives 33. For
// MinInt..MaxInt at 0 it is 2147483648 of 4294967295, a little over 50, and gives 50.
TEST(Gauge, PercentDoneOverEveryRange) {
    const struct {
        int min, max, progress, percent;
    } cases[] = {
        {0, 100, 50, 50},
        {0, 100, 150, 100}, // clamped
        {0, 100, -5, 0},
        {10, 10, 10, 0}, // an empty range
        {0, 3, 1, 33},
        {-100, 100, 0, 50},
        {MinInt, MaxInt, 0, 50}, // the span needs 64 bits
        {MinInt, MaxInt, MaxInt, 100},
        {-2000000000, 2000000000, 1000000000, 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.progress);
        TNGauge gauge;
        // A new gauge runs from 0 to 100. No upper bound in the table is below 0, so neither
        // setter meets crossed bounds on the way.
        gauge.SetMaxValue(c.max);
        gauge.SetMinValue(c.min);
        gauge.SetProgress(c.progress);
        EXPECT_EQ(gauge.PercentDone(), c.percent);
    }
}

TEST(Gauge, BoundsAreCheckedExceptWhileLoading) {
    TNGauge gauge;
    // The limits come from the opposite bound: 99 is one below the maximum of 100, and the 1
    // further down is one above the minimum of 0.
    EXPECT_EQ(test::MessageOf<plat::EInvalidOperation>([&] { gauge.SetMinValue(101); }),
              QStringLiteral("Value must be between -2147483647 and 99"));
    EXPECT_EQ(test::MessageOf<plat::EInvalidOperation>([&] { gauge.SetMaxValue(-1); }),
              QStringLiteral("Value must be between 1 and 2147483647"));
    gauge.SetProgress(80);
    // Lowering the maximum pulls the progress of 80 down with it.
    gauge.SetMaxValue(60);
    EXPECT_EQ(gauge.Progress(), 60);
    gauge.SetMinValue(70 - 10);
    EXPECT_EQ(gauge.Progress(), 60);
    // While loading, a minimum of 500 is taken although the maximum is still 60, so the two may
    // arrive in either order.
    gauge.SetLoading(true);
    gauge.SetMinValue(500);
    gauge.SetMaxValue(1000);
    EXPECT_EQ(gauge.MinValue(), 500);
    EXPECT_EQ(gauge.MaxValue(), 1000);
}

// Counts the paints a gauge gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the gauge, which still paints.
        return false;
    }
};

TEST(Gauge, RepaintsOnlyWhenThePercentageChanges) {
    TNGauge gauge;
    gauge.SetMaxValue(1000);
    gauge.show();
    // The paint caused by show() has to be over before the filter starts to count.
    QApplication::processEvents();
    PaintCounter counter;
    gauge.installEventFilter(&counter);
    gauge.SetProgress(3); // still 0 %
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 0);
    // 10 of 1000 is 1 %, the first change of the percentage; the 11 reached below is still 1 %.
    gauge.SetProgress(10);
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 1);
    gauge.AddProgress(1); // always repaints
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 2);
    gauge.SetCaption(QString()); // also when unchanged
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, 3);
}

// Returns the same gauge so that a setter can be chained. Pure blue on white keeps filled and
// empty pixels apart.
TNGauge& Sized(TNGauge& gauge, int width, int height) {
    gauge.resize(width, height);
    gauge.SetForeColor(Qt::blue);
    gauge.SetBackColor(Qt::white);
    return gauge;
}

TEST(Gauge, HalfBarIsForeColourOnTheLeftWithTheBorderBlack) {
    TNGauge gauge;
    Sized(gauge, 101, 21).SetShowText(false);
    gauge.SetProgress(50);
    const QImage image = gauge.Render();
    EXPECT_EQ(image.pixelColor(0, 10), QColor(Qt::black)); // the single border
    EXPECT_EQ(image.pixelColor(10, 10), QColor(Qt::blue));
    // The middle of the 101 pixels is x = 50; 48 and 52 sit on either side of the fill's edge.
    EXPECT_EQ(image.pixelColor(48, 10), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(52, 10), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(99, 10), QColor(Qt::white));
    // The vertical bar grows from the bottom, so the lower sample is the filled one.
    gauge.SetGaugeKind(gkVerticalBar);
    const QImage vertical = gauge.Render();
    EXPECT_EQ(vertical.pixelColor(50, 2), QColor(Qt::white));
    EXPECT_EQ(vertical.pixelColor(50, 18), QColor(Qt::blue));
}

TEST(Gauge, CaptionIsDrawnInverted) {
    TNGauge gauge;
    Sized(gauge, 200, 40);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    gauge.setFont(font);
    gauge.SetProgress(50);
    const QImage plain = gauge.Render();
    // Full-block characters fill their cells, so the points sampled at x 60 and 140 lie inside
    // glyphs and not in gaps.
    gauge.SetCaption(QStringLiteral("██████████"));
    const QImage captioned = gauge.Render();
    int inverted = 0, otherwise = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x) {
            // The mask drops the alpha byte, so only colours are compared. XOR with 0xFFFFFF then
            // turns blue 0000FF into yellow FFFF00.
            const QRgb before = plain.pixel(x, y) & 0xFFFFFF;
            const QRgb after = captioned.pixel(x, y) & 0xFFFFFF;
            if (before == after)
                continue;
            (after == (before ^ 0xFFFFFF) ? inverted : otherwise)++;
        }
    EXPECT_GT(inverted, 500);
    // Over the blue half the text is yellow, over the white half black.
    EXPECT_EQ(captioned.pixelColor(60, 20), QColor(Qt::yellow));
    EXPECT_EQ(captioned.pixelColor(140, 20), QColor(Qt::black));
    EXPECT_LT(otherwise, inverted / 4); // only the glyphs' soft edges
}

TEST(Gauge, PieAndNeedleDrawNothingAtZero) {
    for (const TNGaugeKind kind : {gkPie, gkNeedle}) {
        SCOPED_TRACE(int(kind));
        TNGauge gauge;
        Sized(gauge, 80, 80).SetGaugeKind(kind);
        gauge.SetShowText(false);
        const QImage empty = gauge.Render();
        for (int y = 0; y < empty.height(); ++y)
            for (int x = 0; x < empty.width(); ++x)
                ASSERT_NE(empty.pixelColor(x, y), QColor(Qt::blue)) << x << "," << y;
        gauge.SetProgress(50);
        const QImage half = gauge.Render();
        int fore = 0;
        for (int y = 0; y < half.height(); ++y)
            for (int x = 0; x < half.width(); ++x)
                fore += half.pixelColor(x, y) == QColor(Qt::blue);
        // A half disc of radius 40 has about 2500 pixels, while a needle is a thin line; hence the
        // two limits.
        EXPECT_GT(fore, kind == gkPie ? 1000 : 20);
    }
}

TEST(Gauge, HalfPieFillsTheRightHalf) {
    TNGauge gauge;
    Sized(gauge, 81, 81).SetGaugeKind(gkPie);
    gauge.SetShowText(false);
    gauge.SetProgress(50);
    const QImage image = gauge.Render();
    // Both points lie 20 pixels from the centre at (40, 40), on its own row.
    EXPECT_EQ(image.pixelColor(60, 40), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(20, 40), QColor(Qt::white));
}

} // namespace
