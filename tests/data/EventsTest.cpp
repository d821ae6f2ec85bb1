/*
 * Exercises how a store gathers row changes and delivers them to its subscribers. Changes made
 * between BeginUpdate and EndUpdate are folded per row and sent as one batch, while outside such a
 * bracket they go out at once. The fixture's subscribe turns each call into a line of text in
 * calls, so tests compare whole sequences, including order and event code. Later tests let
 * handlers unsubscribe, destroy objects, change the store or raise in the middle of a delivery,
 * and check that the remaining subscribers still receive each change exactly once.
 */
#include "data/NDataStore.h"

#include "StoreChecks.h"

#include "core/NError.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace nux;
using nux::test::Row;

namespace {

// The changes as text: "I1", "U2", "D3(a)", "C".
QString describe(const TNChangeData& data) {
    QStringList parts;
    for (const TNChangeRow& change : data) {
        // Indexed by the numeric value of the change kind, so the letters must stay in the order
        // of that enumeration: insert, update, delete, clear.
        static const char kinds[] = {'I', 'U', 'D', 'C'};
        QString part = QChar::fromLatin1(kinds[change.Kind]);
        if (change.Kind != crkClear)
            part += QString::number(change.RowID);
        // The expected texts show row values for deletes only. The second value is printed, so a
        // change that carries a row needs at least two columns.
        if (!change.Row.empty())
            part += QLatin1Char('(') + change.Row[1].ToString() + QLatin1Char(')');
        parts.append(part);
    }
    return parts.join(QLatin1Char(' '));
}

// Each test starts with an open, empty store that has two fields and an index on ID. Rows need
// distinct IDs, as duplicate index values are refused.
struct Events : testing::Test {
    Events() {
        store.SetName(QStringLiteral("ds"));
        store.Fields().AddField(QStringLiteral("ID"), dtLong);
        store.Fields().AddField(QStringLiteral("NAME"), dtString);
        store.IndexDefs().Add(QStringLiteral("ID"));
        store.Open();
    }
    // Handlers refer to calls and to locals of the test, and destroying the store sends events.
    // Everything is detached here because the locals are already gone, and calls and handles are
    // destroyed before store, being declared after it.
    ~Events() override {
        store.OnDataStoreChanged = nullptr; // tests point it at their own locals
        for (TEventHandle* handle : handles)
            store.DeleteEvent(handle);
    }
    // A subscriber that writes "name:code:changes" for every call.
    TEventHandle* subscribe(const QString& name, int priority, std::function<void()> also = {}) {
        TEventHandle* handle = store.AddEvent(
            [this, name, also](TNDataStore&, TEventCode code, const TNChangeData& data) {
                calls.append(name + QLatin1Char(':') + QString::number(int(code)) + QLatin1Char(':') +
                             describe(data));
                // Runs after the call is recorded, so a handler that raises or unsubscribes still
                // shows up in calls.
                if (also)
                    also();
            },
            priority);
        handles.push_back(handle);
        return handle;
    }
    // Tests must release handles through this method and not through the store directly, otherwise
    // the destructor would delete the same handle again.
    void unsubscribe(TEventHandle* handle) {
        store.DeleteEvent(handle);
        std::erase(handles, handle);
    }

