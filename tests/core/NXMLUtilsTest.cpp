/*
 * Checks the helpers that read typed values from XML attributes, convert values for XML, copy
 * elements and hand out temporary numbers. The reader tests parse a small element and ask for its
 * attributes by name; what matters most is how missing, empty and unreadable text differ, since
 * the readers do not treat them alike. The clone test follows one copy from detached node to part
 * of the document. The last tests draw numbers from a counter shared by threads.
 */
#include "core/NXMLUtils.h"

#include "platform/FormatSettings.h"
#include "qo_lib_rt/Xmlutils.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace {

using namespace nux;
using plat::Variant;
using plat::VariantKind;

// The document handle is a temporary and ends here, so the returned element has to keep its tree
// alive on its own.
qo::TXmlElement loadElement(const QString& text) {
    return qo::LoadFromXML(text).DocumentElement();
}

// --- readers ----------------------------------------------------------------------------

TEST(NXMLUtilsReaders, ReaderTable) {
    const qo::TXmlElement e = loadElement(QStringLiteral(
        "<ROW empty='' n12x='12x' z01='01' t='true' T='TRUE' two='2' zero='0' neg='-5' abc='abc'/>"));
    // The integer readers want the whole text to be a number: 12x gives 0 or the default, 01 gives
    // 1. A real 0 is not replaced by the default 7. GetBool01Attr is true only for the number 1,
    // so 2 and the word true give false. GetBoolAttr accepts non-zero numbers and the word true in
    // either case, gives false for missing or empty text and raises for 12x and abc.
    const struct {
        const char* name;
        qint64 intValue;
        qint64 intDef7;
        bool bool01;
        std::optional<bool> boolValue; // none: GetBoolAttr raises
        bool isNull;                   // GetAttrValue
    } cases[] = {
        {"missing", 0, 7, false, false, true},
        {"empty", 0, 7, false, false, true},
        {"n12x", 0, 7, false, std::nullopt, false},
        {"z01", 1, 1, true, true, false},
        {"t", 0, 7, false, true, false},
        {"T", 0, 7, false, true, false},
        {"two", 2, 2, false, true, false},
        {"zero", 0, 0, false, false, false},
        {"neg", -5, -5, false, true, false},
        {"abc", 0, 7, false, std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        EXPECT_EQ(GetStrAttr(e, name), e.GetAttribute(name));
        EXPECT_EQ(GetIntAttr(e, name), c.intValue);
        EXPECT_EQ(GetIntAttrDef(e, name, 7), c.intDef7);
        EXPECT_EQ(GetBool01Attr(e, name), c.bool01);
        // Tests whether an answer is expected at all, not whether it is true; an expected false
        // also takes this branch.
        if (c.boolValue)
            EXPECT_EQ(GetBoolAttr(e, name), *c.boolValue);
        else
            EXPECT_THROW(GetBoolAttr(e, name), plat::EVariantTypeCastError);
        const Variant value = GetAttrValue(e, name);
        if (c.isNull) {
            EXPECT_TRUE(value.IsNull());
        } else {
            ASSERT_EQ(value.Kind(), VariantKind::String);
            EXPECT_EQ(value.StringValue(), e.GetAttribute(name));
        }
    }
}

TEST(NXMLUtilsReaders, StrAttrDefTellsEmptyFromMissing) {
    const qo::TXmlElement e = loadElement(QStringLiteral("<ROW NAME='' CODE='Б-1'/>"));
    // The default stands in for a missing attribute, not for an empty one.
    EXPECT_EQ(GetStrAttrDef(e, QStringLiteral("NAME"), QStringLiteral("def")), QString());
    EXPECT_EQ(GetStrAttrDef(e, QStringLiteral("MISSING"), QStringLiteral("def")), QStringLiteral("def"));
    EXPECT_EQ(GetStrAttrDef(e, QStringLiteral("CODE"), QStringLiteral("def")), QStringLiteral("Б-1"));
    EXPECT_EQ(GetStrAttr(e, QStringLiteral("MISSING")), QString());
}

TEST(NXMLUtilsReaders, CurAttrUsesTheProcessDecimalSeparator) {
    const qo::TXmlElement e = loadElement(QStringLiteral("<ROW comma='12,5' dot='12.5' bad='1,2,3'/>"));
    const plat::Currency twelveAndAHalf = plat::Currency::FromRaw(125000);
    {
        // The braces end each scope object, so the separator of one block does not reach the next.
        // A number with the other separator gives zero currency and does not raise.
        plat::TFormatSettings settings = plat::TFormatSettings::Russian();
        plat::TScopedFormatSettings scope(settings);
        EXPECT_EQ(GetCurAttr(e, QStringLiteral("comma")), twelveAndAHalf);
        EXPECT_EQ(GetCurAttr(e, QStringLiteral("dot")), plat::Currency());
    }
    {
        plat::TFormatSettings settings = plat::TFormatSettings::Russian();
        settings.DecimalSeparator = QLatin1Char('.');
        plat::TScopedFormatSettings scope(settings);
        EXPECT_EQ(GetCurAttr(e, QStringLiteral("dot")), twelveAndAHalf);
        EXPECT_EQ(GetCurAttr(e, QStringLiteral("comma")), plat::Currency());
    }
    EXPECT_EQ(GetCurAttr(e, QStringLiteral("bad")), plat::Currency());
    EXPECT_EQ(GetCurAttr(e, QStringLiteral("missing")), plat::Currency());
}

TEST(NXMLUtilsReaders, DateAttrAndTheXmlDateForms) {
    const plat::TDateTime moment = plat::EncodeDateTime(2024, 3, 15, 10, 20, 30, 450);
    const plat::TDateTime midnight = plat::EncodeDate(2024, 3, 15);
    EXPECT_EQ(DateTimeToXML(moment), QStringLiteral("2024-03-15T10:20:30.450"));
    EXPECT_EQ(DateTimeToXML(midnight), QStringLiteral("2024-03-15"));
    EXPECT_EQ(XMLToDateTime(QStringLiteral("2024-03-15T10:20:30.450")), moment);

    const qo::TXmlElement e = loadElement(
        QStringLiteral("<ROW D='2024-03-15' DT='2024-03-15T10:20:30.450' E='' BAD='15.03.2024'/>"));
    EXPECT_EQ(GetDateAttr(e, QStringLiteral("D")), midnight);
    EXPECT_EQ(GetDateAttr(e, QStringLiteral("DT")), moment);
    EXPECT_EQ(GetDateAttr(e, QStringLiteral("E")), 0.0);
    EXPECT_EQ(GetDateAttr(e, QStringLiteral("MISSING")), 0.0);
    // Text that is present but unreadable raises, unlike in the integer and currency readers,
    // which fall back to zero.
    EXPECT_THROW(GetDateAttr(e, QStringLiteral("BAD")), plat::Exception);
}

// --- writers and conversions ------------------------------------------------------------

TEST(NXMLUtilsConversions, BoolTo01StrAndCorrectVarInt64) {
    EXPECT_EQ(BoolTo01Str(true), QStringLiteral("1"));
    EXPECT_EQ(BoolTo01Str(false), QStringLiteral("0"));

    Variant result;
    // 2^53 + 1 is the first whole number a double cannot hold, so a detour through double would
    // end in 992. As text it keeps its digits.
    correctVarInt64(Variant(qint64(9007199254740993)), result);
    ASSERT_EQ(result.Kind(), VariantKind::String);
    EXPECT_EQ(result.StringValue(), QStringLiteral("9007199254740993"));
    correctVarInt64(Variant(qint64(-5)), result);
    EXPECT_EQ(result.StringValue(), QStringLiteral("-5"));

    // The int 5 stays a number, so the kind decides and not the size: the 64-bit -5 above became
    // text. result is reused, so each call must overwrite what the last one left.
    for (const Variant& kept : {Variant(5), Variant::Null(), Variant(), Variant(QStringLiteral("12")),
                                Variant(1.5), Variant(plat::Currency::FromRaw(15000))}) {
        correctVarInt64(kept, result);
        EXPECT_EQ(result.Kind(), kept.Kind());
        EXPECT_TRUE(plat::VarSameValue(result, kept));
    }
}

// --- cloneElement -----------------------------------------------------------------------

TEST(NXMLUtilsClone, DetachedCopyWithAttributesInOrderAndDeepChildren) {
    const qo::TXmlDocument doc = qo::LoadFromXML(
        QStringLiteral("<TASK><ROW z='1' a='2' m='3'>text<SUB k='v'><![CDATA[c]]></SUB></ROW></TASK>"));
    const qo::TXmlElement row = doc.DocumentElement().FirstChildElement();

    // An empty name keeps the source's tag. The copy belongs to the document but has no parent, so
    // it stays out of the document's text until it is appended.
    const qo::TXmlElement clone = cloneElement(row, QString());
    EXPECT_EQ(clone.OwnerDocument(), doc);
    EXPECT_TRUE(clone.IsDetached());
    EXPECT_TRUE(clone.ParentNode().IsNull());
    EXPECT_NE(clone, row);
    EXPECT_EQ(clone.Xml(), row.Xml());
    EXPECT_EQ(clone.Attributes(), row.Attributes());

    // A deep copy: changing it leaves the original alone.
    qo::TXmlElement(clone.LastChild()).SetAttribute(QStringLiteral("k"), QStringLiteral("changed"));
    EXPECT_EQ(row.Xml(),
              QStringLiteral("<ROW z=\"1\" a=\"2\" m=\"3\">text<SUB k=\"v\"><![CDATA[c]]></SUB></ROW>"));

    // Appended later, it becomes part of the document.
    doc.DocumentElement().AppendChild(clone);
    // AppendChild puts in the node itself and not a copy: the same handle stops being detached,
    // and the changed k appears in the document.
    EXPECT_FALSE(clone.IsDetached());
    EXPECT_EQ(doc.DocumentElement().Xml(),
              QStringLiteral(
                  "<TASK><ROW z=\"1\" a=\"2\" m=\"3\">text<SUB k=\"v\"><![CDATA[c]]></SUB></ROW>"
                  "<ROW z=\"1\" a=\"2\" m=\"3\">text<SUB k=\"changed\"><![CDATA[c]]></SUB></ROW></TASK>"));

    const qo::TXmlElement renamed = cloneElement(row, QStringLiteral("RECORD"));
    EXPECT_EQ(
        renamed.Xml(),
        QStringLiteral("<RECORD z=\"1\" a=\"2\" m=\"3\">text<SUB k=\"v\"><![CDATA[c]]></SUB></RECORD>"));
    EXPECT_TRUE(renamed.IsDetached());
}

// --- GetFieldValuesFromXML --------------------------------------------------------------

TEST(NXMLUtilsFieldValues, SplitsTheNamesAsDelimitedText) {
    const qo::TXmlElement e = loadElement(QStringLiteral("<ROW ID='7' VERSION='3' NAME='' AB='x'/>"));
    // An ASSERT inside a lambda leaves the lambda only, so the calls after a failed one still run.
    // With no expected values the upper bound has to be -1.
    const auto expectArray = [](const Variant& values, std::vector<Variant> expected) {
        ASSERT_EQ(plat::VarArrayDimCount(values), 1);
        ASSERT_EQ(plat::VarArrayLowBound(values, 1), 0);
        ASSERT_EQ(plat::VarArrayHighBound(values, 1), int(expected.size()) - 1);
        for (int i = 0; i < int(expected.size()); ++i) {
            const Variant item = plat::VarArrayGet(values, {i});
            EXPECT_EQ(item.Kind(), expected[size_t(i)].Kind()) << i;
            EXPECT_TRUE(plat::VarSameValue(item, expected[size_t(i)])) << i;
        }
    };
    expectArray(GetFieldValuesFromXML(QStringLiteral("ID;VERSION"), e), {Variant("7"), Variant("3")});
    expectArray(GetFieldValuesFromXML(QStringLiteral("ID VERSION"), e), {Variant("7"), Variant("3")});
    // A missing attribute gives Null and an empty one an empty string, whereas GetAttrValue gives
    // Null for both.
    expectArray(GetFieldValuesFromXML(QStringLiteral("VERSION;MISSING;NAME"), e),
                {Variant("3"), Variant::Null(), Variant(QString())});
    // Quotes group: the name with a blank is one (missing) attribute.
    expectArray(GetFieldValuesFromXML(QStringLiteral("\"A B\";ID"), e), {Variant::Null(), Variant("7")});
    expectArray(GetFieldValuesFromXML(QString(), e), {});

    // A single name gives the bare value and not an array of one, so callers have to handle both
    // shapes.
    const Variant one = GetFieldValuesFromXML(QStringLiteral("ID"), e);
    ASSERT_EQ(one.Kind(), VariantKind::String);
    EXPECT_EQ(one.StringValue(), QStringLiteral("7"));
    EXPECT_TRUE(GetFieldValuesFromXML(QStringLiteral("MISSING"), e).IsNull());
    const Variant empty = GetFieldValuesFromXML(QStringLiteral("NAME"), e);
    ASSERT_EQ(empty.Kind(), VariantKind::String);
    EXPECT_EQ(empty.StringValue(), QString());
}

// --- Gen_ID -----------------------------------------------------------------------------

TEST(NXMLUtilsGenID, CountsDownByOne) {
    // The counter is shared by the whole process and other tests may have drawn from it, so the
    // checks are relative to the first number.
    const int first = Gen_ID();
    EXPECT_LT(first, 0);
    EXPECT_EQ(Gen_ID(), first - 1);
    EXPECT_EQ(Gen_ID(), first - 2);
}

TEST(NXMLUtilsGenID, ThreadsNeverShareAnId) {
    constexpr int threadCount = 8;
    constexpr int callsPerThread = 2000;
    // One vector per thread, sized before the threads start, so each thread appends to its own
    // without a lock.
    std::vector<std::vector<int>> ids(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t)
        threads.emplace_back([&ids, t] {
            for (int i = 0; i < callsPerThread; ++i)
                ids[size_t(t)].push_back(Gen_ID());
        });
    for (std::thread& thread : threads)
        thread.join();

    std::set<int> all;
    for (const std::vector<int>& list : ids) {
        // Read backwards the numbers must rise. Equal neighbours would pass here and are caught by
        // the set size below.
        EXPECT_TRUE(std::is_sorted(list.rbegin(), list.rend())); // each thread sees them fall
        all.insert(list.begin(), list.end());
    }
    // 8 * 2000 = 16000 distinct numbers; the largest minus the smallest is then 15999 only if
    // there are no gaps.
    ASSERT_EQ(all.size(), size_t(threadCount * callsPerThread));
    // Together they are one unbroken run.
    EXPECT_EQ(*all.rbegin() - *all.begin(), threadCount * callsPerThread - 1);
}

} // namespace
