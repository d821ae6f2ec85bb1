/*
 * Asks a server session for a store's rows, turns the escaped text of the answer into rows and
 * puts them into the store. FetchNextPacket gets a further packet and hands over to Refetch when
 * the load has to start anew. Both take one path: BuildRequest lists what is wanted, Fetch sends
 * it and has ReadRows parse the answer, and then the store is changed between BeginUpdate and
 * EndUpdate. Values come back by position, so they are placed by the order in which BuildRequest
 * listed the names. FetchMetaData stands apart and replaces the store's definitions with the
 * server's.
 */
#include "data/NDataStoreFetcher.h"

#include "data/NDataStoreImpl.h"
#include "data/NParallel.h"
#include "data/NPlainValues.h"
#include "data/NRowTable.h"

#include "core/NError.h"
#include "core/NStringUtils.h"

#include "platform/Classes.h"
#include "platform/Codepage.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/TextCompare.h"
#include "qo_lib_rt/Nsysclasses.h"
#include "qo_lib_rt/Rvcomobj.h"
#include "qo_lib_rt/Xmlutils.h"

#include <algorithm>
#include <iterator>
#include <thread>

namespace nux {

using detail::fmt;
using detail::raiseError;
using detail::upper;

namespace {

// Looked at by FetchNextPacket alone: when Refetch itself meets one of these codes, the error goes
// to the caller, so a restart cannot loop.
bool isRestartCode(qint32 code) {
    return code == 420 || code == 442;
}

} // namespace

// Asked runs parallel to the store's UtilizedFields(), and Fetch.Fields holds one name for each
// true entry. ReadRows needs both to agree, since it maps the values of a row back to fields
// through Asked.
struct TNServerDataStoreFetcher::TRequest {
    TNFetchRequest Fetch;
    std::vector<bool> Asked; // per utilized field: its value comes in the packet
};

// Filled by Fetch before the store is touched. ReadRows fills either Rows or TextRows, so the
// callers can loop over both in turn.
struct TNServerDataStoreFetcher::TPacket {
    // The rows made for the store; as N-string rows instead when OnServerInsertRow is to see them.
    std::vector<TNBinaryRow> Rows;
    std::vector<TNRow> TextRows;
    QStringList Header;
    QStringList Deleted;
    bool Finished = false;
    qint64 Version = 0;
    // -1 stands for a count the server did not give; TakeRecordCount then works one out if it can.
    int RecordCount = -1;
};

void INDataStoreFetcher::GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata) {
    NServer.GetMetadata(DataStore.ProviderName(), Metadata);
}

void TNServerDataStoreFetcher::InitServer(TNDataStore& DataStore) {
    if (DataStore.Designing() && !Server().Active())
        Server().OpenForDesign();
}

void TNServerDataStoreFetcher::GetMetadata(TNDataStore& DataStore, TNServerMetadata& Metadata) {
    Server().GetMetadata(DataStore.ProviderName(), Metadata);
}

// The order of the names matters here: row values are matched to Fields and header values to
// HeadFields by position alone. The callers make the request before they change the store.
TNServerDataStoreFetcher::TRequest TNServerDataStoreFetcher::BuildRequest(TNDataStore& DataStore) {
    TRequest request;
    TNFetchRequest& fetch = request.Fetch;
    fetch.ProviderName = DataStore.ProviderName();
    for (int i = 0; i < DataStore.Params().Count(); ++i) {
        const TNParam* param = DataStore.Params().Items(i);
        if (param->Utilized()) {
            fetch.ParamNames << param->XMLName();
            fetch.ParamValues << param->AsNString();
        }
    }

    // Comes before the loop because the loop reads Demand() of the fields.
    DataStore.ReDemand();
    for (const TNField* field : DataStore.Fields().UtilizedFields()) {
        const bool asked = !field->LocalOnly() && field->Demand();
        request.Asked.push_back(asked);
        if (asked)
            fetch.Fields << field->XMLName();
    }
    // The same list that LastKey walks, so the key values sent for a later packet match these
    // names in number and order. A leading "-" is sent along here, while LastKey strips it to find
    // the field.
    fetch.IndexFieldNames = DataStore.IndexFieldList();
    for (int i = 0; i < DataStore.Header().Count(); ++i)
        if (const TNHeadValue* item = DataStore.Header().Items(i); item->Utilized())
            fetch.HeadFields << item->XMLName();
    return request;
}

