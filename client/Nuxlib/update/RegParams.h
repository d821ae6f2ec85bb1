#pragma once

// A small set of named, typed parameters kept in the current user's registry: each has a
// default that a subclass registers, is read from the registry by Load, is written back on
// every change and tells its listeners when its value changes.

#include "platform/StringList.h"
#include "platform/Variant.h"
#include "qo_lib_rt/Rvregistry.h"

#include <QString>

#include <memory>
#include <vector>

namespace nux {

inline constexpr QStringView SParamNotFound = u"Параметр %s не найден";
inline constexpr QStringView SParamInt64NotSupported = u"Параметр int64 пока не обрабатывается";
inline constexpr QStringView SParamBadType = u"Неверный тип параметра";

enum TParamMode { mdNormal, mdSetDefault };

enum TParamType { tpInteger, tpBool, tpString, tpInt64 };

// A plain procedure: its address is its identity, so a listener is registered once.
using TParamListener = void (*)();

struct TParamData {
    plat::Variant value;
    TParamType vType = tpInteger;
    // Made on the first listener.
    std::unique_ptr<std::vector<TParamListener>> listeners;
};

class TParams {
public:
    TParams();
    virtual ~TParams();
    TParams(const TParams&) = delete;
    TParams& operator=(const TParams&) = delete;

    // Registers every parameter with its default through SetParam.
    virtual void SetDefault() = 0;
    // Reset, then the registry's value of each parameter (in name order) over its default;
    // Int64 parameters are not read. Listeners are not called and nothing is written.
    virtual void Load();

    // Every parameter back to its default without touching the registry; the listeners of
    // the parameters whose value changed are called.
    void Reset();

    // Adds the listener unless the parameter already has it; an unknown name raises.
    void addListener(const QString& paramName, TParamListener Listener);
    // Nothing when the parameter does not have it; an unknown name raises.
    void removeListener(const QString& paramName, TParamListener Listener);

    // The position of the name (letter case aside) in the sorted list; an unknown name raises
    // SParamNotFound.
    int GetParamIndex(const QString& name) const;

    // The registry section below the root.
    QString CurrentSection() const { return FReg->Section(); }
    void SetCurrentSection(const QString& section) { FReg->SetSection(section); }

    TParamMode Mode() const { return FMode; }

protected:
    // A known name takes the value unless it is the same value, calling the parameter's
    // listeners in the order they were added; an unknown name is added with the type of the
    // value (integers up to 32 bits, Booleans, strings; anything else is refused). In mode
    // mdNormal the value is then written to the registry.
    void SetParam(const QString& name, const plat::Variant& value);
    plat::Variant GetParam(const QString& name) const;

private:
    TParamData& Data(int index) const;
    static TParamType TypeOf(const plat::Variant& value);
    void Write(const QString& name, const TParamData& data);

    TParamMode FMode = mdNormal;
    // Names compare regardless of letter case; each carries its TParamData.
    plat::TStringList FValueList;
    std::unique_ptr<qo::TRvRegistry> FReg;
};

} // namespace nux
