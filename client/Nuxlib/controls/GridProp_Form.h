#pragma once

// The column settings dialog of a TNDBGrid: a check list of the column titles in column order,
// where the check marks are the columns' visibility and the order can be changed by the two
// buttons, Ctrl+Up and Ctrl+Down, or drag and drop. The listed columns are permuted among exactly
// the indexes they held; the columns it does not list keep theirs. OK and Apply write the list
// into the grid (and refetch its rows); Cancel leaves what Apply wrote.

#include "platform/DialogBase.h"

#include <QListWidget>

#include <functional>
#include <vector>

class QAction;
class QFrame;
class QLabel;

namespace nux {

class TNDBGrid;
class TNColumn;

inline constexpr QStringView SGridPropCaption = u"Настройка списка колонок";
inline constexpr QStringView SGridPropLabel = u"Порядок следования и видимость колонок:";
inline constexpr QStringView SGridPropOK = u"&OK";
inline constexpr QStringView SGridPropCancel = u"&Отмена";
inline constexpr QStringView SGridPropApply = u"&Применить";
inline constexpr QStringView SGridPropUpHint = u"Переместить запись вверх в списке";
inline constexpr QStringView SGridPropDownHint = u"Переместить запись вниз в списке";

// The check list, which drags its own items within itself.
class TFieldListBox : public QListWidget {
public:
    explicit TFieldListBox(QWidget* parent = nullptr);

    // The drop of the item dragged from position fromIndex at a point of the viewport.
    std::function<void(int fromIndex, const QPoint& at)> OnDropItem;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QPoint FPressPos;
    int FPressRow = -1;
};

class TGridPropForm : public plat::TDialog {
public:
    // The grid is the form's owner: it is read when the form is shown and written by OK and Apply.
    explicit TGridPropForm(TNDBGrid* AOwner);

    std::function<void(TGridPropForm& Sender)> OnReadProp;
    std::function<void(TGridPropForm& Sender)> OnWriteProp;

    void ReadProp();
    void WriteProp();
    // Up counts positions from the top, down from the bottom: gaps in the selection are closed
    // first, then the unbroken run moves one place.
    void MoveItems(bool Up);
    // The item at B goes to A with all it carries; the caret then stands at B.
    void MoveItem(int A, int B);
    bool SelectedWithoutBreaks() const;
    // The drop of the item dragged from position FromIndex at a point of the list's viewport: a
    // point below the last item means the end; a point beside the items does nothing.
    void DropItem(int FromIndex, const QPoint& At);
    void UpdateActions();

    // OK writes the list and closes; Apply writes it and leaves the dialog open.
    void OKButtonClick();
    void ApplyButtonClick();
    void UpActionExecute() { MoveItems(true); }
    void DownActionExecute() { MoveItems(false); }

    TNColumn* ItemColumn(int Position) const;
    const std::vector<int>& IndexColumns() const { return FIndexColumns; }

    plat::TButton* OKButton = nullptr;
    plat::TButton* CancelButton = nullptr;
    plat::TButton* ApplyButton = nullptr;
    TFieldListBox* FieldListBox = nullptr;
    QLabel* Label1 = nullptr;
    QFrame* Bevel1 = nullptr;
    QWidget* Panel1 = nullptr;
    QAction* UpAction = nullptr;
    QAction* DownAction = nullptr;
    plat::TButton* UpButton = nullptr;
    plat::TButton* DownButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    TNDBGrid* grid() const;
    void createControls();
    // Position p counted from the top (Up) or from the bottom.
    int physical(int position, bool up) const;
    bool isSelected(int position) const;

    std::vector<int> FIndexColumns;
};

} // namespace nux