// The answer is parsed here in full, before either caller opens its update bracket. A packet that
// cannot be read thus throws while the rows held still stand.
TNServerDataStoreFetcher::TPacket TNServerDataStoreFetcher::Fetch(const TNDataStore& DataStore,
                                                                  const TRequest& Request,
                                                                  const QStringList& IndexFieldValues,
                                                                  int MaxRows, qint64 Version) const {
    // A copy, as the request is const and the key, the row limit and the version belong to this
    // one call.
    TNFetchRequest fetch = Request.Fetch;
    fetch.IndexFieldValues = IndexFieldValues;
    fetch.MaxRows = MaxRows;
    // The version travels as a Currency and is an integer on this side; the answer's version is
    // turned back below.
    fetch.DataVersion = qo::Int64ToCurr(Version);
    TNFetchPacket answer = Server().Fetch(fetch);
    TPacket packet;
    // Has to come before the moves below, as it reads the answer.
    ReadRows(DataStore, Request, fetch, answer, packet);
    packet.Header = std::move(answer.HeaderValues);
    packet.Deleted = std::move(answer.Deleted);
    packet.Finished = answer.Finished;
    packet.Version = qo::CurrToInt64(answer.DataVersion);
    packet.RecordCount = answer.RecordCount;
    return packet;
}

namespace {

[[noreturn]] void raiseBadIndex() {
    throw plat::EVariantBadIndexError(plat::SysConst::SVarArrayBounds.toString());
}

// Calls onValue(i, j, value) for each value of the escaped array text, in order: i its place in
// the row, j the row. A value ends with ";" or a line feed, a line feed also ends the row, "\"
// makes the next character literal and carriage returns are dropped; text after the last
// terminator is no value. A value is a view into the text unless it had to be unescaped.
template <class F> void readEscapedRows(QStringView text, F&& onValue) {
    // One buffer serves all values that need unescaping, so a view passed to onValue holds only
    // during that call. For the text a\;b;c and a line feed, the calls are (0, 0, "a;b") from this
    // buffer and (1, 0, "c") straight from the text.
    QString unescaped;
    bool copied = false; // the value so far is in unescaped
    const char16_t* p = text.utf16();
    const char16_t* const end = p + text.size();
    const char16_t* start = p;
    int i = 0;
    int j = 0;
    // Switches the current value from a view to a copy, taking what was read of it so far. Later
    // calls for the same value do nothing, because the runs are then appended as they are passed.
    const auto beginCopy = [&](const char16_t* upTo) {
        if (!copied) {
            unescaped.resize(0);
            unescaped.append(QStringView(start, upTo));
            copied = true;
        }
    };
    while (p < end) {
        const char16_t* run = p;
        // Plain characters are skipped as a run, so a value without escapes costs no copying.
        while (p < end && *p != u';' && *p != u'\n' && *p != u'\\' && *p != u'\r')
            ++p;
        if (copied)
            unescaped.append(QStringView(run, p));
        // The text ended without a terminator: what was read since the last one is dropped, as is
        // a lone "\" at the very end.
        if (p == end)
            break;
        const char16_t c = *p++;
        switch (c) {
        case u';':
        case u'\n':
            // p already stands behind the terminator, hence p - 1 as the end of the view.
            onValue(i, j, copied ? QStringView(unescaped) : QStringView(start, p - 1));
            copied = false;
            start = p;
            if (c == u';') {
                ++i;
            } else {
                i = 0;
                ++j;
            }
            break;
        case u'\r':
            beginCopy(p - 1);
            break;
        default: // the escape
            beginCopy(p - 1);
            // Carriage returns are dropped even between a "\" and the character it makes literal.
            // splitAtRows counts its escapes by the same rule, and the two have to stay in step.
            while (p < end && *p == u'\r')
                ++p;
            if (p < end)
                unescaped.append(QChar(*p++));
            break;
        }
    }
}

// Pieces of about size characters or more that end at row ends: at a line feed that no "\\"
// makes literal (carriage returns between are dropped, so they do not count).
std::vector<QStringView> splitAtRows(QStringView text, qsizetype size) {
    std::vector<QStringView> pieces;
    // One piece per full size characters, but no more than the processor's threads. With 100000
    // characters and a size of 32768 that is 3 pieces, aimed at 33333 and 66666. The inner max is
    // there because hardware_concurrency may return 0.
    const int parts = int(std::clamp<qsizetype>(text.size() / std::max<qsizetype>(size, 1), 1,
                                                std::max(1u, std::thread::hardware_concurrency())));
    qsizetype begin = 0;
    for (int k = 1; k < parts; ++k) {
        // A long row can push the previous cut past this target, so the search starts no earlier
        // than the current piece.
        qsizetype at = std::max(begin, text.size() / parts * k);
        for (at = text.indexOf(u'\n', at); at >= 0; at = text.indexOf(u'\n', at + 1)) {
            // Counts the "\" right before the line feed. An even number pairs up into literal
            // backslashes and the feed ends the row; after an odd number the feed is part of a
            // value. Going back stops at begin, which is itself the start of a row.
            qsizetype escapes = 0;
            for (qsizetype back = at - 1; back >= begin && (text[back] == u'\\' || text[back] == u'\r');
                 --back)
                escapes += text[back] == u'\\' ? 1 : 0;
            if (escapes % 2 == 0)
                break;
        }
        // No further row end: the rest stays together as the last piece.
        if (at < 0)
            break;
        pieces.push_back(text.sliced(begin, at + 1 - begin));
        begin = at + 1;
    }
    // Empty when the last cut fell on the final line feed; such a piece yields no rows.
    pieces.push_back(text.sliced(begin));
    return pieces;
}

} // namespace

