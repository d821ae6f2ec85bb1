// A store in a form resource: its definitions as collections of named values.

#include "data/NDataStoreForms.h"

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

// The first entry with exactly this name counts, case included. A missing entry gives an empty
// Variant, so a reader cannot tell it from one stored empty.
plat::Variant TNPropertyItem::Value(const QString& Name) const {
    for (const auto& [name, value] : Values)
        if (name == Name)
            return value;
    return plat::Variant();
}

// WriteData runs only if there is something to store, so an unchanged inherited collection is not
// even built.
void TNPropertyWriter::DefineProperty(const QString& Name, const TReader&, const TWriter& WriteData,
                                      bool HasData) {
    if (HasData)
        Properties.emplace_back(Name, WriteData());
}

// HasData plays no part in reading. If the property is missing, ReadData is not called and the
// store keeps the definitions it has. The search does not stop at a match, so a name stored twice
// is read twice.
void TNPropertyReader::DefineProperty(const QString& Name, const TReader& ReadData, const TWriter&, bool) {
    for (const auto& [name, data] : FProperties)
        if (name == Name)
            ReadData(data);
}

// The entry names are the contract with ReadItems: one renamed here and not there would be read
// back as empty. The two casts add what only fields or only parameters have.
TNPropertyCollection TNDataStore::WriteItems(const TNCustomItems& Items) const {
    TNPropertyCollection data;
    for (int i = 0; i < Items.Count(); ++i) {
        const TNCustomItem* item = Items.CustomItem(i);
        TNPropertyItem out;
        out.Add(QStringLiteral("DataType"), NDataTypeName(item->DataType()));
        out.Add(QStringLiteral("Name"), item->XMLName());
        out.Add(QStringLiteral("Length"), item->Length());
        out.Add(QStringLiteral("Scale"), item->Scale());
        out.Add(QStringLiteral("Utilized"), item->Utilized());
        if (const auto* field = dynamic_cast<const TNField*>(item)) {
            out.Add(QStringLiteral("LocalOnly"), field->LocalOnly());
            out.Add(QStringLiteral("IsNumber"), field->IsNumber());
            out.Add(QStringLiteral("AltFields"), field->AltFields());
            out.Add(QStringLiteral("XMLStoreType"), qo::XMLStoreTypeName(field->XMLStoreType()));
            out.Add(QStringLiteral("FetchRequired"), field->FetchRequired());
        }
        if (const auto* param = dynamic_cast<const TNParam*>(item)) {
            out.Add(QStringLiteral("Value"), param->Value());
            // ReadItems restores the value from this entry; "Value" is written beside it but not
            // read there.
            out.Add(QStringLiteral("_Value"), param->AsNString()); // the raw value, always
        }
        data.push_back(std::move(out));
    }
    return data;
}

// Replaces the whole collection by the stored one; nothing is merged with the items held before.
void TNDataStore::ReadItems(TNCustomItems& Items, const TNPropertyCollection& Data) {
    InBracket([&] {
        Items.BeginUpdate();
        try {
            Items.Clear();
            for (const TNPropertyItem& in : Data) {
                // The list itself decides which kind of item is added. The last cast is unchecked
                // and relies on the callers, which pass the fields, the parameters or the header.
                TNCustomItem* item = nullptr;
                if (auto* fields = dynamic_cast<TNFields*>(&Items))
                    item = fields->Add();
                else if (auto* params = dynamic_cast<TNParams*>(&Items))
                    item = params->Add();
                else
                    item = static_cast<TNHeader&>(Items).Add();
                // The default stands if the call below does not set a type.
                TNDataType type = dtString;
                NDataTypeFromName(plat::VarToStr(in.Value(QStringLiteral("DataType"))), type);
                item->SetName(plat::VarToStr(in.Value(QStringLiteral("Name"))));
                item->SetDataType(type);
                item->SetLength(in.Value(QStringLiteral("Length")).AsInt32());
                item->SetScale(in.Value(QStringLiteral("Scale")).AsInt32());
                item->SetUtilized(in.Value(QStringLiteral("Utilized")).AsBoolean());
                if (auto* field = dynamic_cast<TNField*>(item)) {
                    field->SetLocalOnly(in.Value(QStringLiteral("LocalOnly")).AsBoolean());
                    field->SetIsNumber(in.Value(QStringLiteral("IsNumber")).AsBoolean());
                    field->SetAltFields(plat::VarToStr(in.Value(QStringLiteral("AltFields"))));
                    // Preset in the same way as the data type above, here to xstAttribute.
                    qo::TXMLStoreType storeType = qo::xstAttribute;
                    qo::XMLStoreTypeFromName(plat::VarToStr(in.Value(QStringLiteral("XMLStoreType"))),
                                             storeType);
                    field->SetXMLStoreType(storeType);
                    field->SetFetchRequired(in.Value(QStringLiteral("FetchRequired")).AsBoolean());
                }
                // WriteItems stores "_Value" for parameters alone. Another item that holds a value
                // is therefore set to the text of an empty Variant.
                if (auto* value = dynamic_cast<TNCustomValue*>(item))
                    value->SetAsNString(plat::VarToStr(in.Value(QStringLiteral("_Value"))));
            }
        } catch (...) {
            // The bracket is closed on the error path too, otherwise the collection would stay in
            // its update state. Items read before the error remain in it.
            Items.EndUpdate();
            throw;
        }
        Items.EndUpdate();
    });
}

