// The data-set base: opening and closing, the buffer window and navigation, resync, bookmarks,
// disabled controls, the filter, record numbers and record access for views.
#include "platform/DataSetFixture.h"

#include "platform/SysConst.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace nux::test;

namespace {

// Five people shown through a link with a window of three records.
class DataSetNavigation : public testing::Test {
protected:
    // First() runs after the window size is set, so that the window holds records 1 to 3 when a
    // test starts. The events are hooked after that, and the log is cleared at the end.
    void SetUp() override {
        dataSet = MakePeople(5);
        source.SetDataSet(dataSet.get());
        link = std::make_unique<TSpyLink>(dataSet->Log);
        link->SetDataSource(&source);
        link->SetBufferCount(3);
        dataSet->First();
        HookEvents(*dataSet, dataSet->Log);
        dataSet->ClearLog();
    }
    // The link writes into the data set's Log by reference, so it has to go first.
    void TearDown() override { link.reset(); }

    // Keeps the entries that move or read the cursor and leaves out events and link messages, so a
    // test can count the reads a navigation step costs.
    QStringList protocol() const {
        return Only(dataSet->Log, {QStringLiteral("GetRecord"), QStringLiteral("InternalSetToRecord"),
                                   QStringLiteral("InternalFirst"), QStringLiteral("InternalLast")});
    }

    std::unique_ptr<TArrayDataSet> dataSet;
    TDataSource source;
    std::unique_ptr<TSpyLink> link;
};

} // namespace

TEST(DataSetOpen, OpenAndCloseRunTheProtocolAndEventsInThePlatformsOrder) {
    auto dataSet = MakePeople(5);
    // MakePeople returns an open data set. Closing it before the link is attached lets the test
    // watch a complete Open() from the inactive state.
    dataSet->Close();
    TDataSource source;
    source.SetDataSet(dataSet.get());
    TSpyLink link(dataSet->Log);
    link.SetDataSource(&source);
    link.SetBufferCount(3);
    HookEvents(*dataSet, dataSet->Log);
    dataSet->ClearLog();

    dataSet->Open();
    // Four buffers are allocated for a window of three, one more than the link asks for, and three
    // are filled. The link hears ActiveChanged once the records are there, and AfterOpen comes
    // ahead of AfterScroll.
    EXPECT_EQ(dataSet->Log,
              (QStringList{"BeforeOpen", "InternalOpen", "AllocRecordBuffer", "AllocRecordBuffer",
                           "AllocRecordBuffer", "AllocRecordBuffer", "GetRecord(gmNext)=grOK:1",
                           "GetRecord(gmNext)=grOK:2", "GetRecord(gmNext)=grOK:3", "ActiveChanged(1)",
                           "AfterOpen", "AfterScroll"}));
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_TRUE(dataSet->Bof());
    EXPECT_FALSE(dataSet->Eof());

    dataSet->ClearLog();
    dataSet->Close();
    // The link is told first, while the buffers still exist, so it can let go of them. The buffers
    // are freed before InternalClose, and AfterClose comes last.
    EXPECT_EQ(dataSet->Log,
              (QStringList{"BeforeClose", "ActiveChanged(0)", "FreeRecordBuffer", "FreeRecordBuffer",
                           "FreeRecordBuffer", "FreeRecordBuffer", "InternalClose", "AfterClose"}));
    EXPECT_EQ(dataSet->State(), dsInactive);
    EXPECT_EQ(dataSet->FieldCount(), 0) << "default fields go with the cursor";
    // The rows belong to the array data set and not to its cursor, so closing keeps them and a
    // later Open() shows them again.
    EXPECT_EQ(dataSet->RowCount(), 5);
}

TEST(DataSetOpen, AnEmptyDataSetOpensWithoutAfterScroll) {
    TArrayDataSet dataSet({{"ID", ftInteger}});
    HookEvents(dataSet, dataSet.Log);
    dataSet.Open();
    // The prefix "After" would also catch AfterScroll, so its absence is checked here too. Opening
    // tries both directions before it accepts that there is no record.
    EXPECT_EQ(Only(dataSet.Log, {"After", "GetRecord"}),
              (QStringList{"GetRecord(gmNext)=grEOF", "GetRecord(gmPrior)=grBOF", "AfterOpen"}));
    EXPECT_TRUE(dataSet.IsEmpty());
    EXPECT_TRUE(dataSet.Bof());
    EXPECT_TRUE(dataSet.Eof());
    dataSet.ClearLog();
    dataSet.Next();
    dataSet.Prior();
    // With Bof and Eof both true, Next() and Prior() return without asking the cursor for
    // anything.
    EXPECT_EQ(Only(dataSet.Log, {"GetRecord", "AfterScroll"}), QStringList{});
}

