// Editing through a data set: field writes, posting into the store, and memo streams.
#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "core/NError.h"
#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "support/PacketFetcher.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace nux;
using namespace nux::test;
using plat::TField;

namespace {

// A store with three rows and an open data set over it, sorted by ID. Both are reachable from the
// tests, so a test can change the store directly and compare what the two sides hold.
struct EditEnv {
    EditEnv() {
        store.SetName(QStringLiteral("store"));
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString, 6);
        store.Fields().AddField(QStringLiteral("NOTE"), dtString, 0);
        store.Open();
        store.IndexDefs().Add(QStringLiteral("ID"));
        // i = 2 gives the row 20, "n2", "memo 2". The gaps of ten leave room for keys such as 5 or
        // 15 that have to sort before or between the held rows.
        for (int i = 1; i <= 3; ++i)
            store.AddRow(Row({i * 10, QStringLiteral("n%1").arg(i), QStringLiteral("memo %1").arg(i)}));
        ds.SetName(QStringLiteral("DS"));
        ds.SetDataStore(&store);
        ds.SetIndexFields(QStringLiteral("ID"));
        ds.Open();
    }
    TField* field(const char* name) { return ds.FieldByName(QString::fromLatin1(name)); }
    // Reads the store directly, past the values being edited in the data set. The position is the
    // row's place in the store, which need not match RecNo.
    QString storeText(int position, int field) { return store.GetRowFieldString(position, field); }
    // The buffer is sized from the stream, in bytes of UTF-8, so Cyrillic text takes more bytes
    // than characters.
    QString memoText() {
        auto stream = ds.CreateBlobStream(field("NOTE"), plat::bmRead);
        QByteArray bytes(int(stream->Size()), '\0');
        stream->Read(bytes.data(), bytes.size());
        return QString::fromUtf8(bytes);
    }
    static void write(plat::TStream& stream, const QString& text) {
        const QByteArray bytes = text.toUtf8();
        stream.Write(bytes.constData(), bytes.size());
    }

    // Declared before ds, so it is destroyed after the data set that points to it.
    TNDataStore store;
    TNDataSet ds;
};

TEST(DataSetEdit, FieldWritesTable) {
    EditEnv env;
    int changes = 0;
    env.field("ID")->OnChange = [&](TField&) { ++changes; };
    env.field("NAME")->OnChange = [&](TField&) { ++changes; };
    env.ds.Edit();

    env.field("ID")->SetAsLargeInt(10);
    EXPECT_EQ(changes, 0) << "the same number again raises no change";
    env.field("ID")->SetAsLargeInt(-10);
    EXPECT_EQ(changes, 1) << "a change of the sign alone is a change";
    env.field("ID")->SetAsLargeInt(-10);
    EXPECT_EQ(changes, 1);
    env.field("ID")->Clear();
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(env.field("ID")->IsNull());
    // The key goes back to 10 so that the post below changes only the name.
    env.field("ID")->SetAsLargeInt(10);

    env.field("NAME")->SetAsString(QString());
    EXPECT_TRUE(env.field("NAME")->IsNull()) << "the empty text is stored as null";
    env.field("NAME")->SetAsString(QStringLiteral("abcdefgh"));
    EXPECT_EQ(env.field("NAME")->AsString(), QStringLiteral("abcdef")) << "cut to the field's length";
    env.field("NAME")->SetAsString(QStringLiteral("a\r\nb"));
    EXPECT_EQ(env.field("NAME")->AsString(), QStringLiteral("a\r\nb"));
    // Line ends differ on the two sides: the store keeps LF while the field reads CRLF, so the
    // checks below expect different text for one value.
    env.ds.Post();
    EXPECT_EQ(env.storeText(0, 1), QStringLiteral("a\nb")) << "held with LF";
    EXPECT_EQ(env.field("NAME")->AsString(), QStringLiteral("a\r\nb"));
}

