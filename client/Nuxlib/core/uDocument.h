#pragma once

// A document with its parts: the body and the attachments, each with its data, hash and
// signature attributes, and the field group a part belongs to.

#include "core/uEntity.h"
#include "core/uReferenceEntity.h"

#include "platform/StringList.h"

#include <QString>

#include <memory>

namespace nux {

class TDocumentFieldGroup : public TReferenceEntity {
public:
    qint64 HeaderId() const { return FHeaderId; }
    void SetHeaderId(qint64 AHeaderId);

private:
    qint64 FHeaderId = 0;
};

enum class TDocumentPartType { DOCUMENT = 0, ATTACH = 1 };

class TDocumentPart : public TEntity {
public:
    qint64 DocId() const { return FDocId; }
    void SetDocId(qint64 ADocId);
    qint64 DocInstanceLink() const { return FDocInstanceLink; }
    void SetDocInstanceLink(qint64 ADocInstanceLink);
    TDocumentPartType PartType() const { return FPartType; }
    void SetPartType(TDocumentPartType APartType);
    // The group is not the part's own: null once its holders have let it go.
    std::shared_ptr<TDocumentFieldGroup> FieldGroup() const { return FFieldGroup.lock(); }
    void SetFieldGroup(const std::shared_ptr<TDocumentFieldGroup>& AFieldGroup);
    const QString& Name() const { return FName; }
    void SetName(const QString& AName);
    const QString& Size() const { return FSize; }
    void SetSize(const QString& ASize);
    const QString& Data() const { return FData; }
    void SetData(const QString& AData);
    const QString& DataHashBase64() const { return FDataHashBase64; }
    void SetDataHashBase64(const QString& ADataHashBase64);
    const QString& Algorithm() const { return FAlgorithm; }
    void SetAlgorithm(const QString& AAlgorithm);
    plat::TStringList& AuthAttrs() { return FAuthAttrs; }
    const plat::TStringList& AuthAttrs() const { return FAuthAttrs; }

private:
    qint64 FDocId = 0;
    qint64 FDocInstanceLink = 0;
    TDocumentPartType FPartType = TDocumentPartType::DOCUMENT;
    std::weak_ptr<TDocumentFieldGroup> FFieldGroup;
    QString FName;
    QString FSize;
    QString FData;
    QString FDataHashBase64;
    QString FAlgorithm;
    plat::TStringList FAuthAttrs;
};

class TDocumentParts : public TSharedObjectList<TDocumentPart> {
public:
    // The first part with the same DocId, PartType and Id as APart in the same field group:
    // groups match by their Id, two parts without a group match, and a part with a group
    // never matches one without.
    std::shared_ptr<TDocumentPart> Find(const TDocumentPart& APart) const;
};

class TDocument : public TEntity {
public:
    TDocumentParts& Parts() { return FParts; }
    const TDocumentParts& Parts() const { return FParts; }
    qint64 InstanceLink() const { return FInstanceLink; }
    void SetInstanceLink(qint64 AInstanceLink);

private:
    TDocumentParts FParts;
    qint64 FInstanceLink = 0;
};

} // namespace nux