TEST(DataSetOpen, AFailureDuringOpenClosesTheCursorAgainAndReachesTheCaller) {
    TArrayDataSet dataSet({{"ID", ftInteger}});
    dataSet.SetName("Orders");
    auto* lookup = dataSet.AddField<TWideStringField>("CLIENT");
    lookup->SetFieldKind(fkLookup); // no lookup data set: the information is incomplete
    lookup->SetKeyFields("ID");
    // The key field named above has to exist, so that the missing lookup data set is what makes
    // the opening fail.
    dataSet.AddField<TIntegerField>("ID");
    HookEvents(dataSet, dataSet.Log);

    try {
        dataSet.Open();
        FAIL() << "opened";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Lookup information for field 'CLIENT' is incomplete");
    }
    // The failure comes after InternalOpen, so InternalClose has to undo it. AfterOpen and the
    // close events stay out, because the data set never counted as open.
    EXPECT_EQ(dataSet.Log, (QStringList{"BeforeOpen", "InternalOpen", "InternalClose"}));
    EXPECT_EQ(dataSet.State(), dsInactive);
    EXPECT_EQ(dataSet.FieldCount(), 2) << "persistent fields stay";
}

TEST(DataSetOpen, ClosedDataSetsAndUnknownFieldsRaiseThePlatformsErrorsWithTheComponentName) {
    auto dataSet = MakePeople(1);
    dataSet->Close();
    // Returns a fixed text when nothing is raised, so that a missing error shows up as a failed
    // comparison and not as an empty message.
    const auto message = [&](auto&& action) {
        try {
            action();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QStringLiteral("no error");
    };
    EXPECT_EQ(message([&] { dataSet->First(); }),
              "People: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(message([&] { dataSet->Edit(); }), "People: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(message([&] { dataSet->Delete(); }),
              "People: Cannot perform this operation on a closed dataset");
    dataSet->Open();
    EXPECT_EQ(message([&] { dataSet->FieldByName("NOPE"); }), "People: Field 'NOPE' not found");
    // The list is split at the semicolon and the error names just the missing part. ID alone would
    // be found.
    EXPECT_EQ(message([&] { dataSet->FieldValues("ID;NOPE"); }), "People: Field 'NOPE' not found");
    EXPECT_EQ(message([&] { dataSet->AddField<TIntegerField>("MORE"); }),
              "People: Cannot perform this operation on an open dataset");
    dataSet->SetName(QString());
    EXPECT_EQ(message([&] { dataSet->FieldByName("NOPE"); }), "Field 'NOPE' not found")
        << "no name, no prefix";
}

TEST(DataSetOpen, ActiveSetWhileLoadingTakesEffectWhenLoadingEnds) {
    auto dataSet = MakePeople(2);
    dataSet->Close();
    dataSet->BeginLoading();
    // While loading, the request is only remembered. EndLoading() carries it out, so properties
    // that are read in after Active still count.
    dataSet->SetActive(true);
    EXPECT_FALSE(dataSet->Active());
    dataSet->EndLoading();
    EXPECT_TRUE(dataSet->Active());
    EXPECT_FALSE(dataSet->IsLoading());
    EXPECT_EQ(CurrentId(*dataSet), 1);
}

TEST_F(DataSetNavigation, NextFillsTheWindowThenScrollsItOneRecordAtATime) {
    std::vector<int> ids;
    std::vector<int> moved;
    // Eof() turns true on the attempt to go past the last record, not on reaching it. The loop
    // thus sees record 5 once, and its fifth MoveBy(1) returns 0.
    while (!dataSet->Eof()) {
        ids.push_back(CurrentId(*dataSet));
        moved.push_back(dataSet->MoveBy(1));
    }
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(moved, (std::vector<int>{1, 1, 1, 1, 0}));
    // Records 2 and 3 are in the window already, so the first read is for 4. The last read meets
    // the end and sets Eof.
    EXPECT_EQ(protocol(), (QStringList{"GetRecord(gmNext)=grOK:4", "GetRecord(gmNext)=grOK:5",
                                       "GetRecord(gmNext)=grEOF"}))
        << "records inside the window are not read again";
    // Going to 2 and 3 moves within the window, giving distance 0. Records 4 and 5 each push it on
    // by one, and the failed fifth step reports 0 again.
    EXPECT_EQ(Only(dataSet->Log, {"DataSetScrolled"}),
              (QStringList{"DataSetScrolled(0)", "DataSetScrolled(0)", "DataSetScrolled(1)",
                           "DataSetScrolled(1)", "DataSetScrolled(0)"}));
    // Five calls give a pair of scroll events each, and that includes the last one, which did not
    // move.
    EXPECT_EQ(Only(dataSet->Log, {"BeforeScroll", "AfterScroll"}).size(), 10);
    EXPECT_EQ(CurrentId(*dataSet), 5);
    EXPECT_EQ(dataSet->BufferedRecordCount(), 3);
}

TEST_F(DataSetNavigation, PriorReadsBackwardsFromTheCursorsPlaceAndMoveByStopsAtTheEnds) {
    dataSet->Last();
    // The window is filled backwards from the end, so it holds 3 to 5 with the active record at
    // the bottom.
    EXPECT_EQ(protocol(), (QStringList{"InternalLast", "GetRecord(gmPrior)=grOK:5",
                                       "GetRecord(gmPrior)=grOK:4", "GetRecord(gmPrior)=grOK:3"}));
    EXPECT_TRUE(dataSet->Eof());
    EXPECT_EQ(CurrentId(*dataSet), 5);

    dataSet->ClearLog();
    // Ten steps back from record 5 reach the start after four, and the result tells the distance
    // really moved, with its sign.
    EXPECT_EQ(dataSet->MoveBy(-10), -4);
    EXPECT_TRUE(dataSet->Bof());
    EXPECT_EQ(CurrentId(*dataSet), 1);
    // The window holds 3 to 5, so records 4 and 3 need no read. The reads for 2 and 1 follow, and
    // grBOF ends the move.
    EXPECT_EQ(protocol(), (QStringList{"GetRecord(gmPrior)=grOK:2", "GetRecord(gmPrior)=grOK:1",
                                       "GetRecord(gmPrior)=grBOF"}))
        << "the cursor stands on the first record of the window already";
    // One call gives one pair of scroll events, however many records it passes.
    EXPECT_EQ(Only(dataSet->Log, {"BeforeScroll", "AfterScroll"}),
              (QStringList{"BeforeScroll", "AfterScroll"}));
    EXPECT_EQ(dataSet->MoveBy(-1), 0) << "at the start nothing moves";
}

TEST_F(DataSetNavigation, FirstRestartsFromTheCrackBeforeTheFirstRecord) {
    // Goes to record 5, which leaves the window on 3 to 5, so First() has to read all three of its
    // records anew.
    dataSet->MoveBy(4);
    dataSet->ClearLog();
    dataSet->First();
    EXPECT_EQ(dataSet->Log, (QStringList{"CheckBrowseMode", "BeforeScroll", "InternalFirst",
                                         "GetRecord(gmNext)=grOK:1", "GetRecord(gmNext)=grOK:2",
                                         "GetRecord(gmNext)=grOK:3", "DataSetChanged", "AfterScroll"}));
    EXPECT_TRUE(dataSet->Bof());
    EXPECT_FALSE(dataSet->Eof());
}

struct ResyncCase {
    const char* name;
    // Counted from 0, as is the deleted row: a start of 2 means the record with ID 3.
    int start;         // position of the active record
    int deleted;       // row removed from outside
    int expectedId;    // -1: the data set ends up empty
    // The leading part of the reads. Those that fill the rest of the window may follow and are not
    // compared.
    QStringList reads; // the reads Resync makes for the active record
};

class DataSetResync : public testing::TestWithParam<ResyncCase> {};

TEST_P(DataSetResync, FallsBackFromCurrentToNextToPrior) {
    const ResyncCase& c = GetParam();
    // The case that ends empty needs a table of one record, so that deleting it leaves neither a
    // next nor a prior one.
    auto dataSet = MakePeople(c.expectedId < 0 ? 1 : 5);
    dataSet->MoveBy(c.start);
    // The row goes without the data set being told, so its cursor still stands on the removed
    // place. That is the situation Resync has to repair.
    dataSet->ExternalDelete(c.deleted);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    TSpyLink link(dataSet->Log);
    link.SetDataSource(&source);
    dataSet->ClearLog();

    // With no mode flags a missing record is no error: the current place is tried first, then the
    // next record, then the prior one.
    dataSet->Resync(0);
    EXPECT_EQ(Only(dataSet->Log, {"GetRecord"}).mid(0, c.reads.size()), c.reads);
    EXPECT_EQ(dataSet->Log.last(), "DataSetChanged");
    if (c.expectedId < 0) {
        EXPECT_TRUE(dataSet->IsEmpty());
        EXPECT_TRUE(dataSet->Bof() && dataSet->Eof());
    } else {
        EXPECT_EQ(CurrentId(*dataSet), c.expectedId);
    }
}

// With five people, start 2 is ID 3. Removing row 2 takes that record and gives 4, while removing
// row 0 leaves 3 active. Start 4 is ID 5, whose loss leaves no next record, so the prior one, 4,
// is taken. The last lambda turns each name into the test's suffix, so names must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataSetResync,
    testing::Values(
        ResyncCase{"CurrentDeletedGivesTheNext",
                   2,
                   2,
                   4,
                   {"GetRecord(gmCurrent)=grError", "GetRecord(gmNext)=grOK:4"}},
        ResyncCase{"LastDeletedGivesThePrior",
                   4,
                   4,
                   4,
                   {"GetRecord(gmCurrent)=grError", "GetRecord(gmNext)=grEOF", "GetRecord(gmPrior)=grOK:4"}},
        ResyncCase{"AnotherDeletedKeepsTheCurrent", 2, 0, 3, {"GetRecord(gmCurrent)=grOK:3"}},
        ResyncCase{"NothingLeftEmptiesTheBuffers",
                   0,
                   0,
                   -1,
                   {"GetRecord(gmCurrent)=grError", "GetRecord(gmNext)=grEOF", "GetRecord(gmPrior)=grBOF"}}),
    [](const testing::TestParamInfo<ResyncCase>& info) { return std::string(info.param.name); });

TEST(DataSetResyncExact, AMissingRecordIsRecordNotFound) {
    auto dataSet = MakePeople(3);
    dataSet->Next();
    // Removes row 1, the active record with ID 2. Records 1 and 3 remain, but an exact resync must
    // not settle for a neighbour.
    dataSet->ExternalDelete(1);
    try {
        dataSet->Resync(rmExact);
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Record not found");
    }
}

TEST(DataSetResyncExact, CenterPutsTheRecordInTheMiddleOfTheWindow) {
    auto dataSet = MakePeople(9);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    QStringList log;
    TSpyLink link(log);
    link.SetDataSource(&source);
    link.SetBufferCount(5);
    dataSet->SetRecNo(6);
    // Slots count from 0, so with five of them record 6 in slot 1 means the window covers 5 to 9,
    // up to the last record.
    EXPECT_EQ(dataSet->ActiveRecord(), 1) << "without centering the window keeps its place";
    // Puts the cursor on the active record first, because the resync starts from where the cursor
    // stands and reading the window may have left it elsewhere.
    dataSet->UpdateCursorPos();
    dataSet->Resync(rmExact | rmCenter);
    EXPECT_EQ(CurrentId(*dataSet), 6);
    // Slot 2 is the middle of five, so the window now runs from 4 to 8.
    EXPECT_EQ(dataSet->ActiveRecord(), 2);
    EXPECT_EQ(dataSet->BufferedRecordCount(), 5);
}

TEST(DataSetBookmarks, GotoBookmarkScrollsToTheRecordAndResyncsExactly) {
    auto dataSet = MakePeople(5);
    HookEvents(*dataSet, dataSet->Log);
    dataSet->Next();
    const TBookmark bookmark = dataSet->GetBookmark();
    EXPECT_EQ(bookmark, TArrayDataSet::BookmarkOf(2));
    dataSet->Last();
    dataSet->ClearLog();

    dataSet->GotoBookmark(bookmark);
    // No link is attached here, so DataSetChanged is absent and the log shows events and cursor
    // calls alone. The jump is followed by a gmCurrent read of the marked record.
    EXPECT_EQ(dataSet->Log, (QStringList{"BeforeScroll", "InternalGotoBookmark(2)",
                                         "GetRecord(gmCurrent)=grOK:2", "AfterScroll"}));
    EXPECT_EQ(CurrentId(*dataSet), 2);

    dataSet->ClearLog();
    dataSet->GotoBookmark(TBookmark());
    EXPECT_TRUE(dataSet->Log.isEmpty()) << "a null bookmark does nothing";

    EXPECT_TRUE(dataSet->BookmarkValid(bookmark));
    // Row 1 is record 2, the one the bookmark points at. The bookmark itself remains, so it has to
    // be tested before use.
    dataSet->ExternalDelete(1);
    EXPECT_FALSE(dataSet->BookmarkValid(bookmark));
    EXPECT_EQ(dataSet->CompareBookmarks(TBookmark(), TBookmark()), 0);
    // A null bookmark sorts after one that is set, and two null ones are equal. The bookmark used
    // here belongs to a deleted record, so that is decided without finding the record.
    EXPECT_EQ(dataSet->CompareBookmarks(TBookmark(), bookmark), 1);
    EXPECT_EQ(dataSet->CompareBookmarks(TArrayDataSet::BookmarkOf(1), TArrayDataSet::BookmarkOf(3)), -1);
}

TEST(DataSetBookmarks, ThereIsNoBookmarkForAnInsertedOrEmptyRecord) {
    auto dataSet = MakePeople(2);
    dataSet->Insert();
    // The inserted record is not stored yet, so there is no place to come back to. Cancelling
    // returns to a stored record, which has a bookmark again.
    EXPECT_TRUE(dataSet->GetBookmark().isNull());
    dataSet->Cancel();
    EXPECT_FALSE(dataSet->GetBookmark().isNull());
    TArrayDataSet empty({{"ID", ftInteger}});
    empty.Open();
    EXPECT_TRUE(empty.GetBookmark().isNull());
}

TEST(DataSetControls, DisabledControlsHearNothingUntilTheLastEnable) {
    auto dataSet = MakePeople(5);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    // The link gets a log of its own, so the data set's cursor calls do not mix with what the link
    // hears.
    QStringList log;
    TSpyLink link(log);
    link.SetDataSource(&source);
    log.clear();

    dataSet->DisableControls();
    // The calls are counted, so two disables need two enables. The first EnableControls() below
    // must still leave the link silent.
    dataSet->DisableControls();
    EXPECT_TRUE(dataSet->ControlsDisabled());
    dataSet->Next();
    dataSet->Next();
    dataSet->Last();
    dataSet->EnableControls();
    EXPECT_TRUE(log.isEmpty());
    dataSet->EnableControls();
    EXPECT_EQ(log, QStringList{"DataSetChanged"}) << "one change for everything missed";
    EXPECT_FALSE(dataSet->ControlsDisabled());

    log.clear();
    dataSet->DisableControls();
    dataSet->Edit();
    dataSet->EnableControls();
    // Entering edit mode is held back as well and delivered on enabling, so a link knows it is
    // editing before it redraws for DataSetChanged.
    EXPECT_EQ(log, (QStringList{"EditingChanged(1)", "DataSetChanged"})) << "the state change comes first";
    dataSet->Cancel();
}

TEST(DataSetControls, ClosingWhileDisabledReachesTheLinksAtOnceAndReopeningAtTheEnd) {
    auto dataSet = MakePeople(3);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    QStringList log;
    TSpyLink link(log);
    link.SetDataSource(&source);
    log.clear();

    dataSet->DisableControls();
    dataSet->Close();
    EXPECT_EQ(log, QStringList{"ActiveChanged(0)"}) << "links must let go of a closed data set";
    EXPECT_EQ(source.State(), dsInactive);
    dataSet->Open();
    // Reopening can wait, unlike closing. The link stays inactive and hears nothing more until the
    // controls are enabled.
    EXPECT_EQ(log, QStringList{"ActiveChanged(0)"});
    dataSet->EnableControls();
    // After a close and reopening the link gets ActiveChanged and LayoutChanged in place of the
    // single DataSetChanged, since the default fields were created anew.
    EXPECT_EQ(log, (QStringList{"ActiveChanged(0)", "ActiveChanged(1)", "LayoutChanged"}));
    EXPECT_EQ(source.State(), dsBrowse);
}

TEST(DataSetFilter, OnFilterRecordRunsInTheFilterStateAndHidesRecords) {
    auto dataSet = MakePeople(5);
    std::vector<TDataSetState> states;
    dataSet->SetOnFilterRecord([&states](TDataSet& ds, bool& accept) {
        states.push_back(ds.State());
        // While the filter runs, fields read the record under test and not the active one. Setting
        // accept to false makes the cursor pass over it.
        accept = ds.FieldByName("ID")->AsInteger() % 2 == 0;
    });
    dataSet->SetFiltered(true);
    dataSet->First();
    std::vector<int> ids;
    for (; !dataSet->Eof(); dataSet->Next())
        ids.push_back(CurrentId(*dataSet));
    EXPECT_EQ(ids, (std::vector<int>{2, 4}));
    // The count follows the filter: 2 and 4 of the five pass. Once the filter is off, all five
    // count again.
    EXPECT_EQ(dataSet->RecordCount(), 2);
    ASSERT_FALSE(states.empty());
    EXPECT_TRUE(std::all_of(states.begin(), states.end(), [](TDataSetState s) { return s == dsFilter; }));
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_FALSE(dataSet->ControlsDisabled()) << "the temporary state is undone";

    dataSet->SetFiltered(false);
    dataSet->First();
    EXPECT_EQ(dataSet->RecordCount(), 5);
}

TEST(DataSetRecNo, RecordNumbersFollowTheOrderAndSetRecNoScrolls) {
    auto dataSet = MakePeople(5);
    HookEvents(*dataSet, dataSet->Log);
    EXPECT_EQ(dataSet->RecNo(), 1);
    dataSet->ClearLog();
    dataSet->SetRecNo(4);
    EXPECT_EQ(CurrentId(*dataSet), 4);
    EXPECT_EQ(dataSet->RecNo(), 4);
    // The data set jumps straight to the record and reads it with gmCurrent, inside a single pair
    // of scroll events.
    EXPECT_EQ(Only(dataSet->Log, {"Before", "After", "GetRecord(gmCurrent)"}),
              (QStringList{"BeforeScroll", "GetRecord(gmCurrent)=grOK:4", "AfterScroll"}));
    // A number past the end stops at the last record and raises no error.
    dataSet->SetRecNo(99);
    EXPECT_EQ(CurrentId(*dataSet), 5);
    EXPECT_EQ(dataSet->RecordCount(), 5);
}

TEST(DataSetRecordAccess, ViewsReadAnyHeldRecordWithoutMovingTheCursor) {
    auto dataSet = MakePeople(5);
    // Persistent fields can be added just while the data set is closed, and the handler has to be
    // in place before the first record is read.
    dataSet->Close();
    AddPeopleFields(*dataSet);
    dataSet->AddField<TIntegerField>("TWICE")->SetFieldKind(fkCalculated);
    dataSet->OnCalcFields = [](TDataSet& ds) {
        ds.FieldByName("TWICE")->SetAsInteger(ds.FieldByName("ID")->AsInteger() * 2);
    };
    dataSet->Open();
    dataSet->Next();
    dataSet->ClearLog();

    ASSERT_TRUE(dataSet->HasRecordAccess());
    EXPECT_EQ(dataSet->HeldRecordCount(), 5);
    // A buffer of the view's own, separate from the window's, so reading into it leaves the active
    // record alone.
    TRecordBufferPtr buffer = dataSet->NewRecordBuffer();
    // The index counts from 0, so 3 means the fourth record, with ID 4. The test stops here on
    // failure, because the checks below need a filled buffer.
    ASSERT_TRUE(dataSet->ReadHeldRecord(3, buffer.get()));
    {
        // Fields read from the given buffer for as long as the scope lives. The block ends it
        // before the cursor's own record is checked below.
        TActiveBufferScope scope(*dataSet, buffer.get());
        EXPECT_EQ(CurrentId(*dataSet), 4);
        EXPECT_EQ(dataSet->FieldByName("NAME")->DisplayText(), "P4");
        EXPECT_EQ(dataSet->FieldByName("TWICE")->AsInteger(), 8) << "calculated for the view's buffer";
    }
    EXPECT_EQ(dataSet->HeldRecordIndex(buffer.get()), 3);
    EXPECT_EQ(CurrentId(*dataSet), 2);
    EXPECT_EQ(dataSet->FieldByName("TWICE")->AsInteger(), 4);
    EXPECT_EQ(dataSet->RecNo(), 2);
    // Reading for the view made no cursor call, so the active record and the read position are as
    // before.
    EXPECT_EQ(Only(dataSet->Log, {"GetRecord", "InternalSetToRecord", "InternalGotoBookmark"}),
              QStringList{});
    // Five records have the indexes 0 to 4. An index of 5 gives false and raises nothing, so
    // callers must check the result before using the buffer.
    EXPECT_FALSE(dataSet->ReadHeldRecord(5, buffer.get()));
}