// Serves both directions: the filer picks the reading or the writing function of each property. A
// reader looks up each name as it is defined, so the order of the calls here, and not that in the
// stored data, decides what is read first.
void TNDataStore::DefineProperties(TNFiler& Filer) {
    const TNDataStore* ancestor = Filer.Ancestor();
    // Written when there is something to write, or, in an inherited form, something that
    // differs from the ancestor.
    auto hasItems = [ancestor](const TNCustomItems& mine, const TNCustomItems* theirs) {
        // theirs is null exactly when there is no ancestor, so it is not dereferenced then. A
        // store with no fields whose ancestor has three does differ: an empty collection is
        // written, and reading it clears the inherited fields.
        return ancestor ? !mine.IsEqual(*theirs) : mine.Count() > 0;
    };
    Filer.DefineProperty(
        QStringLiteral("FieldData"), [this](const TNPropertyCollection& data) { ReadItems(*FFields, data); },
        [this] { return WriteItems(*FFields); },
        hasItems(*FFields, ancestor ? &ancestor->Fields() : nullptr));
    Filer.DefineProperty(
        QStringLiteral("ParamData"), [this](const TNPropertyCollection& data) { ReadItems(*FParams, data); },
        [this] { return WriteItems(*FParams); },
        hasItems(*FParams, ancestor ? &ancestor->Params() : nullptr));
    Filer.DefineProperty(
        QStringLiteral("HeadData"), [this](const TNPropertyCollection& data) { ReadItems(*FHeader, data); },
        [this] { return WriteItems(*FHeader); },
        hasItems(*FHeader, ancestor ? &ancestor->Header() : nullptr));
    const bool hasIndexes = ancestor ? !FIndexDefs->IsEqual(ancestor->IndexDefs()) : FIndexDefs->Count() > 0;
    // Defined after the fields, so on reading the field definitions are in place before the
    // indexes that name them.
    Filer.DefineProperty(
        QStringLiteral("IndexDefData"),
        [this](const TNPropertyCollection& data) {
            // Works as ReadItems does: the old definitions are cleared first, and the update
            // bracket is closed whether or not an entry fails.
            InBracket([&] {
                FIndexDefs->BeginUpdate();
                try {
                    FIndexDefs->Clear();
                    for (const TNPropertyItem& in : data) {
                        TNIndexDef* index = FIndexDefs->Add();
                        index->SetName(plat::VarToStr(in.Value(QStringLiteral("Name"))));
                        const QString names = plat::VarToStr(in.Value(QStringLiteral("FieldNames")));
                        // An index stored without field names keeps what Add gave it, and
                        // SetFieldNames is not called with an empty text.
                        if (!names.isEmpty())
                            index->SetFieldNames(names);
                    }
                } catch (...) {
                    FIndexDefs->EndUpdate();
                    throw;
                }
                FIndexDefs->EndUpdate();
            });
        },
        [this] {
            // Name and FieldNames are the two entries the reading function above looks for, and
            // the order of the definitions is kept.
            TNPropertyCollection out;
            for (int i = 0; i < FIndexDefs->Count(); ++i) {
                TNPropertyItem item;
                item.Add(QStringLiteral("Name"), FIndexDefs->Items(i)->Name());
                item.Add(QStringLiteral("FieldNames"), FIndexDefs->Items(i)->FieldNames());
                out.push_back(std::move(item));
            }
            return out;
        },
        hasIndexes);
}

} // namespace nux
