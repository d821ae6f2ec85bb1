/*
 * Checks a set of named, typed parameters that is mirrored in a registry section. TTestParams
 * supplies three defaults, the fixture puts a registry hive in place that the tests fill and read
 * directly, and the listeners write to one static list that the fixture empties for each test. A
 * test first calls Load or Reset on P to bring the defaults in; the last one does without.
 */
#include "update/RegParams.h"

#include "core/NSettings.h"

#include "platform/Registry.h"
#include "support/Printers.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

#include <optional>

using namespace nux;
using namespace nux::test;

namespace {

class TTestParams : public TParams {
public:
    void SetDefault() override {
        SetParam("Count", 5);
        SetParam("Enabled", true);
        SetParam("Name", QStringLiteral("первый"));
    }
    using TParams::GetParam;
    using TParams::SetParam;
};

// What the listeners heard, in order.
QStringList& Heard() {
    static QStringList heard;
    return heard;
}
void CountListenerA() {
    Heard() << "A";
}
void CountListenerB() {
    Heard() << "B";
}
void NameListener() {
    Heard() << "name";
}

class Params : public testing::Test {
protected:
    Params() { Heard().clear(); }

    // The hive takes a key path as a list of names; empty parts, as a doubled backslash would
    // give, are dropped.
    QStringList Path() const { return (RegRootKeyPath + "Params").split('\\', Qt::SkipEmptyParts); }
    std::optional<plat::TRegValue> Stored(const QString& name) const {
        return Registry.Hive()->Value(Path(), name);
    }
    void Store(const QString& name, const plat::TRegValue& value) {
        // A failed ASSERT_TRUE leaves only Store, so the calling test still goes on.
        ASSERT_TRUE(Registry.Hive()->CreateKey(Path()));
        ASSERT_TRUE(Registry.Hive()->SetValue(Path(), name, value));
    }

    plat::TScopedRegistryHive Registry;
    TTestParams P;
};

} // namespace

TEST_F(Params, LoadOverlaysTheRegistryOnTheDefaultsWithoutListenersOrWrites) {
    // Stored in lower case and yet read for Count: the case of a name does not matter.
    Store("count", plat::TRegValue::Int(9));
    // A value of another type than the parameter's reads as missing.
    Store("Enabled", plat::TRegValue::String("0"));
    P.Load();
    EXPECT_EQ(P.GetParam("Count").AsInt32(), 9);
    // True is the default; taking the string "0" as the value would have given false.
    EXPECT_TRUE(P.GetParam("Enabled").AsBoolean());
    EXPECT_EQ(P.GetParam("Name").AsString(), "первый");
    EXPECT_EQ(P.CurrentSection(), "Params");

    P.addListener("Count", CountListenerA);
    Store("Count", plat::TRegValue::Int(11));
    Store("Name", plat::TRegValue::String("второй"));
    P.Load();
    // Reset brought Count back to 5 (a change), Load then put 11 in place silently.
    EXPECT_EQ(Heard(), QStringList({"A"}));
    EXPECT_EQ(P.GetParam("Count").AsInt32(), 11);
    EXPECT_EQ(P.GetParam("Name").AsString(), "второй");
    // The entry that Load could not use is still there: loading corrects nothing in the registry.
    EXPECT_EQ(Stored("Enabled"), plat::TRegValue::String("0"));
}

TEST_F(Params, DefaultsWriteNothingAndAChangeIsWrittenByItsType) {
    P.Reset();
    EXPECT_FALSE(Registry.Hive()->KeyExists(Path()));

    P.SetParam("Count", 5); // the value it has: nothing happens
    EXPECT_FALSE(Registry.Hive()->KeyExists(Path()));

    P.SetParam("count", 6);
    P.SetParam("ENABLED", false);
    P.SetParam("Name", QStringLiteral("третий"));
    EXPECT_EQ(Stored("Count"), plat::TRegValue::Int(6));
    // A boolean is stored as an integer, false as 0.
    EXPECT_EQ(Stored("Enabled"), plat::TRegValue::Int(0));
    EXPECT_EQ(Stored("Name"), plat::TRegValue::String("третий"));
    // Written under the name as registered, whatever the caller's spelling.
    EXPECT_EQ(*Registry.Hive()->ValueNames(Path()), QStringList({"Count", "Enabled", "Name"}));

    // Reset returns to the defaults and leaves the registry holding the last values set.
    P.Reset();
    EXPECT_EQ(P.GetParam("Count").AsInt32(), 5);
    // Memory says 5 while the registry still says 6, so another Load would bring 6 back.
    EXPECT_EQ(Stored("Count"), plat::TRegValue::Int(6));
}

