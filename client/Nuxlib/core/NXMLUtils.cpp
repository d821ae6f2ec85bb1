/*
 * Reads typed values from XML attributes, copies elements, and lists and trims dataset fields. The
 * typed getters fetch the text through GetStrAttr and then convert it; they differ in what
 * unusable text does, since numbers fall back to a default while dates raise. Dates use the
 * N-string form in both directions. The one piece of changing state is the atomic counter behind
 * Gen_ID.
 */
#include "core/NXMLUtils.h"

#include "core/NStringUtils.h"

#include "platform/DB.h"
#include "platform/StringList.h"
#include "platform/SysUtils.h"

#include <atomic>

namespace nux {

namespace {

std::atomic<int> LastID{0};

plat::Variant attributeOrNull(const qo::TXmlElement& AElement, const QString& AName) {
    // A present but empty attribute stays an empty string here, whereas GetAttrValue turns empty
    // text into Null.
    return AElement.HasAttribute(AName) ? plat::Variant(AElement.GetAttribute(AName)) : plat::Variant::Null();
}

} // namespace

QString GetStrAttr(const qo::TXmlElement& AElement, const QString& AName) {
    return AElement.GetAttribute(AName);
}

QString GetStrAttrDef(const qo::TXmlElement& AElement, const QString& AName, const QString& ADefault) {
    // The default replaces only a missing attribute; one that is present but empty returns the
    // empty text.
    return AElement.HasAttribute(AName) ? AElement.GetAttribute(AName) : ADefault;
}

qint64 GetIntAttr(const qo::TXmlElement& AElement, const QString& AName) {
    return GetIntAttrDef(AElement, AName, 0);
}

qint64 GetIntAttrDef(const qo::TXmlElement& AElement, const QString& AName, qint64 ADefault) {
    // The default also replaces text that is empty or not a number, so bad input cannot be told
    // from a missing value.
    return plat::StrToInt64Def(GetStrAttr(AElement, AName), ADefault);
}

plat::Currency GetCurAttr(const qo::TXmlElement& AElement, const QString& AName) {
    plat::Currency value;
    if (!plat::TryStrToCurr(GetStrAttr(AElement, AName), value))
        return plat::Currency();
    return value;
}

bool GetBoolAttr(const qo::TXmlElement& AElement, const QString& AName) {
    const QString text = GetStrAttr(AElement, AName);
    // Settled here so that the variant conversion never has to read an empty string as a boolean.
    if (text.isEmpty())
        return false;
    return plat::Variant(text).AsBoolean();
}

bool GetBool01Attr(const qo::TXmlElement& AElement, const QString& AName) {
    // Only the number 1 counts: "2" gives false, and so does "true", through the default 0.
    return plat::StrToInt64Def(GetStrAttr(AElement, AName), 0) == 1;
}

plat::TDateTime GetDateAttr(const qo::TXmlElement& AElement, const QString& AName) {
    return XMLToDateTime(GetStrAttr(AElement, AName));
}

plat::Variant GetAttrValue(const qo::TXmlElement& AElement, const QString& AName) {
    const QString text = GetStrAttr(AElement, AName);
    return text.isEmpty() ? plat::Variant::Null() : plat::Variant(text);
}

QString BoolTo01Str(bool AValue) {
    return AValue ? QStringLiteral("1") : QStringLiteral("0");
}

plat::TDateTime XMLToDateTime(const QString& AText) {
    return NStringToDateTime(AText);
}

QString DateTimeToXML(plat::TDateTime AValue) {
    return DateTimeToNString(AValue);
}

void correctVarInt64(const plat::Variant& AValue, plat::Variant& AResult) {
    // A 64-bit integer becomes its decimal text, 5000000000 giving "5000000000"; other kinds pass
    // through unchanged.
    if (AValue.Kind() == plat::VariantKind::Int64)
        AResult = plat::IntToStr(AValue.Int64Value());
    else
        AResult = AValue;
}

qo::TXmlElement cloneElement(const qo::TXmlElement& AElement, const QString& ANewName) {
    // Created by the source's own document but not attached anywhere; the caller places it.
    const qo::TXmlElement clone =
        AElement.OwnerDocument().CreateElement(ANewName.isEmpty() ? AElement.TagName() : ANewName);
    for (const qo::TXmlAttribute& attribute : AElement.Attributes())
        clone.SetAttribute(attribute.Name, attribute.Value);
    // Deep copies are appended because, by DOM rules, appending the child itself would move it out
    // of the source and break the walk along its siblings.
    for (qo::TXmlNode child = AElement.FirstChild(); child; child = child.NextSibling())
        clone.AppendChild(child.CloneNode(true));
    return clone;
}

plat::Variant GetFieldValuesFromXML(const QString& AFieldNames, const qo::TXmlElement& AElement) {
    plat::TStringList names;
    names.SetDelimiter(QLatin1Char(';'));
    names.SetDelimitedText(AFieldNames);
    // A single name gives the bare value, not an array of one. "ID;NAME" gives an array with
    // bounds 0 to 1, in the order of the names.
    if (names.Count() == 1)
        return attributeOrNull(AElement, names[0]);
    plat::Variant values = plat::VarArrayCreate({{0, names.Count() - 1}}, plat::varVariant);
    for (int i = 0; i < names.Count(); ++i)
        plat::VarArrayPut(values, attributeOrNull(AElement, names[i]), {i});
    return values;
}

QString GetFieldNames(const plat::TDataSet& ADataSet) {
    QStringList names;
    for (const plat::TField* field : ADataSet.Fields())
        names.append(field->FieldName());
    // The separator is the one GetFieldValuesFromXML splits on, so the result can serve as its
    // name list.
    return names.join(QLatin1Char(';'));
}

void TrimStrFields(plat::TDataSet& ADataSet) {
    // Codes and multi-line descriptions keep their blanks: they are written as typed.
    static const QStringList kept = {QStringLiteral("DESCRIPTION"), QStringLiteral("DESCRIPTION_LINES"),
                                     QStringLiteral("PI_BUDGET_CODE"), QStringLiteral("BUDGET_CODE")};
    for (plat::TField* field : ADataSet.Fields()) {
        // The kept names exempt wide string fields only; memo fields are trimmed whatever their
        // name.
        const bool memo = dynamic_cast<plat::TMemoField*>(field) || dynamic_cast<plat::TWideMemoField*>(field);
        const bool text = dynamic_cast<plat::TWideStringField*>(field) && !kept.contains(field->FieldName());
        if (!memo && !text)
            continue;
        const QString value = field->AsString();
        const QString trimmed = plat::Trim(value);
        // Unchanged fields are skipped, so they are not written to at all.
        if (trimmed == value)
            continue;
        // A value of blanks alone is cleared rather than set to an empty string.
        if (trimmed.isEmpty())
            field->Clear();
        else
            field->SetAsString(trimmed);
    }
}

int Gen_ID() {
    // fetch_sub returns the value before the subtraction, hence the second -1: the results run -1,
    // -2, -3. Relaxed order is enough, as only the number itself must differ between threads.
    return LastID.fetch_sub(1, std::memory_order_relaxed) - 1;
}

} // namespace nux
