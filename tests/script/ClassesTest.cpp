/*
 * Runs short scripts through ScriptHost and checks the value left in R, or the exact error text.
 * The scripts work on lists, data sets, Qt widgets and a progress window. C++ objects reach them
 * as constants added to host.Vars, mostly wrappers around objects the test owns. Tests then look
 * from both sides: what the script reads, and what its writes did to the C++ object.
 */
#include "ScriptHost.h"

#include "script/VelClasses.h"

#include "data/NDataSet.h"
#include "data/NDataStore.h"
#include "support/ArrayDataSet.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <QComboBox>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::ScriptHost;
using plat::Variant;

// Takes the bounds from the array itself, so an empty array, whose high bound is below its low
// bound, gives an empty list.
QStringList listItems(const Variant& data) {
    QStringList items;
    for (int i = plat::VarArrayLowBound(data, 1); i <= plat::VarArrayHighBound(data, 1); ++i)
        items << plat::VarToStr(plat::VarArrayGet(data, {i}));
    return items;
}

TEST(ScriptList, GrowsShrinksAndCopiesItsData) {
    ScriptHost host;
    EXPECT_EQ(host.Run("USES System; VAR l = List(); R := High(l.Data);"), Variant(-1));
    // Items[1] is 6 and the high bound of two items is 1, so 6 * 10 + 1 = 61.
    EXPECT_EQ(
        host.Run("USES System; VAR l = List(); l.Add(5); l.Add(6); R := l.Items[1] * 10 + High(l.Data);"),
        Variant(61));
    EXPECT_EQ(
        listItems(host.Run("USES System; VAR l = List(Array(1, 2, 3)); l.Insert(0, 'x'); R := l.Data;")),
        (QStringList{"x", "1", "2", "3"}));
    EXPECT_EQ(
        listItems(host.Run("USES System; VAR l = List(Array('x', 1, 2, 3)); l.Delete(1); R := l.Data;")),
        (QStringList{"x", "2", "3"}));
    // Inserting at index 2 of a two-item list is allowed and appends. The write to l[0] goes
    // through the default member.
    EXPECT_EQ(listItems(host.Run(
                  "USES System; VAR l = List(Array(1, 2)); l.Insert(2, 3); l[0] := 0; R := l.Data;")),
              (QStringList{"0", "2", "3"}));
    // Data is a copy: changing it leaves the list alone.
    EXPECT_EQ(host.Run("USES System; VAR l = List(Array(1)), d = l.Data; d[0] := 9; R := l[0];"), Variant(1));
    EXPECT_EQ(host.Run("USES System; VAR l = List(Array(1)); l.Clear; R := High(l.Data);"), Variant(-1));
    // An empty list has no index 0, so the call raises, and the message names the member in upper
    // case.
    EXPECT_EQ(host.Error("USES System; VAR l = List(); l.Delete(0);"),
              "Error at line 1: 'DELETE': Variant or safe array index out of bounds");
    EXPECT_EQ(host.Error("USES System; VAR l = List(); l.Add(1, 2);"),
              "Error at line 1: 'ADD': Wrong number of parameters passed");
    EXPECT_EQ(host.Error("USES System; VAR l = List(1, 2);"),
              "Error at line 1: 'LIST': Wrong number of parameters passed");
}

TEST(MemberLookup, AClassRegisteredAfterAReadIsSeenByTheNextRead) {
    ScriptHost host;
    // The list is made by one run and kept as a constant, so the runs below read the same object.
    const Variant list = host.Run("USES System; R := List(Array(7));");
    host.Vars->AddIdent("l", list, ikConst, {});
    // This failing read has to come first: if the lookup remembers that Twice is missing, the
    // registration below must make it forget.
    EXPECT_EQ(host.Error("R := l.Twice;"), "Error at line 1: Undeclared identifier: 'TWICE'");
    // A member of an ancestor class, registered later.
    const TProperty props[] = {Prop(
        "Twice",
        [](TScriptInstance* o, TVarParams) { return static_cast<TScriptList*>(o)->Item(0) * Variant(2); }, {},
        false)};
    // The property is registered for TObject, not for the list's own class, so the lookup has to
    // follow the class chain again. The item is 7, hence 14.
    host.Env->RegisterClass("TObject", {}, {}, {}, props, 0);
    EXPECT_EQ(host.Run("R := l.Twice;"), Variant(14));
    // Removal must be noticed as well, or the next read would still find the property that was
    // found before.
    host.Env->UnregisterClass("TObject");
    EXPECT_EQ(host.Error("R := l.Twice;"), "Error at line 1: Undeclared identifier: 'TWICE'");
}

