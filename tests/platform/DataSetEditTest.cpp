// Editing through the data-set base: the state machine and its call order, required fields,
// validation, error events, old values, calculated and lookup fields, blobs.
#include "platform/DataSetFixture.h"

#include "platform/Classes.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace nux::test;

namespace {

// Five people, a link and the events, all writing into the data set's log.
class DataSetEdit : public testing::Test {
protected:
    // The link and the hooked events append to the data set's own Log, so calls, events and link
    // notifications land in one list in the order they happen. Clearing comes last because
    // attaching the link may already have written entries, and the exact comparisons in the tests
    // need an empty start.
    void SetUp() override {
        dataSet = MakePeople(3);
        source.SetDataSet(dataSet.get());
        link = std::make_unique<TSpyLink>(dataSet->Log);
        link->SetDataSource(&source);
        HookEvents(*dataSet, dataSet->Log);
        dataSet->OnNewRecord = [this](TDataSet&) { dataSet->Log.append("OnNewRecord"); };
        dataSet->ClearLog();
    }
    // The link holds a reference to the Log inside the data set, so it has to be gone before the
    // data set is destroyed.
    void TearDown() override { link.reset(); }

    TField* field(const char* name) { return dataSet->FieldByName(name); }
    // Walks the whole data set by moving its real cursor, which adds entries to Log and leaves the
    // cursor at the end. Call it after the log has been compared and after edits have been posted,
    // because First() settles a pending edit.
    std::vector<int> ids() {
        std::vector<int> result;
        dataSet->First();
        for (; !dataSet->Eof(); dataSet->Next())
            result.push_back(CurrentId(*dataSet));
        return result;
    }

    std::unique_ptr<TArrayDataSet> dataSet;
    TDataSource source;
    std::unique_ptr<TSpyLink> link;
};

} // namespace

TEST_F(DataSetEdit, EditAndPostRunInThePlatformsOrder) {
    int changes = 0;
    // The handler reads the field while the change is being reported, so f.AsString() has to give
    // the new text already. The counter shows at the end that posting does not raise OnChange
    // again.
    field("NAME")->OnChange = [&](TField& f) {
        dataSet->Log.append("OnChange(" + f.AsString() + ")");
        ++changes;
    };

    dataSet->Edit();
    // RecordChanged(nil) carries no field, which tells a link that the record as a whole is
    // concerned. The link hears both notifications before the AfterEdit handler runs.
    EXPECT_EQ(dataSet->Log, (QStringList{"CheckBrowseMode", "BeforeEdit", "InternalEdit", "EditingChanged(1)",
                                         "RecordChanged(nil)", "AfterEdit"}));
    EXPECT_EQ(dataSet->State(), dsEdit);
    // Entering edit mode changes nothing yet. This flag later decides whether moving away posts or
    // cancels the record.
    EXPECT_FALSE(dataSet->Modified());

    dataSet->ClearLog();
    field("NAME")->SetAsString("Renamed");
    // The link is told before the field's own handler, and a single write gives exactly one entry
    // of each kind.
    EXPECT_EQ(dataSet->Log, (QStringList{"RecordChanged(NAME)", "OnChange(Renamed)"}));
    EXPECT_TRUE(dataSet->Modified());

    dataSet->ClearLog();
    dataSet->Post();
    // UpdateData stands first, so a link can still hand over a pending value before BeforePost.
    // After the store the record is read again with gmCurrent, and DataSetChanged follows while
    // the data set is already out of editing.
    EXPECT_EQ(dataSet->Log,
              (QStringList{"UpdateData", "CheckBrowseMode", "BeforePost", "InternalPost", "EditingChanged(0)",
                           "GetRecord(gmCurrent)=grOK:1", "DataSetChanged", "AfterPost"}));
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_EQ(field("NAME")->AsString(), "Renamed");
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3}));
}

