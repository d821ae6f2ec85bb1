#include "qo_lib_rt/Generics.h"

#include "platform/SysConst.h"

namespace qo::detail {

namespace {

// The key as the message shows it: an array as its elements, a value with no text (an
// object) as its type name.
QString keyText(const plat::Variant& key) {
    if (plat::VarIsArray(key)) {
        QStringList items;
        for (const plat::Variant& element : plat::VarArrayElements(key))
            items.append(keyText(element));
        return items.join(QLatin1String(", "));
    }
    try {
        return plat::VarToStr(key);
    } catch (const plat::EVariantError&) {
        return plat::VarTypeAsText(plat::VarType(key));
    }
}

} // namespace

void raiseKeyValueDuplicate(const plat::Variant& key) {
    throw EKeyIndexError(SErrKeyValueDuplicate, {keyText(key)});
}

void raiseKeyIndexOutOfBounds(int index) {
    throw plat::EListError(plat::SysConst::SListIndexError, {index});
}

} // namespace qo::detail
