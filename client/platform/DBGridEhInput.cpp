// The grid's keys, its in-place editor and its in-place incremental search.

#include "platform/DBGridEh.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace plat {

// --- keys ---------------------------------------------------------------------------------------

void TDBGridEh::keyPressEvent(QKeyEvent* event) {
    if (FSearching && searchKey(event))
        return;
    // DefaultKeyDown rebuilds the event for the table view from FKeyEvent, so it is set only while
    // KeyDown runs and is null for a KeyDown called from elsewhere.
    FKeyEvent = event;
    // 0 means consumed: a key event that carries only text has no key.
    int key = event->key() != 0 ? event->key() : int(Qt::Key_unknown);
    KeyDown(key, event->modifiers());
    FKeyEvent = nullptr;
    if (key == 0)
        return;
    const QString text = event->text();
    QChar typed = text.isEmpty() ? QChar() : text.at(0);
    if (typed.unicode() < 0x20 || event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier)) {
        // A key the grid has no use for goes on to the window (Enter to its default button).
        event->ignore();
        return;
    }
    KeyPress(typed);
}

void TDBGridEh::KeyDown(int& key, Qt::KeyboardModifiers modifiers) {
    DefaultKeyDown(key, modifiers);
}

// Handles the keys the grid itself knows and reports through key: 0 for used, unchanged for a key
// that keyPressEvent should go on with.
void TDBGridEh::DefaultKeyDown(int& key, Qt::KeyboardModifiers modifiers) {
    const QKeyCombination combination(modifiers & ~Qt::KeypadModifier, Qt::Key(key));
    if (combination == DBGridEhInplaceSearchKey && FOptionsEh.Contains(dghIncSearch)) {
        StartInplaceSearch(QString());
        key = 0;
        return;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F2:
        if (!EditorMode() && FOptions.Contains(dgEditing) && CanEditShow()) {
            SetEditorMode(true);
            key = 0;
        }
        return;
    case Qt::Key_Escape:
        // Esc is used up only if there is an edit or insert to cancel; in other states it is left
        // for the window, for example to close a dialog.
        if (TDataSet* dataSet = DataSet();
            dataSet && (dataSet->State() == dsEdit || dataSet->State() == dsInsert)) {
            dataSet->Cancel();
            key = 0;
        }
        return;
    case Qt::Key_Delete:
        if (modifiers.testFlag(Qt::ControlModifier)) {
            DeleteCurrentRow();
            key = 0;
        }
        return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!FOptions.Contains(dgTabs))
            return;
        [[fallthrough]];
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (FKeyEvent) {
            // The copy carries key and modifiers as passed in, and an ignore() by the base class
            // marks the copy, not the original event.
            QKeyEvent copy(QEvent::KeyPress, key, modifiers, FKeyEvent->text());
            QTableView::keyPressEvent(&copy);
        }
        key = 0;
        return;
    default:
        return;
    }
}