TEST_F(DataSetEdit, InsertPlacesTheNewRecordBeforeTheCurrentOne) {
    // Moves to record 2, so that the insert falls between two records and its position can be told
    // from an append or an insert at the start.
    dataSet->Next();
    dataSet->ClearLog();
    dataSet->Insert();
    // An insert changes the active record, so the scroll pair nests inside the insert pair.
    // OnNewRecord runs after the switch to editing but before DataSetChanged, so values a handler
    // fills in are there when the links hear of the record.
    EXPECT_EQ(dataSet->Log, (QStringList{"CheckBrowseMode", "BeforeInsert", "BeforeScroll", "InternalInsert",
                                         "EditingChanged(1)", "OnNewRecord", "DataSetChanged", "AfterInsert",
                                         "AfterScroll"}));
    EXPECT_TRUE(field("ID")->IsNull());
    EXPECT_TRUE(field("ID")->OldValue().IsNull()) << "an insert has no old values";
    field("ID")->SetAsInteger(9);
    dataSet->Post();
    EXPECT_EQ(CurrentId(*dataSet), 9);
    // The new record takes the place of the one it was inserted before: 9 becomes number 2 and the
    // old record 2 moves to number 3.
    EXPECT_EQ(dataSet->RecNo(), 2);
    EXPECT_EQ(ids(), (std::vector<int>{1, 9, 2, 3}));
}

TEST_F(DataSetEdit, AppendAddsAtTheEndAndEditOfAnEmptyDataSetInserts) {
    // The cursor is still on record 1 here, so finding 7 behind 3 shows that Append ignores the
    // current position.
    dataSet->Append();
    field("ID")->SetAsInteger(7);
    dataSet->Post();
    EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 7}));

    // With no record to edit, Edit() turns into an insert instead of raising an error, so callers
    // must not assume dsEdit afterwards.
    TArrayDataSet empty({{"ID", ftInteger}});
    empty.Open();
    empty.Edit();
    EXPECT_EQ(empty.State(), dsInsert);
}

TEST_F(DataSetEdit, CancelDropsTheChangesAndACancelledInsertScrolls) {
    dataSet->Edit();
    field("NAME")->SetAsString("Changed");
    dataSet->Cancel();
    EXPECT_EQ(field("NAME")->AsString(), "P1");

    // The insert is started from record 2, which makes 2 the record the cancel has to come back
    // to.
    dataSet->Next();
    dataSet->Insert();
    dataSet->ClearLog();
    dataSet->Cancel();
    // Cancelling an insert leaves the blank record for a stored one, so scroll events appear
    // inside the cancel pair. The gmCurrent read fetches record 2 again to fill the buffer the
    // insert had taken.
    EXPECT_EQ(dataSet->Log, (QStringList{"CheckBrowseMode", "BeforeCancel", "BeforeScroll", "InternalCancel",
                                         "EditingChanged(0)", "GetRecord(gmCurrent)=grOK:2", "DataSetChanged",
                                         "AfterCancel", "AfterScroll"}));
    EXPECT_EQ(CurrentId(*dataSet), 2);
    EXPECT_EQ(dataSet->RecordCount(), 3);
}

