#pragma once

// The data driver that fills a memory table from a named server data provider: the table's
// structure from the provider's metadata, its records in packets of FetchDelta rows through the
// global session object, each request carrying the index fields' values of the last row added,
// and refreshes that apply the server's changes and deletions by row id.

#include "data/NDataProv.h"
#include "platform/MemTableEh.h"

#include <memory>

namespace nux {

inline constexpr QStringView SDriverProviderNameEmpty = u"TNDataDriver (%s): provider name is empty";

class TNDataDriver : public plat::TDataDriverEh {
    PLAT_COMPONENT_CLASS(TNDataDriver)
public:
    explicit TNDataDriver(plat::TComponent* AOwner = nullptr);

    const QString& ProviderName() const { return FProviderName; }
    void SetProviderName(const QString& Value) { FProviderName = Value; }
    const QString& IndexFieldNames() const { return FIndexFieldNames; }
    void SetIndexFieldNames(const QString& Value) { FIndexFieldNames = Value; }
    int FetchDelta() const { return FFetchDelta; }
    void SetFetchDelta(int Value) { FFetchDelta = Value; }
    TParams& Params() { return FParams; }
    plat::Variant ParamValue(const QString& Name) const { return FParams.ParamValue(Name); }
    void SetParamValue(const QString& Name, const plat::Variant& Value) {
        FParams.SetParamValue(Name, Value);
    }
    // Records added since the reader started.
    int FetchCount() const { return FFetchCount; }
    // True while a packet is being applied; clearing it ends the packet's loop early.
    bool FetchActive() const { return FFetchActive; }
    void SetFetchActive(bool Value) { FFetchActive = Value; }
    plat::Currency Version() const { return FVersion; }

    // Packets until Count records were added (any number when negative) or the server sent its
    // last row; a packet that adds no record ends the read too, as the next one would ask for
    // the same rows again.
    int ReadData(plat::TMemTableDataEh& MemTableData, int Count) override;
    void RefreshReader() override;
    // The server's changes since the version held, applied to the records the table holds.
    void RefreshFetched();
    // An empty provider name raises "TNDataDriver (%s): provider name is empty".
    void CheckProviderName() const;

    // A memory table over the provider, opened; with FieldNames (";"-separated, letter case
    // ignored) only those of the provider's fields, in provider order. Flags is not used.
    static std::unique_ptr<plat::TMemTableEh> GetDSCursor(const QString& ProviderName,
                                                          const QString& FieldNames, int Flags = 0);

protected:
    void DefaultBuildDataStruct(plat::TMTDataStructEh& DataStruct) override;

private:
    int FetchData(plat::TMemTableDataEh& MemTableData, int MaxRows);

    QString FProviderName;
    TParams FParams;
    QString FIndexFieldNames = QStringLiteral("ID");
    int FFetchDelta = 500;
    int FFetchCount = 0;
    bool FFetchFinished = false;
    bool FFetchActive = false;
    plat::Currency FVersion;
    QStringList FLastIndexFields_Values; // empty for a first packet
};

} // namespace nux