// Checks the counts, then takes one of two ways: text rows if OnServerInsertRow is set, else
// binary rows, in parallel for a large text. Either way the packet ends with exactly RowCount
// rows, each as wide as the list of utilized fields. Too many rows or values raise an error, while
// missing ones become empty cells.
void TNServerDataStoreFetcher::ReadRows(const TNDataStore& DataStore, const TRequest& Request,
                                        const TNFetchRequest& Asked, const TNFetchPacket& Answer,
                                        TPacket& Packet) {
    const int rowCount = Answer.RowCount;
    if (rowCount == 0)
        return;
    // Counts from the wire are held against the request and the text before anything is made.
    const int asked = int(Asked.Fields.size());
    // One value a row for each field asked for: a row of another width cannot be placed.
    if (Answer.FieldCount != asked)
        raiseError(fmt(SFetchValueCount, {DataStore.Name(), Answer.FieldCount, asked}));
    // Bounding the count by the limit asked for also bounds the reserve calls below.
    if (Asked.MaxRows > 0 && rowCount > Asked.MaxRows)
        raiseError(fmt(SPacketRowCount, {DataStore.Name(), rowCount, Asked.MaxRows}));
    // A limit of 0 puts no bound on the answer, as in a refresh, so the text itself has to bear
    // out the count. With 2 line feeds up to 3 rows pass; an empty text still allows one.
    if (Asked.MaxRows == 0) {
        const int lines = int(std::min<qsizetype>(Answer.RowsText.count(u'\n') + 1, INT_MAX));
        if (rowCount > lines)
            raiseError(fmt(SPacketRowCount, {DataStore.Name(), rowCount, lines}));
    }

    const std::vector<TNField*>& fields = DataStore.Fields().UtilizedFields();
    // The utilized field of each value of a row.
    std::vector<int> fieldOf;
    // With Asked = {true, false, true} this gives {0, 2}: the second value of a row belongs to
    // utilized field 2. Its size equals FieldCount after the check above.
    for (size_t f = 0; f < Request.Asked.size(); ++f)
        if (Request.Asked[f])
            fieldOf.push_back(int(f));

    if (DataStore.OnServerInsertRow) {
        Packet.TextRows.reserve(size_t(rowCount));
        readEscapedRows(Answer.RowsText, [&](int i, int j, QStringView value) {
            // Comes before the indexing below: i is bounded by the size of fieldOf, and j keeps
            // the loop from growing past the rows announced.
            if (i >= Answer.FieldCount || j >= rowCount)
                raiseBadIndex();
            // Rows are made at full width when their first value arrives, so fields not asked for
            // keep a default item.
            while (int(Packet.TextRows.size()) <= j)
                Packet.TextRows.emplace_back(fields.size());
            Packet.TextRows[size_t(j)][size_t(fieldOf[size_t(i)])] = TNRowItem(value.toString());
        });
        // Rows announced but not reached by the text are added empty, as on the binary way.
        while (int(Packet.TextRows.size()) < rowCount)
            Packet.TextRows.emplace_back(fields.size());
        return;
    }

    // The canonical forms are read here directly; any other text goes the way of AddRow.
    const QChar separator = plat::FormatSettings().DecimalSeparator;
    // Each row is built cell by cell as its values come, the fields not asked for left empty.
    const auto readPiece = [&](QStringView text, std::vector<TNBinaryRow>& rows) {
        TNBinaryRowBuilder builder;
        QString scratch;
        int next = 0;     // the utilized field the row's next cell is for
        int current = -1; // the row being built
        // The builder takes cells strictly in field order, so gaps must be filled before the next
        // value goes in. If fields 0 and 3 of four are asked for, the second value maps to 3:
        // cells 1 and 2 are added empty, then the value, and next becomes 4.
        const auto addEmpty = [&](int upTo) {
            for (; next < upTo; ++next) {
                if (fields[size_t(next)]->DataType() == dtString)
                    builder.AddStr(QStringView());
                else
                    builder.AddString(QString(), fields[size_t(next)]->DataType(), false);
            }
        };
        // Also fills up a row whose text had fewer values than fields, so that all rows come out
        // at full width.
        const auto finishRow = [&] {
            addEmpty(int(fields.size()));
            rows.push_back(builder.Build());
            next = 0;
        };
        // The order of the tests counts. Strings go first, so an empty string stays a string and
        // does not become null; empty values of types up to dtBCD are null; then come the plain
        // forms. What no parser accepts is left to AddString.
        const auto addCell = [&](const TNField& field, QStringView value) {
            const TNDataType type = field.DataType();
            qint64 number = 0;
            plat::TDateTime date = 0;
            if (type == dtString) {
                // A length of 0 sets no limit. The QString is made only for a value over the
                // length, which spares the normal case a copy.
                if (field.Length() > 0 && value.size() > field.Length())
                    DataStore.CheckLengthValue(field, value.toString());
                builder.AddStr(value);
            } else if (value.isEmpty() && type <= dtBCD) {
                builder.AddNull(type);
            } else if (type == dtLong && detail::parsePlainInteger(value, number)) {
                builder.AddLong(false, number);
            } else if (type == dtCurrency && separator.unicode() < 0x80 &&
                       detail::parsePlainCurrency(value, char(separator.unicode()), number)) {
                builder.AddCurrency(false, plat::Currency::FromRaw(number));
            } else if (type == dtDateTime && detail::parsePlainDateTime(value, date)) {
                builder.AddDateTime(false, date);
            } else {
                scratch.resize(0);
                scratch.append(value);
                builder.AddString(scratch, type, false);
            }
        };
        readEscapedRows(text, [&](int i, int j, QStringView value) {
            if (i >= Answer.FieldCount || j >= rowCount)
                raiseBadIndex();
            // A line feed also ends a value, so even a blank line brings one call and j moves up
            // by one at a time. No row is skipped.
            if (j != current) {
                if (current >= 0)
                    finishRow();
                current = j;
            }
            const int f = fieldOf[size_t(i)];
            addEmpty(f);
            addCell(*fields[size_t(f)], value);
            next = f + 1;
        });
        // The last row has no successor to close it. For an empty piece current is still -1 and
        // nothing is added.
        if (current >= 0)
            finishRow();
    };

    // A large text is read in pieces that start at row ends, side by side.
    const std::vector<QStringView> pieces = splitAtRows(Answer.RowsText, ParallelPacketChars);
    // One result vector per piece keeps the tasks apart and lets the rows be joined in text order
    // afterwards.
    std::vector<std::vector<TNBinaryRow>> pieceRows(pieces.size());
    if (pieces.size() == 1)
        readPiece(pieces.front(), pieceRows.front());
    else
        detail::rethrowFirst(detail::runTasks(
            int(pieces.size()), [&](int k) { readPiece(pieces[size_t(k)], pieceRows[size_t(k)]); }));
    size_t total = 0;
    for (const std::vector<TNBinaryRow>& rows : pieceRows)
        total += rows.size();
    // Each piece counts its rows from 0, so the check inside readPiece sees one piece only. With
    // 10 rows announced, two pieces of 6 would both pass there; the sum of 12 is caught here.
    if (total > size_t(rowCount))
        raiseBadIndex();
    Packet.Rows.reserve(size_t(rowCount));
    for (std::vector<TNBinaryRow>& rows : pieceRows)
        std::move(rows.begin(), rows.end(), std::back_inserter(Packet.Rows));
    if (int(Packet.Rows.size()) < rowCount) {
        // The rows the text does not reach are empty.
        TNBinaryRowBuilder builder;
        while (int(Packet.Rows.size()) < rowCount) {
            for (const TNField* field : fields) {
                if (field->DataType() == dtString)
                    builder.AddStr(QStringView());
                else
                    builder.AddString(QString(), field->DataType(), false);
            }
            Packet.Rows.push_back(builder.Build());
        }
    }
}