TEST_F(DataSetEdit, DeleteLeavesTheCursorOnTheNextRecord) {
    dataSet->Next();
    dataSet->ClearLog();
    dataSet->Delete();
    // The cursor still points at the removed row, so gmCurrent answers grError and the resync
    // tries gmNext, which finds 3. The links hear of it once, after the new record is in place.
    EXPECT_EQ(dataSet->Log, (QStringList{"CheckBrowseMode", "BeforeDelete", "BeforeScroll", "InternalDelete",
                                         "GetRecord(gmCurrent)=grError", "GetRecord(gmNext)=grOK:3",
                                         "DataSetChanged", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(CurrentId(*dataSet), 3);
    // Deleting 3 leaves nothing behind it, so the cursor has to fall back to record 1. The second
    // call then removes that one and empties the data set.
    dataSet->Delete();
    dataSet->Delete();
    EXPECT_TRUE(dataSet->IsEmpty());
    EXPECT_EQ(MessageOf([&] { dataSet->Delete(); }),
              "People: Cannot perform this operation on an empty dataset");
}

TEST_F(DataSetEdit, MovingAwayPostsAModifiedRecordAndCancelsAnUnchangedOne) {
    dataSet->Edit();
    field("NAME")->SetAsString("Kept");
    // Next() has to leave edit mode first, and since NAME was written it does so by posting. The
    // move itself then goes on to record 2.
    dataSet->Next();
    EXPECT_TRUE(dataSet->Log.contains("InternalPost"));
    EXPECT_EQ(CurrentId(*dataSet), 2);

    // The log must be emptied here, or the InternalPost of the first half would still be in it and
    // spoil the check that an unchanged record is not posted.
    dataSet->ClearLog();
    dataSet->Edit();
    dataSet->Next();
    EXPECT_TRUE(dataSet->Log.contains("InternalCancel"));
    EXPECT_FALSE(dataSet->Log.contains("InternalPost"));
    dataSet->First();
    EXPECT_EQ(field("NAME")->AsString(), "Kept");
}

TEST_F(DataSetEdit, WritesAndPostsOutsideEditingAreRefused) {
    EXPECT_EQ(MessageOf([&] { dataSet->Post(); }), "People: Dataset not in edit or insert mode");
    EXPECT_EQ(MessageOf([&] { field("NAME")->SetAsString("x"); }),
              "People: Dataset not in edit or insert mode");
    // Read-only is checked when editing is requested, so the data set stays in dsBrowse and there
    // is nothing to cancel afterwards.
    dataSet->SetReadOnly(true);
    EXPECT_EQ(MessageOf([&] { dataSet->Edit(); }), "People: Cannot modify a read-only dataset");
    EXPECT_EQ(MessageOf([&] { dataSet->Insert(); }), "People: Cannot modify a read-only dataset");
    EXPECT_EQ(dataSet->State(), dsBrowse);
    // Lifted again so that the next refusal can come from the field alone. That one is raised on
    // the write, after Edit() has succeeded, and its message has no data-set name in front.
    dataSet->SetReadOnly(false);
    field("NAME")->SetReadOnly(true);
    dataSet->Edit();
    EXPECT_EQ(MessageOf([&] { field("NAME")->SetAsString("x"); }), "Field 'NAME' cannot be modified");
    EXPECT_FALSE(field("NAME")->CanModify());
    EXPECT_TRUE(field("ID")->CanModify());
}

TEST(DataSetRequired, AnEmptyRequiredFieldStopsThePostAndKeepsTheInsert) {
    // The last member of each column marks it as required. ID gets a value below, so a refused
    // post can be due to NAME alone.
    TArrayDataSet dataSet({{"ID", ftInteger, 0, true}, {"NAME", ftWideString, 10, true}});
    dataSet.SetName("Cities");
    dataSet.Open();
    dataSet.Append();
    dataSet.FieldByName("ID")->SetAsInteger(1);
    dataSet.FieldByName("NAME")->SetAsString(""); // the empty text is null
    try {
        dataSet.Post();
        FAIL() << "posted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'NAME' must have a value");
    }
    // A refused post leaves the insert open with its values, so the user can fill in the field and
    // post again, as the end of this test does.
    EXPECT_EQ(dataSet.State(), dsInsert);
    dataSet.FieldByName("NAME")->SetDisplayLabel("Название");
    dataSet.FieldByName("NAME")->Clear();
    try {
        dataSet.Post();
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "Field 'Название' must have a value") << "the display name";
    }
    dataSet.FieldByName("NAME")->SetAsString("Москва");
    dataSet.Post();
    // Neither refused post stored a row. Had one done so, the count would be higher than 1.
    EXPECT_EQ(dataSet.RowCount(), 1);
}

TEST_F(DataSetEdit, PostErrorsGoThroughOnPostErrorWhichMayRetryOrAbort) {
    int calls = 0;
    dataSet->OnPostError = [&](TDataSet&, EDatabaseError& error, TDataAction& action) {
        ++calls;
        EXPECT_EQ(error.Message(), "People: Disk full");
        // The first failure asks for a retry and later ones let the error through. FailNextPost
        // spoils a single attempt, so the retry succeeds with calls at 1, and the second Post()
        // raises calls to 2 and fails.
        action = calls == 1 ? daRetry : daFail;
    };
    dataSet->Edit();
    field("NAME")->SetAsString("Once");
    dataSet->FailNextPost("Disk full");
    dataSet->Post();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(dataSet->State(), dsBrowse);
    EXPECT_EQ(field("NAME")->AsString(), "Once");

    dataSet->Edit();
    dataSet->FailNextPost("Disk full");
    // With daFail the original error reaches the caller, and the record stays in edit mode with
    // its changes.
    EXPECT_EQ(MessageOf([&] { dataSet->Post(); }), "People: Disk full");
    EXPECT_EQ(dataSet->State(), dsEdit);

    // No Edit() is needed before the next post, because the failed one above left the data set in
    // dsEdit.
    dataSet->OnPostError = [](TDataSet&, EDatabaseError&, TDataAction& action) { action = daAbort; };
    dataSet->FailNextPost("Disk full");
    try {
        dataSet->Post();
        FAIL() << "posted";
    } catch (const EAbort& e) {
        // With daAbort the caller gets an EAbort with its own text in place of the storage error,
        // so a handler for EDatabaseError alone would have to reckon with this type as well.
        EXPECT_EQ(e.Message(), "Operation aborted");
    }
    EXPECT_EQ(dataSet->State(), dsEdit);
}

TEST_F(DataSetEdit, OnValidateSeesTheNewValueAndCanRefuseIt) {
    QStringList seen;
    // During validation the field reads as the value about to be written. Throwing from the
    // handler is the way to refuse it, and the exception passes through SetAsString to the caller.
    field("NAME")->OnValidate = [&](TField& f) {
        seen.append(f.AsString() + "|" + (f.IsNull() ? "null" : "value"));
        if (f.AsString() == "Bad")
            throw Exception("refused");
    };
    dataSet->Edit();
    field("NAME")->SetAsString("Good");
    EXPECT_EQ(MessageOf([&] { field("NAME")->SetAsString("Bad"); }), "refused");
    field("NAME")->Clear();
    // Clear() is validated too. It arrives as empty text with IsNull() true, so a handler can tell
    // a cleared field from one holding text.
    EXPECT_EQ(seen, (QStringList{"Good|value", "Bad|value", "|null"}));
    // Starts over from the stored record, so NAME reads P1 before the refused write. Without this
    // the last check could not tell an untouched value from the one cleared above.
    dataSet->Cancel();
    dataSet->Edit();
    EXPECT_EQ(MessageOf([&] { field("NAME")->SetAsString("Bad"); }), "refused");
    EXPECT_EQ(field("NAME")->AsString(), "P1") << "a refused value is not written";
}

TEST_F(DataSetEdit, OldValuesAreTheValuesBeforeTheEdit) {
    dataSet->Edit();
    field("AMOUNT")->SetAsCurrency(Currency::FromInt64(99));
    // Record 1 was stored with the amount 10. OldValue() keeps giving that until the post, while
    // Value() already gives 99.
    EXPECT_EQ(field("AMOUNT")->OldValue(), Variant(Currency::FromInt64(10)));
    EXPECT_EQ(field("AMOUNT")->Value(), Variant(Currency::FromInt64(99)));
    dataSet->Post();
}

TEST_F(DataSetEdit, RefreshRunsInThePlatformsOrder) {
    dataSet->Refresh();
    // BeforeRefresh comes ahead of CheckBrowseMode, so its handler runs before a pending edit is
    // settled. The current record is then read again in place, without scroll events.
    EXPECT_EQ(dataSet->Log, (QStringList{"BeforeRefresh", "CheckBrowseMode", "InternalRefresh",
                                         "GetRecord(gmCurrent)=grOK:1", "DataSetChanged", "AfterRefresh"}));
}

// --- calculated and lookup fields --------------------------------------------------------------
namespace {

// Returned closed, because fields can be added just to a closed data set and a test has to set
// OnCalcFields before Open() reads the first record. AMOUNT needs a field of its own here, since
// the handler computes from it.
std::unique_ptr<TArrayDataSet> MakeCalculated() {
    auto dataSet = MakePeople(3);
    dataSet->Close();
    AddPeopleFields(*dataSet);
    dataSet->AddField<TBCDField>("DOUBLED")->SetFieldKind(fkCalculated);
    return dataSet;
}

} // namespace

TEST(DataSetCalcFields, OnCalcFieldsRunsForEveryRecordReadAndAfterEveryChange) {
    auto dataSet = MakeCalculated();
    std::vector<TDataSetState> states;
    dataSet->OnCalcFields = [&states](TDataSet& ds) {
        states.push_back(ds.State());
        // The assignment works without Edit() because the data set is in dsCalcFields while the
        // handler runs, which is why the state is recorded above.
        ds.FieldByName("DOUBLED")->SetAsCurrency(ds.FieldByName("AMOUNT")->AsCurrency() *
                                                 Currency::FromInt64(2));
    };
    dataSet->Open();
    // No link asks for a larger window, so opening reads one record and calculates once.
    EXPECT_EQ(states, std::vector<TDataSetState>{dsCalcFields});
    EXPECT_EQ(dataSet->FieldByName("DOUBLED")->AsCurrency(), Currency::FromInt64(20));
    // A calculated field has no column behind it and therefore no field number. Its value lives in
    // extra space of the record buffer, whose size is checked next.
    EXPECT_EQ(dataSet->FieldByName("DOUBLED")->FieldNo(), -1);
    EXPECT_GT(dataSet->CalcFieldsSize(), 0);
    dataSet->Next();
    EXPECT_EQ(dataSet->FieldByName("DOUBLED")->AsCurrency(), Currency::FromInt64(40));

    dataSet->Edit();
    dataSet->FieldByName("AMOUNT")->SetAsCurrency(Currency::FromInt64(7));
    // Writing AMOUNT runs the handler at once: 7 * 2 = 14, although nothing has been posted.
    EXPECT_EQ(dataSet->FieldByName("DOUBLED")->AsCurrency(), Currency::FromInt64(14)) << "AutoCalcFields";
    dataSet->SetAutoCalcFields(false);
    dataSet->FieldByName("AMOUNT")->SetAsCurrency(Currency::FromInt64(8));
    // With automatic calculation off the old result stays, even though AMOUNT is now 8. It catches
    // up when the record is next read, giving 8 * 2 = 16 after the post.
    EXPECT_EQ(dataSet->FieldByName("DOUBLED")->AsCurrency(), Currency::FromInt64(14));
    dataSet->Post();
    EXPECT_EQ(dataSet->FieldByName("DOUBLED")->AsCurrency(), Currency::FromInt64(16))
        << "read again after post";
    EXPECT_EQ(dataSet->State(), dsBrowse);
}

namespace {

// People with a city each, and the cities.
struct LookupFixture {
    LookupFixture() {
        cities.SetName("Cities");
        cities.Open();
        cities.AppendRows({{10, "Москва"}, {20, "Казань"}});
        people.SetName("People");
        people.AddField<TIntegerField>("ID");
        people.AddField<TIntegerField>("CITY_ID");
        // The lookup takes CITY_ID of the current person, finds the city whose ID equals it and
        // returns that city's TITLE. All parts are set before people opens, because opening with
        // incomplete lookup information raises an error.
        city = people.AddField<TWideStringField>("CITY");
        city->SetFieldKind(fkLookup);
        city->SetKeyFields("CITY_ID");
        city->SetLookupDataSet(&cities);
        city->SetLookupKeyFields("ID");
        city->SetLookupResultField("TITLE");
        people.Open();
        // Person 3 refers to city 30, which is absent from cities, so one row exercises the failed
        // lookup.
        people.AppendRows({{1, 10}, {2, 20}, {3, 30}});
        people.First();
    }

    // Declared before people, so it is destroyed after the data set whose field points at it.
    TArrayDataSet cities{{{"ID", ftInteger}, {"TITLE", ftWideString, 20}}};
    TArrayDataSet people{{{"ID", ftInteger}, {"CITY_ID", ftInteger}}};
    TField* city = nullptr;
};

} // namespace

TEST(DataSetLookupFields, TheValueIsLookedUpByTheKeyAndFollowsItsChanges) {
    LookupFixture f;
    std::vector<QString> titles;
    for (; !f.people.Eof(); f.people.Next())
        titles.push_back(f.city->AsString());
    // Keys 10 and 20 find their titles. Key 30 finds nothing, which gives a null value that reads
    // as empty text, not an error.
    EXPECT_EQ(titles, (std::vector<QString>{"Москва", "Казань", ""}));
    f.people.Last();
    EXPECT_TRUE(f.city->IsNull()) << "no city 30";

    f.people.First();
    f.people.Edit();
    // The lookup follows the value in the edit buffer, so the new city shows before any post, and
    // cancelling brings back the title for key 10.
    f.people.FieldByName("CITY_ID")->SetAsInteger(20);
    EXPECT_EQ(f.city->AsString(), "Казань");
    EXPECT_TRUE(f.city->CanModify()) << "through its key field";
    f.people.Cancel();
    EXPECT_EQ(f.city->AsString(), "Москва");
    EXPECT_EQ(f.cities.State(), dsBrowse);
}

TEST(DataSetLookupFields, ACachedLookupReadsTheLookupDataSetOnceAtOpen) {
    LookupFixture f;
    f.people.Close();
    f.city->SetLookupCache(true);
    // Puts cities on its second record, so that a cursor left elsewhere by filling the cache would
    // be noticed below.
    f.cities.Next();
    f.people.Open();
    EXPECT_EQ(f.city->LookupList().Count(), 2);
    EXPECT_EQ(f.city->AsString(), "Москва");
    EXPECT_EQ(CurrentId(f.cities), 20) << "the lookup data set is back on its record";

    // Changes the title of city 20, the record cities was returned to. Person 2 uses it and must
    // go on showing the cached text.
    f.cities.Edit();
    f.cities.FieldByName("TITLE")->SetAsString("Самара");
    f.cities.Post();
    f.people.Next();
    EXPECT_EQ(f.city->AsString(), "Казань") << "the cache keeps what it read";
    f.city->RefreshLookupList();
    // Refreshing replaces the list. Going to the first record and back has person 2 read again, so
    // its value is taken from the new list.
    f.people.First();
    f.people.Next();
    EXPECT_EQ(f.city->AsString(), "Самара");
}

TEST(DataSetLookupFields, ALookupDataSetThatGoesAwayIsForgotten) {
    // Held by pointer so that the test can destroy the lookup data set while the field that refers
    // to it is still alive.
    auto cities = std::make_unique<TArrayDataSet>(
        std::vector<TArrayColumn>{{"ID", ftInteger}, {"TITLE", ftWideString, 20}});
    TArrayDataSet people({{"ID", ftInteger}});
    people.AddField<TIntegerField>("ID");
    auto* city = people.AddField<TWideStringField>("CITY");
    city->SetFieldKind(fkLookup);
    city->SetLookupDataSet(cities.get());
    city->SetName("PeopleCITY");
    try {
        // The field belongs to people itself, so looking up in people would make the data set
        // depend on its own records.
        city->SetLookupDataSet(&people);
        FAIL() << "accepted";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), QString("PeopleCITY: Circular datalinks are not allowed"))
            << "the field component's name stands first";
    }
    // The destroyed data set clears the field's pointer, which would otherwise dangle.
    cities.reset();
    EXPECT_EQ(city->LookupDataSet(), nullptr);
}