void TDBGridEh::DeleteCurrentRow() {
    TDataSet* dataSet = DataSet();
    if (!DataLinkActive() || !dataSet || dataSet->IsEmpty() || !dataSet->CanModify() ||
        !FAllowedOperations.Contains(alopDeleteEh))
        return;
    if (FOptions.Contains(dgConfirmDelete) &&
        MessageBox(SDeleteRecordQuestion.toString(), SConfirmCaption.toString(),
                   MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The pending text is dropped first; kept, it could be written to the record that becomes
    // current after the deletion.
    closeEditor(false);
    dataSet->Delete();
}

// Opens the editor with the typed character in place of the cell's text. A null key afterwards
// tells the caller that the character was used.
void TDBGridEh::KeyPress(QChar& key) {
    if (!EditorMode() && FOptions.Contains(dgEditing) && CanEditShow()) {
        ShowEditorWithText(QString(key));
        key = QChar();
    }
}

// --- in-place editing ---------------------------------------------------------------------------

bool TDBGridEh::CanEditShow() {
    TField* field = SelectedField();
    const TColumnEh* column = SelectedIndex() >= 0 ? (*FColumns)[SelectedIndex()] : nullptr;
    return FOptions.Contains(dgEditing) && DataLink().Active() && field && field->CanModify() && column &&
           !column->ReadOnly() && !FOptions.Contains(dgRowSelect);
}

// Accepts every character as it is. eventFilter takes false or a nulled key as a refusal and a
// changed key as the character to insert instead.
bool TDBGridEh::CanEditAcceptKey(QChar&) {
    return true;
}

bool TDBGridEh::EditorMode() const {
    return !FEditor.isNull();
}

QLineEdit* TDBGridEh::InplaceEditor() const {
    return FEditor.data();
}

// Opening is quietly refused where CanEditShow says no, so callers have to look at FEditor or
// EditorMode afterwards. Closing this way commits the text.
void TDBGridEh::SetEditorMode(bool value) {
    if (value == EditorMode())
        return;
    if (!value) {
        closeEditor(true);
        return;
    }
    if (!CanEditShow())
        return;
    TField* field = SelectedField();
    auto* editor = new QLineEdit(viewport());
    editor->setFrame(false);
    editor->setAlignment(ColumnOfSection(currentIndex().column())->CellAlignment() | Qt::AlignVCenter);
    FEditText = field ? field->Text() : QString();
    FEditModified = false;
    editor->setText(FEditText);
    // textEdited comes from the user's typing and not from setText, so code that calls setText
    // keeps FEditText and FEditModified up to date itself.
    connect(editor, &QLineEdit::textEdited, this, [this](const QString& text) {
        FEditText = text;
        FEditModified = true;
    });
    editor->installEventFilter(this);
    FEditor = editor;
    placeEditor();
    editor->show();
    editor->setFocus(Qt::OtherFocusReason);
    editor->selectAll();
}

// Also works with an editor already open: SetEditorMode then returns at once and the text is
// replaced. The cursor goes to the end so that the next character follows the first.
void TDBGridEh::ShowEditorWithText(const QString& text) {
    SetEditorMode(true);
    if (!FEditor)
        return;
    FEditor->setText(text);
    FEditor->setCursorPosition(int(text.size()));
    FEditText = text;
    FEditModified = true;
}

// Without an open editor the text is still marked as modified, and the next UpdateData writes it
// to the selected field.
void TDBGridEh::SetEditText(const QString& text) {
    FEditText = text;
    FEditModified = true;
    if (FEditor)
        FEditor->setText(text);
}

void TDBGridEh::placeEditor() {
    if (FEditor)
        FEditor->setGeometry(visualRect(currentIndex()).adjusted(1, 1, -1, -1));
}

// Writes pending text to the selected field, putting the data set into edit first if needed. The
// modified mark is cleared last, so a SetText that throws leaves the text pending.
void TDBGridEh::UpdateData() {
    if (!FEditModified)
        return;
    TField* field = SelectedField();
    if (!field)
        return;
    if (!DataLink().Editing())
        DataLink().Edit();
    field->SetText(FEditText);
    FEditModified = false;
}

// FClosingEditor stops a second call while one is at work, since writing the field or moving the
// focus can lead back here. If the commit throws, the editor stays open with its text and can be
// closed again.
void TDBGridEh::closeEditor(bool commit) {
    if (!FEditor || FClosingEditor)
        return;
    FClosingEditor = true;
    QLineEdit* editor = FEditor.data();
    try {
        if (commit)
            UpdateData();
    } catch (...) {
        FClosingEditor = false;
        throw;
    }
    FEditModified = false;
    FEditor = nullptr;
    // The grid takes the focus before the editor goes: a focused child that is hidden hands the
    // focus on as a Tab would, which moves the current cell.
    editor->removeEventFilter(this);
    if (editor->hasFocus())
        setFocus(Qt::OtherFocusReason);
    editor->hide();
    // Deleted later, because this may run inside eventFilter while one of the editor's own events
    // is being delivered.
    editor->deleteLater();
    FClosingEditor = false;
    viewport()->update();
}

bool TDBGridEh::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FEditor.data())
        return QTableView::eventFilter(watched, event);
    bool consumed = false;
    RunHandled([&] {
        // Losing the focus commits, unless it went to a widget inside the grid or closeEditor is
        // moving it. The event itself is not consumed, so the line edit still handles it.
        if (event->type() == QEvent::FocusOut) {
            if (!FClosingEditor && !isAncestorOf(QApplication::focusWidget()))
                closeEditor(true);
            return;
        }
        if (event->type() != QEvent::KeyPress)
            return;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        switch (keyEvent->key()) {
        case Qt::Key_Escape:
            closeEditor(false);
            consumed = true;
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            closeEditor(true);
            consumed = true;
            return;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // The commit comes before the move, as UpdateData writes to whichever field is
            // selected at that time.
            closeEditor(true);
            keyPressEvent(keyEvent);
            consumed = true;
            return;
        default:
            break;
        }
        const QString text = keyEvent->text();
        if (text.isEmpty() || keyEvent->modifiers().testFlag(Qt::AltModifier))
            return;
        QChar key = text.at(0);
        // Characters, and the control characters an editor of the platform passes on (Ctrl+C,
        // Backspace, Ctrl+V); Delete and the other keys edit as they do.
        const ushort code = key.unicode();
        if ((code < 0x20 && code != 3 && code != 8 && code != 22) || code == 0x7F)
            return;
        const QChar typed = key;
        if (!CanEditAcceptKey(key) || key.isNull()) {
            consumed = true;
            return;
        }
        // Passing the event on would insert the typed character, so the replacement, say ',' for
        // '.', goes in here. The text is read back because insert works at the cursor and replaces
        // a selection.
        if (key != typed) {
            FEditor->insert(QString(key));
            FEditText = FEditor->text();
            FEditModified = true;
            consumed = true;
        }
    });
    return consumed;
}

