// Field objects: texts and formats by type, conversions and their errors, null values, buffer
// forms, field definitions and field classes.
#include "platform/DataSetFixture.h"
#include "platform/SeparatorRuns.h"

#include "platform/DateTime.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

using namespace plat;
using namespace nux::test;

namespace {

const QString NBSP = QString(QChar(0x00A0));

// One record with a field of every kind, in edit state.
class FieldTypes : public testing::Test {
protected:
    void SetUp() override {
        dataSet.SetName("Types");
        dataSet.Open();
        dataSet.Append();
    }
    TField* field(const char* name) { return dataSet.FieldByName(name); }
    template <typename T> T* as(const char* name) { return dynamic_cast<T*>(field(name)); }

    TArrayDataSet dataSet{{{"I", ftInteger},
                           {"S", ftSmallint},
                           {"L", ftLargeint},
                           {"F", ftFloat},
                           {"C", ftCurrency},
                           {"B", ftBCD, 4},
                           {"M", ftFMTBcd, 6},
                           {"D", ftDateTime},
                           {"DT", ftDate},
                           {"T", ftTime},
                           {"BO", ftBoolean},
                           {"W", ftWideString, 5},
                           {"A", ftString, 5},
                           {"BY", ftBytes, 4},
                           {"VB", ftVarBytes, 4}}};
};

} // namespace

TEST_F(FieldTypes, DefaultFieldsAreOfTheTypesDefaultClass) {
    const std::pair<const char*, const char*> expected[] = {
        {"I", "TIntegerField"},  {"S", "TSmallintField"}, {"L", "TLargeintField"},  {"F", "TFloatField"},
        {"C", "TCurrencyField"}, {"B", "TBCDField"},      {"M", "TFMTBCDField"},    {"D", "TDateTimeField"},
        {"DT", "TDateField"},    {"T", "TTimeField"},     {"BO", "TBooleanField"},  {"W", "TWideStringField"},
        {"A", "TStringField"},   {"BY", "TBytesField"},   {"VB", "TVarBytesField"},
    };
    for (const auto& [name, className] : expected)
        EXPECT_EQ(field(name)->ClassName(), QString::fromLatin1(className)) << name;
    EXPECT_TRUE(field("C")->InheritsFrom(TFloatField::StaticClass()));
    EXPECT_TRUE(field("W")->InheritsFrom(TStringField::StaticClass()));
    EXPECT_FALSE(field("B")->InheritsFrom(TFloatField::StaticClass()));
    EXPECT_EQ(DefaultFieldClass(ftMemo), TMemoField::StaticClass());
    EXPECT_EQ(DefaultFieldClass(ftADT), nullptr);
    EXPECT_EQ(field("W")->DataSize(), 12);
    EXPECT_EQ(field("B")->Alignment(), taRightJustify);
    EXPECT_EQ(field("W")->Alignment(), taLeftJustify);
}

TEST_F(FieldTypes, NullValuesReadAsZeroEmptyOrNull) {
    for (TField* f : dataSet.Fields()) {
        SCOPED_TRACE(f->FieldName().toStdString());
        EXPECT_TRUE(f->IsNull());
        EXPECT_TRUE(f->Value().IsNull());
        EXPECT_EQ(f->AsString(), QString());
        EXPECT_EQ(f->DisplayText(), QString());
    }
    EXPECT_EQ(field("I")->AsInteger(), 0);
    EXPECT_EQ(field("B")->AsCurrency(), Currency());
    EXPECT_FALSE(field("BO")->AsBoolean());
    EXPECT_EQ(field("D")->AsDateTime(), 0.0);

    field("W")->SetAsString("abc");
    field("W")->SetAsString("");
    EXPECT_TRUE(field("W")->IsNull()) << "the empty text is stored as null";
    field("I")->SetAsInteger(5);
    field("I")->SetValue(Variant::Null());
    EXPECT_TRUE(field("I")->IsNull());
    field("I")->SetAsInteger(5);
    field("I")->SetAsString("");
    EXPECT_TRUE(field("I")->IsNull());
}

