// Edit masks: the character types and the field part, the edit text and Text of a value,
// and the masked edit under real key events.
#include "platform/Mask.h"

#include "platform/FormatSettings.h"

#include "support/Printers.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace plat;

namespace {

QString u(const char* text) {
    return QString::fromUtf8(text);
}

TEST(EditMask, FieldPartGivesBlankAndSaveLiterals) {
    // The fields are the mask, the blank, and whether literals are saved; missing fields mean an
    // underscore and true. The escaped semicolon in 00\;0 is a literal, so that mask has no field
    // part and gets both defaults.
    const struct {
        const char* mask;
        char16_t blank;
        bool save;
    } cases[] = {
        {"99.99.9999;1;_", u'_', true}, {"000;0;*", u'*', false}, {"000", u'_', true},
        {"LL;0", u'_', false},          {"00\\;0", u'_', true},   {"0;1; ", u' ', true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(MaskGetMaskBlank(u(c.mask)), QChar(c.blank));
        EXPECT_EQ(MaskGetMaskSave(u(c.mask)), c.save);
    }
    // Positions count from 1. In \L0 position 2 is the L, which the backslash before it turns from
    // a letter place into a plain character.
    EXPECT_EQ(MaskGetCharType(u("\\L0"), 2), TMaskCharType::mcLiteral);
    EXPECT_EQ(MaskGetCharType(u("99/99"), 3), TMaskCharType::mcIntlLiteral);
    EXPECT_EQ(MaskGetCharType(u("0;1;_"), 2), TMaskCharType::mcFieldSeparator);
}

TEST(EditMask, TextAndEditTextFollowTheMask) {
    TScopedFormatSettings settings(TFormatSettings::Russian());
    // Each row goes both ways. In 5.3.17 the dot after 5 matches the next literal, so the rest of
    // the day stays blank and the result is 5_.3_.17__. With save 0, as in 000-000;0;*, the dash
    // is left out of the text and blanks turn into spaces.
    const struct {
        const char* mask;
        const char* text;
        const char* editText;
        const char* back; // Text of that edit text
    } cases[] = {
        {"99.99.9999;1;_", "", "__.__.____", "  .  .    "},
        {"99.99.9999;1;_", "  .  .    ", "__.__.____", "  .  .    "},
        {"99.99.9999;1;_", "05.03.2017", "05.03.2017", "05.03.2017"},
        {"99.99.9999;1;_", "31.12.", "31.12.____", "31.12.    "},
        {"99.99.9999;1;_", "5.3.17", "5_.3_.17__", "5 .3 .17  "},
        {"000-000;0;*", "123456", "123-456", "123456"},
        {"000-000;0;*", "12", "12*-***", "12    "},
        {">LL<ll", "abCD", "ABcd", "ABcd"},
        {">L<>l", "ab", "Ab", "Ab"},
        {"00:00", "1230", "12:30", "12:30"},
        {"00/00", "0103", "01.03", "01.03"}, // the date separator of the settings
        {"0_0", "12", "1 2", "1 2"},         // "_" is a blank shown as a space
        {"LL", "1a", "_a", " a"},            // a misfit leaves its place blank
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mask << " / " << c.text);
        const TEditMask mask(u(c.mask));
        EXPECT_EQ(mask.EditTextFromText(u(c.text)), u(c.editText));
        EXPECT_EQ(mask.TextFromEditText(u(c.editText)), u(c.back));
    }
    EXPECT_EQ(FormatMaskText(u("000-000;0;_"), u("123456")), u("123456"));
    EXPECT_EQ(FormatMaskText(u("000-000;1;_"), u("123456")), u("123-456"));
}

TEST(EditMask, ValidationNamesTheFirstUnfilledPlace) {
    int position = -1;
    EXPECT_TRUE(MaskValidate(u("00.00;1;_"), u("12.34"), position));
    // The place is counted from 0: in 12._4 the blank is the fourth character, so position becomes
    // 3.
    EXPECT_FALSE(MaskValidate(u("00.00;1;_"), u("12._4"), position));
    EXPECT_EQ(position, 3);
    // A 9 marks an optional digit, so blanks pass here, while 0 above needs one.
    EXPECT_TRUE(MaskValidate(u("99.99;1;_"), u("__.__"), position));
}

class MaskedEdit : public testing::Test {
protected:
    MaskedEdit() {
        // Set before OnChange is hooked up, so changes counts nothing from the preparation.
        edit.SetEditMask(u("99.99.9999;1;_"));
        edit.OnChange = [this](QObject*) { ++changes; };
        edit.show();
        edit.setFocus();
        QApplication::processEvents();
    }
    void type(const char* keys) { QTest::keyClicks(&edit, u(keys)); }

