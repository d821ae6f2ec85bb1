#pragma once

// The change log of a store: every change since the last delivery to its subscribers, folded so
// that each row appears the way a subscriber needs to hear of it.

#include "data/NBinaryUtils.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace nux {

enum TEventCode : quint8 { evData = 0, evIndex = 1, evFields = 2, evDestroy = 3, evClose = 4 };
enum TNChangeRowKind : quint8 { crkInsert = 0, crkUpdate = 1, crkDelete = 2, crkClear = 3 };

struct TNChangeRow {
    TNChangeRowKind Kind = crkInsert;
    qint32 RowID = -1;
    // The values of a deleted row; empty for the other kinds.
    TNRow Row;
};
using TNChangeData = std::vector<TNChangeRow>;

namespace detail {
class TNLogIndex;
} // namespace detail

// Entries in the order of the changes. A delete cancels an insert of the same row still in the
// log, and an update of a row already logged as new or changed adds nothing; an update or a
// second delete after a row's delete raises. Removed entries stay as tombstones until delivery.
class TNChangeLog {
public:
    TNChangeLog();
    ~TNChangeLog();
    TNChangeLog(const TNChangeLog&) = delete;
    TNChangeLog& operator=(const TNChangeLog&) = delete;

    // Deleted: the values of a deleted row, kept as the store held them. Row: explicit values,
    // which a delivery passes on instead.
    void Record(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted = {}, TNRow Row = {});
    // Room for this many more entries, for a load that logs its rows as inserts.
    void Reserve(size_t More) { FEntries.reserve(FEntries.size() + More); }
    // An insert of a row the store did not hold before, without the folding of Record.
    void AppendInsert(qint32 RowID) { Append(crkInsert, RowID, {}, {}); }

    // The entries not folded away.
    int LiveCount() const { return FLive; }
    void Clear();
    // The live entries in order, and the log cleared. A deleted row's values come as an N-string
    // row through ToRow when the row has CellCount cells; Build false only clears.
    TNChangeData Take(bool Build, int CellCount, const std::function<TNRow(const TNBinaryRow&)>& ToRow);

    // Raises plat::EAssertionFailed when the log contradicts itself or the rows: Holds tells
    // whether the store holds a row id now.
    void CheckInvariants(const std::function<bool(qint32)>& Holds) const;

private:
    struct TEntry {
        qint32 RowID;
        qint32 PrevSameID; // the previous live entry with this row id, -1 when none
        qint32 DeletedRow; // the place of the deleted row's values, -1 when none
        TNChangeRowKind Kind;
        bool Removed;
    };

    void Append(TNChangeRowKind Kind, qint32 RowID, TNBinaryRow Deleted, TNRow Row);
    void BuildIndex();

    std::vector<TEntry> FEntries;
    int FLive = 0;
    bool FIndexed = false;
    std::unique_ptr<detail::TNLogIndex> FLatest; // row id -> latest live entry
    std::vector<TNBinaryRow> FDeletedRows;       // the rows of delete entries
    std::unordered_map<qint32, TNRow> FRows;     // entry -> explicit values
};

} // namespace nux