// The key of the last row in current index order, from which the next packet goes on. At least one
// row must be held; FetchNextPacket sees to that, since an empty store goes to Refetch or is asked
// without a key.
QStringList TNServerDataStoreFetcher::LastKey(TNDataStore& DataStore) {
    TNIndexDef* index = DataStore.GetCurIndex();
    const TNRow last = index->GetRow(DataStore.FetchedCount() - 1);
    QStringList key;
    for (QString name : DataStore.IndexFieldList()) {
        // The "-" belongs to the entry in the index list and not to the name of the field.
        if (name.startsWith(QLatin1Char('-')))
            name.remove(0, 1);
        const int position = DataStore.GetFieldIndex(name);
        if (position < 0)
            raiseError(SFetchIndexFieldNotFound.toString());
        key << NRowItemToString(last.at(std::size_t(position)));
    }
    return key;
}

// Has to run after the packet's rows are in, since a finished packet without a count takes
// FetchedCount() for it. It also follows the header values, because it may overwrite the record
// count item among them.
void TNServerDataStoreFetcher::TakeRecordCount(TNDataStore& DataStore, const TPacket& Packet,
                                               bool EvenWhenUnknown) {
    int count = Packet.RecordCount;
    if (count == -1)
        count = Packet.Finished ? DataStore.FetchedCount() : -1;
    DataStore.SetServerRecordCount(count);
    // An unknown count is written as "-1" on a first load; a later packet leaves the item as it
    // is.
    if (count >= 0 || EvenWhenUnknown)
        if (TNCustomItem* item = DataStore.Header().FindItem(RecordCountName.toString()))
            static_cast<TNHeadValue*>(item)->SetAsNString(plat::IntToStr(count));
}

