/*
 * Sends keys to a search box over a small virtual tree and checks the focus, the selection, the
 * label colours and the painted pixels that follow. Of the fixture's four top-level nodes Cab and
 * Abc contain "ab"; the focus starts on Xyz, so a search has nodes to skip and an end to wrap at.
 * While a box lives it changes the tree's selection, paint and drawing behaviour, so the fixture
 * sets these up first and a test looks at them again once the box is gone. The last test moves the
 * focus through TVTPr without a box.
 */
#include "controls/NVTUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace nux;
using plat::PVirtualNode;
using plat::TVirtualStringTree;

namespace {

// Points to a string literal, which lives as long as the program, so a node has nothing to free.
struct TTextData {
    const char16_t* Text;
};

struct SearchBoxTest : testing::Test {
    SearchBoxTest() {
        tree.SetNodeDataSize(sizeof(TTextData));
        tree.OnGetText = [](TVirtualStringTree& sender, PVirtualNode node, int, plat::TVSTTextType,
                            QString& text) {
            text = QString::fromUtf16(sender.GetNodeData<TTextData>(node)->Text);
        };
        for (const char16_t* text : {u"Xyz", u"Cab", u"Pqr", u"Abc"})
            tree.GetNodeData<TTextData>(tree.AddChild(nullptr))->Text = text;
        tree.resize(320, 200);
        // Grabbing pixels and mapping to the screen need a shown tree whose layout is done.
        tree.show();
        QApplication::processEvents();
        tree.SetSelectionOptions(plat::toMultiSelect);
        tree.OnDrawText = [this](TVirtualStringTree&, QPainter&, PVirtualNode, int, const QString&,
                                 const QRect&, bool&) { ++ownDrawCalls; };
        tree.SetFocusedNode(node(u"Xyz"));
    }
    PVirtualNode node(QStringView text) {
        for (PVirtualNode n = tree.GetFirst(); n; n = tree.GetNext(n)) {
            if (tree.Text(n, 0) == text)
                return n;
        }
        return nullptr;
    }
    QString focused() { return tree.Text(tree.FocusedNode(), 0); }
    // Characters other than Backspace are sent with the code Key_A; the real character is in the
    // event's text, and that is what the box adds to the search.
    static void type(QWidget* box, QChar character) {
        QKeyEvent press(QEvent::KeyPress, character.unicode() == 8 ? int(Qt::Key_Backspace) : int(Qt::Key_A),
                        Qt::NoModifier, QString(character));
        QApplication::sendEvent(box, &press);
    }
    static void key(QWidget* box, Qt::Key k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(box, &press);
    }
    // Pixels of the match background in the row of the node.
    int highlightedPixels(PVirtualNode n) {
        // The grab paints the viewport at once, so it also raises ownDrawCalls when the tree's own
        // handler runs.
        const QImage image = tree.viewport()->grab().toImage();
        const QRect row = tree.visualRect(tree.IndexOf(n));
        int count = 0;
        for (int y = row.top(); y <= row.bottom(); ++y) {
            // The row may reach beyond the visible part, so x also stops at the image's edge.
            for (int x = row.left(); x <= row.right() && x < image.width(); ++x) {
                if (image.pixelColor(x, y) == TVTSearchBox::MatchBackground)
                    ++count;
            }
        }
        return count;
    }

