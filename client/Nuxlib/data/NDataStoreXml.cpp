// The XML forms of a store's rows.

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

// Shared by both row writers. Each cell is fetched by its field's own FieldIndex, turned into text
// and stored under the field's XML name in the manner its XMLStoreType asks for. A local-only
// field leaves no trace in the element unless IncludeLocal is set.
void TNDataStore::FillXMLRow(int Position, const qo::TXmlElement& Element, bool IncludeLocal) {
    const TNBinaryRow row = GetBinaryRow(Position);
    for (const TNField* field : FFields->UtilizedFields()) {
        if (field->LocalOnly() && !IncludeLocal)
            continue;
        qo::SetXMLValue(Element, field->XMLName(),
                        GetString(row.Cell(field->FieldIndex()), field->DataType(), true),
                        field->XMLStoreType());
    }
}

// Adds one child to Parent for each row, in position order, and leaves local-only fields out
// because it goes through GetXMLRow.
void TNDataStore::GetXMLData(const qo::TXmlNode& Parent, const QString& RowName) {
    for (int position = 0; position < FData->Count(); ++position)
        GetXMLRow(position, qo::CreateChildElement(Parent, RowName));
}

void TNDataStore::GetXMLRow(int Position, const qo::TXmlElement& Element) {
    FillXMLRow(Position, Element, false);
}

void TNDataStore::GetXMLRowLocal(int Position, const qo::TXmlElement& Element) {
    FillXMLRow(Position, Element, true);
}

TNRow TNDataStore::XMLRow(const qo::TXmlElement& Element, bool IncludeLocal,
                          const QStringList* Defaults) const {
    const std::vector<TNField*>& fields = FFields->UtilizedFields();
    // Sized for all utilized fields at once, so a skipped local-only field keeps its place as an
    // empty item and the later values do not shift.
    TNRow row(fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        const TNField* field = fields[i];
        if (field->LocalOnly() && !IncludeLocal)
            continue;
        // The last argument is true only when defaults are given, and the branch for a null value
        // takes its text from them.
        const plat::Variant value =
            qo::GetXMLValue(Element, field->XMLName(), field->XMLStoreType(), Defaults != nullptr);
        // Defaults go by place among the utilized fields, not by name. With 2 defaults and 4
        // fields, a null in the third field becomes an empty item.
        if (value.IsNull())
            row[i] = i < size_t(Defaults->size()) ? TNRowItem((*Defaults)[qsizetype(i)]) : TNRowItem();
        else
            row[i] = TNRowItem(plat::VarToStr(value));
    }
    return row;
}

int TNDataStore::AddXMLRow(const qo::TXmlElement& Element, bool IncludeLocal) {
    return AddRow(XMLRow(Element, IncludeLocal, nullptr));
}

// Local-only fields are passed over before the defaults are looked at, so a default given for one
// has no effect.
int TNDataStore::AddXMLRow(const qo::TXmlElement& Element, const QStringList& Defaults) {
    return AddRow(XMLRow(Element, false, &Defaults));
}

void TNDataStore::AddXMLRows(const qo::TXmlElement& Element, const QString& RowName) {
    CheckLocalMode();
    CheckActive(true);
    for (qo::TXmlElement child = Element.FirstChildElement(RowName); child;
         child = child.NextSiblingElement(RowName))
        AddXMLRow(child, false);
}

void TNDataStore::AddXMLRows(const qo::TXmlElement& Element, const QString& RowName,
                             const QStringList& FieldNames, const QStringList& Values) {
    CheckLocalMode();
    CheckActive(true);
    // One null string for each utilized field, so that the list lines up with the places XMLRow
    // reads and a default can be set by its field index.
    QStringList defaults;
    for (int i = 0; i < FFields->UtilizedCount(); ++i)
        defaults.append(QString());
    // The shorter list decides: 3 names with 2 values set two defaults. If a name comes twice, the
    // later value wins.
    for (qsizetype i = 0; i < FieldNames.size() && i < Values.size(); ++i)
        defaults[FieldIndexByName(FieldNames[i])] = Values[i];
    for (qo::TXmlElement child = Element.FirstChildElement(RowName); child;
         child = child.NextSiblingElement(RowName))
        AddXMLRow(child, defaults);
}

// Starts from the row as it is and overwrites only the fields for which the element gives a value.
// A missing value therefore keeps the old cell, and cannot be used to empty it. The row goes back
// through a single UpdateRow.
void TNDataStore::UpdateXMLRow(int Position, const qo::TXmlElement& Element, bool IncludeLocal) {
    TNRow row = GetRow(Position);
    for (const TNField* field : FFields->UtilizedFields()) {
        if (field->LocalOnly() && !IncludeLocal)
            continue;
        const plat::Variant value = qo::GetXMLValue(Element, field->XMLName(), field->XMLStoreType(), true);
        if (!value.IsNull())
            row[size_t(field->FieldIndex())] = TNRowItem(plat::VarToStr(value));
    }
    UpdateRow(Position, row);
}

void TNDataStore::PutXMLData(const qo::TXmlElement& Element) {
    Clear();
    // The store has to be active before rows are added: an open one goes through Init again, a
    // closed one is opened.
    if (Active())
        Init();
    else
        SetActive(true);
    // Every child element becomes a row whatever its name, unlike in AddXMLRows; other nodes, such
    // as text between the elements, are passed over.
    InBracket([&] {
        for (const qo::TXmlNode& node : Element.ChildNodes())
            if (node.IsElement())
                AddXMLRow(qo::TXmlElement(node), false);
    });
}

void TNDataStore::PutXMLData(const QString& Text) {
    PutXMLData(qo::LoadFromXML(Text).DocumentElement());
}

// Writes the rows in the order of the num index instead of by position, keeping those whose
// leading index fields equal GroupValues.
void TNDataStore::GetXMLDataSortByNum(const qo::TXmlNode& Parent, const QString& RowName,
                                      const QStringList& GroupValues) {
    if (!FHasNumField || !FNumIndex)
        raiseError(SNoNumField.toString());
    TNIndexDef& index = *FNumIndex;
    for (int place = 0; place < index.Count(); ++place) {
        const TNBinaryRow row = index.GetBinaryRow(place);
        // Every given value must match its field, and each row is written once.
        bool matches = true;
        // Values are paired with the index's fields from the first on. One value for a three-field
        // index tests the first field alone, an empty list lets every row through, and values
        // beyond the index's fields are ignored.
        for (qsizetype i = 0; i < GroupValues.size() && i < index.FieldCount() && matches; ++i) {
            const TNIndexField& field = index.Fields()[size_t(i)];
            matches = TNRowItem(GetString(row.Cell(field.FieldIndex), field.DataType, true)) ==
                      TNRowItem(GroupValues[i]);
        }
        if (!matches)
            continue;
        qo::TXmlElement element = Parent.OwnerDocument().CreateElement(RowName);
        Parent.AppendChild(element);
        // A place in the index is not a row position; Get translates it, since GetXMLRow reads by
        // position.
        GetXMLRow(index.Get(place), element);
    }
}

} // namespace nux