// A MaxSize below 1 means no limit. With MaxSize 100 and 100 rows held, fetching is locked and the
// answer is false, even if the server has more.
bool TNServerDataStoreFetcher::Result(TNDataStore& DataStore, bool More) {
    if (DataStore.MaxSize() >= 1 && DataStore.MaxSize() <= DataStore.FetchedCount()) {
        DataStore.SetFetchLocked(true);
        return false;
    }
    return More;
}

// Loads from the start with no key and version 0. The packet is fetched and parsed before the old
// rows are cleared, so a failing server call leaves them in place.
bool TNServerDataStoreFetcher::Refetch(TNDataStore& DataStore) {
    if (DataStore.IsLocal())
        return false;
    const TRequest request = BuildRequest(DataStore);
    TPacket packet = Fetch(DataStore, request, {}, DataStore.PacketSize(), 0);

    DataStore.BeginUpdate();
    try {
        // Every row held goes, whether the store counts as open or not: a first load that failed
        // before must not leave its rows for this one to collide with.
        DataStore.ClearUnchecked();
        DataStore.Init();
        DataStore.SetActiveState(false);
        for (TNBinaryRow& row : packet.Rows)
            DataStore.AddBinaryRow(std::move(row));
        for (TNRow& row : packet.TextRows) {
            bool processed = false;
            // Called without a test for null: TextRows has rows only if ReadRows found the handler
            // set. A row the handler marks as processed is not added here.
            DataStore.OnServerInsertRow(DataStore, row, processed);
            if (!processed)
                DataStore.AddRowUnchecked(row);
        }
        TNHeader& header = DataStore.Header();
        header.ClearValues();
        // Counts the values taken, not the items. Utilized items are met in the order BuildRequest
        // named them; if the packet has fewer values, the remaining items stay cleared.
        int value = 0;
        for (int i = 0; i < header.Count(); ++i)
            if (TNHeadValue* item = header.Items(i); item->Utilized() && value < packet.Header.size())
                item->SetAsNString(packet.Header[value++]);
        DataStore.SetFinished(packet.Finished);
        DataStore.SetVersion(packet.Version);
        DataStore.SetActiveState(true);
        TakeRecordCount(DataStore, packet, true);
        if (packet.Version > 0)
            DataStore.GetCurIndex();
    } catch (...) {
        // Nothing of the failed load stays: the store is empty, closed and can be opened again.
        try {
            DataStore.ClearUnchecked();
            DataStore.SetActiveState(false);
            DataStore.SetVersion(0);
            DataStore.SetFinished(false);
            DataStore.EndUpdate();
        } catch (...) {
        }
        // Errors of the clean-up are swallowed above, so the caller gets the one that broke the
        // load.
        throw;
    }
    // Closed before OnAfterFetch, so the handler runs outside the update bracket.
    DataStore.EndUpdate();
    const bool more = Result(DataStore, !packet.Finished);
    if (DataStore.OnAfterFetch)
        DataStore.OnAfterFetch(DataStore);
    return more;
}