TEST(DataSetEdit, PostedRowsTakeTheirPlaceInTheOrder) {
    EditEnv env;
    env.ds.Insert();
    env.field("ID")->SetAsLargeInt(15);
    env.field("NAME")->SetAsString(QStringLiteral("new"));
    // ID and NAME have new values by now, so this also shows that writing a field of an insert
    // leaves its old value null.
    for (TField* f : env.ds.Fields())
        EXPECT_TRUE(f->OldValue().IsNull()) << "old values of an insert are null";
    env.ds.Post();
    EXPECT_EQ(env.store.FetchedCount(), 4);
    // 15 sorts between 10 and 20, so the new record is second and the cursor stays on it.
    EXPECT_EQ(env.ds.RecNo(), 2);
    EXPECT_EQ(env.field("NAME")->AsString(), QStringLiteral("new"));

    env.ds.Last();
    env.ds.Edit();
    // The last record is ID 30, "n3". With key 5 it sorts ahead of 10, and the name checked below
    // shows that the cursor went along with it.
    env.field("ID")->SetAsLargeInt(5);
    env.ds.Post();
    EXPECT_EQ(env.ds.RecNo(), 1) << "an edit that changes the key moves the record";
    EXPECT_EQ(env.field("NAME")->AsString(), QStringLiteral("n3"));

    env.ds.Delete();
    EXPECT_EQ(env.store.FetchedCount(), 3);
    EXPECT_EQ(env.field("ID")->AsLargeInt(), 10);
    EXPECT_TRUE(StoreInvariantsHold(env.store));
}

TEST(DataSetEdit, APostTheStoreRefusesLeavesEverythingAsItWas) {
    EditEnv env;
    env.ds.Edit();
    env.field("ID")->SetAsLargeInt(20); // the unique index holds 20 already
    env.field("NAME")->SetAsString(QStringLiteral("x"));
    EXPECT_THROW(env.ds.Post(), plat::Exception);
    // The refused post keeps the edit and its values, which lets the same edit be corrected to 11
    // and posted further down without a new Edit call.
    EXPECT_EQ(env.ds.State(), plat::dsEdit);
    EXPECT_EQ(env.field("ID")->AsLargeInt(), 20);
    EXPECT_EQ(env.field("NAME")->OldValue(), plat::Variant(QStringLiteral("n1")))
        << "old values stay readable";
    EXPECT_EQ(env.storeText(0, 0), QStringLiteral("10"));
    EXPECT_EQ(env.storeText(0, 1), QStringLiteral("n1"));
    env.field("ID")->SetAsLargeInt(11);
    env.ds.Post();
    EXPECT_EQ(env.storeText(0, 0), QStringLiteral("11"));
}

TEST(DataSetEdit, AnEditWhoseRowWentAwayIsNotPosted) {
    EditEnv env;
    env.ds.Edit();
    env.field("NAME")->SetAsString(QStringLiteral("x"));
    env.ds.BeginUpdate(); // a change the data set takes in without cancelling the edit
    // Removes the row with ID 10, the one under edit. The bracket keeps the edit alive, so the
    // loss comes to light in Post.
    env.store.DeleteRow(0);
    env.ds.EndUpdate();
    try {
        env.ds.Post();
        ADD_FAILURE() << "posted";
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Запись была удалена во время редактирования"));
    }
    EXPECT_EQ(env.ds.State(), plat::dsEdit);
    env.ds.Cancel();
    // Outside the bracket a store change cancels the edit.
    env.ds.Edit();
    env.field("NAME")->SetAsString(QStringLiteral("y"));
    env.store.DeleteRow(0);
    EXPECT_EQ(env.ds.State(), plat::dsBrowse);
}

TEST(DataSetEdit, RequiredFieldsAndReadOnly) {
    EditEnv env;
    env.field("NAME")->SetRequired(true);
    env.ds.Insert();
    env.field("ID")->SetAsLargeInt(1);
    EXPECT_THROW(env.ds.Post(), plat::EDatabaseError);
    // NAME is still null and the insert survived the exception, so switching the check off is
    // enough for the same record to post. The count of 4 shows that the refused attempt added no
    // row.
    env.ds.SetValidateRequiredFields(false);
    env.ds.Post();
    EXPECT_EQ(env.store.FetchedCount(), 4);
    env.ds.SetReadOnly(true);
    EXPECT_FALSE(env.ds.CanModify());
    EXPECT_THROW(env.ds.Edit(), plat::EDatabaseError);
}

TEST(DataSetEdit, AnInsertIntoAProviderStoreIsRefused) {
    TNDataStore store;
    AddPacketColumns(store);
    auto fetcher = AttachPacketFetcher(store);
    // Changes are allowed, yet the insert still fails. Insert and the field write go through; the
    // refusal comes in Post, and the row count stays as it was.
    store.SetAllowChangeData(true);
    TNDataSet ds;
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("ID"));
    ds.Open();
    const int held = store.FetchedCount();
    ds.Insert();
    ds.FieldByName(QStringLiteral("ID"))->SetAsLargeInt(1000);
    EXPECT_THROW(ds.Post(), plat::EAssertionFailed);
    EXPECT_EQ(store.FetchedCount(), held);
}

