#include "core/uDocument.h"

namespace nux {

void TDocumentFieldGroup::SetHeaderId(qint64 AHeaderId) {
    FHeaderId = AHeaderId;
    Changed();
}

void TDocumentPart::SetDocId(qint64 ADocId) {
    FDocId = ADocId;
    Changed();
}

void TDocumentPart::SetDocInstanceLink(qint64 ADocInstanceLink) {
    FDocInstanceLink = ADocInstanceLink;
    Changed();
}

void TDocumentPart::SetPartType(TDocumentPartType APartType) {
    FPartType = APartType;
    Changed();
}

void TDocumentPart::SetFieldGroup(const std::shared_ptr<TDocumentFieldGroup>& AFieldGroup) {
    FFieldGroup = AFieldGroup;
    Changed();
}

void TDocumentPart::SetName(const QString& AName) {
    FName = AName;
    Changed();
}

void TDocumentPart::SetSize(const QString& ASize) {
    FSize = ASize;
    Changed();
}

void TDocumentPart::SetData(const QString& AData) {
    FData = AData;
    Changed();
}

void TDocumentPart::SetDataHashBase64(const QString& ADataHashBase64) {
    FDataHashBase64 = ADataHashBase64;
    Changed();
}

void TDocumentPart::SetAlgorithm(const QString& AAlgorithm) {
    FAlgorithm = AAlgorithm;
    Changed();
}

namespace {

bool SameFieldGroup(const TDocumentPart& A, const TDocumentPart& B) {
    const std::shared_ptr<TDocumentFieldGroup> a = A.FieldGroup();
    const std::shared_ptr<TDocumentFieldGroup> b = B.FieldGroup();
    if (!a || !b)
        return !a && !b;
    return a->Id() == b->Id();
}

} // namespace

std::shared_ptr<TDocumentPart> TDocumentParts::Find(const TDocumentPart& APart) const {
    for (const std::shared_ptr<TDocumentPart>& part : *this)
        if (part && part->DocId() == APart.DocId() && part->PartType() == APart.PartType() &&
            part->Id() == APart.Id() && SameFieldGroup(*part, APart))
            return part;
    return nullptr;
}

void TDocument::SetInstanceLink(qint64 AInstanceLink) {
    FInstanceLink = AInstanceLink;
    Changed();
}

} // namespace nux
