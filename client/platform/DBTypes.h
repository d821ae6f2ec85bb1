#pragma once

// The vocabulary of the platform's data-access layer: states, field types, data events, the
// record-buffer protocol's enumerations, bookmarks and value buffers, and its error routine.

#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <span>

namespace plat {

class TComponent;

enum TDataSetState : quint8 {
    dsInactive,
    dsBrowse,
    dsEdit,
    dsInsert,
    dsSetKey,
    dsCalcFields,
    dsFilter,
    dsNewValue,
    dsOldValue,
    dsCurValue,
    dsBlockRead,
    dsInternalCalc,
    dsOpening,
};

// dsEditModes: the states in which a record is being changed.
inline bool IsEditMode(TDataSetState state) {
    return state == dsEdit || state == dsInsert || state == dsSetKey;
}
// dsWriteModes: the states in which field values may be written.
inline bool IsWriteMode(TDataSetState state) {
    return state == dsEdit || state == dsInsert || state == dsSetKey || state == dsCalcFields ||
           state == dsFilter || state == dsNewValue || state == dsInternalCalc;
}

enum TFieldType : quint8 {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBytes,
    ftVarBytes,
    ftAutoInc,
    ftBlob,
    ftMemo,
    ftGraphic,
    ftFmtMemo,
    ftParadoxOle,
    ftDBaseOle,
    ftTypedBinary,
    ftCursor,
    ftFixedChar,
    ftWideString,
    ftLargeint,
    ftADT,
    ftArray,
    ftReference,
    ftDataSet,
    ftOraBlob,
    ftOraClob,
    ftVariant,
    ftInterface,
    ftIDispatch,
    ftGuid,
    ftTimeStamp,
    ftFMTBcd,
    ftFixedWideChar,
    ftWideMemo,
};

// "String", "WideString", "Largeint", "FMTBcd"...: the names the platform writes in messages.
QString FieldTypeName(TFieldType type);

enum TFieldKind : quint8 { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TDataEvent : quint8 {
    deFieldChange,
    deRecordChange,
    deDataSetChange,
    deDataSetScroll,
    deLayoutChange,
    deUpdateRecord,
    deUpdateState,
    deCheckBrowseMode,
    dePropertyChange,
    deFieldListChange,
    deFocusControl,
    deParentScroll,
    deConnectChange,
    deReconcileError,
    deDisabledStateChange,
};

enum TGetMode : quint8 { gmCurrent, gmNext, gmPrior };
enum TGetResult : quint8 { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : quint8 { bfCurrent, bfBOF, bfEOF, bfInserted };

// Resync modes, combined as flags.
enum TResyncModeFlag : quint8 { rmExact = 1, rmCenter = 2 };
using TResyncMode = quint8;

// Locate options, combined as flags.
enum TLocateOption : quint8 { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = quint8;

enum TBlobStreamMode : quint8 { bmRead, bmWrite, bmReadWrite };
enum TDataAction : quint8 { daFail, daAbort, daRetry };
enum TAlignment : quint8 { taLeftJustify, taRightJustify, taCenter };

// A record buffer: a block the data set allocates and lays out as it likes. The data set base
// owns the blocks (so none is lost whatever fails); the protocol passes them by address.
using TRecordBuffer = quint8*;
// A field value in its buffer form; an empty span is the platform's nil buffer (no value).
using TValueBuffer = std::span<quint8>;
using TConstValueBuffer = std::span<const quint8>;
// A bookmark: the bytes a data set hands out for a record; a null array is no bookmark.
using TBookmark = QByteArray;

inline std::span<const quint8> BookmarkBytes(const TBookmark& bookmark) {
    return {reinterpret_cast<const quint8*>(bookmark.constData()), size_t(bookmark.size())};
}

// The platform's DatabaseError: EDatabaseError with the message, preceded by "Name: " when a
// component with a name is given.
[[noreturn]] void DatabaseError(const QString& message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(QStringView format, std::initializer_list<TVarRec> args,
                                   const TComponent* component = nullptr);

// The names of a ';'-separated field list as the platform reads them: each trimmed of blanks; a
// ';' at the very end ends the list, so "A;" is one name, while "A;;B" holds an empty one.
QStringList SplitFieldNames(const QString& fieldNames);

} // namespace plat
