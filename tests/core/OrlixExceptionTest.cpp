/*
 * Exercises the exception classes and assertion helpers of nux: value checks driven by flag bits,
 * the message-building constructors, the accessors that read any exception, and assertions tied to
 * a widget. Value checks read text with the separator in force for the process, so those tests
 * install format settings before they call. The widget tests share a fixture whose focus starts on
 * a neutral line edit, which makes any focus or selection change by an assertion visible after the
 * exception has been caught. Where the fields of an exception matter, it is caught by type and
 * inspected instead of just being expected.
 */
#include "core/OrlixException.h"

#include "core/NError.h"
#include "core/Utils.h"
#include "platform/FormatSettings.h"

#include "support/Printers.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using nux::EOrlixAssert;
using nux::EOrlixAssertCtrl;
using nux::EOrlixException;

// One row of the value-check table. The flags are a sum of bits, so a single row can ask for
// several checks at once.
struct CheckCase {
    const char* value; // written with '.', which the test turns into the separator in force
    qint32 flags;
    bool passes;
};

// Zero flags ask for no check, so even "abc" and an empty text pass, while the empty text fails
// once bit 1 is set. Under bit 2, 3.1415 scaled by 10000 is the whole number 31415 and passes, but
// 3.14159 gives 31415.9 and fails. Zero is the telling value for the sign checks: it passes 16 but
// fails 8 and 256.
const CheckCase checkCases[] = {
    {"12.5", 1 + 8, true},
    {"12.5", 4, false}, // not an integer
    {"0.00001", 2, false},
    {"3.1415", 2, true},
    {"3.14159", 2, false},
    {"-2.5", 1 + 2 + 32 + 64 + 256, true},
    {"1e30", 1, true},
    {"1e30", 2, false}, // beyond Int64 once scaled: the four-decimal test fails
    {"abc", 16, false}, // not a number fails every check
    {"abc", 0, true},
    {"", 0, true},
    {"", 1, false},
    {"0", 128 + 16 + 32, true},
    {"0", 256, false},
    {"0", 8, false},
    {"-5", 4 + 64, true},
    {"-5", 16, false},
    {"7", 1 + 2 + 4 + 8 + 16 + 256, true},
    {"7", 512, false},    // a bit without a check always fails
    {"7", 0x1000, false}, // above the checked bits, too
    {"12.0", 4, false},   // a float text is not an Int64 text
};

// Runs every row with the given separator. nux::Assert takes no settings argument, so the
// separator reaches it only through the scoped object, which must stay alive for the whole loop.
void runCheckTable(QChar separator) {
    plat::TFormatSettings settings = plat::TFormatSettings::Russian();
    settings.DecimalSeparator = separator;
    plat::TScopedFormatSettings scoped(settings);
    for (const CheckCase& c : checkCases) {
        QString value = QString::fromLatin1(c.value);
        value.replace(QLatin1Char('.'), separator);
        SCOPED_TRACE(value.toStdString() + " flags " + std::to_string(c.flags));
        try {
            nux::Assert(value, c.flags, QStringLiteral("bad value"));
            // Reached only when nothing was raised, so a row that should fail is reported here;
            // the handler covers the opposite mistake.
            EXPECT_TRUE(c.passes) << "no exception";
        } catch (const EOrlixAssert& e) {
            EXPECT_FALSE(c.passes) << "raised";
            // Each failing row sets a single bit, and that bit must come back as AssertType.
            // Assert receives no code or details, so these stay 0 and empty.
            EXPECT_EQ(e.AssertType(), c.flags);
            EXPECT_EQ(e.Message(), QStringLiteral("bad value"));
            EXPECT_EQ(e.ErrCode(), 0);
            EXPECT_EQ(e.Details(), QString());
        }
    }
}

TEST(OrlixAssert, FlagTableWithDecimalComma) {
    runCheckTable(QLatin1Char(','));
}
TEST(OrlixAssert, FlagTableWithDecimalPoint) {
    runCheckTable(QLatin1Char('.'));
}

TEST(OrlixAssert, OnlyTheProcessSeparatorMakesANumber) {
    plat::TFormatSettings settings = plat::TFormatSettings::Russian();
    settings.DecimalSeparator = QLatin1Char(',');
    plat::TScopedFormatSettings scoped(settings);
    // With a comma in force the point is no accepted alternative: "12.5" fails check 1 and "12,5"
    // passes. A parser that falls back to the point would break this.
    EXPECT_THROW(nux::Assert(QStringLiteral("12.5"), 1, QString()), EOrlixAssert);
    EXPECT_NO_THROW(nux::Assert(QStringLiteral("12,5"), 1, QString()));
}

