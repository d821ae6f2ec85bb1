// Form geometry in the registry: what is written, how a load scales it by the text height,
// which parameter sets move or size the form, and the design-geometry cache.
#include "core/FormParams.h"
#include "core/NSettings.h"

#include "support/Printers.h"

#include "platform/Registry.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <gtest/gtest.h>

using namespace nux;

namespace {

// A form with one named child, on which the geometry tests run. The class name matters: the
// registry key is the name without its leading T, so TMainForm is stored under MainForm. Renaming
// the class breaks each test that opens that key.
class TMainForm : public QWidget {
public:
    TMainForm() {
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels keeps the text height from following the resolution of the screen.
        font.setPixelSize(13);
        setFont(font);
        setGeometry(100, 80, 400, 300);
        // The label is a member with an initializer, so it already exists here. The cached design
        // geometry identifies controls by this object name.
        label->setObjectName(QStringLiteral("Label1"));
        label->setGeometry(10, 10, 80, 20);
    }
    QLabel* label = new QLabel(QStringLiteral("Сумма"), this);
};

class FormGeometry : public testing::Test {
protected:
    // Writes the values into the form's key, -1 leaving a value out.
    void store(int textHeight, int width, int height, int left, int top, int state = 0) {
        plat::TRegistry registry;
        // The true argument lets the key be created when it does not exist yet. A failed assertion
        // leaves only this helper, not the test that called it.
        ASSERT_TRUE(registry.OpenKey(RegFormsPath + QStringLiteral("MainForm"), true));
        // Because -1 means absent, a real coordinate of -1 cannot be stored through this helper.
        const auto put = [&](const char* name, int value) {
            if (value != -1)
                registry.WriteInteger(QString::fromLatin1(name), value);
        };
        put("TextHeight", textHeight);
        put("Width", width);
        put("Height", height);
        put("Left", left);
        put("Top", top);
        put("WindowState", state);
    }

    // Members are built in declaration order, so the hive is in place before the form exists and
    // is destroyed after it.
    plat::TScopedRegistryHive hive;
    TMainForm form;
};

TEST(FormGeometryScaling, MultiplyDivideRoundsHalvesAwayFromZero) {
    // 400 * 16 / 13 is 492.3 and gives 492. The halves go outward: 7 / 2 = 3.5 gives 4, and -15 /
    // 2 = -7.5 gives -8. A zero divisor and an overflow both give -1, which a caller cannot tell
    // from a true result of -1.
    EXPECT_EQ(MulDiv(400, 16, 13), 492);
    EXPECT_EQ(MulDiv(300, 16, 13), 369);
    EXPECT_EQ(MulDiv(7, 1, 2), 4);
    EXPECT_EQ(MulDiv(-5, 3, 2), -8);
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(2000000000, 4, 2), -1); // no room in 32 bits
}

TEST_F(FormGeometry, SaveWritesClientSizeAndPositionUnderTheClassKey) {
    EXPECT_EQ(FormKey(&form), QStringLiteral("MainForm"));
    SaveFormParams(&form, fpSize | fpPosition);
    plat::TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(RegFormsPath + QStringLiteral("MainForm")));
    // The text height is stored next to the geometry because a later load needs it to work out the
    // scale.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("TextHeight")), FormTextHeight(&form));
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("WindowState")), 0);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Width")), 400);
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Height")), 300);
    // The position is that of the outer frame, whereas width and height are those of the client
    // area without the frame.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Left")), form.frameGeometry().left());
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("Top")), form.frameGeometry().top());

    // A third argument replaces the key derived from the class. With fpSize alone no position is
    // written, so Left must be absent and not zero.
    SaveFormParams(&form, fpSize, QStringLiteral("Other"));
    ASSERT_TRUE(registry.OpenKeyReadOnly(RegFormsPath + QStringLiteral("Other")));
    EXPECT_TRUE(registry.ValueExists(QStringLiteral("Width")));
    EXPECT_FALSE(registry.ValueExists(QStringLiteral("Left")));
}

TEST_F(FormGeometry, MinimizedIsSavedAsNormal) {
    form.show();
    form.setWindowState(Qt::WindowMinimized);
    SaveFormParams(&form, fpSize);
    plat::TRegistry registry;
    ASSERT_TRUE(registry.OpenKeyReadOnly(RegFormsPath + QStringLiteral("MainForm")));
    // State 0 is normal, so a form closed while minimized does not come back minimized.
    EXPECT_EQ(registry.ReadInteger(QStringLiteral("WindowState")), 0);
}

TEST_F(FormGeometry, LoadScalesByTheTextHeight) {
    const int current = FormTextHeight(&form);
    // The stored text height is twice the current one, so each value is halved on load: 800 x 600
    // becomes 400 x 300, and the position 200, 120 becomes 100, 60.
    store(2 * current, 800, 600, 200, 120);
    ASSERT_TRUE(LoadFormParams(&form, fpSize | fpPosition, false));
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_EQ(form.pos(), QPoint(100, 60));
    EXPECT_TRUE(form.isVisible());
}

