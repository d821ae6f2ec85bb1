// Data sources and links: how controls follow a data set, edit through it, write their input
// back, share its buffer window, and survive the end of the objects they refer to.
#include "platform/DataSetFixture.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace nux::test;

namespace {

// An edit control bound to one field, as the data-aware controls are.
struct EditControl {
    // The handlers capture this, so a control must stay where it was built and not be copied or
    // moved. Inside them the log is reached through this->log, because the constructor's parameter
    // of the same name is not captured.
    explicit EditControl(QStringList& log) : log(log) {
        link.OnActiveChange = [this](TFieldDataLink& l) {
            this->log.append(QStringLiteral("active %1").arg(l.Active()));
        };
        link.OnDataChange = [this](TFieldDataLink& l) {
            // A link without a field shows empty text, which also keeps the handler from using a
            // null pointer.
            text = l.Field() ? l.Field()->DisplayText() : QString();
            this->log.append("show " + text);
        };
        link.OnEditingChange = [this](TFieldDataLink& l) {
            this->log.append(QStringLiteral("editing %1").arg(l.Editing()));
        };
        // Runs when the link has to hand over pending input, as during Post. It may use Field()
        // unchecked because input is only pending once editing has begun on a field.
        link.OnUpdateData = [this](TFieldDataLink& l) {
            this->log.append("write " + text);
            l.Field()->SetText(text);
        };
        link.OnFocusControl = [this](TFieldDataLink&) { this->log.append("focus"); };
    }
    // What a key press does: start editing, change the text, tell the link.
    void type(const QString& value) {
        // Edit() comes first because starting to edit makes the link show the field again, which
        // overwrites text with the old value. Typing "Анна" over "P1" logs "editing 1", "show P1",
        // and only then is the new text stored. If Edit() refuses, the text stays as it was.
        if (link.Edit()) {
            text = value;
            link.Modified();
        }
    }

    QStringList& log;
    TFieldDataLink link;
    QString text;
};

} // namespace

TEST(FieldDataLink, AControlShowsEditsAndWritesBackItsField) {
    auto dataSet = MakePeople(3);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    QStringList log;
    EditControl edit(log);
    edit.link.SetFieldName("NAME");
    edit.link.SetDataSource(&source);
    // The value is shown before the control hears that the link is active.
    EXPECT_EQ(log, (QStringList{"show P1", "active 1"}));
    EXPECT_EQ(edit.link.Field(), dataSet->FieldByName("NAME"));

    log.clear();
    edit.type("Анна");
    EXPECT_EQ(dataSet->State(), dsEdit) << "AutoEdit";
    EXPECT_EQ(log, (QStringList{"editing 1", "show P1"}));
    EXPECT_TRUE(edit.link.IsModified());

    log.clear();
    // Post first collects the pending text through OnUpdateData, then leaves edit mode, then shows
    // the stored value. Without that first step the typed name would not reach the record.
    dataSet->Post();
    EXPECT_EQ(log, (QStringList{"write Анна", "editing 0", "show Анна"}));
    EXPECT_EQ(dataSet->FieldByName("NAME")->AsString(), "Анна");

    log.clear();
    dataSet->Edit();
    // The single "show Анна" comes from Edit() itself; the change to AMOUNT adds nothing for a
    // link bound to NAME.
    dataSet->FieldByName("AMOUNT")->SetAsInteger(1);
    EXPECT_EQ(log, (QStringList{"editing 1", "show Анна"})) << "another field's change is not shown again";
    dataSet->FieldByName("NAME")->SetAsString("Ира");
    EXPECT_EQ(log.last(), "show Ира");
    dataSet->Cancel();
    // Cleared after Cancel, so that "show P2" is all that Next() has to account for.
    log.clear();
    dataSet->Next();
    EXPECT_EQ(log, QStringList{"show P2"});
}