// Refresh asks for changes to what is held, otherwise for the next rows. The result tells whether
// there is more to fetch. OnBeforeFetch comes first, even for a local store, which then returns
// without OnAfterFetch.
bool TNServerDataStoreFetcher::FetchNextPacket(TNDataStore& DataStore, bool Refresh) {
    if (DataStore.OnBeforeFetch)
        DataStore.OnBeforeFetch(DataStore);
    DataStore.CheckActive(true);
    if (DataStore.IsLocal())
        return false;
    InitServer(DataStore);
    const qint64 version = DataStore.Version();
    // Without rows or a version there is nothing to go on from. A version of -1 forces a full load
    // on a refresh only. AlwaysRefresh turns all of this off and takes the merging way below.
    if (!DataStore.AlwaysRefresh() &&
        (DataStore.FetchedCount() == 0 || version == 0 || (Refresh && version == -1)))
        return Refetch(DataStore);

    const TRequest request = BuildRequest(DataStore);
    // A finished store is refreshed as a whole, so no key is sent; an unfinished one sends its
    // last key.
    const bool noKey = DataStore.AlwaysRefresh() || (Refresh && DataStore.Finished());
    const QStringList lastKey = noKey ? QStringList() : LastKey(DataStore);
    int maxRows = 0;
    if (!Refresh) {
        maxRows = DataStore.PacketSize();
        // With a PacketSize of 50, a MaxSize of 120 and 100 rows held, 20 rows are asked for.
        if (DataStore.MaxSize() >= 1)
            maxRows = std::min(maxRows, DataStore.MaxSize() - DataStore.FetchedCount());
    }
    TPacket packet;
    // The try covers the fetch alone: the store is still unchanged when Refetch takes over.
    // Refetch calls OnAfterFetch itself, hence the direct return.
    try {
        packet = Fetch(DataStore, request, lastKey, maxRows, version);
    } catch (const ENError& e) {
        if (!isRestartCode(e.Code()))
            throw;
        return Refetch(DataStore);
    }

    DataStore.BeginUpdate();
    try {
        TNIndexDef* primary = DataStore.GetIDIndex();
        const int idPosition = DataStore.GetFieldIndex(QStringLiteral("ID"));
        // Through the primary index when it leads with ID, else row by row.
        const bool byIndex = primary->FieldCount() > 0 && primary->Field(0) == u"ID";
        // A hit in the index is confirmed against the row's ID text, so a row that merely compares
        // as equal is not deleted.
        const auto findId = [&](const plat::Variant& id, const QString& idText, int& position) {
            if (byIndex)
                return DataStore.FindRecByIndex(primary->FieldNames(), id, position) &&
                       DataStore.GetRowFieldString(position, idPosition) == idText;
            for (position = 0; position < DataStore.FetchedCount(); ++position)
                if (DataStore.GetRowFieldString(position, idPosition) == idText)
                    return true;
            return false;
        };
        // Deletions go before the merge: an id that the packet both deletes and delivers ends up
        // in the store.
        for (const QString& deleted : packet.Deleted) {
            const plat::Variant id(deleted);
            bool processed = false;
            if (DataStore.OnServerDeleteRow)
                DataStore.OnServerDeleteRow(DataStore, id, processed);
            // The handler hears of the id even when the store has no ID field to delete by.
            if (processed || idPosition < 0)
                continue;
            const QString idText = plat::VarToStr(id);
            int position = -1;
            // Searches anew after each deletion, since positions shift and several rows may hold
            // the same id.
            while (findId(id, idText, position))
                DataStore.DeleteRowUnchecked(position);
        }
        // place is a position within the primary index, which Get turns into the row to update.
        // The search has to precede the move, which gives the row away.
        const auto merge = [&](TNBinaryRow binary) {
            int place = -1;
            if (primary->FindBinaryRow(binary, place))
                DataStore.UpdateBinaryRow(primary->Get(place), std::move(binary));
            else
                DataStore.AddBinaryRow(std::move(binary));
        };
        for (TNBinaryRow& row : packet.Rows)
            merge(std::move(row));
        for (TNRow& row : packet.TextRows) {
            bool processed = false;
            DataStore.OnServerInsertRow(DataStore, row, processed);
            if (!processed)
                merge(DataStore.CreateBinaryRow(row, true));
        }
        // Unlike in Refetch the values are not cleared first, so an item the packet has no value
        // for keeps its old one.
        TNHeader& header = DataStore.Header();
        int value = 0;
        for (int i = 0; i < header.Count(); ++i)
            if (TNHeadValue* item = header.Items(i); item->Utilized() && value < packet.Header.size())
                item->SetAsNString(packet.Header[value++]);
        TakeRecordCount(DataStore, packet, false);
        // Only a packet that merged whole moves the store on to its version.
        DataStore.SetFinished(packet.Finished);
        DataStore.SetVersion(packet.Version);
    } catch (...) {
        // Rows merged before the error stay, in contrast to Refetch, which empties the store.
        try {
            DataStore.EndUpdate();
        } catch (...) {
        }
        throw;
    }
    DataStore.EndUpdate();
    // After a refresh the state of the store decides, otherwise the mark in this packet.
    const bool more = Result(DataStore, Refresh ? !DataStore.AllFetched() : !packet.Finished);
    if (DataStore.OnAfterFetch)
        DataStore.OnAfterFetch(DataStore);
    return more;
}