void TDBGridEh::focusInEvent(QFocusEvent* event) {
    QTableView::focusInEvent(event);
    viewport()->update();
}

void TDBGridEh::focusOutEvent(QFocusEvent* event) {
    QTableView::focusOutEvent(event);
    viewport()->update();
}

// --- in-place search ----------------------------------------------------------------------------

void TDBGridEh::StartInplaceSearch(const QString& text, int, bool) {
    // An open edit is committed first, while its row is still current; the search may move to
    // another.
    closeEditor(true);
    FSearching = true;
    FSearchText.clear();
    if (!text.isEmpty() && searchFrom(std::max(CurrentDataRow(), 0), text))
        FSearchText = text;
    viewport()->update();
}

void TDBGridEh::StopInplaceSearch() {
    if (!FSearching)
        return;
    FSearching = false;
    FSearchText.clear();
    viewport()->update();
}

// Looks for a row whose text in the selected column starts with text, testing each row once from
// row on and wrapping: with 5 rows and row 3 the order is 3, 4, 0, 1, 2. row may equal the row
// count but must not be negative, as % would keep the sign.
bool TDBGridEh::searchFrom(int row, const QString& text) {
    const int column = SelectedIndex();
    const int rows = DataRowCount();
    if (column < 0 || rows == 0)
        return false;
    const TColumnEh* searched = (*FColumns)[column];
    for (int step = 0; step < rows; ++step) {
        const int candidate = (row + step) % rows;
        if (GetCellText(candidate, searched).startsWith(text, Qt::CaseInsensitive)) {
            MoveToRow(candidate);
            return true;
        }
    }
    return false;
}

// Keys while the search runs: characters extend the text (a text no row starts with is not
// taken), Backspace shortens it, the search key again finds the next row, Esc and Enter end it;
// any other key ends it and does its usual work.
bool TDBGridEh::searchKey(QKeyEvent* event) {
    const QKeyCombination combination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key()));
    if (combination == DBGridEhInplaceSearchKey) {
        // Starting one past the current row skips the present match, which is still found last if
        // it is the only one.
        if (!FSearchText.isEmpty())
            searchFrom(CurrentDataRow() + 1, FSearchText);
        return true;
    }
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        StopInplaceSearch();
        return true;
    case Qt::Key_Backspace:
        FSearchText.chop(1);
        if (!FSearchText.isEmpty())
            searchFrom(std::max(CurrentDataRow(), 0), FSearchText);
        viewport()->update();
        return true;
    default:
        break;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 &&
        !event->modifiers().testAnyFlags(Qt::ControlModifier | Qt::AltModifier)) {
        // The current row is tested first, so it stays current while it still fits the longer
        // text. Without a match the key is taken but the text stays as it was.
        if (searchFrom(std::max(CurrentDataRow(), 0), FSearchText + text))
            FSearchText += text;
        viewport()->update();
        return true;
    }
    StopInplaceSearch();
    return false;
}

} // namespace plat
