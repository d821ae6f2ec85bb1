/*
 * Keeps parameters in a sorted name list whose attached objects hold value, type and listeners,
 * with the registry as the store behind it. A subclass's SetDefault feeds SetParam, which creates
 * unknown names and updates known ones, and the mode decides whether the value also goes to the
 * registry. Load runs Reset first, because the entries and their types must exist before it can
 * choose a registry read for each.
 */
#include "update/RegParams.h"

#include "core/NSettings.h"

#include "platform/Exceptions.h"

#include <algorithm>

namespace nux {

namespace {

const QString DefaultSection = QStringLiteral("Params");

using TParamDataPtr = std::shared_ptr<TParamData>;

} // namespace

// SetDefault is virtual and the subclass is not built yet, so the list stays empty here and
// lookups raise until Load or Reset has run.
TParams::TParams() : FReg(std::make_unique<qo::TRvRegistry>(RegRootKeyPath, DefaultSection)) {
    FValueList.SetSorted(true);
    FValueList.SetCaseSensitive(false);
}

TParams::~TParams() = default;

// The list holds a shared pointer for each name, hence the double dereference. The index must come
// from Find, AddObject or a loop over Count.
TParamData& TParams::Data(int index) const {
    return **FValueList.ObjectAs<TParamDataPtr>(index);
}

int TParams::GetParamIndex(const QString& name) const {
    int index = 0;
    if (!FValueList.Find(name, index))
        throw plat::Exception(SParamNotFound, {name});
    return index;
}

plat::Variant TParams::GetParam(const QString& name) const {
    return Data(GetParamIndex(name)).value;
}

// Asked only when a name is first added. The type then stays: a parameter registered with 1 goes
// on being read and written as an integer.
TParamType TParams::TypeOf(const plat::Variant& value) {
    switch (value.Kind()) {
    case plat::VariantKind::Int32:
        return tpInteger;
    case plat::VariantKind::Boolean:
        return tpBool;
    case plat::VariantKind::String:
        return tpString;
    case plat::VariantKind::Int64:
        throw plat::Exception(SParamInt64NotSupported.toString());
    default:
        throw plat::Exception(SParamBadType.toString());
    }
}

void TParams::SetParam(const QString& name, const plat::Variant& value) {
    int index = 0;
    if (FValueList.Find(name, index)) {
        TParamData& data = Data(index);
        // An equal value leaves before the listeners and before the registry write.
        if (plat::VarSameValue(data.value, value))
            return;
        data.value = value;
        if (data.listeners) {
            // A listener may add or remove listeners: the ones registered now are called.
            const std::vector<TParamListener> listeners = *data.listeners;
            for (const TParamListener listener : listeners)
                listener();
        }
    } else {
        auto data = std::make_shared<TParamData>();
        data->value = value;
        // A refused type raises here, before AddObject, so the list stays unchanged.
        data->vType = TypeOf(value);
        index = FValueList.AddObject(name, data);
    }
    // In mdSetDefault the value stays in memory, so registering defaults does not overwrite what
    // the registry holds.
    if (FMode == mdNormal)
        Write(FValueList.Strings(index), Data(index));
}

void TParams::Write(const QString& name, const TParamData& data) {
    switch (data.vType) {
    case tpInteger:
        FReg->WriteInteger(name, data.value.AsInt32());
        break;
    case tpBool:
        FReg->WriteBool(name, data.value.AsBoolean());
        break;
    case tpString:
        FReg->WriteString(name, data.value.AsString());
        break;
    case tpInt64:
        break;
    }
}

void TParams::addListener(const QString& paramName, TParamListener Listener) {
    TParamData& data = Data(GetParamIndex(paramName));
    if (!data.listeners)
        data.listeners = std::make_unique<std::vector<TParamListener>>();
    if (std::find(data.listeners->begin(), data.listeners->end(), Listener) == data.listeners->end())
        data.listeners->push_back(Listener);
}

void TParams::removeListener(const QString& paramName, TParamListener Listener) {
    TParamData& data = Data(GetParamIndex(paramName));
    if (data.listeners)
        std::erase(*data.listeners, Listener);
}

void TParams::Reset() {
    const TParamMode previous = FMode;
    FMode = mdSetDefault;
    try {
        SetDefault();
    } catch (...) {
        // Without this, a failed SetDefault would leave the mode at mdSetDefault and later changes
        // would no longer reach the registry.
        FMode = previous;
        throw;
    }
    FMode = previous;
}

void TParams::Load() {
    Reset();
    for (int index = 0; index < FValueList.Count(); ++index) {
        const QString& name = FValueList.Strings(index);
        // Values are assigned directly, past SetParam, so reading does not write back. The default
        // that Reset just put in is passed as the fallback.
        TParamData& data = Data(index);
        switch (data.vType) {
        case tpInteger:
            data.value = FReg->ReadInteger(name, data.value.AsInt32());
            break;
        case tpBool:
            data.value = FReg->ReadBool(name, data.value.AsBoolean());
            break;
        case tpString:
            data.value = FReg->ReadString(name, data.value.AsString());
            break;
        case tpInt64:
            break;
        }
    }
}

} // namespace nux
