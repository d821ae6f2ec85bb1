#pragma once

// Forms of a store besides its stream: the neutral property filer of form resources.

#include "platform/Variant.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace nux {

class TNDataStore;

// A collection as a form resource keeps it: each item a list of named values.
struct TNPropertyItem {
    std::vector<std::pair<QString, plat::Variant>> Values;
    // Unassigned when the item has no such value.
    plat::Variant Value(const QString& Name) const;
    void Add(const QString& Name, const plat::Variant& Value) { Values.emplace_back(Name, Value); }
};
using TNPropertyCollection = std::vector<TNPropertyItem>;

// The neutral property writer and reader of form resources, in the manner of the platform's
// filer: a component defines its extra properties and the filer either reads or writes them.
class TNFiler {
public:
    using TReader = std::function<void(const TNPropertyCollection& Data)>;
    using TWriter = std::function<TNPropertyCollection()>;

    virtual ~TNFiler() = default;
    // The component this one inherits from in an inherited form; null otherwise.
    virtual const TNDataStore* Ancestor() const { return nullptr; }
    // HasData: whether the writer is to write this property at all.
    virtual void DefineProperty(const QString& Name, const TReader& ReadData, const TWriter& WriteData,
                                bool HasData) = 0;
};

// Writes the defined properties into Properties (only those that have data).
class TNPropertyWriter : public TNFiler {
public:
    explicit TNPropertyWriter(const TNDataStore* Ancestor = nullptr) : FAncestor(Ancestor) {}
    const TNDataStore* Ancestor() const override { return FAncestor; }
    void DefineProperty(const QString& Name, const TReader& ReadData, const TWriter& WriteData,
                        bool HasData) override;

    std::vector<std::pair<QString, TNPropertyCollection>> Properties;

private:
    const TNDataStore* FAncestor;
};

// Reads those defined properties that Properties holds.
class TNPropertyReader : public TNFiler {
public:
    explicit TNPropertyReader(std::vector<std::pair<QString, TNPropertyCollection>> Properties)
        : FProperties(std::move(Properties)) {}
    void DefineProperty(const QString& Name, const TReader& ReadData, const TWriter& WriteData,
                        bool HasData) override;

private:
    std::vector<std::pair<QString, TNPropertyCollection>> FProperties;
};

} // namespace nux