TEST(DataSetMemo, StreamsShareOneBufferUntilPostOrCancel) {
    EditEnv env;
    EXPECT_EQ(env.memoText(), QStringLiteral("memo 1"));
    EXPECT_THROW(env.ds.CreateBlobStream(env.field("NOTE"), plat::bmWrite), ENError) << "not editing";

    env.ds.Edit();
    auto writer = env.ds.CreateBlobStream(env.field("NOTE"), plat::bmReadWrite);
    auto reader = env.ds.CreateBlobStream(env.field("NOTE"), plat::bmRead);
    // Moves past the stored text so that the write appends instead of overwriting it.
    writer->Seek(0, plat::TSeekOrigin::soEnd);
    EditEnv::write(*writer, QStringLiteral(" и ещё"));
    // Sizes are in UTF-8 bytes: 6 for the stored text plus 10 for the addition, where a Cyrillic
    // letter takes two, gives 16.
    EXPECT_EQ(reader->Size(), QByteArray("memo 1 и ещё").size()) << "one buffer for both streams";
    EXPECT_EQ(reader->Write("x", 1), 0) << "a read stream writes nothing";
    env.ds.Cancel();
    EXPECT_EQ(reader->Size(), 6) << "cancelled: the stored text again";
    reader.reset();
    writer.reset();

    env.ds.Edit();
    {
        auto stream = env.ds.CreateBlobStream(env.field("NOTE"), plat::bmWrite);
        EditEnv::write(*stream, QStringLiteral("two\r\nlines"));
    }
    env.ds.Post();
    EXPECT_EQ(env.storeText(0, 2), QStringLiteral("two\nlines")) << "held with LF, as every string";
    EXPECT_EQ(env.field("NOTE")->AsString(), QStringLiteral("two\r\nlines"));

    env.ds.Edit();
    env.field("NOTE")->Clear();
    env.ds.Post();
    EXPECT_TRUE(env.field("NOTE")->IsNull());
    EXPECT_EQ(env.storeText(0, 2), QString());
}

TEST(DataSetMemo, StreamsLeftOpenAreCutOffWhenTheDataSetClosesOrGoes) {
    char byte = 0;
    // Nothing a cut-off stream offers may reach the data set any more: read, write, seek and both
    // size calls have to throw ENError.
    const auto expectCutOff = [&](plat::TStream& stream, const char* when) {
        EXPECT_THROW(stream.Read(&byte, 1), ENError) << when;
        EXPECT_THROW(stream.Write("x", 1), ENError) << when;
        EXPECT_THROW(stream.Seek(0, plat::TSeekOrigin::soBeginning), ENError) << when;
        EXPECT_THROW(stream.Size(), ENError) << when;
        EXPECT_THROW(stream.SetSize(0), ENError) << when;
    };
    // Both pointers are declared outside the block so that the streams can outlive env.
    std::unique_ptr<plat::TStream> reader;
    std::unique_ptr<plat::TStream> writer;
    {
        EditEnv env;
        reader = env.ds.CreateBlobStream(env.field("NOTE"), plat::bmRead);
        env.ds.Close();
        expectCutOff(*reader, "closed");
        env.ds.Open();
        EXPECT_EQ(env.memoText(), QStringLiteral("memo 1")) << "the reopened data set has memos of its own";
        env.ds.Edit();
        writer = env.ds.CreateBlobStream(env.field("NOTE"), plat::bmWrite);
        EditEnv::write(*writer, QStringLiteral("lost"));
        reader.reset(); // a stream cut off earlier goes quietly
    }
    expectCutOff(*writer, "destroyed");
    writer.reset();
}

TEST(DataSetMemo, AnInsertedRecordTakesItsMemo) {
    EditEnv env;
    env.ds.Insert();
    env.field("ID")->SetAsLargeInt(1);
    env.field("NOTE")->SetAsString(QStringLiteral("fresh"));
    env.ds.Post();
    EXPECT_EQ(env.field("NOTE")->AsString(), QStringLiteral("fresh"));
    // In the data set ID 1 sorts first, but the store appends the row, so its text is at the last
    // position, 3.
    EXPECT_EQ(env.storeText(env.store.FetchedCount() - 1, 2), QStringLiteral("fresh"));
}

} // namespace