    TNDataStore store;
    QStringList calls;
    std::vector<TEventHandle*> handles;
};

// Each case runs its work inside one bracket on rows with IDs 1 and 2 and expects a single call
// holding the folded changes. UpdateRow and DeleteRow take a position, while the delivered text
// shows the row ID, so DeleteRow(1) appears as D2.
TEST_F(Events, ChangesFoldInsideABracket) {
    const struct {
        const char* name;
        std::function<void(TNDataStore&)> work;
        const char* delivered;
    } cases[] = {
        {"insert then update",
         [](TNDataStore& s) {
             // AddRow returns the position of the new row. The update is absorbed by the insert,
             // so subscribers see only I3.
             s.UpdateRow(s.AddRow(Row({10, u"x"})), Row({10, u"y"}));
         },
         "I3"},
        {"update twice",
         [](TNDataStore& s) {
             s.UpdateRow(0, Row({1, u"b"})), s.UpdateRow(0, Row({1, u"c"}));
         },
         "U1"},
        {"update then delete",
         [](TNDataStore& s) {
             // The delete replaces the pending update but carries the row's latest values, "b" and
             // not "one".
             s.UpdateRow(0, Row({1, u"b"})), s.DeleteRow(0);
         },
         "D1(b)"},
        {"delete", [](TNDataStore& s) { s.DeleteRow(1); }, "D2(two)"},
        {"inserts then clear",
         [](TNDataStore& s) {
             // A clear makes everything gathered before it pointless, so the insert vanishes from
             // the batch.
             s.AddRow(Row({10, u"x"})), s.Clear();
         },
         "C"},
        {"clear then insert",
         [](TNDataStore& s) {
             // Changes after the clear are kept behind it. The row counter is not restarted by
             // Clear, so the new row gets ID 3.
             s.Clear(), s.AddRow(Row({10, u"x"}));
         },
         "C I3"},
        {"update, insert, delete other",
         [](TNDataStore& s) {
             // Changes to different rows do not fold into each other and keep the order in which
             // they were made.
             s.UpdateRow(0, Row({1, u"b"}));
             s.AddRow(Row({10, u"x"}));
             s.DeleteRow(1);
         },
         "U1 I3 D2(two)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        store.Clear();
        // Restarts the row IDs, so that the two rows below get 1 and 2 in every case and an added
        // one gets 3.
        store.SetCurrentRowID(0);
        store.AddRow(Row({1, u"one"}));
        store.AddRow(Row({2, u"two"}));
        // Subscribing only after the two rows are in keeps their inserts out of calls.
        TEventHandle* handle = subscribe(QStringLiteral("s"), 5);
        store.BeginUpdate();
        c.work(store);
        EXPECT_TRUE(calls.isEmpty());
        store.EndUpdate();
        EXPECT_EQ(calls, QStringList{QStringLiteral("s:0:") + QString::fromLatin1(c.delivered)});
        unsubscribe(handle);
        calls.clear();
    }
}

// Subscribers never knew the row, so there is nothing to tell them. The empty batch reaches
// neither them nor OnDataStoreChanged.
TEST_F(Events, InsertAndDeleteCancelOutAndNothingIsDelivered) {
    subscribe(QStringLiteral("s"), 9);
    int changed = 0;
    store.OnDataStoreChanged = [&](TNDataStore&, TEventCode, const TNChangeData&) { ++changed; };
    store.BeginUpdate();
    store.DeleteRow(store.AddRow(Row({1, u"x"})));
    store.EndUpdate();
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_EQ(changed, 0);
}

TEST_F(Events, FoldingRefusesChangesAfterADelete) {
    store.AddRow(Row({1, u"x"}));
    store.BeginUpdate();
    store.DeleteRow(0);
    try {
        // Takes the row ID, 1, and not the position 0 used by DeleteRow. FAIL ends the test if the
        // call returns without raising.
        store.AddChangeDataToBuffer(crkUpdate, 1);
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Update after delete row not allowed"));
    }
    try {
        store.AddChangeDataToBuffer(crkDelete, 1);
        FAIL();
    } catch (const ENError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Delete after delete row not allowed"));
    }
    // Subscribing inside the bracket is early enough: the batch goes to whoever is subscribed when
    // EndUpdate delivers it.
    subscribe(QStringLiteral("s"), 9);
    store.EndUpdate();
    EXPECT_EQ(calls, QStringList{QStringLiteral("s:0:D1(x)")}); // the log kept its one entry
}

// Priority 9 comes first, then 0, then 8 down to 1. Zero is therefore the second highest level and
// not the lowest.
TEST_F(Events, SubscribersAreCalledInTheStoresFixedOrder) {
    for (int priority : {0, 5, 9})
        subscribe(QString::number(priority), priority);
    store.AddRow(Row({1, u"x"}));
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("9:0:I1"), QStringLiteral("0:0:I1"), QStringLiteral("5:0:I1")}));

    // Loops over a copy, because unsubscribe erases from handles and would invalidate the
    // iteration.
    for (TEventHandle* handle : std::vector<TEventHandle*>(handles))
        unsubscribe(handle);
    calls.clear();
    for (int priority : {1, 2, 3, 4, 5, 6, 7, 8, 9, 0})
        subscribe(QString::number(priority), priority);
    subscribe(QStringLiteral("5b"), 5); // newest first among equals
    store.PostEvent(evIndex);
    QStringList order;
    for (const QString& call : calls)
        order.append(call.section(QLatin1Char(':'), 0, 0));
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("9 0 8 7 6 5b 5 4 3 2 1"));
}