// Gives each test an open data set over five rows, ordered by ID: ID 1 to 5, NAME n1 to n5, ACTIVE
// 101 to 105. Scripts see it as ds.
struct StoreFixture : testing::Test {
    StoreFixture() {
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString, 20);
        store.Fields().AddField(QStringLiteral("ACTIVE"), dtLong);
        store.Open();
        for (int i = 1; i <= 5; ++i)
            store.AddRow(TNRow({i, QStringLiteral("n%1").arg(i), 100 + i}));
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        ds.Open();
        host.Vars->AddIdent("ds", Variant(WrapDataSet(&ds, host.Env)), ikConst, {});
    }
    // Members are destroyed in reverse order, so the host with its wrapper goes first, then the
    // data set, and only then the store it reads and the form it was given. Keep this order.
    plat::TComponent form;
    TNDataStore store;
    TNDataSet ds{&form};
    ScriptHost host;
};

TEST_F(StoreFixture, AScriptWalksTheDataSetToItsEnd) {
    // ds.ID reads the field of the current row, so the loop adds 1 + 2 + 3 + 4 + 5 = 15. Without
    // ds.Next, EOF would not be reached.
    EXPECT_EQ(
        host.Run("VAR s = 0; ds.First; WHILE NOT ds.EOF DO BEGIN s := s + ds.ID; ds.Next; END; R := s;"),
        Variant(qint64(15)));
    EXPECT_EQ(host.Run("R := ds.RecordCount;"), Variant(5));
    EXPECT_EQ(host.Run("ds.Last; R := ds.NAME;"), Variant("n5"));
    EXPECT_EQ(host.Run("ds.First; R := ds.BOF;"), Variant(true));
    // Prior on the first row does not raise; the data set stays at its beginning.
    EXPECT_EQ(host.Run("ds.First; ds.Prior; R := ds.BOF;"), Variant(true));
    // Locate returns whether it found a row and also moves to it, so ID reads 3 afterwards.
    EXPECT_EQ(
        host.Run("USES System; VAR found = ds.Locate('NAME', 'n3'); R := String(found) + String(ds.ID);"),
        Variant("True3"));
    EXPECT_EQ(host.Run("R := ds.Locate('NAME', 'zz');"), Variant(false));
}

TEST_F(StoreFixture, MembersBeatFieldsAndFieldValuesReadAndWrite) {
    // ACTIVE is both a member and a field: the member wins.
    EXPECT_EQ(host.Run("R := ds.Active;"), Variant(true));
    // Three ways to the same field: the default member, FieldValues and the field name used as a
    // member, in any letter case.
    EXPECT_EQ(host.Run("ds.First; R := ds['NAME'] + ds.FieldValues['NAME'] + ds.name;"), Variant("n1n1n1"));
    ds.First();
    // Several names joined by semicolons give an array of values in the order of the names.
    EXPECT_EQ(listItems(host.Run("R := ds['ID;NAME'];")), (QStringList{"1", "n1"}));
    // The script only assigns the fields. Making the data set writable, Edit and Post are left to
    // the test.
    ds.SetReadOnly(false);
    ds.Edit();
    host.Run("ds['NAME'] := 'a'; ds.Id := 10;");
    ds.Post();
    // The rows are ordered by ID, so the row changed from 1 to 10 is now the last one.
    EXPECT_EQ(host.Run("USES System; ds.Last; R := ds.NAME + String(ds.ID);"), Variant("a10"));
    EXPECT_EQ(host.Error("R := ds.Nothing;"), "Error at line 1: Undeclared identifier: 'NOTHING'");
    EXPECT_EQ(host.Error("R := ds.Locate('ID');"),
              "Error at line 1: 'LOCATE': Wrong number of parameters passed");
    // The number 0 is taken as false and closes the data set; the ACTIVE field is not touched.
    host.Run("ds.Active := 0;");
    EXPECT_FALSE(ds.Active());
}