TEST(OrlixAssert, ConditionForm) {
    EXPECT_NO_THROW(nux::Assert(true, QStringLiteral("unused")));
    try {
        nux::Assert(false, QStringLiteral("condition failed"));
        // FAIL records the failure and returns from the test, so a missing exception cannot slip
        // through as a pass.
        FAIL() << "no exception";
    } catch (const EOrlixAssert& e) {
        // The form that takes a condition has no flags to report, hence 0.
        EXPECT_EQ(e.AssertType(), 0);
        EXPECT_EQ(e.Message(), QStringLiteral("condition failed"));
        EXPECT_EQ(e.ClassName(), QStringLiteral("EOrlixAssert"));
        EXPECT_TRUE(e.InheritsFrom(u"EOrlixException"));
    }
}

TEST(OrlixException, ConstructorsSetCodeDetailsAndTime) {
    const plat::TDateTime before = plat::Now();
    const EOrlixException plain(QStringLiteral("m"), QStringLiteral("d"));
    const EOrlixException coded(42, QStringLiteral("m2"), QStringLiteral("d2"));
    const plat::TDateTime after = plat::Now();
    EXPECT_EQ(plain.Message(), QStringLiteral("m"));
    EXPECT_EQ(plain.Details(), QStringLiteral("d"));
    EXPECT_EQ(plain.ErrCode(), 0);
    EXPECT_EQ(coded.ErrCode(), 42);
    EXPECT_EQ(coded.Details(), QStringLiteral("d2"));
    // The clock readings around the two constructions bracket their time stamps. The comparisons
    // allow equality because the clock may not advance between such close calls.
    EXPECT_LE(before, plain.TimeStamp());
    EXPECT_LE(coded.TimeStamp(), after);
}

TEST(OrlixException, FormatFamilyKeepsTextOnBadArguments) {
    // Arguments that do not fit leave the pattern itself as the message: a text for %d, or one
    // argument for two %s. Raising a formatting error here would replace the error that was being
    // reported.
    EXPECT_EQ(EOrlixException::CreateFmt(QStringLiteral("%d items"), {QStringLiteral("x")}).Message(),
              QStringLiteral("%d items"));
    EXPECT_EQ(EOrlixException::CreateFmt(QStringLiteral("%s and %s"), {QStringLiteral("one")}).Message(),
              QStringLiteral("%s and %s"));
    EXPECT_EQ(EOrlixException::CreateFmt(QStringLiteral("%d items"), {3}).Message(),
              QStringLiteral("3 items"));

    const EOrlixException withDetails =
        EOrlixException::CreateFmt(QStringLiteral("%s!"), {QStringLiteral("a")}, QStringLiteral("det"));
    EXPECT_EQ(withDetails.Message(), QStringLiteral("a!"));
    EXPECT_EQ(withDetails.Details(), QStringLiteral("det"));
    EXPECT_EQ(withDetails.ErrCode(), 0);

    // The code comes first in this form. It must survive even when formatting falls back to the
    // pattern.
    const EOrlixException coded =
        EOrlixException::CreateFmt(7, QStringLiteral("%d"), {QStringLiteral("bad")});
    EXPECT_EQ(coded.ErrCode(), 7);
    EXPECT_EQ(coded.Message(), QStringLiteral("%d"));
    EXPECT_EQ(coded.Details(), QString());

    const EOrlixException full =
        EOrlixException::CreateFmt(8, QStringLiteral("n=%d"), {5}, QStringLiteral("more"));
    EXPECT_EQ(full.ErrCode(), 8);
    EXPECT_EQ(full.Message(), QStringLiteral("n=5"));
    EXPECT_EQ(full.Details(), QStringLiteral("more"));

    // The fallback returns the pattern uninterpreted, so the escaped percent sign stays doubled.
    EXPECT_EQ(nux::TryFormat(u"%d%%", {QStringLiteral("x")}), QStringLiteral("%d%%"));
    EXPECT_EQ(nux::TryFormat(u"%s", {QStringLiteral("x")}), QStringLiteral("x"));
}

