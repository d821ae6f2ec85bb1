// Bookmarks of a store's rows: texts that find a row again by its row id or its key.

#include "data/NDataStore.h"

#include "data/NDataStoreImpl.h"
#include "data/NParallel.h"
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

namespace nux {

using detail::fmt;
using detail::raiseError;
using detail::upper;

namespace {

// Ten digits and a sign, the longest text a qint32 can give. Row id 42 becomes nine blanks
// followed by 42.
constexpr int RowIDBookmarkSize = 11;
// Length of the text fullDateTime builds: ten characters of date, the T, and twelve of time, as in
// 2024-03-05T14:07:09.250.
constexpr int DateTimePieceWidth = 23;
// Holds the longest qint64 text: nineteen digits and a minus sign.
constexpr int NumberPieceWidth = 20;
constexpr QLatin1StringView NullPiece("<null>");

// GetBookmarkSize, GetBookmark and FindBookmark all take their widths from here. The pieces have
// no separators, so a width that differed between writing and reading would shift every later
// piece.
int pieceWidth(const TNIndexField& field) {
    switch (field.DataType) {
    case dtString:
        // A key piece has the field's fixed width, so the field must have one.
        PLAT_ASSERT(field.Length > 0, QStringLiteral("Bookmark key field without a length"));
        return field.Length;
    case dtDateTime:
        return DateTimePieceWidth;
    case dtLong:
    case dtCurrency:
        return NumberPieceWidth;
    default:
        plat::RaiseAssertion(QStringLiteral("Bookmark key field of a type without a bookmark form"), __FILE__,
                             __LINE__);
    }
}

// Always the date and the time, also at midnight: the piece has a fixed width.
QString fullDateTime(plat::TDateTime value) {
    int year, month, day, hour, minute, second, msec;
    plat::DecodeDateTime(value, year, month, day, hour, minute, second, msec);
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'))
        .arg(day, 2, 10, QLatin1Char('0'))
        .arg(hour, 2, 10, QLatin1Char('0'))
        .arg(minute, 2, 10, QLatin1Char('0'))
        .arg(second, 2, 10, QLatin1Char('0'))
        .arg(msec, 3, 10, QLatin1Char('0'));
}

} // namespace

// The fields of this index set the order of the pieces, both when a bookmark is written and when
// it is cut up again.
TNIndexDef* TNDataStore::KeyIndex() {
    return FIndexDefs->FindKey(FKeyFields, false, true);
}

// Counts the characters of the text GetBookmark builds. A key of a string field of length 5 and a
// dtLong field gives 5 + 20 = 25.
int TNDataStore::GetBookmarkSize() {
    if (FKeyFields.isEmpty())
        return RowIDBookmarkSize;
    int size = 0;
    for (const TNIndexField& field : KeyIndex()->Fields())
        size += pieceWidth(field);
    return size;
}

// Joins one padded piece per key field. With a string field of length 5 holding AB and a dtLong of
// 7, the text is AB, three blanks, nineteen blanks and 7.
TBookmark TNDataStore::GetBookmark(int Position) {
    const TNBinaryRow row = GetBinaryRow(Position);
    if (FKeyFields.isEmpty())
        return StringToTBookmark(fmt(u"%11d", {row.RowID()}));
    QString text;
    for (const TNIndexField& field : KeyIndex()->Fields()) {
        const int width = pieceWidth(field);
        const TNCellView cell = row.Cell(field.FieldIndex);
        switch (field.DataType) {
        case dtString: {
            // Trimmed on the right only: leading blanks belong to the key.
            const QString value = plat::TrimRight(GetStr(cell));
            // leftJustified pads but does not cut, so a longer value would push the following
            // pieces off their offsets.
            PLAT_ASSERT(value.size() <= width, QStringLiteral("Bookmark key value longer than its field"));
            text += value.leftJustified(width, QLatin1Char(' '));
            break;
        }
        case dtDateTime:
            text +=
                cell.IsNull() ? QString(NullPiece).rightJustified(width) : fullDateTime(GetDateTime(cell));
            break;
        default: // dtLong, dtCurrency: the integer (of ten-thousandths for an amount)
            text += cell.IsNull() ? QString(NullPiece).rightJustified(width)
                                  : QString::number(GetLong(cell)).rightJustified(width);
            break;
        }
    }
    return StringToTBookmark(text);
}

// Position starts at -1, and the key path sets it only after a match, so a failed key lookup
// leaves it at -1.
bool TNDataStore::FindBookmark(const QString& Bookmark, int& Position) {
    Position = -1;
    if (Bookmark.isEmpty())
        return false;
    if (FKeyFields.isEmpty()) {
        qint64 rowID = -1;
        // The range is checked before the cast to qint32: 4294967297 would otherwise narrow to 1
        // and could find an unrelated row.
        if (!plat::TryStrToInt64(plat::Trim(Bookmark), rowID) || rowID < 0 ||
            rowID > std::numeric_limits<qint32>::max())
            rowID = -1;
        return GetByRowID(qint32(rowID), Position);
    }
    TNIndexDef* index = KeyIndex();
    QStringList keys;
    int offset = 0;
    for (const TNIndexField& field : index->Fields()) {
        const int width = pieceWidth(field);
        const QString piece = Bookmark.mid(offset, width);
        // Advanced before the null test, whose continue would otherwise leave the next field
        // reading the same piece.
        offset += width;
        // The null text belongs to the other pieces: a string whose text is "<null>" is that text.
        if (field.DataType != dtString && plat::Trim(piece) == NullPiece) {
            keys.append(QString());
            continue;
        }
        switch (field.DataType) {
        case dtString:
            // Takes off the padding with the same right trim GetBookmark applied to the value, so
            // leading blanks survive the round trip.
            keys.append(plat::TrimRight(piece));
            break;
        case dtDateTime:
            keys.append(piece);
            break;
        default: {
            qint64 value;
            // A bookmark cut short ends here too: mid past the end yields an empty piece, which is
            // no number.
            if (!plat::TryStrToInt64(plat::Trim(piece), value))
                return false;
            // Undoes the scaling of an amount: the piece 125000 stands for 12.5.
            keys.append(field.DataType == dtLong ? QString::number(value)
                                                 : plat::CurrToStr(plat::Currency::FromRaw(value)));
            break;
        }
        }
    }
    int place;
    try {
        if (!index->FindByKey(keys, place))
            return false;
    } catch (const plat::EConvertError&) {
        return false; // a damaged piece names no row
    }
    // FindByKey yields a place in the index's order; Get turns it into the row's position.
    Position = index->Get(place);
    return true;
}

bool TNDataStore::FindBookmark(const TBookmark& Bookmark, int& Position) {
    return FindBookmark(TBookmarkToString(Bookmark), Position);
}

bool TNDataStore::FindBookmark(const void* Bookmark, int& Position) {
    Position = -1;
    if (!Bookmark)
        return false;
    // The pointer carries no length, so the caller's buffer must hold at least GetBookmarkSize
    // bytes; no terminator is looked for.
    return FindBookmark(QByteArray(static_cast<const char*>(Bookmark), GetBookmarkSize()), Position);
}

} // namespace nux