TEST_F(FormGeometry, OnlyThreeParameterSetsMoveOrSizeTheForm) {
    const int current = FormTextHeight(&form);
    const struct {
        TFormParams params;
        QSize size;
        bool moved;
    } cases[] = {
        {fpSize, {250, 150}, false},
        {fpPosition, {400, 300}, true},
        {fpSize | fpPosition, {250, 150}, true},
        {fpSize | fpControls, {400, 300}, false},
    };
    // The current text height makes the scale 1, so the form must show exactly the stored numbers.
    // Adding fpControls to fpSize leaves the size alone, as the last case shows.
    store(current, 250, 150, 30, 40, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        // Each case starts hidden and at the design geometry, so neither visibility nor size can
        // carry over from the case before.
        form.hide();
        form.setGeometry(100, 80, 400, 300);
        ASSERT_TRUE(LoadFormParams(&form, c.params, false));
        EXPECT_EQ(form.size(), c.size);
        if (c.moved)
            EXPECT_EQ(form.pos(), QPoint(30, 40)); // the outer position
        else
            EXPECT_EQ(form.geometry().topLeft(), QPoint(100, 80));
        EXPECT_TRUE(form.isVisible()); // shown whatever the set
    }
}

TEST_F(FormGeometry, MissingKeyOrPositionCentresOnTheDesktop) {
    // Without a key the load returns false and leaves the form hidden, yet it still moves the form
    // to the centre.
    EXPECT_FALSE(LoadFormParams(&form, fpPosition, false));
    EXPECT_FALSE(form.isVisible());
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QPoint centred(desktop.left() + (desktop.width() - 400) / 2,
                         desktop.top() + (desktop.height() - 300) / 2);
    EXPECT_EQ(form.pos(), centred);
    // The form is moved away first, so the second centring is seen to happen.
    form.move(0, 0);
    // Left is missing here, so Top = 50 is not used alone: half a position counts as none.
    store(FormTextHeight(&form), 400, 300, -1, 50);
    EXPECT_TRUE(LoadFormParams(&form, fpPosition, false));
    EXPECT_EQ(form.pos(), centred);
}

TEST_F(FormGeometry, APositionOffEveryScreenComesBackOntoThePrimaryOne) {
    store(FormTextHeight(&form), 400, 300, 5000, -3000);
    ASSERT_TRUE(LoadFormParams(&form, fpPosition, false));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(form.frameGeometry()))
        << form.frameGeometry().x() << "," << form.frameGeometry().y();
    // Each axis is pulled back to the edge it overshot: 5000 is too far right and ends at the
    // right edge, and -3000 is too high and ends at the top. The frame is measured, so the title
    // bar stays reachable too.
    EXPECT_EQ(form.frameGeometry().right(), area.right());
    EXPECT_EQ(form.frameGeometry().top(), area.top());
}

TEST_F(FormGeometry, MaximizedStateIsRestored) {
    // State 2 stands for maximized.
    store(FormTextHeight(&form), 400, 300, 10, 10, 2);
    ASSERT_TRUE(LoadFormParams(&form, fpSize, false));
    EXPECT_TRUE(form.isMaximized());
}

TEST_F(FormGeometry, DesignGeometryIsCachedAndRestored) {
    // The true argument caches the geometry the form has now. That happens even though the key
    // does not exist and the result is false. The cache ignores case in its keys, so "design" and
    // "DESIGN" below find the same entry.
    EXPECT_FALSE(LoadFormParams(&form, fpSize, true, QStringLiteral("Design")));
    const std::optional<TFormState> cached = CachedFormState(QStringLiteral("design"));
    ASSERT_TRUE(cached.has_value());
    EXPECT_EQ(cached->Width, 400);
    ASSERT_EQ(cached->Controls.size(), 1u);
    EXPECT_EQ(cached->Controls[0].Name, QStringLiteral("Label1"));

    form.setGeometry(10, 10, 200, 100);
    form.label->setGeometry(50, 50, 30, 10);
    // With fpControls only the label returns to its cached place, while the form keeps its changed
    // size.
    RestoreFormParams(&form, fpControls, QStringLiteral("DESIGN"));
    EXPECT_EQ(form.label->geometry(), QRect(10, 10, 80, 20));
    EXPECT_EQ(form.geometry(), QRect(10, 10, 200, 100)); // the form itself stays

    RestoreFormParams(&form, fpSize, QStringLiteral("Design"));
    EXPECT_EQ(form.size(), QSize(400, 300));
    EXPECT_EQ(form.pos(), QPoint(10, 10));

    // When the position is restored with the size, the form is centred on the desktop and does not
    // return to its design position of 100, 80. The cached Left then holds the centred value.
    RestoreFormParams(&form, fpSize | fpPosition, QStringLiteral("Design"));
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(form.x(), desktop.left() + (desktop.width() - 400) / 2);
    EXPECT_EQ(CachedFormState(QStringLiteral("Design"))->Left, form.x());
}

} // namespace