TEST_F(StoreFixture, TheWrapperOutlivingItsDataSetRaises) {
    auto store2 = std::make_unique<TNDataStore>();
    store2->Fields().AddField(QStringLiteral("ID"), dtLong);
    store2->Open();
    // No owner is passed, so the unique_ptr alone decides when the data set is destroyed.
    auto ds2 = std::make_unique<TNDataSet>(nullptr);
    ds2->SetDataStore(store2.get());
    ds2->SetIndexFields(QStringLiteral("ID"));
    ds2->Open();
    host.Vars->AddIdent("gone", Variant(WrapDataSet(ds2.get(), host.Env)), ikConst, {});
    // The wrapper works while the data set lives, so the error below can only come from the reset.
    EXPECT_EQ(host.Run("R := gone.RecordCount;"), Variant(0));
    ds2.reset();
    // The constant still holds the wrapper, which must notice that its data set is gone and raise
    // instead of using it.
    EXPECT_EQ(host.Error("R := gone.RecordCount;"),
              "Error at line 1: 'RECORDCOUNT': " + SObjectReleased.toString());
}

TEST(DataSetWrapper, LocateTakesKeyFieldsAndValues) {
    // A different data set class from the one in the fixture, so the wrapper must not depend on
    // TNDataSet.
    test::TArrayDataSet ds({{"ID", plat::ftInteger}, {"NAME", plat::ftString, 10}});
    ds.Open();
    ds.AppendRows({{1, "a"}, {2, "b"}, {3, "c"}});
    ScriptHost host;
    host.Vars->AddIdent("ds", Variant(WrapDataSet(&ds, host.Env)), ikConst, {});
    EXPECT_EQ(
        host.Run("USES System; VAR found = ds.Locate('NAME', 'b'); R := String(found) + String(ds.ID);"),
        Variant("True2"));
    // With two key fields the values come as an array in the same order: 3 for ID, 'c' for NAME.
    EXPECT_EQ(
        host.Run(
            "USES System; VAR found = ds.Locate('ID;NAME', Array(3, 'c')); R := String(found) + ds.NAME;"),
        Variant("True"
                "c"));
    // No locate options: letter case counts.
    EXPECT_EQ(host.Run("R := ds.Locate('NAME', 'B');"), Variant(false));

    // Field values written by name, through the default member, FieldValues and as a variable.
    ds.First();
    // One Edit covers the three writes below. Each is read back from the field before Post, so the
    // value must arrive at once.
    ds.Edit();
    host.Run("ds['NAME'] := 'x';");
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "x");
    host.Run("ds.FieldValues['NAME'] := 'y';");
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "y");
    host.Run("ds.name := 'z';");
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "z");
    ds.Post();
}

TEST(ComponentWrapper, PublishedPropertiesReadAsScriptValues) {
    QWidget widget;
    widget.setObjectName("Panel");
    widget.setWindowTitle(u"Окно"_qs);
    widget.setEnabled(false);
    widget.setFocusPolicy(Qt::ClickFocus);
    widget.setWindowOpacity(0.5);
    widget.setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText);
    ScriptHost host;
    host.Vars->AddIdent("w", Variant(WrapComponent(&widget, host.Env)), ikConst, {});
    EXPECT_EQ(host.Run("R := w.objectname + ' ' + w.WINDOWTITLE;"), Variant(u"Panel Окно"_qs));
    // Booleans and enum values of a widget compare equal to their names as text, whereas the
    // Active member of a data set gives a boolean.
    EXPECT_EQ(host.Run("R := w.Enabled;"), Variant("False"));
    EXPECT_EQ(host.Run("R := w.FocusPolicy;"), Variant("ClickFocus"));
    // Compared with what the widget reports, since it need not give back exactly the 0.5 it was
    // set to.
    EXPECT_EQ(host.Run("R := w.WindowOpacity;").AsDouble(), widget.windowOpacity());
    EXPECT_EQ(host.Run("R := w.Width;"), Variant(widget.width()));
    // A set of flags reads as its key names joined by commas, in an order that does not depend on
    // how the flags were combined above.
    EXPECT_EQ(host.Run("R := w.InputMethodHints;"), Variant("ImhNoPredictiveText,ImhDigitsOnly"));
    // The property exists but its type has no script value, which is a different error from an
    // unknown name.
    EXPECT_EQ(host.Error("R := w.SizePolicy;"), "Error at line 1: " + SUnsupportedPropertyKind.toString());
    EXPECT_EQ(host.Error("R := w.NoSuchThing;"), "Error at line 1: Undeclared identifier: 'NOSUCHTHING'");
    // A property of the tagged value type reads as the value it holds.
    QComboBox box;
    host.Vars->AddIdent("box", Variant(WrapComponent(&box, host.Env)), ikConst, {});
    const struct {
        QVariant data;
        Variant value;
    } tagged[] = {
        {QVariant(), Variant()},
        {QVariant(true), Variant(true)},
        {QVariant(7), Variant(7)},
        {QVariant(2.5), Variant(2.5)},
        {QVariant(9000000000LL), Variant(9000000000LL)},
        {QVariant(u"д"_qs), Variant(u"д"_qs)},
    };
    for (const auto& t : tagged) {
        // typeName() is null for an invalid QVariant, so the trace needs a text of its own.
        SCOPED_TRACE(t.data.typeName() ? t.data.typeName() : "invalid");
        // An item added to an empty box becomes the current one. Without the clear, CurrentData
        // would stay with the first item.
        box.clear();
        box.addItem(QStringLiteral("x"), t.data);
        const Variant r = host.Run("R := box.CurrentData;");
        // Values of different kinds can compare equal, as "False" above does, so the kind is
        // checked separately.
        EXPECT_EQ(r.Kind(), t.value.Kind());
        EXPECT_EQ(r, t.value);
    }
    box.clear();
    // A QVariant holding a type without a script value must raise and not read as empty.
    box.addItem(QStringLiteral("x"), QVariant(QSize(1, 2)));
    EXPECT_EQ(host.Error("R := box.CurrentData;"), "Error at line 1: " + SUnsupportedPropertyKind.toString());
    // Published properties are never written through the wrapper.
    EXPECT_EQ(host.Error("w.Enabled := 1;"), "Error at line 1: Undeclared identifier: 'ENABLED'");
    // The class chain comes from the meta-object: QWidget, then QObject.
    EXPECT_EQ(host.Run("USES System; R := ClassIs(w, 'QWidget') AND ClassIs(w, 'qobject') AND NOT ClassIs(w, "
                       "'QTimer');"),
              Variant(true));
}