    TVirtualStringTree tree;
    int ownDrawCalls = 0;
};

TEST_F(SearchBoxTest, TypingFocusesTheNextMatchAndColoursTheText) {
    TVTSearchBox box(&tree);
    EXPECT_EQ(box.TextPrefixLabel()->text(), "Поиск: ");
    EXPECT_TRUE(box.TextPrefixLabel()->font().bold());
    type(&box, u'a');
    EXPECT_EQ(focused(), "Cab");
    // Cab still matches the longer text, so the focus stays and does not go on to Abc.
    type(&box, u'b');
    EXPECT_EQ(box.SearchText(), "ab");
    EXPECT_EQ(focused(), "Cab");
    EXPECT_EQ(box.TextLabel()->palette().color(QPalette::WindowText), TVTSearchBox::FoundColor);
    EXPECT_TRUE(tree.Selected(node(u"Cab")));
    EXPECT_FALSE(tree.SelectionOptions() & plat::toMultiSelect);

    // No node contains "abq": the focus stays and the colour tells.
    type(&box, u'q');
    EXPECT_EQ(box.SearchText(), "abq");
    EXPECT_EQ(focused(), "Cab");
    EXPECT_EQ(box.TextLabel()->palette().color(QPalette::WindowText), TVTSearchBox::NotFoundColor);
    type(&box, QChar(8));
    EXPECT_EQ(box.SearchText(), "ab");
    EXPECT_EQ(box.TextLabel()->palette().color(QPalette::WindowText), TVTSearchBox::FoundColor);
    type(&box, QChar(27)); // a control character changes nothing
    EXPECT_EQ(box.SearchText(), "ab");
}

TEST_F(SearchBoxTest, DownAndUpStepThroughTheMatchesAndWrapAround) {
    TVTSearchBox box(&tree);
    box.SetSearchText(QStringLiteral("ab"));
    box.DoSearch(false, true);
    EXPECT_EQ(focused(), "Cab");
    // Return goes on like Down and wraps past the end from Abc to Cab; Up wraps the other way.
    const std::pair<Qt::Key, const char*> steps[] = {
        {Qt::Key_Down, "Abc"}, {Qt::Key_Return, "Cab"}, {Qt::Key_Up, "Abc"}, {Qt::Key_Up, "Cab"}};
    for (const auto& [k, expected] : steps) {
        key(&box, k);
        EXPECT_EQ(focused(), expected) << "after key " << k;
    }
    // Only visible nodes are searched.
    tree.SetVisible(node(u"Abc"), false);
    // Cab is now the one visible match, so the search comes back to it.
    key(&box, Qt::Key_Down);
    EXPECT_EQ(focused(), "Cab");
}

TEST_F(SearchBoxTest, TheBoxSitsAboveTheTreeAndMatchesAreHighlightedUntilItCloses) {
    const quint32 paintOptions = tree.PaintOptions();
    {
        TVTSearchBox box(&tree);
        box.SetSearchText(QStringLiteral("AB"));
        const QPoint origin = tree.mapToGlobal(tree.contentsRect().topLeft());
        EXPECT_EQ(box.geometry().left(), origin.x() - 2);
        // QRect::bottom() is the last pixel row inside the box, so origin.y() - 3 leaves two free
        // rows above the tree's contents.
        EXPECT_EQ(box.geometry().bottom(), origin.y() - 3);
        EXPECT_EQ(box.width(), box.TextLabel()->geometry().right() + 1 + 4);
        EXPECT_TRUE(tree.PaintOptions() & plat::toPopupMode);

        EXPECT_GT(highlightedPixels(node(u"Cab")), 0);
        EXPECT_GT(highlightedPixels(node(u"Abc")), 0);
        // The grabs above may have raised the counter, so it starts again for the row without a
        // match.
        ownDrawCalls = 0;
        EXPECT_EQ(highlightedPixels(node(u"Xyz")), 0);
        EXPECT_GT(ownDrawCalls, 0); // rows without a match are drawn by the tree's own handler
    }
    EXPECT_EQ(tree.PaintOptions(), paintOptions);
    EXPECT_TRUE(tree.SelectionOptions() & plat::toMultiSelect);
    EXPECT_EQ(highlightedPixels(node(u"Cab")), 0);
    ownDrawCalls = 0;
    tree.viewport()->grab();
    EXPECT_GE(ownDrawCalls, 4);
}

TEST_F(SearchBoxTest, RunSearchShowsTheBoxUntilTheUserClosesIt) {
    QStringList seen;
    // RunSearch() blocks in its own event loop, so the keys are sent from a timer that fires
    // inside it.
    QTimer::singleShot(0, [&] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        seen << focused();
        key(popup, Qt::Key_Down);
        seen << focused();
        key(popup, Qt::Key_Alt);
    });
    // Nothing may keep the run waiting if the keys went astray.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
    });
    watchdog.start(10000);
    TVTSearchBox::RunSearch(&tree, QStringLiteral("ab"), true);
    // A single-shot timer that is still active has not fired: Alt closed the box, not the
    // watchdog.
    EXPECT_TRUE(watchdog.isActive());
    EXPECT_EQ(seen, QStringList({"Cab", "Abc"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_FALSE(tree.PaintOptions() & plat::toPopupMode);
}

TEST_F(SearchBoxTest, FocusMovesToASiblingOrTheParent) {
    const PVirtualNode cab = node(u"Cab");
    const PVirtualNode child = tree.AddChild(cab);
    tree.GetNodeData<TTextData>(child)->Text = u"child";
    tree.SetVisible(node(u"Pqr"), false);
    // Pqr is hidden, so Abc follows Cab. Abc has no next sibling and goes back to Cab; child has
    // no sibling and goes up to its parent.
    EXPECT_EQ(TVTPr::GetNextFocusedNode(&tree, cab), node(u"Abc"));
    EXPECT_EQ(TVTPr::GetNextFocusedNode(&tree, node(u"Abc")), cab);
    EXPECT_EQ(TVTPr::GetNextFocusedNode(&tree, child), cab);
    EXPECT_EQ(TVTPr::GetNextFocusedNode(&tree, nullptr), cab); // from the focused Xyz

    tree.SetFocusedNode(node(u"Pqr"));
    // The focused Pqr is hidden, so focus and selection move to its next sibling.
    TVTPr::SelectFocusedNode(&tree);
    EXPECT_EQ(focused(), "Abc");
    EXPECT_TRUE(tree.Selected(node(u"Abc")));

    TVTPr::SelectNode(&tree, nullptr);
    EXPECT_EQ(focused(), "Xyz");
    EXPECT_TRUE(tree.Selected(node(u"Xyz")));
    TVTPr::SelectNode(&tree, child);
    EXPECT_EQ(focused(), "child");
    // Selecting a child opens its parent so that it shows.
    EXPECT_TRUE(tree.Expanded(cab));
}

} // namespace
