#pragma once

// A user role: a reference-book entry with the action it permits and whether it is checked.

#include "core/uReferenceEntity.h"

#include <QString>

namespace nux {

class TUserRole : public TReferenceEntity {
public:
    const QString& Action() const { return FAction; }
    void SetAction(const QString& AAction);
    bool Check() const { return FCheck; }
    void SetCheck(bool ACheck);

private:
    QString FAction;
    bool FCheck = true;
};

} // namespace nux
