#include "script/TagList.h"

#include "script/VelMacro.h"

#include "data/NDataStoreForms.h"

namespace nux {

using plat::Variant;

TTagList::TTagList(plat::TComponent* AOwner)
    : plat::TComponent(AOwner), FIdents(CreateIdentList(nullptr, GlobEnvirons)) {}

TTagList::~TTagList() = default;

// The lines are copied anew even when equal, so a host can have the tags computed again.
void TTagList::SetMacro(const QStringList& Lines) {
    FMacro = Lines;
    FPrepared = false;
}

void TTagList::SetPassContext(bool Value) {
    if (Value == FPassContext)
        return;
    FPassContext = Value;
    linkContext(FPassContext);
}

void TTagList::SetContext(const IVarListPtr& Value) {
    if (Value == FContext)
        return;
    FPrepared = false;
    FContext = Value;
    if (FPassContext)
        linkContext(true);
}

void TTagList::linkContext(bool Linked) {
    FIdents->SetPrevVars(Linked ? FContext : nullptr);
}

void TTagList::prepare() {
    if (FPrepared)
        return;
    linkContext(true);
    // The scope is unlinked again whether the macro ran or raised.
    struct TRelink {
        TTagList& List;
        ~TRelink() { List.linkContext(List.FPassContext); }
    } relink{*this};
    // CR LF: a line comment runs to the end of its line whichever break the reader knows.
    ExecuteMacro(FMacro.join(QStringLiteral("\r\n")), FIdents);
    FPrepared = true;
}

Variant TTagList::GetVariable(const QString& Name, TVarParams Params, bool& Found) {
    prepare();
    return FIdents->GetVariable(Name, Params, Found);
}

bool TTagList::SetVariable(const QString&, TVarParams, const Variant&) {
    NucoreError(STagListReadOnly.toString());
}

void TTagList::DefineProperties(TNFiler& Filer) {
    const auto read = [this](const TNPropertyCollection& Data) {
        FIdents->Clear();
        if (Data.empty())
            return;
        const auto& values = Data.front().Values;
        const qint32 count = values.empty() ? 0 : values.front().second.AsInt32();
        for (qint32 i = 1; i <= count && size_t(i) < values.size(); ++i)
            FIdents->AddIdent(values[size_t(i)].second.AsString(), Variant(), ikVar, {});
    };
    const auto write = [this] {
        TNPropertyItem item;
        const qint32 count = FIdents->GetCount();
        item.Add(QString(), count);
        for (qint32 i = 0; i < count; ++i)
            item.Add(QString(), FIdents->GetName(i));
        return TNPropertyCollection{item};
    };
    Filer.DefineProperty(QStringLiteral("Idents"), read, write, FIdents->GetCount() > 0);
}

} // namespace nux