TEST(OrlixException, ResourceFamily) {
    // Numbers must be registered before they are looked up. One that never was, such as 61999
    // below, gives an empty message instead of an error.
    nux::RegisterResourceString(61001, QStringLiteral("Строк: %d"));
    nux::RegisterResourceString(61002, QStringLiteral("Нет доступа"));
    const EOrlixException byNumber = EOrlixException::CreateRes(61002, QStringLiteral("d"));
    EXPECT_EQ(byNumber.Message(), QStringLiteral("Нет доступа"));
    EXPECT_EQ(byNumber.Details(), QStringLiteral("d"));
    EXPECT_EQ(EOrlixException::CreateRes(61999, QString()).Message(), QString());
    EXPECT_EQ(EOrlixException::CreateResFmt(61001, {12}, QString()).Message(), QStringLiteral("Строк: 12"));
    // The text is looked up first and formatted second, so a bad argument yields the registered
    // pattern, not an empty message.
    EXPECT_EQ(EOrlixException::CreateResFmt(61001, {QStringLiteral("x")}, QString()).Message(),
              QStringLiteral("Строк: %d"));

    static constexpr nux::TResStringRec SRecord = u"Запись %s";
    // CreateRes substitutes nothing and keeps the %s; CreateResFmt below fills it in.
    EXPECT_EQ(EOrlixException::CreateRes(SRecord, QStringLiteral("d")).Message(),
              QStringLiteral("Запись %s"));
    const EOrlixException formatted =
        EOrlixException::CreateResFmt(SRecord, {QStringLiteral("A")}, QStringLiteral("d"));
    EXPECT_EQ(formatted.Message(), QStringLiteral("Запись A"));
    EXPECT_EQ(formatted.Details(), QStringLiteral("d"));
}

TEST(OrlixErrorAccessors, MessageDetailsAndCallStackOfAnyException) {
    // Four unrelated kinds of exception go through the same accessors. An item that a kind does
    // not carry, and a null pointer, must both give an empty text.
    const EOrlixException orlix(QStringLiteral("m"), QStringLiteral("abc"));
    const nux::ENError server(QStringLiteral("server"), 5);
    const EOrlixAssert failed(1, QStringLiteral("assert"));
    const std::runtime_error foreign("foreign");

    EXPECT_EQ(nux::GetErrorMessage(nullptr), QString());
    EXPECT_EQ(nux::GetErrorMessage(&orlix), QStringLiteral("m"));
    EXPECT_EQ(nux::GetErrorMessage(&server), QStringLiteral("server"));
    EXPECT_EQ(nux::GetErrorMessage(&foreign), QStringLiteral("foreign"));

    EXPECT_EQ(nux::GetErrorDetails(&orlix), QStringLiteral("abc"));
    EXPECT_EQ(nux::GetErrorDetails(&server), QString());
    EXPECT_EQ(nux::GetErrorDetails(&failed), QString());
    EXPECT_EQ(nux::GetErrorDetails(&foreign), QString());
    EXPECT_EQ(nux::GetErrorDetails(nullptr), QString());

    const QString stack = nux::GetErrorCallStack(&orlix);
    // Only a minimum number of line breaks is required, since the frames themselves depend on the
    // build and platform.
    EXPECT_GE(stack.count(QStringLiteral("\r\n")), 2) << stack.toStdString();
    EXPECT_FALSE(nux::GetErrorCallStack(&failed).isEmpty());
    EXPECT_EQ(nux::GetErrorCallStack(&server), QString());
    EXPECT_EQ(nux::GetErrorCallStack(&foreign), QString());
    EXPECT_EQ(nux::GetErrorCallStack(nullptr), QString());

    // The clone must carry the stack of the original. A stack captured anew while cloning would
    // describe the wrong place.
    const std::unique_ptr<plat::Exception> kept = orlix.Clone();
    EXPECT_EQ(nux::GetErrorCallStack(kept.get()), stack);
    EXPECT_EQ(nux::GetErrorDetails(kept.get()), QStringLiteral("abc"));
}

// A window with a control that holds the focus, and the control under test.
class AssertCtrlTest : public testing::Test {
protected:
    // Gives the focus to a control that no test asserts on, so any later move is caused by
    // AssertCtrl. QWidget::focusWidget reports the focus child of the window even when the window
    // is not active, which keeps the tests independent of window activation.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(edit);
        layout->addWidget(plain);
        layout->addWidget(spin);
        edit->setText(QStringLiteral("12x5"));
        plain->setPlainText(QStringLiteral("line one\nline two"));
        spin->setValue(42);
        window.show();
        other->setFocus();
        ASSERT_EQ(window.focusWidget(), other);
    }

    QWidget window;
    // The controls are children of the window, which deletes them. They are declared after it
    // because their initialisers take its address.
    QLineEdit* other = new QLineEdit(&window);
    QLineEdit* edit = new QLineEdit(&window);
    QPlainTextEdit* plain = new QPlainTextEdit(&window);
    QSpinBox* spin = new QSpinBox(&window);
};