TEST(FieldDataLink, ReadOnlyLinksAndSourcesWithoutAutoEditDoNotStartEditing) {
    auto dataSet = MakePeople(1);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    QStringList log;
    EditControl edit(log);
    edit.link.SetFieldName("NAME");
    edit.link.SetDataSource(&source);
    // Two separate switches can stop a link from starting an edit: its own read-only flag and the
    // source's AutoEdit. Each is tested with the other one permitting.
    edit.link.SetReadOnly(true);
    EXPECT_FALSE(edit.link.Edit());
    EXPECT_EQ(dataSet->State(), dsBrowse);
    edit.link.SetReadOnly(false);
    source.SetAutoEdit(false);
    EXPECT_FALSE(edit.link.Edit());
    EXPECT_EQ(dataSet->State(), dsBrowse);
    // AutoEdit only governs edits started through the link. Code may still put the data set in
    // edit mode, and the link follows.
    dataSet->Edit();
    EXPECT_TRUE(edit.link.Editing());
    // A read-only field blocks changes even though the data set is already in edit mode.
    dataSet->FieldByName("NAME")->SetReadOnly(true);
    EXPECT_FALSE(edit.link.CanModify());
    dataSet->Cancel();
}

TEST(FieldDataLink, ARequiredFieldErrorFocusesItsControl) {
    // The last value marks ID as required, so an appended record with no ID makes Post() throw.
    TArrayDataSet dataSet({{"ID", ftInteger, 0, true}});
    dataSet.Open();
    TDataSource source;
    source.SetDataSet(&dataSet);
    QStringList log;
    EditControl edit(log);
    edit.link.SetFieldName("ID");
    edit.link.SetDataSource(&source);
    dataSet.Append();
    // Clears the entries made by Append(), leaving only what the failed Post() causes.
    log.clear();
    EXPECT_THROW(dataSet.Post(), EDatabaseError);
    EXPECT_EQ(log, QStringList{"focus"});
}

TEST(FieldDataLink, AnUnknownFieldNameIsReportedWhenTheLinkBecomesActive) {
    auto dataSet = MakePeople(1);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    TFieldDataLink link;
    link.SetDataSource(&source);
    try {
        // The link is already active, so the name is looked up at once and the setter itself
        // throws. The message starts with the data set's name.
        link.SetFieldName("NOPE");
        FAIL() << "accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Field 'NOPE' not found");
    }
    // After the failed lookup the link is left without a field.
    EXPECT_EQ(link.Field(), nullptr);
}

TEST(DataSource, StateAndDataChangesReachItsHandlers) {
    auto dataSet = MakePeople(2);
    dataSet->Close();
    TDataSource source;
    QStringList log;
    // The state is logged as a number: 0 inactive, 1 browse, 2 edit. A data change with no field,
    // logged as nil, concerns the whole record.
    source.OnStateChange = [&](TDataSource& s) { log.append(QStringLiteral("state %1").arg(s.State())); };
    source.OnDataChange = [&](TDataSource&, TField* f) {
        log.append("data " + (f ? f->FieldName() : "nil"));
    };
    source.SetDataSet(dataSet.get());
    dataSet->Open();
    dataSet->Next();
    dataSet->Edit();
    dataSet->FieldByName("NAME")->SetAsString("x");
    dataSet->Cancel();
    source.SetEnabled(false);
    // Open gives "state 1" and "data nil", Next one "data nil", Edit "state 2" and "data nil", the
    // assignment "data NAME", Cancel "state 1" and "data nil". Disabling the source gives "state
    // 0", while the data set itself stays open in browse mode.
    EXPECT_EQ(log, (QStringList{"state 1", "data nil", "data nil", "state 2", "data nil", "data NAME",
                                "state 1", "data nil", "state 0"}));
    EXPECT_EQ(source.State(), dsInactive);
    EXPECT_EQ(dataSet->State(), dsBrowse);
}

