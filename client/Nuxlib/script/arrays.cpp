/*
 * Turns script arguments into array indexes and reads or writes single elements of variant arrays.
 * Reading and writing run the same check first, so the platform call after it gets an array, as
 * many indexes as dimensions, and indexes inside the bounds.
 */
#include "script/arrays.h"

namespace nux {

TIntegerArray VarArrayToInt(TVarParams Values) {
    TIntegerArray result;
    result.reserve(Values.size());
    for (const plat::Variant& value : Values)
        result.push_back(value.AsInt32());
    return result;
}

namespace {

void checkIndexes(const plat::Variant& A, std::span<const qint32> Indexes) {
    if (!plat::VarIsArray(A))
        throw EArray(SVariableNotArray.toString());
    // Must precede the loop, which asks for the bounds of one dimension per index.
    if (plat::VarArrayDimCount(A) != int(Indexes.size()))
        throw EArray(SArrayBoundsViolation.toString());
    for (size_t i = 0; i < Indexes.size(); ++i) {
        // Dimensions count from 1, so Indexes[0] is held against dimension 1; an index equal to
        // either bound passes.
        const int dimension = int(i) + 1;
        if (Indexes[i] < plat::VarArrayLowBound(A, dimension) ||
            Indexes[i] > plat::VarArrayHighBound(A, dimension))
            throw EArray(SArrayBoundsViolation.toString());
    }
}

} // namespace

plat::Variant VarArrayGet(const plat::Variant& A, std::span<const qint32> Indexes) {
    checkIndexes(A, Indexes);
    return plat::VarArrayGet(A, std::span<const int>(Indexes.data(), Indexes.size()));
}

void VarArrayPut(plat::Variant& A, const plat::Variant& Value, std::span<const qint32> Indexes) {
    checkIndexes(A, Indexes);
    plat::VarArrayPut(A, Value, std::span<const int>(Indexes.data(), Indexes.size()));
}

} // namespace nux
