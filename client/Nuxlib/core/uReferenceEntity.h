#pragma once

// A reference-book entry: an entity with a code and a name.

#include "core/uEntity.h"

#include <QString>

namespace nux {

class TReferenceEntity : public TEntity {
public:
    const QString& Code() const { return FCode; }
    void SetCode(const QString& ACode);
    const QString& Name() const { return FName; }
    void SetName(const QString& AName);

private:
    QString FCode;
    QString FName;
};

extern template class TEntityList<TReferenceEntity>;

} // namespace nux
