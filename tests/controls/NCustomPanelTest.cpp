// The embedded-form panel and the locale-stamping clipboard.
#include "controls/NCustomPanel.h"
#include "controls/NClipboard.h"

#include "support/Printers.h"

#include "core/uCommon.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <gtest/gtest.h>

using namespace nux;

namespace {

// A form of the host with two controls, one inside a group, that counts the broadcasts
// each control receives.
class CountingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    // Counts the visibility broadcasts delivered to this one control, so a missed or doubled
    // delivery shows up as a wrong number.
    int broadcasts = 0;

protected:
    // The type is compared first because the cast is valid only for that event type. The event
    // then goes on to QLineEdit, so the control behaves as usual.
    bool event(QEvent* event) override {
        if (event->type() == TControlMessageEvent::EventType() &&
            static_cast<TControlMessageEvent*>(event)->Msg() == WM_PANEL_VISIBLE_CHANGED)
            ++broadcasts;
        return QLineEdit::event(event);
    }
};

// The form is built as a window of 300 by 200, a size the auto-size test relies on. The second
// edit sits one level deeper, so a broadcast that reached direct children alone would miss it.
struct HostForm : QWidget {
    explicit HostForm(QWidget* owner) : QWidget(owner, Qt::Window) {
        resize(300, 200);
        first = new CountingEdit(this);
        auto* group = new QWidget(this);
        second = new CountingEdit(group);
    }
    CountingEdit* first;
    CountingEdit* second;
};

// Pairs a class name with a function that builds the form for a given owner. The constants have
// static lifetime, so the pointers handed to SetClass stay valid as long as a panel may use them.
const TNFormClass HostFormClass{QStringLiteral("THostForm"),
                                [](QWidget* owner) { return new HostForm(owner); }};
const TNFormClass OtherFormClass{QStringLiteral("TOtherForm"), [](QWidget* owner) {
                                     auto* form = new QWidget(owner, Qt::Window);
                                     form->resize(50, 40);
                                     return form;
                                 }};

TEST(CustomPanel, FormFillsThePanelAndFollowsItsSize) {
    QWidget window;
    TNCustomPanel panel(&window);
    window.show();
    panel.resize(400, 250);
    // The form's own 300 by 200 gives way to the panel's 400 by 250 as soon as the class is set.
    panel.SetClass(&HostFormClass);
    ASSERT_NE(panel.Form(), nullptr);
    EXPECT_FALSE(panel.Form()->isWindow()); // a borderless child
    EXPECT_EQ(panel.Form()->parentWidget(), &panel);
    EXPECT_EQ(panel.Form()->geometry(), QRect(0, 0, 400, 250));
    panel.resize(500, 300);
    EXPECT_EQ(panel.Form()->size(), QSize(500, 300));
}

TEST(CustomPanel, AutoSizeTakesTheFormsSize) {
    QWidget window;
    TNCustomPanel panel(&window);
    window.show();
    // With auto-size on, the size runs the other way: the 10 by 10 set below is replaced by the
    // form's size.
    panel.SetAutoSize(true);
    panel.resize(10, 10);
    panel.SetClass(&HostFormClass);
    EXPECT_EQ(panel.size(), QSize(300, 200));
    panel.Form()->resize(320, 150); // the form resizes itself
    EXPECT_EQ(panel.size(), QSize(320, 150));
}

TEST(CustomPanel, AClassChangeReleasesTheFormFirst) {
    QWidget window;
    TNCustomPanel panel(&window);
    panel.SetClass(&HostFormClass);
    // A QPointer turns null when its object is destroyed. No event loop runs before the check, so
    // the old form must be deleted within SetClass itself and not later.
    QPointer<QWidget> first = panel.Form();
    panel.SetClass(&OtherFormClass);
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(panel.Form(), nullptr);
    QPointer<QWidget> second = panel.Form();
    // Null too: no form of a class that is no longer set stays on the panel.
    panel.SetClass(nullptr);
    EXPECT_TRUE(second.isNull());
    EXPECT_EQ(panel.Form(), nullptr);
}

TEST(CustomPanel, ClassSetWhileLoadingTakesEffectWhenLoaded) {
    QWidget window;
    TNCustomPanel panel(&window);
    // While loading, the class is just remembered; Loaded then creates the form.
    panel.SetLoading(true);
    panel.SetClass(&HostFormClass);
    EXPECT_EQ(panel.Form(), nullptr);
    panel.Loaded();
    EXPECT_NE(panel.Form(), nullptr);
}

TEST(CustomPanel, VisibilityChangeReachesEveryNestedControlOnce) {
    QWidget window;
    // The window owns the panel as its parent and deletes it, so the panel is not deleted here.
    auto* panel = new TNCustomPanel(&window);
    panel->SetClass(&HostFormClass);
    window.show();
    auto* form = static_cast<HostForm*>(panel->Form());
    const int shown = 0; // showing the window is no change of the panel's visibility
    EXPECT_EQ(form->first->broadcasts, shown);
    EXPECT_EQ(form->second->broadcasts, shown);
    // Hiding and showing must each add exactly one to both counters, whatever the nesting depth.
    panel->hide();
    EXPECT_EQ(form->first->broadcasts, shown + 1);
    EXPECT_EQ(form->second->broadcasts, shown + 1);
    panel->show();
    EXPECT_EQ(form->first->broadcasts, shown + 2);
    EXPECT_EQ(form->second->broadcasts, shown + 2);
}

// The four bytes the clipboard is expected to store under the locale format.
QByteArray LocaleBytes() {
    return QByteArray::fromHex("19040000");
}

TEST(NClipboard, IsInstalledAndStampsTheLocaleBesideTheText) {
    // The global clipboard must be the derived class; otherwise the text would be stored without
    // the locale data checked below.
    ASSERT_NE(dynamic_cast<TNClipboard*>(&plat::Clipboard()), nullptr);
    plat::Clipboard().SetAsText(QStringLiteral("Сумма: 1 200,00"));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("Сумма: 1 200,00"));
    EXPECT_EQ(data->data(CF_LOCALE_MIME.toString()), LocaleBytes());
    EXPECT_EQ(plat::Clipboard().AsText(), QStringLiteral("Сумма: 1 200,00"));
}

TEST(NClipboard, LocaleIsTheLastWriteOfAGroup) {
    plat::TClipboard& clipboard = plat::Clipboard();
    clipboard.Open();
    clipboard.SetAsText(QStringLiteral("first"));
    // A locale written by the caller inside the bracket does not survive: Close writes its own
    // last, while the text and the HTML are kept.
    clipboard.SetData(CF_LOCALE_MIME.toString(), QByteArray::fromHex("09040000")); // English
    clipboard.SetData(QStringLiteral("text/html"), QByteArrayLiteral("<b>first</b>"));
    clipboard.Close();
    const QMimeData* data = QApplication::clipboard()->mimeData();
    EXPECT_EQ(data->data(CF_LOCALE_MIME.toString()), LocaleBytes());
    EXPECT_EQ(data->text(), QStringLiteral("first"));
    EXPECT_EQ(data->data(QStringLiteral("text/html")), QByteArrayLiteral("<b>first</b>"));
    // A bracket without writes of its own adds the locale to what the clipboard holds.
    QApplication::clipboard()->setText(QStringLiteral("from elsewhere"));
    // The direct Qt call above replaced the whole content, including the earlier locale data, so
    // the locale found below must come from this empty bracket.
    clipboard.Open();
    clipboard.Close();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("from elsewhere"));
    EXPECT_EQ(QApplication::clipboard()->mimeData()->data(CF_LOCALE_MIME.toString()), LocaleBytes());
}

} // namespace