TEST(DataLinks, NonVisualLinksHearEventsBeforeControls) {
    auto dataSet = MakePeople(2);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    QStringList log;
    TSpyLink control(log, "control");
    control.SetVisualControl(true);
    TSpyLink detail(log, "detail");
    // The control is attached first on purpose: the order must come from the visual flag, not from
    // the order of attaching.
    control.SetDataSource(&source);
    detail.SetDataSource(&source);
    log.clear();
    dataSet->Next();
    // Each event reaches both links before the next event begins.
    EXPECT_EQ(log, (QStringList{"detail:CheckBrowseMode", "control:CheckBrowseMode",
                                "detail:DataSetScrolled(1)", "control:DataSetScrolled(1)"}));
}

TEST(DataLinks, TheWindowIsAsLargeAsTheLargestLinkAndLinksPaintFromIt) {
    auto dataSet = MakePeople(6);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    QStringList log;
    auto small = std::make_unique<TSpyLink>(log);
    TSpyLink grid(log);
    small->SetDataSource(&source);
    grid.SetDataSource(&source);
    small->SetBufferCount(2);
    grid.SetBufferCount(4);
    EXPECT_EQ(dataSet->BufferCount(), 4);
    EXPECT_EQ(dataSet->BufferedRecordCount(), 4);
    // Moves from record 1 to record 3, which is index 2 in a window of records 1 to 4.
    dataSet->MoveBy(2);
    dataSet->ClearLog();

    // A grid paints each row of its window by making it active for a moment.
    std::vector<int> painted;
    // The active row has to be saved and put back. Otherwise the loop would leave record 4 as the
    // current one.
    const int active = grid.ActiveRecord();
    for (int row = 0; row < grid.RecordCount(); ++row) {
        grid.SetActiveRecord(row);
        painted.push_back(CurrentId(*dataSet));
    }
    grid.SetActiveRecord(active);
    EXPECT_EQ(painted, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(CurrentId(*dataSet), 3);
    // Painting works from the buffers alone, so no record is fetched again.
    EXPECT_TRUE(Only(dataSet->Log, {"GetRecord"}).isEmpty());

    grid.SetDataSource(nullptr);
    // The window falls from 4 to 2 records and now holds 2 and 3, so the current record 3 moves
    // from index 2 to index 1.
    EXPECT_EQ(dataSet->BufferCount(), 2) << "the window shrinks around the active record";
    EXPECT_EQ(CurrentId(*dataSet), 3);
    EXPECT_EQ(small->ActiveRecord(), 1);
    small.reset();
    EXPECT_EQ(source.DataLinkCount(), 0);
    // With no links left one buffer remains, and it still holds the current record.
    EXPECT_EQ(dataSet->BufferCount(), 1);
    EXPECT_EQ(CurrentId(*dataSet), 3);
}

TEST(DataLinks, SourcesAndDataSetsThatGoAwayLeaveTheirPartnersInactive) {
    auto dataSet = MakePeople(1);
    auto source = std::make_unique<TDataSource>();
    source->SetDataSet(dataSet.get());
    QStringList log;
    TSpyLink link(log);
    link.SetDataSource(source.get());
    // A second link makes the source detach more than one partner when it goes away.
    TSpyLink other(log, "other");
    other.SetDataSource(source.get());
    log.clear();

    // The data set goes first: the source forgets it and the links hear that they are inactive.
    // They stay attached to the source until that is destroyed too.
    dataSet.reset();
    EXPECT_EQ(source->DataSet(), nullptr);
    EXPECT_FALSE(link.Active());
    EXPECT_TRUE(log.contains("ActiveChanged(0)"));
    source.reset();
    EXPECT_EQ(link.DataSource(), nullptr);
    EXPECT_EQ(other.DataSource(), nullptr);
}

TEST(DataLinks, AFixedDataSourceCannotBeChanged) {
    TDataSource first;
    TDataSource second;
    // The source's name becomes the prefix of the error message.
    first.SetName("Main");
    TFieldDataLink link;
    link.SetDataSource(&first);
    // Fixing comes after the first assignment, since from here on a different source is refused.
    // The refused call must leave the old source in place.
    link.SetDataSourceFixed(true);
    try {
        link.SetDataSource(&second);
        FAIL() << "changed";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Main: DataSource cannot be changed");
    }
    EXPECT_EQ(link.DataSource(), &first);
}