    // Declared before edit, so the settings are in place when edit is built and are destroyed
    // after it.
    TScopedFormatSettings settings{TFormatSettings::Russian()};
    TCustomMaskEdit edit;
    int changes = 0;
};

TEST_F(MaskedEdit, TypingOverwritesAndSkipsLiterals) {
    edit.SetSelStart(0);
    type("3112");
    EXPECT_EQ(edit.EditText(), u("31.12.____"));
    EXPECT_EQ(edit.Text(), u("31.12.    "));
    // The caret stands on what follows as a one-character selection.
    EXPECT_EQ(edit.SelStart(), 5);
    EXPECT_EQ(edit.SelLength(), 1);
    EXPECT_TRUE(edit.Modified());
    // The x fits no digit place and changes nothing; 2026 then lands behind the dot. Four digits
    // here and four before give the 8 changes counted below.
    type("x2026");
    EXPECT_EQ(edit.Text(), u("31.12.2026"));
    EXPECT_EQ(changes, 8);
}

TEST_F(MaskedEdit, DeletingLeavesBlanks) {
    edit.SetText(u("31.12.2026"));
    EXPECT_FALSE(edit.Modified());
    // The character before the caret is the dot at index 2; Backspace steps over it and blanks the
    // 1 at index 1.
    edit.SetSelStart(3);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.EditText(), u("3_.12.2026"));
    edit.SetSelStart(6);
    edit.SetSelLength(4);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.Text(), u("3 .12.    "));
    EXPECT_TRUE(edit.Modified());
}

TEST_F(MaskedEdit, PasteFillsInputPlacesAndMarksModified) {
    QApplication::clipboard()->setText(u("0103"));
    edit.SetSelStart(0);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.EditText(), u("01.03.____"));
    EXPECT_TRUE(edit.Modified());
}

TEST_F(MaskedEdit, ContextMenuPasteKeepsTheMask) {
    QApplication::clipboard()->setText(u("1203"));
    edit.SetSelStart(0);
    // Queued before the event is sent, because the menu runs its own event loop and sendEvent
    // returns once it has closed. The timer fires inside that loop and closes the menu.
    QTimer::singleShot(0, [] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QAction* paste = nullptr;
        for (QAction* action : menu->actions())
            if (action->text().startsWith(u("&Paste")))
                paste = action;
        ASSERT_NE(paste, nullptr);
        paste->trigger();
        menu->close();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), edit.mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(&edit, &event);
    EXPECT_EQ(edit.EditText(), u("12.03.____"));
    EXPECT_TRUE(edit.Modified());
}

TEST_F(MaskedEdit, MaskChangesKeepText) {
    edit.SetText(u("05.03.2017"));
    edit.SetEditMask(QString());
    EXPECT_EQ(edit.Text(), u("05.03.2017"));
    edit.SetEditMask(u("00.00.0000;1;_"));
    EXPECT_EQ(edit.EditText(), u("05.03.2017"));
    edit.SetText(u("05.03."));
    edit.SetModified(true);
    EXPECT_THROW(edit.ValidateEdit(), EDBEditError);
    // The caret goes to the first unfilled required place, index 6, where the year begins.
    EXPECT_EQ(edit.SelStart(), 6);
}

} // namespace