// Rebuilds fields, header, parameters and index definitions from the server, carrying over which
// names were utilized and the index field list.
void TNDataStore::FetchMetaData() {
    CheckActive(false);
    if (FProviderName.isEmpty())
        raiseError(SProviderNameEmpty.toString());
    InitServer();
    INDataStoreFetcher* fetcher = Fetcher();
    if (!fetcher)
        raiseError(fmt(SNoFetcher, {FName, FProviderName}));
    TNServerMetadata metadata;
    // Fetched before anything is cleared, so a failing call leaves the old definitions whole.
    fetcher->GetMetadata(*this, metadata);

    // This and the name lists below have to be read now, as the Clear calls drop their source.
    const QString indexFields = IndexFields();
    const auto utilizedNames = [](const TNCustomItems& items) {
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            if (items.CustomItem(i)->Utilized())
                names << items.CustomItem(i)->Name();
        return names;
    };
    const QStringList fields = utilizedNames(*FFields);
    const QStringList params = utilizedNames(*FParams);
    const QStringList header = utilizedNames(*FHeader);

    FIndexDefs->Clear();
    FFields->Clear();
    FHeader->Clear();
    FParams->Clear();
    const auto add = [](const std::vector<TNServerFieldDef>& defs, const QStringList& utilized, auto&& make) {
        for (const TNServerFieldDef& def : defs) {
            TNCustomItem* item = make();
            item->AssignDef(def.Name, def.DataType, def.Length, def.Scale);
            // Compared after AssignDef has set the name, without regard to case: a utilized "Name"
            // stays so if the server now says "NAME". Names that are new come in not utilized.
            item->SetUtilized(utilized.contains(item->Name(), Qt::CaseInsensitive));
        }
    };
    add(metadata.Fields, fields, [this] { return FFields->Add(); });
    add(metadata.Header, header, [this] { return FHeader->Add(); });
    add(metadata.Params, params, [this] { return FParams->Add(); });
    // Last, once the fields it names exist again.
    SetIndexFields(indexFields);
}

} // namespace nux
