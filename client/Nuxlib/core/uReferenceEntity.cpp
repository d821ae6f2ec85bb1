#include "core/uReferenceEntity.h"

namespace nux {

void TReferenceEntity::SetCode(const QString& ACode) {
    FCode = ACode;
    Changed();
}

void TReferenceEntity::SetName(const QString& AName) {
    FName = AName;
    Changed();
}

template class TEntityList<TReferenceEntity>;

} // namespace nux