TEST_F(FieldTypes, ValuesKeepTheirKindAndTextsFollowTheSettings) {
    field("I")->SetValue("12");
    field("L")->SetAsLargeInt(9007199254740993LL);
    field("F")->SetAsFloat(0.1);
    field("B")->SetAsCurrency(Currency::FromDouble(-2.5));
    field("M")->SetAsString("1234567890123,456789");
    field("D")->SetAsDateTime(EncodeDateTime(2024, 2, 1, 13, 5, 7, 0));
    field("BO")->SetAsBoolean(true);
    field("W")->SetAsString("Ок");

    EXPECT_EQ(field("I")->Value(), Variant(12));
    EXPECT_EQ(field("I")->Value().Kind(), VariantKind::Int32);
    EXPECT_EQ(field("L")->Value().Kind(), VariantKind::Int64);
    EXPECT_EQ(field("L")->AsString(), "9007199254740993") << "exact, not through a double";
    EXPECT_EQ(field("F")->Value().Kind(), VariantKind::Double);
    EXPECT_EQ(field("B")->Value(), Variant(Currency::FromDouble(-2.5)));
    EXPECT_EQ(field("B")->Value().Kind(), VariantKind::Currency);
    EXPECT_EQ(field("M")->Value().Kind(), VariantKind::Double);
    EXPECT_EQ(BcdToStr(field("M")->AsBCD()), "1234567890123,456789") << "AsBCD is exact";
    EXPECT_EQ(field("D")->Value().Kind(), VariantKind::Date);
    EXPECT_EQ(field("BO")->Value(), Variant(true));
    EXPECT_EQ(field("W")->Value(), Variant("Ок"));

    ForBothSeparators([&](QChar sep) {
        EXPECT_EQ(field("F")->AsString(), In("0,1", sep));
        EXPECT_EQ(field("B")->AsString(), In("-2,5", sep));
        EXPECT_EQ(field("M")->AsString(), In("1234567890123,456789", sep));
    });
}

struct TextCase {
    const char* field;
    const char* displayFormat;
    const char* editFormat;
    Variant value;
    const char* displayText; // ',' is the decimal separator, '_' a no-break space
    const char* editText;
};

class FieldTexts : public FieldTypes, public testing::WithParamInterface<TextCase> {};