TEST_F(AssertCtrlTest, VisibleEditIsFocusedWithItsTextSelected) {
    try {
        nux::AssertCtrl(edit, edit->text(), 1, QStringLiteral("not a number"));
        FAIL() << "no exception";
    } catch (const EOrlixAssertCtrl& e) {
        EXPECT_EQ(e.AssertType(), 1);
        EXPECT_EQ(e.Control(), edit);
        EXPECT_EQ(e.Message(), QStringLiteral("not a number"));
    }
    // Focus and selection are changed before the exception leaves AssertCtrl, so both can be seen
    // once it has been handled.
    EXPECT_EQ(window.focusWidget(), edit);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("12x5"));
}

TEST_F(AssertCtrlTest, OtherTextControlsAreSelectedWhole) {
    EXPECT_THROW(nux::AssertCtrl(plain, false, QStringLiteral("m")), EOrlixAssertCtrl);
    EXPECT_EQ(window.focusWidget(), plain);
    // QTextCursor::selectedText returns the paragraph separator U+2029 where the text had a line
    // feed, so a comparison with "\n" would fail.
    EXPECT_EQ(plain->textCursor().selectedText(),
              QStringLiteral("line one") + QChar(0x2029) + QStringLiteral("line two"));

    // The checked text need not be the one displayed: "-1" fails check 8, yet the 42 in the spin
    // box is what gets selected.
    EXPECT_THROW(nux::AssertCtrl(spin, QStringLiteral("-1"), 8, QStringLiteral("m")), EOrlixAssertCtrl);
    EXPECT_EQ(window.focusWidget(), spin);
    // A spin box shows its text in an inner line edit, so the selection has to be read from there.
    EXPECT_EQ(spin->findChild<QLineEdit*>()->selectedText(), QStringLiteral("42"));
}

TEST_F(AssertCtrlTest, ControlThatCannotTakeFocusIsLeftAlone) {
    // Hidden, disabled and without a focus policy are three separate reasons to refuse the focus.
    // The exception must be raised for each, with the focus left on the other control.
    edit->hide();
    EXPECT_THROW(nux::AssertCtrl(edit, QStringLiteral("abc"), 16, QStringLiteral("m")), EOrlixAssertCtrl);
    EXPECT_EQ(window.focusWidget(), other);
    EXPECT_TRUE(edit->selectedText().isEmpty());

    plain->setEnabled(false);
    EXPECT_THROW(nux::AssertCtrl(plain, false, QStringLiteral("m")), EOrlixAssertCtrl);
    spin->setFocusPolicy(Qt::NoFocus);
    EXPECT_THROW(nux::AssertCtrl(spin, false, QStringLiteral("m")), EOrlixAssertCtrl);
    EXPECT_EQ(window.focusWidget(), other);

    try {
        // A null control is allowed: the assertion still raises and Control() reports null.
        nux::AssertCtrl(nullptr, false, QStringLiteral("no control"));
        FAIL() << "no exception";
    } catch (const EOrlixAssertCtrl& e) {
        EXPECT_EQ(e.Control(), nullptr);
        EXPECT_EQ(e.AssertType(), 0);
    }
}

TEST_F(AssertCtrlTest, PassingValueTouchesNothing) {
    // "5" meets both 4 and 8, so nothing is raised, and a passing check must not disturb what the
    // user is doing.
    EXPECT_NO_THROW(nux::AssertCtrl(edit, QStringLiteral("5"), 4 + 8, QStringLiteral("m")));
    EXPECT_NO_THROW(nux::AssertCtrl(edit, true, QStringLiteral("m")));
    EXPECT_EQ(window.focusWidget(), other);
    EXPECT_TRUE(edit->selectedText().isEmpty());
}

TEST(OrlixAssertCtrl, CloneKeepsFieldsAndControlIsNotOwned) {
    auto control = std::make_unique<QLineEdit>();
    const EOrlixAssertCtrl original(9, control.get(), QStringLiteral("m"));
    const std::unique_ptr<plat::Exception> copy = original.Clone();
    // The cast succeeds only if Clone kept the most derived type; a copy sliced to a base class
    // would give null.
    auto* e = dynamic_cast<EOrlixAssertCtrl*>(copy.get());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ClassName(), QStringLiteral("EOrlixAssertCtrl"));
    EXPECT_TRUE(e->InheritsFrom(u"EOrlixAssert"));
    EXPECT_EQ(e->AssertType(), 9);
    EXPECT_EQ(e->Control(), control.get());
    EXPECT_EQ(e->TimeStamp(), original.TimeStamp());

    // Destroys the control through its sole owner while the clone still exists. An exception that
    // owned the control too would delete it a second time.
    control.reset();
    EXPECT_EQ(e->Control(), nullptr); // a kept error never points at a destroyed control
}

} // namespace
