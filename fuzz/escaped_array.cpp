// The escaped array text of the wire, in one and two dimensions, with counts as a reply claims.

#include "FuzzInput.h"

#include "server/CompressionUtils.h"

#include "platform/Variant.h"

NUX_FUZZ_TARGET(input) {
    if (input.Size < 3)
        return;
    const bool oneDimensional = input.Data[0] & 1;
    const int count1 = input.Data[1];
    const int count2 = input.Data[2];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(input.Data + 3), qsizetype(input.Size - 3));
    nux::fuzz::ReadGuarded([&] {
        plat::Variant result;
        nux::EscapedStrToVarArray(text, count1, count2, oneDimensional, result);
    });
}
