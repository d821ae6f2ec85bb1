#pragma once

// One packet of a server data provider's rows: what the data engine asks for and what comes back.

#include "platform/Currency.h"
#include "platform/Variant.h"

#include <QString>
#include <QStringList>
#include <QStringView>

namespace nux {

struct TNFetchRequest {
    QString ProviderName;
    // Names and N-string values of the parameters, pair by pair.
    QStringList ParamNames;
    QStringList ParamValues;
    // The fields wanted, in the order their values are to come in a row.
    QStringList Fields;
    // The current index list and the key of the last row held there; no key for a first packet.
    QStringList IndexFieldNames;
    QStringList IndexFieldValues;
    // The header values wanted.
    QStringList HeadFields;
    // The packet size; 0 asks for every change since DataVersion.
    int MaxRows = 0;
    // The version of the data held; 0 for a first packet.
    plat::Currency DataVersion;
};

struct TNFetchPacket {
    // The rows: RowCount lines of FieldCount values each, in the escaped array text (values end
    // with ";" or a line feed, a line feed ends a row, "\" makes the next character literal).
    // The text is a view into Answer (or RowsStorage), which copies of the packet share.
    int FieldCount = 0;
    int RowCount = 0;
    QStringView RowsText;
    QString Answer;
    QString RowsStorage;
    // One value per head field asked for, and the ids of rows deleted since the version given.
    QStringList HeaderValues;
    QStringList Deleted;
    // The provider's total row count; -1 when the server did not say.
    int RecordCount = -1;
    // The version of the data after this packet.
    plat::Currency DataVersion;
    // The server sent its last row.
    bool Finished = false;

    // The rows as [0..FieldCount-1, 0..RowCount-1] of texts, with the escaped array reader's
    // errors for a text that does not fit the counts.
    plat::Variant RowsArray() const;
};

// The texts of a one-dimensional array (the low bound first); none for null or unassigned. A
// value that is no array raises the platform's array error.
QStringList VarArrayToStrings(const plat::Variant& Values);
// A string array [0..Count-1] of the texts; [0..-1] for none.
plat::Variant StringsToVarArray(const QStringList& Values);

} // namespace nux
