// Field values read through a data set over a store, in both buffer forms.
#include "data/NDataSet.h"

#include "StoreChecks.h"

#include "platform/DBFields.h"
#include "platform/DateTime.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

using namespace nux;
using namespace nux::test;

namespace {

// Copies the native buffer out with memcpy because a byte array carries no alignment guarantee for
// T. T must be the field's native type, as sizeof(T) sets the buffer length. A failed GetData
// marks the test failed but does not stop it, and the zero fill then keeps the result defined.
template <typename T> T nativeValue(const plat::TField& field) {
    std::array<quint8, sizeof(T)> bytes{};
    EXPECT_TRUE(field.GetData(plat::TValueBuffer(bytes), true));
    T value;
    std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

TEST(NDataSetValues, DatesAndAmountsReadInBothForms) {
    TNDataStore store;
    store.Fields().AddField(QStringLiteral("BIG"), dtLong);
    store.Fields().AddField(QStringLiteral("MOMENT"), dtDateTime);
    store.Fields().AddField(QStringLiteral("AMOUNT"), dtCurrency);
    store.Open();
    // 1 << 40 does not fit in 32 bits, so a read that narrowed the value would show. FromInt64
    // takes whole units: -1234 reads back as "-1234".
    store.AddRow(Row({qint64(1) << 40, u"2024-02-01T12:00:00.000", plat::Currency::FromInt64(-1234)}));
    TNDataSet ds;
    ds.SetDataStore(&store);
    ds.SetIndexFields(QStringLiteral("BIG"));
    ds.Open();

    const plat::TField& big = *ds.FieldByName(QStringLiteral("BIG"));
    const plat::TField& date = *ds.FieldByName(QStringLiteral("MOMENT"));
    const plat::TField& amount = *ds.FieldByName(QStringLiteral("AMOUNT"));
    EXPECT_EQ(big.AsLargeInt(), qint64(1) << 40);
    EXPECT_EQ(nativeValue<qint64>(big), qint64(1) << 40);
    // Noon adds 12 * 3600000 = 43200000 ms to the whole days in the native form checked next.
    EXPECT_EQ(date.AsDateTime(), plat::EncodeDateTime(2024, 2, 1, 12, 0, 0, 0));
    // The native form of a time stamp: milliseconds since 0001-01-01.
    EXPECT_EQ(nativeValue<double>(date), (45323.0 + 693594.0) * 86400000.0 + 12 * 3600000.0);
    EXPECT_EQ(amount.AsCurrency(), plat::Currency::FromInt64(-1234));
    EXPECT_EQ(plat::BcdToStr(nativeValue<plat::TBcd>(amount)), "-1234") << "the native form is a TBcd";
}

} // namespace