// --- blobs ---------------------------------------------------------------------------------------
namespace {

struct MemoFixture {
    MemoFixture() {
        notes.SetName("Notes");
        notes.Open();
        // The second row gives just the ID. The memo columns it leaves out are stored as null,
        // which the blob tests rely on.
        notes.AppendRows({{1, "привет\r\nмир", QString("日本")}, {2}});
        notes.First();
        memo = dynamic_cast<TMemoField*>(notes.FieldByName("NOTE"));
        wide = notes.FieldByName("WIDE");
    }
    TArrayDataSet notes{{{"ID", ftInteger}, {"NOTE", ftMemo}, {"WIDE", ftWideMemo}}};
    TMemoField* memo = nullptr;
    TField* wide = nullptr;
};

} // namespace

TEST(DataSetBlobs, MemoTextGoesThroughBlobStreamsAndEditsArePostedOrDropped) {
    MemoFixture f;
    ASSERT_NE(f.memo, nullptr);
    EXPECT_EQ(f.memo->AsString(), "привет\r\nмир");
    EXPECT_EQ(f.memo->DisplayText(), "(MEMO)");
    EXPECT_EQ(f.memo->Text(), "привет\r\nмир");
    EXPECT_EQ(f.wide->AsString(), "日本");
    EXPECT_EQ(f.wide->DisplayText(), "(WIDEMEMO)");
    // Six letters, two characters of line break and three letters make 11 bytes, so the size
    // counts encoded bytes and the line break is kept.
    EXPECT_EQ(f.memo->BlobSize(), 11) << "one byte per character in the ANSI code page";

    f.notes.Edit();
    f.memo->SetAsString("черновик");
    // The memo keeps a modified flag of its own beside the data set's, and cancelling has to reset
    // both the flag and the text.
    EXPECT_TRUE(f.memo->Modified());
    EXPECT_TRUE(f.notes.Modified());
    EXPECT_EQ(f.memo->AsString(), "черновик");
    f.notes.Cancel();
    EXPECT_EQ(f.memo->AsString(), "привет\r\nмир");
    EXPECT_FALSE(f.memo->Modified());

    f.notes.Edit();
    f.memo->Clear();
    EXPECT_TRUE(f.memo->IsNull());
    f.notes.Post();
    EXPECT_TRUE(f.memo->IsNull());
    // The marker tells empty from filled by its letter case: "(MEMO)" for a record with text,
    // "(Memo)" for a null one.
    EXPECT_EQ(f.memo->DisplayText(), "(Memo)");

    f.notes.Next();
    EXPECT_TRUE(f.wide->IsNull());
    EXPECT_TRUE(f.wide->AsVariant().IsNull());
    EXPECT_THROW(f.memo->SetAsString("x"), EDatabaseError) << "a write stream needs edit or insert";
}

TEST(DataSetBlobs, AMemoEncodingThatHoldsEveryCharacterRoundTripsText) {
    MemoFixture f;
    f.notes.Edit();
    // Characters the encoding lacks are replaced on writing, so the original text is lost at this
    // point. That is why it is assigned again after the encoding changes.
    f.memo->SetAsString("日本");
    EXPECT_EQ(f.memo->AsString(), "??") << "the ANSI code page has no such characters";
    f.memo->SetEncoding(TEncoding::UTF8());
    f.memo->SetAsString("日本");
    EXPECT_EQ(f.memo->AsString(), "日本");
    f.notes.Post();
    TMemoryStream saved;
    f.memo->SaveToStream(saved);
    // Two characters take three bytes each in UTF-8. The size of 6 also shows that no byte order
    // mark is written, which would add three more.
    EXPECT_EQ(saved.Size(), 6);
}