TEST_F(Params, ListenersAreCalledOnceEachInOrderAndOnlyOnAChange) {
    P.Reset();
    P.addListener("Count", CountListenerB);
    P.addListener("COUNT", CountListenerA);
    // Adding the same function to the same parameter again has no effect: when Count goes from 5
    // to 7, B is heard once, and before A because it was added first.
    P.addListener("Count", CountListenerB);
    P.addListener("Name", NameListener);
    P.removeListener("Name", CountListenerA); // never added
    P.SetParam("Count", 7);
    P.SetParam("Count", 7);
    EXPECT_EQ(Heard(), QStringList({"B", "A"}));

    Heard().clear();
    P.removeListener("Count", CountListenerB);
    P.SetParam("Count", 8);
    P.SetParam("Name", QStringLiteral("другое"));
    EXPECT_EQ(Heard(), QStringList({"A", "name"}));

    // Reset tells the listeners of the parameters it changed, and only those.
    Heard().clear();
    P.Reset();
    // Count went from 8 back to 5 and Name to its default, while Enabled never moved. B is silent
    // because it was removed above.
    EXPECT_EQ(Heard(), QStringList({"A", "name"}));
    Heard().clear();
    P.Reset();
    EXPECT_TRUE(Heard().isEmpty());
}

TEST_F(Params, UnknownNamesAndUnsupportedTypesAreRefused) {
    P.Reset();
    EXPECT_EQ(MessageOf([&] { P.GetParamIndex("Нет"); }), "Параметр Нет не найден");
    EXPECT_EQ(MessageOf([&] { P.GetParam("Нет"); }), "Параметр Нет не найден");
    EXPECT_EQ(MessageOf([&] { P.addListener("Нет", NameListener); }), "Параметр Нет не найден");
    // Indexes count from 0 in the order SetDefault sets the parameters: Count 0, Enabled 1, Name
    // 2.
    EXPECT_EQ(P.GetParamIndex("name"), 2);

    struct Case {
        plat::Variant value;
        QString message;
    };
    // The first value, 2 to the power of 40, is an int64 beyond the 32-bit range and has a message
    // of its own; the other five share one.
    const Case cases[] = {
        {plat::Variant(qint64(1) << 40), "Параметр int64 пока не обрабатывается"},
        {plat::Variant(1.5), "Неверный тип параметра"},
        {plat::Variant(plat::Currency::FromRaw(10000)), "Неверный тип параметра"},
        {plat::Variant::FromDateTime(45000.0), "Неверный тип параметра"},
        {plat::Variant::Null(), "Неверный тип параметра"},
        {plat::Variant(), "Неверный тип параметра"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MessageOf([&] { P.SetParam("Новый", c.value); }), c.message);
        // A refused value must not leave its name behind, so looking the name up still fails.
        EXPECT_EQ(MessageOf([&] { P.GetParamIndex("Новый"); }), "Параметр Новый не найден");
    }
    EXPECT_FALSE(Registry.Hive()->KeyExists(Path()));
}

TEST_F(Params, ANewParameterIsWrittenAndAnotherSectionIsHonoured) {
    // The section is chosen before the first write, since a write goes to the section current at
    // that moment.
    P.SetCurrentSection("Other");
    // GetParam refuses an unknown name, but SetParam creates the parameter and writes it at once.
    P.SetParam("Extra", QStringLiteral("x"));
    EXPECT_EQ(P.GetParam("EXTRA").AsString(), "x");
    const QStringList other = (RegRootKeyPath + "Other").split('\\', Qt::SkipEmptyParts);
    EXPECT_EQ(Registry.Hive()->Value(other, "Extra"), plat::TRegValue::String("x"));
    EXPECT_FALSE(Registry.Hive()->KeyExists(Path()));
}
