#pragma once

// The incremental search box of a virtual tree: a small popup just above the tree's top-left
// corner that collects typed characters and focuses the next node whose text contains them,
// while the tree highlights every occurrence in its cells. And operations that focus and
// select nodes of a virtual tree.

#include "platform/VirtualTree.h"
#include "qo_lib_rt/NlibPopup.h"

#include <QColor>
#include <QPointer>
#include <QStringView>

class QLabel;

namespace nux {

inline constexpr QStringView SVTSearchPrefix = u"Поиск: ";

class TVTSearchBox : public qo::TNCustomPopup {
public:
    // The search text as found: clGreen; as not found: clRed. A match is drawn in the window
    // text colour on this light orange.
    static inline const QColor FoundColor{0x00, 0x80, 0x00};
    static inline const QColor NotFoundColor{0xFF, 0x00, 0x00};
    static inline const QColor MatchBackground{0xFF, 0xDE, 0xAD};

    // A box for Tree with Text, searched once from the focused node forward and shown until
    // the user closes it.
    static void RunSearch(plat::TVirtualStringTree* Tree, const QString& Text, bool SearchVisibleOnly);

    explicit TVTSearchBox(plat::TVirtualStringTree* Tree);
    // Gives the tree back its options and text drawing.
    ~TVTSearchBox() override;

    plat::TVirtualStringTree* VT() const { return FTree; }
    QString SearchText() const;
    void SetSearchText(const QString& Value);
    bool SearchVisibleOnly() const { return FSearchVisibleOnly; }
    void SetSearchVisibleOnly(bool Value) { FSearchVisibleOnly = Value; }
    // Next: from the node after the focused one, else from the focused node itself; the
    // text's colour says whether a search of a changed text found anything.
    void DoSearch(bool Next, bool Forward);

    QLabel* TextPrefixLabel() const { return FTextPrefix; }
    QLabel* TextLabel() const { return FText; }

protected:
    void DoInit();
    void DoDone();
    void UpdateBounds();
    void KeyDown(int& Key, Qt::KeyboardModifiers Shift) override;
    void KeyPress(QChar& Key) override;
    void DoDrawSearchText(plat::TVirtualStringTree& Sender, QPainter& TargetCanvas, plat::PVirtualNode Node,
                          int Column, const QString& Text, const QRect& CellRect, bool& DefaultDraw);

private:
    plat::PVirtualNode Step(plat::PVirtualNode Node, bool Forward) const;
    plat::PVirtualNode WrapStart(bool Forward) const;
    void SetTextColor(const QColor& Color);

    QPointer<plat::TVirtualStringTree> FTree;
    QLabel* FTextPrefix = nullptr;
    QLabel* FText = nullptr;
    bool FSearchVisibleOnly = false;
    quint32 FSaveSelectionOptions = 0;
    quint32 FSavePaintOptions = 0;
    plat::TVirtualStringTree::TVTDrawTextEvent FSaveDrawTextEvent;
};

// Focus and selection of a virtual tree's nodes.
struct TVTPr {
    // For Node (the focused node when null): its next visible sibling, else its previous
    // visible sibling, else its parent.
    static plat::PVirtualNode GetNextFocusedNode(plat::TVirtualStringTree* Tree, plat::PVirtualNode Node);
    static void FocusNextNode(plat::TVirtualStringTree* Tree);
    // The focused node, moved off a hidden one first, is selected and scrolled to the centre.
    static void SelectFocusedNode(plat::TVirtualStringTree* Tree);
    // Node, or the first top-level node, is focused and selected.
    static void SelectNode(plat::TVirtualStringTree* Tree, plat::PVirtualNode Node);
};

} // namespace nux