// Priorities run from 0 to 9, so 10 is refused. A store also rejects a handle it did not issue,
// and that handle stays valid for its own store, which deletes it afterwards.
TEST_F(Events, BadPrioritiesAndHandlesAreInvariantFailures) {
    EXPECT_THROW(store.AddEvent([](TNDataStore&, TEventCode, const TNChangeData&) {}, 10),
                 plat::EAssertionFailed);
    TNDataStore other;
    TEventHandle* foreign = other.AddEvent([](TNDataStore&, TEventCode, const TNChangeData&) {}, 1);
    EXPECT_THROW(store.DeleteEvent(foreign), plat::EAssertionFailed);
    other.DeleteEvent(foreign);
}

TEST_F(Events, DeliverySurvivesUnsubscribingInsideAHandler) {
    // Declared before the handler that captures them by reference. It reads them only when the row
    // is added, by which time both are set.
    TEventHandle* later = nullptr;
    TEventHandle* first = nullptr;
    first = subscribe(QStringLiteral("first"), 9, [&] {
        unsubscribe(first); // itself
        unsubscribe(later); // and one not yet called
    });
    later = subscribe(QStringLiteral("later"), 1);
    subscribe(QStringLiteral("last"), 1);
    store.AddRow(Row({1, u"x"}));
    // The removed subscriber is skipped within the running delivery, and the one behind it is
    // still called.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("first:0:I1"), QStringLiteral("last:0:I1")}));
    calls.clear();
    store.AddRow(Row({2, u"y"}));
    EXPECT_EQ(calls, QStringList{QStringLiteral("last:0:I2")});
}

// A subscriber object that unsubscribes when it is destroyed, as a data set or a grid does.
struct Subscriber {
    // The handler captures the list and a copy of the name but not this, so it holds no pointer to
    // the object itself.
    Subscriber(TNDataStore& store, int priority, QStringList& calls, QString name) : FStore(store) {
        FHandle = store.AddEvent(
            [&calls, name](TNDataStore&, TEventCode code, const TNChangeData&) {
                calls.append(name + QLatin1Char(':') + QString::number(int(code)));
            },
            priority);
    }
    // The store must outlive this object, since the destructor calls into it.
    ~Subscriber() { FStore.DeleteEvent(FHandle); }
    TNDataStore& FStore;
    TEventHandle* FHandle;
};

// Covers both delivery paths: evData through a real row change, and evIndex, which is posted
// without any changes.
TEST_F(Events, DeliverySurvivesDestroyingASubscriberInsideAHandler) {
    for (TEventCode code : {evData, evIndex}) {
        SCOPED_TRACE(int(code));
        calls.clear();
        auto victim = std::make_unique<Subscriber>(store, 1, calls, QStringLiteral("victim"));
        // Priority 9 runs before the victim's 1, so the victim is destroyed while its own call is
        // still due. Only the killer's line may be recorded.
        TEventHandle* killer = subscribe(QStringLiteral("killer"), 9, [&] { victim.reset(); });
        if (code == evData)
            store.AddRow(Row({int(code) + 1, u"x"}));
        else
            store.PostEvent(code);
        EXPECT_EQ(calls.size(), 1);
        EXPECT_EQ(victim, nullptr);
        // The handler refers to this round's victim, so it has to be gone before the next round.
        unsubscribe(killer);
    }
}