TEST_P(FieldTexts, DisplayAndEditTextFollowTheFormats) {
    const TextCase& c = GetParam();
    TField* f = field(c.field);
    if (auto* numeric = dynamic_cast<TNumericField*>(f)) {
        numeric->SetDisplayFormat(c.displayFormat);
        numeric->SetEditFormat(c.editFormat);
    } else if (auto* date = dynamic_cast<TDateTimeField*>(f)) {
        date->SetDisplayFormat(c.displayFormat);
    }
    f->SetValue(c.value);
    ForBothSeparators([&](QChar sep) {
        EXPECT_EQ(f->DisplayText(), In(QString::fromUtf8(c.displayText), sep).replace('_', NBSP));
        EXPECT_EQ(f->Text(), In(QString::fromUtf8(c.editText), sep).replace('_', NBSP));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FieldTexts,
    testing::Values(TextCase{"I", "", "", 1234567, "1234567", "1234567"},
                    TextCase{"I", ",0", "", 1234567, "1_234_567", "1_234_567"},
                    TextCase{"I", ",0", "0", -1234, "-1_234", "-1234"},
                    TextCase{"F", "", "", 1234.5, "1234,5", "1234,5"},
                    TextCase{"F", "0.000", "", 2.0 / 3.0, "0,667", "0,667"},
                    TextCase{"C", "", "", 1234.5, "1_234,50 р.", "1234,50"},
                    TextCase{"B", "", "", Currency::FromDouble(1234.5), "1234,5", "1234,5"},
                    TextCase{"B", ",0.00;-,0.00; ", "#.##", Currency::FromDouble(-1234567.891),
                             "-1_234_567,89", "-1234567,89"},
                    TextCase{"B", ",0.00;-,0.00; ", "#.##", Currency(), " ", ""},
                    TextCase{"M", ",0.000000;-0.000000; ", "", "1234,5", "1_234,500000", "1_234,500000"},
                    TextCase{"M", ",0.000000;-0.000000; ", "", "-0,25", "-0,250000", "-0,250000"},
                    TextCase{"M", ",0.000000;-0.000000; ", "", "0", " ", " "},
                    TextCase{"M", "", "", "-12,3400", "-12,34", "-12,34"},
                    TextCase{"D", "", "", Variant::FromDateTime(EncodeDateTime(2024, 2, 1, 13, 5, 7, 0)),
                             "01.02.2024 13:05:07", "01.02.2024 13:05:07"},
                    TextCase{"D", "dd/mm/yy", "", Variant::FromDateTime(EncodeDate(2024, 2, 1)), "01.02.24",
                             "01.02.2024"},
                    TextCase{"DT", "", "", Variant::FromDateTime(EncodeDateTime(2024, 2, 1, 13, 5, 7, 0)),
                             "01.02.2024", "01.02.2024"},
                    TextCase{"T", "", "", Variant::FromDateTime(EncodeTime(13, 5, 7, 0)), "13:05:07",
                             "13:05:07"},
                    TextCase{"BO", "", "", false, "False", "False"}),
    [](const testing::TestParamInfo<TextCase>& info) { return "Case" + std::to_string(info.index); });

TEST_F(FieldTypes, BooleanTextsComeFromDisplayValues) {
    auto* flag = as<TBooleanField>("BO");
    flag->SetDisplayValues("Да;Нет");
    flag->SetAsString("н");
    EXPECT_FALSE(flag->AsBoolean());
    EXPECT_EQ(flag->DisplayText(), "Нет");
    flag->SetAsString("ДА");
    EXPECT_TRUE(flag->AsBoolean());
    EXPECT_EQ(MessageOf([&] { flag->SetAsString("x"); }), "'x' is not a valid boolean value for field 'BO'");
    flag->SetAsString("");
    EXPECT_TRUE(flag->IsNull());
}

TEST_F(FieldTypes, ConversionsRaiseThePlatformsFieldErrors) {
    EXPECT_EQ(MessageOf([&] { field("I")->SetAsString("abc"); }),
              "'abc' is not a valid integer value for field 'I'");
    EXPECT_EQ(MessageOf([&] { field("L")->SetAsString("1.5"); }),
              "'1.5' is not a valid integer value for field 'L'");
    EXPECT_EQ(MessageOf([&] { field("F")->SetAsString("1e"); }),
              "'1e' is not a valid floating point value for field 'F'");
    EXPECT_EQ(MessageOf([&] { field("I")->AsDateTime(); }), "Cannot access field 'I' as type DateTime");
    EXPECT_EQ(MessageOf([&] { field("BO")->SetAsFloat(1); }), "Cannot access field 'BO' as type Float");
    EXPECT_EQ(MessageOf([&] { field("S")->SetAsInteger(40000); }),
              "40000 is not a valid value for field 'S'. The allowed range is -32768 to 32767");
    as<TIntegerField>("I")->SetMaxValue(10);
    EXPECT_EQ(MessageOf([&] { field("I")->SetAsInteger(11); }),
              "11 is not a valid value for field 'I'. The allowed range is 0 to 10");
    field("L")->SetAsLargeInt(qint64(1) << 40);
    EXPECT_THROW(field("L")->AsInteger(), ERangeError) << "no silent loss of the high bits";
    EXPECT_THROW(field("I")->SetAsLargeInt(qint64(1) << 40), EDatabaseError);
    field("B")->SetAsString("12,5");
    EXPECT_EQ(field("B")->AsInteger(), 12) << "rounded to even";
    EXPECT_EQ(field("B")->AsBCD(), StrToBcd("12,5"));
    field("M")->SetAsString("1" + QString(30, '0'));
    EXPECT_THROW(field("M")->AsCurrency(), EBcdException) << "beyond the currency range";
}

TEST_F(FieldTypes, TextIsCutToTheFieldSizeAndAnsiTextToTheCodePage) {
    field("W")->SetAsString("abcdefgh");
    EXPECT_EQ(field("W")->AsString(), "abcde");
    field("A")->SetAsString("Привет");
    EXPECT_EQ(field("A")->AsString(), "Приве");
    field("A")->SetAsString("日本");
    EXPECT_EQ(field("A")->AsString(), "??");
    field("A")->SetAsString("12");
    EXPECT_EQ(field("A")->AsInteger(), 12);
    field("A")->SetAsBoolean(true);
    EXPECT_EQ(field("A")->AsString(), "T");
    EXPECT_TRUE(field("A")->AsBoolean());
}

TEST_F(FieldTypes, BytesKeepTheirLengthOnlyInVarBytes) {
    field("BY")->SetAsBytes(QByteArray("\x01\x02", 2));
    EXPECT_EQ(field("BY")->AsBytes(), QByteArray("\x01\x02\x00\x00", 4));
    field("VB")->SetAsBytes(QByteArray("\x01\x02", 2));
    EXPECT_EQ(field("VB")->AsBytes(), QByteArray("\x01\x02", 2));
    const Variant value = field("VB")->Value();
    ASSERT_TRUE(VarIsArray(value));
    EXPECT_EQ(VarArrayHighBound(value, 1), 1);
    EXPECT_EQ(VarArrayGet(value, {1}), Variant(2));
}

TEST_F(FieldTypes, DatesAndAmountsSurviveTheNativeBufferForms) {
    const TDateTime moment = EncodeDateTime(2024, 2, 1, 13, 5, 7, 123);
    const TDateTime early = -1.25; // 1899-12-29 06:00
    field("D")->SetAsDateTime(moment);
    EXPECT_EQ(field("D")->AsDateTime(), moment);
    field("D")->SetAsDateTime(early);
    EXPECT_EQ(field("D")->AsDateTime(), early);
    field("DT")->SetAsDateTime(moment);
    EXPECT_EQ(field("DT")->AsDateTime(), EncodeDate(2024, 2, 1)) << "a date field keeps the day";
    field("DT")->SetAsDateTime(early);
    EXPECT_EQ(field("DT")->AsDateTime(), -1.0);
    field("T")->SetAsDateTime(moment);
    EXPECT_EQ(CompareDateTime(field("T")->AsDateTime(), EncodeTime(13, 5, 7, 123)), 0)
        << "a time field the time";
    field("T")->SetAsDateTime(early);
    EXPECT_EQ(field("T")->AsDateTime(), 0.25);
    field("B")->SetAsCurrency(Currency::FromRaw(12345678));
    EXPECT_EQ(field("B")->AsCurrency(), Currency::FromRaw(12345678)) << "through a TBcd of four decimals";
}

TEST(FieldBcdSize, ABCDFieldKeepsItsNumberOfDecimals) {
    TArrayDataSet dataSet({{"B", ftBCD, 2}});
    dataSet.Open();
    dataSet.Append();
    dataSet.FieldByName("B")->SetAsCurrency(Currency::FromDouble(1.235));
    EXPECT_EQ(dataSet.FieldByName("B")->AsCurrency(), Currency::FromDouble(1.24));
    EXPECT_THROW(dataSet.FieldByName("B")->SetSize(5), EDatabaseError);
}

TEST(FieldValues, SeveralNamesGiveAndTakeAnArray) {
    auto dataSet = MakePeople(2);
    const Variant values = dataSet->FieldValues("ID; NAME");
    ASSERT_TRUE(VarIsArray(values));
    EXPECT_EQ(VarArrayGet(values, {0}), Variant(1));
    EXPECT_EQ(VarArrayGet(values, {1}), Variant("P1"));
    EXPECT_EQ(dataSet->FieldValues("NAME"), Variant("P1"));
    dataSet->Edit();
    dataSet->SetFieldValues("NAME;AMOUNT", VarArrayOf({"X", 5}));
    EXPECT_EQ(dataSet->FieldByName("NAME")->AsString(), "X");
    EXPECT_EQ(dataSet->FieldByName("AMOUNT")->AsCurrency(), Currency::FromInt64(5));
    EXPECT_THROW(dataSet->SetFieldValues("NAME;AMOUNT", VarArrayOf({"Y"})), EVariantError);
    dataSet->Cancel();
    EXPECT_EQ(SplitFieldNames(" A ;B;"), (QStringList{"A", "B"}));
    EXPECT_EQ(SplitFieldNames("A;;B"), (QStringList{"A", "", "B"}));
}

TEST(FieldDefinitions, PersistentFieldsMustMatchTheDefinitions) {
    const auto openError = [](auto&& addFields) {
        auto dataSet = MakePeople(1);
        dataSet->Close();
        addFields(*dataSet);
        try {
            dataSet->Open();
        } catch (const EDatabaseError& e) {
            return e.Message();
        }
        return QStringLiteral("opened");
    };
    EXPECT_EQ(openError([](TDataSet& ds) { ds.AddField<TIntegerField>("NAME"); }),
              "People: Type mismatch for field 'NAME', expecting: Integer actual: WideString");
    EXPECT_EQ(openError([](TDataSet& ds) { ds.AddField<TIntegerField>("GHOST"); }),
              "People: Field 'GHOST' not found");
    EXPECT_EQ(openError([](TDataSet& ds) { ds.AddField<TIntegerField>("ID"); }), "opened")
        << "persistent fields may leave out columns";

    auto dataSet = MakePeople(1);
    dataSet->Close();
    dataSet->AddField<TIntegerField>("ID");
    EXPECT_THROW(dataSet->AddField<TIntegerField>("id"), EDatabaseError)
        << "names are unique in any letter case";
    try {
        dataSet->AddField<TIntegerField>("Id");
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Duplicate field name 'Id'");
    }
    EXPECT_EQ(dataSet->FindField("iD"), dataSet->Fields()[0]);
    EXPECT_THROW(dataSet->Fields()[5], EDatabaseError);
}

TEST(FieldDefinitions, DefinitionsAreReadWhenOutOfDateAndCreateTheirFields) {
    auto dataSet = MakePeople(1);
    dataSet->Close();
    dataSet->FieldDefs().Clear();
    dataSet->FieldDefs().SetUpdated(false);
    dataSet->FieldDefs().Update();
    EXPECT_TRUE(dataSet->FieldDefs().Updated());
    ASSERT_EQ(dataSet->FieldDefs().Count(), 3);
    EXPECT_EQ(dataSet->FieldDefs().Find("name").FieldNo(), 2);
    EXPECT_EQ(dataSet->FieldDefs()[1].Size(), 10);
    EXPECT_THROW(dataSet->FieldDefs().Find("NOPE"), EDatabaseError);

    TFieldDef& unknown = dataSet->FieldDefs().Add("NESTED", ftADT);
    try {
        unknown.CreateField(dataSet.get());
        FAIL() << "created";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "People: Field 'NESTED' is of an unknown type");
    }
    TField* amount = dataSet->FieldDefs()[2].CreateField(dataSet.get());
    EXPECT_EQ(amount->ClassName(), "TBCDField");
    EXPECT_EQ(amount->DataSet(), dataSet.get());
    EXPECT_EQ(dataSet->FieldCount(), 1);
}

TEST(FieldLifetime, AFieldOwnedElsewhereLeavesItsDataSetWhenDestroyed) {
    auto dataSet = MakePeople(2);
    dataSet->Close();
    AddPeopleFields(*dataSet);
    auto extra = std::make_unique<TIntegerField>();
    extra->SetFieldName("EXTRA");
    extra->SetFieldKind(fkCalculated);
    extra->SetDataSet(dataSet.get());
    dataSet->Open();
    EXPECT_EQ(dataSet->FieldCount(), 4);
    extra.reset();
    EXPECT_FALSE(dataSet->Active()) << "the buffers were laid out with the field";
    EXPECT_EQ(dataSet->FieldCount(), 3);
    std::unique_ptr<TField> id = dataSet->RemoveField(dataSet->FieldByName("ID"));
    ASSERT_NE(id, nullptr);
    EXPECT_EQ(id->DataSet(), nullptr);
    EXPECT_EQ(dataSet->FindField("ID"), nullptr);
}

TEST(FieldProperties, DisplayChangesReachTheLinks) {
    auto dataSet = MakePeople(1);
    TDataSource source;
    source.SetDataSet(dataSet.get());
    QStringList log;
    TSpyLink link(log);
    link.SetDataSource(&source);
    log.clear();
    TField* name = dataSet->FieldByName("NAME");
    name->SetDisplayLabel("Имя");
    name->SetVisible(false);
    dynamic_cast<TNumericField*>(dataSet->FieldByName("AMOUNT"))->SetDisplayFormat("0.00");
    name->SetIndex(0);
    EXPECT_EQ(log, (QStringList{"LayoutChanged", "LayoutChanged", "DataSetChanged", "LayoutChanged"}));
    EXPECT_EQ(name->DisplayName(), "Имя");
    EXPECT_EQ(dataSet->Fields()[0], name);
    EXPECT_EQ(name->Index(), 0);
}
