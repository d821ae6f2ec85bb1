// Footers: while nothing is selected, the totals the server sent with its packets ("SUM_" + field,
// "RECORD_COUNT"), or the data set's own once every row is held; while rows are selected, their
// totals in bold. A total that cannot be given shows "?".

#include "controls/NDBGrid.h"

#include "data/NDataStore.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Rvbcd.h"

namespace nux {

using namespace plat;

namespace {

const QString SUnknownTotal = QStringLiteral("?");

// Fields that are not numeric, and a null field, give an empty format, since dynamic_cast of null
// yields null; currencyText then falls back to two decimals.
QString displayFormat(const TField* field) {
    const auto* numeric = dynamic_cast<const TNumericField*>(field);
    return numeric ? numeric->DisplayFormat() : QString();
}

QString currencyText(const TField* field, Currency value) {
    const QString format = displayFormat(field);
    return format.isEmpty() ? CurrToStrF(value, TFloatFormat::ffNumber, 2) : FormatCurr(format, value);
}

QString bcdText(const TField* field, const TBcd& value) {
    return qo::FormatBcd(displayFormat(field), value);
}

bool isBcdField(const TField* field) {
    return field->DataType() == ftBCD || field->DataType() == ftFMTBcd;
}

// Text that does not parse counts as a default Currency instead of raising an error.
Currency currencyOf(const QString& text) {
    Currency value;
    return TryStrToCurr(text, value) ? value : Currency();
}

// The text of a header value the server sent, when the store keeps it.
QString headerText(const TNDataStore& store, const QString& name) {
    // An absent item, one of another kind and one not utilized all end as an empty string, which
    // GetFooterParams takes as no total sent.
    const TNCustomItem* item = store.Header().FindItem(name);
    const auto* value = dynamic_cast<const TNCustomValue*>(item);
    return value && value->Utilized() ? value->AsString() : QString();
}

// With two entries in Footers, rows 0 and 1 use them and row 2 has none; with no entries, row 0
// uses the column's single Footer.
const TColumnFooterEh* footerOf(const TColumnEh& column, int row) {
    if (int(column.Footers().size()) > row)
        return &column.Footers()[size_t(row)];
    return row == 0 ? &column.Footer() : nullptr;
}

} // namespace

QString TNDBGrid::GetFooterText(const QString& FieldName, int Row) {
    return FooterCellText(ColumnByName(FieldName)->Index(), Row);
}

void TNDBGrid::GetFooterParams(int DataCol, int Row, TColumnEh* Column, QFont& AFont, QColor& Background,
                               Qt::Alignment& Alignment, TGridDrawState State, QString& Text) {
    TNDataSet* dataSet = NDataSet();
    const TColumnFooterEh* footer = Column ? footerOf(*Column, Row) : nullptr;
    if (dataSet && dataSet->Active() && dataSet->DataStore() && footer) {
        Text.clear();
        // A footer may total another field than the one its column shows.
        const QString fieldName = footer->FieldName.isEmpty() ? Column->FieldName() : footer->FieldName;
        const TField* field = dataSet->FindField(fieldName);
        if (!field)
            field = Column->Field();
        const TNDataStore& store = *dataSet->DataStore();
        const bool selected = SelectedRows().Count() > 0;
        AFont.setBold(selected);
        const bool total = footer->ValueType == fvtSum || footer->ValueType == fvtCount;
        bool labelled = true;
        if (!selected && total) {
            // The sent totals are passed over while a filter is active, because the rows shown are
            // then only a subset.
            if (!dataSet->IsFilterActive()) {
                const QString sent =
                    headerText(store, footer->ValueType == fvtSum ? QStringLiteral("SUM_") + fieldName
                                                                  : QStringLiteral("RECORD_COUNT"));
                if (!sent.isEmpty())
                    Text = footer->ValueType == fvtSum ? currencyText(field, currencyOf(sent)) : sent;
            }
            // Without a sent total the text is "?" unless the store holds every row. A sum also
            // needs the store's record count to equal its fetched count: with 200 records and 150
            // fetched it stays "?".
            if (Text.isEmpty()) {
                Text = SUnknownTotal;
                if (store.Active() && store.GetAllFetched()) {
                    if (footer->ValueType == fvtCount)
                        Text = QString::number(dataSet->RecordCount());
                    else if (field && store.GetRecordCount() == store.FetchedCount())
                        Text = footerSum(*dataSet, field, fieldName);
                }
            }
        } else if (selected && footer->ValueType == fvtSum) {
            if (field)
                Text = selectionSum(*dataSet, field, fieldName);
        } else if (selected && footer->ValueType == fvtCount) {
            Text = QString::number(SelectedRows().Count());
        } else if (selected && footer->ValueType == fvtStaticText && field && field->DataType() == ftBCD) {
            // Here the footer's own value is the amount to format, so it must not be put in front
            // as a label too: "12.5" would otherwise come out as "12.5" followed by its formatted
            // form.
            Text = currencyText(field, currencyOf(footer->Value));
            labelled = false;
        }
        // Value works as a prefix to the total; where no branch set a text, it is the whole text.
        if (labelled)
            Text = footer->Value + Text;
    }
    // The base class runs last and receives the finished text; when the conditions above fail it
    // gets the arguments unchanged.
    TDBGridEh::GetFooterParams(DataCol, Row, Column, AFont, Background, Alignment, State, Text);
}

// BCD fields are summed as TBcd so that their digits do not pass through Currency; other fields
// use Currency.
QString TNDBGrid::footerSum(TNDataSet& DataSet, const TField* Field, const QString& FieldName) {
    try {
        if (isBcdField(Field))
            return bcdText(Field, DataSet.GetSumAmountBCD(FieldName));
        return currencyText(Field, DataSet.GetSumAmount(FieldName));
    } catch (const Exception&) {
        return SUnknownTotal; // a total that does not fit, or a value that is no amount
    }
}

// The selected rows are read from the store by their row ids; rows gone from it are skipped.
QString TNDBGrid::selectionSum(TNDataSet& DataSet, const TField* Field, const QString& FieldName) {
    // Needs a data set with a store, which GetFooterParams has tested before calling.
    const TNDataStore& store = *DataSet.DataStore();
    const bool bcd = isBcdField(Field);
    const bool wholeNumbers = Field->DataType() == ftLargeint;
    Currency total;
    TBcd bcdTotal = NullBcd;
    bool haveBcd = false;
    try {
        for (const TBookmark& bookmark : SelectedRows().Items()) {
            int position = -1;
            if (!store.GetByRowID(DataSet.BookmarkToRowID(bookmark), position))
                continue;
            if (wholeNumbers) {
                total += Currency::FromInt64(DataSet.GetAsInt64(FieldName, position));
            } else if (bcd) {
                const TBcd value = DataSet.GetAsCurrencyBCD(FieldName, position);
                if (haveBcd)
                    qo::BcdAdd(bcdTotal, value, bcdTotal);
                else
                    bcdTotal = value;
                haveBcd = true;
            } else {
                total += DataSet.GetAsCurrency(FieldName, position);
            }
        }
    } catch (const Exception&) {
        return SUnknownTotal; // a total that does not fit, or a value that is no amount
    }
    // When none of the selected BCD rows was found in the store, the untouched Currency total is
    // shown instead of NullBcd.
    return bcd && haveBcd ? bcdText(Field, bcdTotal) : currencyText(Field, total);
}

} // namespace nux
