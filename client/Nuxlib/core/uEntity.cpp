#include "core/uEntity.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

namespace nux {

TEntity::~TEntity() = default;

void TEntity::SetId(qint64 AId) {
    FId = AId;
    Changed();
}

void TEntity::Changed() {}

void RaiseListIndexError(int AIndex) {
    throw plat::EListError(plat::SysConst::SListIndexError, {AIndex});
}

} // namespace nux
