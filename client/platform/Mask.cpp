#include "platform/Mask.h"

#include "platform/Application.h"
#include "platform/FormatSettings.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>

namespace plat {

namespace {

constexpr QChar MaskFieldSeparator = QLatin1Char(';');
constexpr QChar MaskLiteralDirective = QLatin1Char('\\');
constexpr QChar DefaultMaskBlank = QLatin1Char('_');
constexpr QChar MaskNoSave = QLatin1Char('0');
constexpr QChar MaskSpace = QLatin1Char('_');

bool IsAsciiDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Whether c may stand where the mask character asks for one, regardless of letter case.
bool FitsMaskChar(QChar maskChar, QChar c) {
    switch (maskChar.unicode()) {
    case u'L':
    case u'l':
        return c.isLetter();
    case u'A':
    case u'a':
        return c.isLetter() || IsAsciiDigit(c);
    case u'0':
    case u'9':
        return IsAsciiDigit(c);
    case u'#':
        return IsAsciiDigit(c) || c == QLatin1Char('+') || c == QLatin1Char('-');
    default:
        return c >= QLatin1Char(' ');
    }
}

// A required position left short of the value's end has no character of its kind.
bool FitsRequired(QChar maskChar, const QString& value, int position, QChar blank) {
    if (position > value.size())
        return false;
    const QChar c = value[position - 1];
    if (c == blank || (c == QLatin1Char(' ') && maskChar != QLatin1Char('C')))
        return false;
    return maskChar == QLatin1Char('C') || FitsMaskChar(maskChar, c);
}

} // namespace

TMaskCharType MaskGetCharType(const QString& mask, int offset) {
    const int length = int(mask.size());
    if (offset < 1 || offset > length)
        return TMaskCharType::mcNone;
    const auto at = [&](int o) { return mask[o - 1]; };
    const QChar c = at(offset);
    if (offset > 1 && at(offset - 1) == MaskLiteralDirective &&
        !(offset > 2 && at(offset - 2) == MaskLiteralDirective))
        return TMaskCharType::mcLiteral;
    const bool inFieldPart = length >= 4 && offset > length - 4;
    if (inFieldPart && c == MaskFieldSeparator)
        return TMaskCharType::mcFieldSeparator;
    if (inFieldPart && offset > 1 && at(offset - 1) == MaskFieldSeparator &&
        !(offset > 2 && at(offset - 2) == MaskLiteralDirective))
        return TMaskCharType::mcField;
    switch (c.unicode()) {
    case u':':
    case u'/':
        return TMaskCharType::mcIntlLiteral;
    case u'!':
    case u'>':
    case u'<':
    case u'\\':
        return TMaskCharType::mcDirective;
    case u'l':
    case u'a':
    case u'c':
    case u'9':
    case u'#':
        return TMaskCharType::mcMaskOpt;
    case u'L':
    case u'A':
    case u'C':
    case u'0':
        return TMaskCharType::mcMask;
    default:
        return TMaskCharType::mcLiteral;
    }
}

QChar MaskGetMaskBlank(const QString& mask) {
    const int length = int(mask.size());
    if (length >= 4 && MaskGetCharType(mask, length - 1) == TMaskCharType::mcFieldSeparator &&
        (MaskGetCharType(mask, length - 2) == TMaskCharType::mcField ||
         MaskGetCharType(mask, length - 3) == TMaskCharType::mcFieldSeparator))
        return mask[length - 1];
    return DefaultMaskBlank;
}

bool MaskGetMaskSave(const QString& mask) {
    const int length = int(mask.size());
    for (int offset = std::max(1, length - 3); offset < length; ++offset)
        if (MaskGetCharType(mask, offset) == TMaskCharType::mcFieldSeparator)
            return mask[offset] != MaskNoSave;
    return true;
}

bool MaskValidate(const QString& mask, const QString& value, int& position) {
    const QChar blank = MaskGetMaskBlank(mask);
    int p = 1;
    for (int offset = 1; offset <= mask.size(); ++offset) {
        switch (MaskGetCharType(mask, offset)) {
        case TMaskCharType::mcLiteral:
        case TMaskCharType::mcIntlLiteral:
        case TMaskCharType::mcMaskOpt:
            ++p;
            break;
        case TMaskCharType::mcMask:
            if (!value.isEmpty() && !FitsRequired(mask[offset - 1], value, p, blank)) {
                position = p - 1;
                return false;
            }
            ++p;
            break;
        default:
            break;
        }
    }
    return true;
}

// --- TEditMask ----------------------------------------------------------------------------

TEditMask::TEditMask(const QString& mask)
    : FBlank(MaskGetMaskBlank(mask)), FSaveLiterals(MaskGetMaskSave(mask)) {
    const TFormatSettings& settings = FormatSettings();
    int letterCase = 0;
    for (int offset = 1; offset <= mask.size(); ++offset) {
        const QChar c = mask[offset - 1];
        switch (MaskGetCharType(mask, offset)) {
        case TMaskCharType::mcDirective:
            if (c == QLatin1Char('>'))
                letterCase = 1;
            else if (c == QLatin1Char('<') && offset < mask.size() && mask[offset] == QLatin1Char('>')) {
                letterCase = 0;
                ++offset;
            } else if (c == QLatin1Char('<'))
                letterCase = 2;
            break;
        case TMaskCharType::mcLiteral:
            FSlots.push_back({c == MaskSpace ? QLatin1Char(' ') : c, true, 0});
            break;
        case TMaskCharType::mcIntlLiteral:
            FSlots.push_back(
                {c == QLatin1Char(':') ? settings.TimeSeparator : settings.DateSeparator, true, 0});
            break;
        case TMaskCharType::mcMask:
        case TMaskCharType::mcMaskOpt:
            FSlots.push_back({c, false, letterCase});
            break;
        default:
            break;
        }
    }
}

bool TEditMask::IsLiteral(int position) const {
    return position >= 0 && position < Length() && FSlots[size_t(position)].Literal;
}

QChar TEditMask::Accept(int position, QChar c) const {
    if (position < 0 || position >= Length())
        return {};
    const TSlot& slot = FSlots[size_t(position)];
    if (slot.Literal || !FitsMaskChar(slot.Char, c))
        return {};
    return slot.Case == 1 ? c.toUpper() : slot.Case == 2 ? c.toLower() : c;
}

int TEditMask::NextInput(int position) const {
    while (position < Length() && IsLiteral(position))
        ++position;
    return std::min(position, Length());
}

int TEditMask::PreviousInput(int position) const {
    --position;
    while (position >= 0 && IsLiteral(position))
        --position;
    return position;
}

QString TEditMask::EmptyEditText() const {
    QString result;
    result.reserve(Length());
    for (const TSlot& slot : FSlots)
        result += slot.Literal ? slot.Char : FBlank;
    return result;
}

QString TEditMask::EditTextFromText(const QString& text) const {
    QString result;
    result.reserve(Length());
    int next = 0;
    for (int position = 0; position < Length(); ++position) {
        const TSlot& slot = FSlots[size_t(position)];
        if (slot.Literal) {
            result += slot.Char;
            if (FSaveLiterals && next < text.size() && text[next] == slot.Char)
                ++next;
            continue;
        }
        const QChar c = next < text.size() ? text[next++] : QChar(QLatin1Char(' '));
        const QChar accepted = c == FBlank ? QChar() : Accept(position, c);
        result += accepted.isNull() || accepted == QLatin1Char(' ') ? FBlank : accepted;
    }
    return result;
}

QString TEditMask::TextFromEditText(const QString& editText) const {
    QString result;
    result.reserve(Length());
    for (int position = 0; position < Length(); ++position) {
        const TSlot& slot = FSlots[size_t(position)];
        if (slot.Literal) {
            if (FSaveLiterals)
                result += slot.Char;
            continue;
        }
        const QChar c = position < editText.size() ? editText[position] : FBlank;
        result += c == FBlank ? QChar(QLatin1Char(' ')) : c;
    }
    return result;
}

QString FormatMaskText(const QString& mask, const QString& value) {
    const TEditMask editMask(mask);
    return editMask.TextFromEditText(editMask.EditTextFromText(value));
}

// --- TCustomMaskEdit ----------------------------------------------------------------------

TCustomMaskEdit::TCustomMaskEdit(QWidget* parent) : QLineEdit(parent) {
    connect(this, &QLineEdit::textChanged, this, [this] { Change(); });
    connect(this, &QLineEdit::textEdited, this, [this] { FModified = true; });
}

void TCustomMaskEdit::SetEditMask(const QString& mask) {
    if (mask == FMaskText)
        return;
    const QString text = Text();
    const bool modified = FModified;
    FMaskText = mask;
    FMask = TEditMask(mask);
    setMaxLength(IsMasked() ? FMask.Length() : 32767);
    SetText(text);
    FModified = modified;
}

QString TCustomMaskEdit::Text() const {
    return IsMasked() ? FMask.TextFromEditText(QLineEdit::text()) : QLineEdit::text();
}

void TCustomMaskEdit::SetText(const QString& text) {
    SetEditText(IsMasked() ? FMask.EditTextFromText(text) : text);
}

void TCustomMaskEdit::SetEditText(const QString& text) {
    // The same text again keeps the caret where the user has it.
    if (text != QLineEdit::text())
        setText(text);
    FModified = false;
}

void TCustomMaskEdit::SetTabStop(bool value) {
    setFocusPolicy(value ? Qt::StrongFocus : Qt::ClickFocus);
}

int TCustomMaskEdit::SelStart() const {
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

void TCustomMaskEdit::SetSelStart(int value) {
    setCursorPosition(std::max(0, value));
}

int TCustomMaskEdit::SelLength() const {
    return hasSelectedText() ? int(selectedText().size()) : 0;
}

void TCustomMaskEdit::SetSelLength(int value) {
    const int start = SelStart();
    if (value > 0)
        setSelection(start, value);
    else
        setCursorPosition(start);
}

void TCustomMaskEdit::ValidateEdit() {
    int position = 0;
    if (IsMasked() && FModified && !MaskValidate(FMaskText, EditText(), position)) {
        setCursorPosition(position);
        CheckCursor();
        throw EDBEditError(SMaskEditErr.toString());
    }
}

void TCustomMaskEdit::CheckCursor() {
    if (IsMasked() && !hasSelectedText() && cursorPosition() < EditText().size())
        setSelection(cursorPosition(), 1);
}

void TCustomMaskEdit::Change() {
    if (OnChange)
        OnChange(this);
}

void TCustomMaskEdit::Click() {
    if (OnClick)
        OnClick(this);
}

void TCustomMaskEdit::DoEnter() {
    if (OnEnter)
        OnEnter(this);
    if (FAutoSelect && !(FFocusByMouse && !ReadOnly()))
        selectAll();
    CheckCursor();
}

void TCustomMaskEdit::DoExit() {
    if (OnExit)
        OnExit(this);
}

void TCustomMaskEdit::KeyDown(int&, Qt::KeyboardModifiers) {}

void TCustomMaskEdit::KeyPress(QChar&) {}

void TCustomMaskEdit::focusInEvent(QFocusEvent* event) {
    FFocusByMouse = event->reason() == Qt::MouseFocusReason;
    QLineEdit::focusInEvent(event);
    if (!FEntered) {
        FEntered = true;
        DoEnter();
    }
}

void TCustomMaskEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A popup or another window taking the focus leaves the control active on its form.
    if (FInExit || !FEntered || event->reason() == Qt::PopupFocusReason ||
        event->reason() == Qt::ActiveWindowFocusReason)
        return;
    try {
        DoExit();
        FEntered = false;
    } catch (const std::exception& e) {
        FInExit = true;
        setFocus(Qt::OtherFocusReason);
        FInExit = false;
        HandleException(e);
    }
}

namespace {

// The character the platform's key-press event carries for the key, or a null character.
QChar KeyChar(const QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Backspace)
        return QChar(8);
    if (key == Qt::Key_Escape)
        return QChar(27);
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return QChar(key - Qt::Key_A + 1);
    const QString text = event->text();
    if (text.size() == 1 && text[0] >= QLatin1Char(' ') && text[0] != QChar(127))
        return text[0];
    return {};
}

} // namespace