// Stands in for the progress window. It keeps what it is given and logs position changes and its
// own destruction, so the test can check their order.
class TFakeProgress : public IKnownProgress {
public:
    explicit TFakeProgress(QStringList& log) : Log(log) {}
    int GetMin() const override { return Min; }
    void SetMin(int v) override { Min = v; }
    int GetMax() const override { return Max; }
    void SetMax(int v) override { Max = v; }
    int GetPosition() const override { return Position; }
    void SetPosition(int v) override {
        Position = v;
        Log << QStringLiteral("pos %1").arg(v);
    }
    QString GetDescription() const override { return Description; }
    void SetDescription(const QString& v) override { Description = v; }
    QString GetAction() const override { return Action; }
    void SetAction(const QString& v) override { Action = v; }
    bool GetTerminated() const override { return Terminated; }
    void SetTerminated(bool v) override { Terminated = v; }
    void BringToFront() override {}
    // The entry shows when the last owner lets go of the window.
    ~TFakeProgress() override { Log << "closed"; }
    // A reference, so the list must outlive the window.
    QStringList& Log;
    int Min = 0, Max = 0, Position = 0;
    QString Description, Action;
    bool Terminated = false;
};

TEST(KnownProgress, AScriptDrivesTheWindowAndTheWrapperClosesIt) {
    QStringList log;
    // The factory is shared state, so the previous one is kept and put back at the end. The lambda
    // refers to the local log and must not stay installed after the test.
    const TKnownProgressFactory previous = SetKnownProgressFactory([&](const QString& d, int min, int max) {
        auto p = std::make_unique<TFakeProgress>(log);
        p->Description = d;
        p->Min = min;
        p->Max = max;
        log << QStringLiteral("open %1 %2..%3").arg(d).arg(min).arg(max);
        return p;
    });
    ScriptHost host;
    // The loop sets positions 1, 2 and 3 from the window's own Min and Max, so Action ends as 'шаг
    // 3'. Description is read back, extended with '!' and read again.
    EXPECT_EQ(
        host.Run("USES System, Common; VAR p = TKnownProgress('Счёт', 1, 3), i;\n"
                 "FOR i := p.Min TO p.Max DO BEGIN p.Position := i; p.Action := 'шаг ' + String(i); END;\n"
                 "p.Terminated := true; p.Description := p.Description + '!';\n"
                 "R := p.Description + ' ' + p.Action + ' ' + String(p.Terminated);"),
        Variant(u"Счёт! шаг 3 True"_qs));
    // "closed" is already there while the host still exists, so the window is released with the
    // script's variables, not with the host.
    EXPECT_EQ(log, (QStringList{u"open Счёт 1..3"_qs, "pos 1", "pos 2", "pos 3", "closed"}));
    SetKnownProgressFactory(previous);
}

} // namespace