TEST_F(Events, ACloseOrADestructionIsToldAtOnceInsideABracket) {
    auto doomed = std::make_unique<TNDataStore>();
    doomed->Fields().AddField(QStringLiteral("ID"), dtLong);
    doomed->Open();
    QStringList seen;
    doomed->AddEvent([&seen](TNDataStore&, TEventCode code,
                             const TNChangeData&) { seen.append(QString::number(int(code))); },
                     9);
    doomed->BeginUpdate();
    doomed->AddRow(Row({1}));
    doomed->Close();
    // The insert pending in the bracket is not delivered either, neither before the close nor
    // after it.
    EXPECT_EQ(seen, QStringList{QStringLiteral("4")}); // evClose, not deferred
    doomed->Open();
    doomed->BeginUpdate();
    doomed->PostEvent(evIndex);
    EXPECT_EQ(seen.size(), 1); // other codes wait for the bracket
    doomed.reset();            // destroyed inside its own bracket: told first, then closed
    // Destruction adds 3 and then 4. The index event posted in the bracket is dropped, as no
    // EndUpdate ever comes.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("4")}));
}

// The bracket ends in one call with the data code 0 and the row change; no separate index event
// follows.
TEST_F(Events, IndexEventInsideABracketArrivesAsData) {
    subscribe(QStringLiteral("s"), 9);
    store.BeginUpdate();
    store.AddRow(Row({1, u"x"}));
    store.PostEvent(evIndex);
    store.EndUpdate();
    EXPECT_EQ(calls, QStringList{QStringLiteral("s:0:I1")});
}

TEST_F(Events, AHandlerThatChangesTheStoreLetsEveryoneSeeEverythingOnce) {
    bool changedOnce = false;
    subscribe(QStringLiteral("a"), 9, [&] {
        // The flag is set before the row is added, so the nested delivery of that second row does
        // not add a third.
        if (!std::exchange(changedOnce, true))
            store.AddRow(Row({2, u"from a"}));
    });
    subscribe(QStringLiteral("b"), 5);
    subscribe(QStringLiteral("c"), 1);
    store.AddRow(Row({1, u"x"}));
    // Only the joined changes are compared, so it does not matter whether a subscriber gets them
    // in one call or two. Each change must arrive once and in order.
    QStringList forB, forC;
    for (const QString& call : calls) {
        if (call.startsWith(u"b:"))
            forB.append(call.section(QLatin1Char(':'), 2));
        if (call.startsWith(u"c:"))
            forC.append(call.section(QLatin1Char(':'), 2));
    }
    EXPECT_EQ(forB.join(QLatin1Char(' ')), QStringLiteral("I1 I2"));
    EXPECT_EQ(forC.join(QLatin1Char(' ')), QStringLiteral("I1 I2"));
}

