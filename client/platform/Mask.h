#pragma once

// The platform's edit masks and its masked edit.
//
// A mask is "characters[;save-literals[;blank]]". Mask characters: L letter, l optional
// letter, A letter or digit, a optional, C any character, c optional, 0 digit, 9 optional
// digit, # optional digit, "+" or "-"; directives: ! (kept, no effect on the text here), >
// upper case from here, < lower case, <> no case change, \ the next character is literal;
// ":" and "/" stand for the time and date separators; "_" is a blank shown as a space;
// anything else is a literal. Save-literals "0" drops the literals from Text. The blank
// (default "_") marks an empty position in EditText; Text shows it as a space.
//
// Unlike Qt's input masks, 9 is the optional digit and 0 the required one, and Text keeps
// every position: "99.99.9999;1;_" with nothing typed reads "  .  .    ".

#include "platform/Exceptions.h"

#include <QLineEdit>
#include <QString>

#include <functional>
#include <vector>

namespace plat {

PLAT_DECLARE_EXCEPTION(EDBEditError, Exception)

enum class TMaskCharType {
    mcNone,
    mcLiteral,
    mcIntlLiteral,
    mcDirective,
    mcMask,
    mcMaskOpt,
    mcFieldSeparator,
    mcField
};

// The type of the mask character at the 1-based offset: the field part can only lie in the
// last four characters, and a character after an unescaped backslash is always literal.
TMaskCharType MaskGetCharType(const QString& mask, int offset);
// The blank character: the last one when the save-literals field stands before it.
QChar MaskGetMaskBlank(const QString& mask);
// False only when the save-literals field is "0".
bool MaskGetMaskSave(const QString& mask);

// Required positions of the value against the mask, from its first position on: a blank
// (the mask's, or a space where the mask character is not "C") fails, "L" needs a letter,
// "A" a letter or digit, "0" a digit, "#" a digit, "+" or "-". An empty value passes. On a
// failure position is the 0-based place of the failing character.
bool MaskValidate(const QString& mask, const QString& value, int& position);

// A mask compiled to one slot per character of the edit text.
class TEditMask {
public:
    TEditMask() = default;
    explicit TEditMask(const QString& mask);

    bool IsEmpty() const { return FSlots.empty(); }
    int Length() const { return int(FSlots.size()); }
    QChar Blank() const { return FBlank; }
    bool SaveLiterals() const { return FSaveLiterals; }
    bool IsLiteral(int position) const;
    // The character as it goes in at the position (case directives applied), or a null
    // character when the position does not take it.
    QChar Accept(int position, QChar c) const;
    // The first input position at or after position (Length() when none), and the last one
    // before it (-1 when none).
    int NextInput(int position) const;
    int PreviousInput(int position) const;

    // The edit text with nothing typed: literals and blanks.
    QString EmptyEditText() const;
    // Text with literals (save-literals) or without them, into the edit text: each input
    // position takes the next character that fits it, a space or a misfit leaves it blank,
    // and with literals a character equal to the slot's literal is taken as that literal.
    QString EditTextFromText(const QString& text) const;
    // The edit text as Text: blanks become spaces, literals stay only with save-literals.
    QString TextFromEditText(const QString& editText) const;

private:
    struct TSlot {
        QChar Char; // the literal, or the mask character of an input position
        bool Literal = false;
        int Case = 0; // 1 upper, 2 lower
    };
    std::vector<TSlot> FSlots;
    QChar FBlank = QLatin1Char('_');
    bool FSaveLiterals = true;
};

// The text of value laid out by the mask, as the masked edit would show it in Text.
QString FormatMaskText(const QString& mask, const QString& value);

// The platform's masked edit. Without a mask it is a plain line edit. With one, typing
// overwrites the input positions and skips the literals, the caret stands on a one-character
// selection, deleting leaves blanks, and Text/EditText follow the mask.
class TCustomMaskEdit : public QLineEdit {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    explicit TCustomMaskEdit(QWidget* parent = nullptr);

    const QString& EditMask() const { return FMaskText; }
    // Keeps Text across the change of mask.
    void SetEditMask(const QString& mask);
    bool IsMasked() const { return !FMask.IsEmpty(); }

    QString Text() const;
    // Clears Modified, as the platform's set-text does.
    void SetText(const QString& text);
    QString EditText() const { return QLineEdit::text(); }
    void SetEditText(const QString& text);

    bool Modified() const { return FModified; }
    void SetModified(bool value) { FModified = value; }
    bool ReadOnly() const { return isReadOnly(); }
    bool AutoSelect() const { return FAutoSelect; }
    void SetAutoSelect(bool value) { FAutoSelect = value; }
    bool TabStop() const { return focusPolicy() & Qt::TabFocus; }
    void SetTabStop(bool value);

    int SelStart() const;
    void SetSelStart(int value);
    int SelLength() const;
    void SetSelLength(int value);
    void SelectAll() { selectAll(); }

    // Raises EDBEditError (the platform's text) when a required position is unfilled, with
    // the caret put on it.
    void ValidateEdit();
    // On a masked edit without selection, selects the character at the caret.
    void CheckCursor();

    TNotifyEvent OnChange;
    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    static constexpr QStringView SMaskEditErr = u"Invalid input value.  Use escape key to abandon changes";

protected:
    // The platform's hooks. Change runs on every change of the text; DoEnter and DoExit
    // when the control becomes and stops being its form's active control (an exception from DoExit brings the
    // focus back and goes to the application's handler); KeyDown before a key is handled, KeyPress for a
    // character (a null key is consumed).
    virtual void Change();
    virtual void Click();
    virtual void DoEnter();
    virtual void DoExit();
    virtual void KeyDown(int& key, Qt::KeyboardModifiers shift);
    virtual void KeyPress(QChar& key);
    // The masked edit's own character handling.
    void MaskedKeyPress(QChar key);
    virtual bool EditCanModify() { return true; }

    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

    // Whether the left button was down when the focus came (DoEnter's auto-select rule).
    bool FocusByMouse() const { return FFocusByMouse; }
    // Between DoEnter and DoExit: the control is its form's active control, whether or not
    // its window or a popup has the focus at the moment.
    bool Entered() const { return FEntered; }

private:
    void replaceEditText(const QString& editText, int caret);
    void deleteSelection(QString& editText, int from, int length) const;
    void maskedDelete(bool backwards);
    void maskedPaste();

    QString FMaskText;
    TEditMask FMask;
    bool FModified = false;
    bool FAutoSelect = true;
    bool FFocusByMouse = false;
    bool FInExit = false;
    bool FEntered = false;
};

} // namespace plat