void TCustomMaskEdit::keyPressEvent(QKeyEvent* event) {
    int key = event->key();
    KeyDown(key, event->modifiers());
    if (key == 0) {
        event->accept();
        return;
    }
    QChar c = KeyChar(event);
    if (!c.isNull()) {
        const QChar typed = c;
        KeyPress(c);
        if (c.isNull()) {
            event->accept();
            return;
        }
        if (IsMasked() && c != QChar(27)) {
            if (c >= QLatin1Char(' ') || c == QChar(8) || c == QChar(22) || c == QChar(24)) {
                MaskedKeyPress(c);
                event->accept();
                return;
            }
        } else if (c != typed && c >= QLatin1Char(' ') && !isReadOnly()) {
            insert(QString(c));
            FModified = true;
            event->accept();
            return;
        }
    }
    if (IsMasked() && key == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
        maskedDelete(false);
        event->accept();
        return;
    }
    if (IsMasked() && key == Qt::Key_Insert && event->modifiers() == Qt::ShiftModifier) {
        maskedPaste();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
    if (IsMasked())
        CheckCursor();
}

void TCustomMaskEdit::contextMenuEvent(QContextMenuEvent* event) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    // The menu's cut, paste and delete go through the control's own editing, so that the
    // mask holds and a bound control starts editing first.
    // The standard items are known by their text, in whatever language Qt speaks.
    const auto rewire = [&](const char* text, std::function<void()> action) {
        const QString wanted = QCoreApplication::translate("QLineEdit", text);
        for (QAction* item : menu->actions())
            if (item->text().section(QLatin1Char('\t'), 0, 0) == wanted) {
                item->disconnect();
                connect(item, &QAction::triggered, this, action);
            }
    };
    rewire("&Paste", [this] {
        if (!EditCanModify())
            return;
        if (IsMasked())
            maskedPaste();
        else
            paste();
    });
    rewire("Cu&t", [this] {
        if (!EditCanModify())
            return;
        copy();
        if (IsMasked())
            maskedDelete(false);
        else
            del();
    });
    rewire("Delete", [this] {
        if (!EditCanModify())
            return;
        if (IsMasked())
            maskedDelete(false);
        else
            del();
    });
    menu->exec(event->globalPos());
}

void TCustomMaskEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (IsMasked())
        CheckCursor();
}

void TCustomMaskEdit::MaskedKeyPress(QChar key) {
    if (key == QChar(8) || key == QChar(24)) {
        if (key == QChar(24))
            copy();
        maskedDelete(key == QChar(8));
        return;
    }
    if (key == QChar(22)) {
        maskedPaste();
        return;
    }
    if (isReadOnly() || !EditCanModify())
        return;
    QString editText = EditText();
    int position = SelStart();
    if (SelLength() > 1)
        deleteSelection(editText, position, SelLength());
    position = FMask.NextInput(position);
    const QChar accepted = FMask.Accept(position, key);
    if (accepted.isNull())
        return;
    editText[position] = accepted;
    // The caret stops on a literal that follows; the next character skips it.
    replaceEditText(editText, position + 1);
}

void TCustomMaskEdit::replaceEditText(const QString& editText, int caret) {
    if (editText != EditText()) {
        setText(editText);
        FModified = true;
    }
    setCursorPosition(std::min(caret, int(editText.size())));
    CheckCursor();
}

void TCustomMaskEdit::deleteSelection(QString& editText, int from, int length) const {
    for (int position = from; position < from + length && position < editText.size(); ++position)
        if (!FMask.IsLiteral(position))
            editText[position] = FMask.Blank();
}

void TCustomMaskEdit::maskedDelete(bool backwards) {
    if (isReadOnly() || !EditCanModify())
        return;
    QString editText = EditText();
    int start = SelStart();
    const int length = SelLength();
    if (length > 1 || (length == 1 && !backwards)) {
        deleteSelection(editText, start, length);
    } else if (backwards) {
        start = FMask.PreviousInput(start);
        if (start < 0)
            return;
        deleteSelection(editText, start, 1);
    } else {
        deleteSelection(editText, start, 1);
    }
    replaceEditText(editText, start);
}

void TCustomMaskEdit::maskedPaste() {
    if (isReadOnly() || !EditCanModify())
        return;
    const QString pasted = QGuiApplication::clipboard()->text();
    QString editText = EditText();
    int position = SelStart();
    if (SelLength() > 0)
        deleteSelection(editText, position, SelLength());
    for (const QChar c : pasted) {
        position = FMask.NextInput(position);
        const QChar accepted = FMask.Accept(position, c);
        if (accepted.isNull())
            break;
        editText[position] = accepted;
        ++position;
    }
    replaceEditText(editText, position);
}

} // namespace plat