// When a handler raises, the exception reaches the caller of AddRow and those behind it are not
// called. Their changes are kept for them: b later gets I1 and I2 in one call, while a, which had
// already been given I1, gets only I2.
TEST_F(Events, SubscribersAfterARaisingHandlerGetTheirBacklogNextTime) {
    bool fail = true;
    subscribe(QStringLiteral("a"), 9, [&] {
        if (fail)
            throw plat::Exception(QStringLiteral("handler failed"));
    });
    subscribe(QStringLiteral("b"), 5);
    int changed = 0;
    store.OnDataStoreChanged = [&](TNDataStore&, TEventCode, const TNChangeData&) { ++changed; };
    EXPECT_THROW(store.AddRow(Row({1, u"x"})), plat::Exception);
    EXPECT_EQ(store.FetchedCount(), 1); // the change itself stands
    EXPECT_EQ(calls, QStringList{QStringLiteral("a:0:I1")});
    // The raise also cuts off OnDataStoreChanged, which is called once in total, for the second
    // row.
    EXPECT_EQ(changed, 0);
    fail = false;
    calls.clear();
    store.AddRow(Row({2, u"y"}));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a:0:I2"), QStringLiteral("b:0:I1 I2")}));
    EXPECT_EQ(changed, 1);

    // A clear replaces whatever a subscriber had not yet received.
    fail = true;
    calls.clear();
    EXPECT_THROW(store.AddRow(Row({3, u"z"})), plat::Exception);
    fail = false;
    calls.clear();
    store.Clear();
    // The insert of row 3 was still waiting for b, but the clear supersedes it, so b gets C alone.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("a:0:C"), QStringLiteral("b:0:C")}));
}

TEST_F(Events, OnDataStoreChangedGetsTheWholeBatch) {
    TNChangeData last;
    std::vector<TEventCode> codes;
    store.OnDataStoreChanged = [&](TNDataStore&, TEventCode code, const TNChangeData& data) {
        codes.push_back(code);
        // Keeps a copy, so the batch can be inspected after the handler returns.
        last = data;
    };
    store.BeginUpdate();
    store.AddRow(Row({1, u"x"}));
    store.AddRow(Row({2, u"y"}));
    store.EndUpdate();
    EXPECT_EQ(describe(last), QStringLiteral("I1 I2"));
    store.PostEvent(evIndex);
    EXPECT_EQ(codes, (std::vector<TEventCode>{evData, evIndex}));
    // An index event carries no changes, so it overwrites the earlier batch with an empty one.
    EXPECT_TRUE(last.empty());
}

// Pending changes come first and new ones are appended, unless the new batch begins with a clear,
// in which case the pending I1 is dropped. Clears use -1 as row ID because they concern no single
// row.
TEST_F(Events, MergingKeepsPendingChangesUnlessANewBatchStartsWithAClear) {
    const TNChangeData pending = {{crkInsert, 1, {}}};
    const TNChangeData more = {{crkUpdate, 2, {}}};
    const TNChangeData cleared = {{crkClear, -1, {}}, {crkInsert, 3, {}}};
    EXPECT_EQ(describe(TNDataStore::MergeChangeBuffers({}, more)), QStringLiteral("U2"));
    EXPECT_EQ(describe(TNDataStore::MergeChangeBuffers(pending, more)), QStringLiteral("I1 U2"));
    EXPECT_EQ(describe(TNDataStore::MergeChangeBuffers(pending, cleared)), QStringLiteral("C I3"));
}

TEST_F(Events, AStoreDestroyedByItsOwnHandlerStopsDeliveringSafely) {
    auto doomed = std::make_unique<TNDataStore>();
    doomed->Fields().AddField(QStringLiteral("ID"), dtLong);
    doomed->Open();
    QStringList later;
    doomed->AddEvent(
        [&doomed](TNDataStore&, TEventCode code, const TNChangeData&) {
            // Only a data event destroys the store. The pointer is already null while the store is
            // being destroyed, so a data event sent at that time makes this reset do nothing.
            if (code == evData)
                doomed.reset();
        },
        9);
    doomed->AddEvent(
        [&later](TNDataStore&, TEventCode code, const TNChangeData& data) {
            later.append(QString::number(int(code)) + QLatin1Char(':') + describe(data));
        },
        1);
    // The store is gone before this call returns, so AddRow has to finish without its own object.
    doomed->AddRow(Row({1}));
    EXPECT_EQ(doomed, nullptr);
    // Told of the destruction and of the close with its clear; the insert was never delivered.
    EXPECT_EQ(later, (QStringList{QStringLiteral("3:"), QStringLiteral("4:"), QStringLiteral("0:C")}));
}

} // namespace
