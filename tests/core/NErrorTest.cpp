/*
 * Checks how ENError takes its texts, code and ignore list from a marked-up message, from separate
 * texts or from a server reply, and how it hands them on. Message keeps the whole source text,
 * while Msg, Info and Params give the pieces cut from it. CreateFromServerResult accepts an XML
 * ERROR element or plain text and leaves a list object behind even when it is empty, whereas the
 * constructors leave none. The last tests write the list into a request element and copy an error
 * by Clone and Raise.
 */
#include "core/NError.h"

#include "qo_lib_rt/Xmlutils.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

using nux::ENError;
using nux::TIgnoreParam;

// The prefix put before plain-text replies ends in a lone carriage return. The plain-text test
// also checks that no line feed slips in.
const QString ServerErrorPrefix = QStringLiteral("Произошла серверная ошибка ") + QChar(13);

// A message and the three pieces expected from it.
struct SplitCase {
    QString text;
    QString msg;
    QString info;
    QString params;
};

// The first <ALTERMSG> cuts first, and <EXINFO> is then looked for only behind it. So
// "a<EXINFO>b<ALTERMSG>c" keeps the earlier <EXINFO> inside Msg and has no Params. Without
// <ALTERMSG>, <EXINFO> cuts the main text itself. Later repeats of a marker stay in the text as
// they are, and markers in lower case are not recognized.
TEST(ENErrorSplit, MarkersSplitTheMessage) {
    const SplitCase cases[] = {
        {"x<ALTERMSG>y", "x", "y", ""},
        {"<ALTERMSG>y", "<ALTERMSG>y", "y", ""}, // empty main text: Msg shows the whole message
        {"a<EXINFO>b<ALTERMSG>c", "a<EXINFO>b", "c", ""},
        {"a<ALTERMSG>b<EXINFO>c", "a", "b", "c"},
        {"a<EXINFO>c", "a", "", "c"},
        {"a<ALTERMSG>b<ALTERMSG>c<EXINFO>d<EXINFO>e", "a", "b<ALTERMSG>c", "d<EXINFO>e"},
        {"<ALTERMSG><EXINFO>p", "<ALTERMSG><EXINFO>p", "", "p"},
        {"no markers", "no markers", "", ""},
        {"a<altermsg>b", "a<altermsg>b", "", ""},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const ENError e(c.text, 7);
        EXPECT_EQ(e.Msg(), c.msg);
        EXPECT_EQ(e.Info(), c.info);
        // AlterMsg and Info are two names for the same text.
        EXPECT_EQ(e.AlterMsg(), c.info);
        EXPECT_EQ(e.Params(), c.params);
        EXPECT_EQ(e.Message(), c.text);
        EXPECT_EQ(e.Code(), 7);
        // An error built from a text has no list at all, which differs from an empty list when the
        // error is written to a request.
        EXPECT_EQ(e.IgnoreParams(), nullptr);
        EXPECT_FALSE(e.Ignorable());
    }
}

TEST(ENErrorCreate, SourceAndTwoTextForms) {
    // Here the source text is kept apart: it becomes Message, while Msg and Info come from their
    // own arguments.
    const ENError full(QStringLiteral("source"), QStringLiteral("main"), QStringLiteral("alt"), 12);
    EXPECT_EQ(full.Message(), QStringLiteral("source"));
    EXPECT_EQ(full.Msg(), QStringLiteral("main"));
    EXPECT_EQ(full.Info(), QStringLiteral("alt"));
    EXPECT_EQ(full.Params(), QString());
    EXPECT_EQ(full.Code(), 12);

    ENError texts(QStringLiteral("m<ALTERMSG>kept"), QStringLiteral("info"));
    EXPECT_EQ(texts.Message(), QStringLiteral("m<ALTERMSG>kept"));
    EXPECT_EQ(texts.Msg(), QStringLiteral("m<ALTERMSG>kept")); // this form does not split
    EXPECT_EQ(texts.Info(), QStringLiteral("info"));
    // This form takes no code, so the code is -1.
    EXPECT_EQ(texts.Code(), -1);
    texts.SetParams(QStringLiteral("p"));
    EXPECT_EQ(texts.Params(), QStringLiteral("p"));
}

TEST(ENErrorCreate, ServerConnectionInvalidIsTheAbortCode) {
    // 0x80004004 is 2147500036 unsigned. Read as a signed 32-bit number it is 2147500036 -
    // 4294967296 = -2147467260, the form in which a server reply carries it. The neighbouring
    // 0x80004005 must not count as a lost connection.
    EXPECT_EQ(nux::ServerConnectionInvalidCode, -2147467260);
    EXPECT_TRUE(ENError(QStringLiteral("lost"), qint32(0x80004004)).IsServerConnectionInvalid());
    EXPECT_FALSE(ENError(QStringLiteral("other"), qint32(0x80004005)).IsServerConnectionInvalid());
    EXPECT_FALSE(ENError(QStringLiteral("none"), -1).IsServerConnectionInvalid());
    const QString reply =
        QStringLiteral("<ERROR code=\"-2147467260\"><MESSAGE><![CDATA[gone]]></MESSAGE></ERROR>");
    EXPECT_TRUE(ENError::CreateFromServerResult(reply).IsServerConnectionInvalid());
}

TEST(ENErrorServerResult, ErrorElementGivesTextsAndCode) {
    const QString reply = QStringLiteral("<ERROR code=\"1403\">"
                                         "<MESSAGE><![CDATA[Нет данных]]></MESSAGE>"
                                         "<ALTERMSG><![CDATA[Подробнее <b>]]></ALTERMSG>"
                                         "<PARAMS><![CDATA[TABLE=X]]></PARAMS></ERROR>");
    const ENError e = ENError::CreateFromServerResult(reply);
    EXPECT_EQ(e.Code(), 1403);
    // Message is the raw reply with all its markup, and the readable text is in Msg.
    EXPECT_EQ(e.Message(), reply);
    EXPECT_EQ(e.ResponseData(), reply);
    EXPECT_EQ(e.Msg(), QStringLiteral("Нет данных"));
    // The CDATA section lets the tag through as plain characters, so Info must contain it
    // unchanged.
    EXPECT_EQ(e.Info(), QStringLiteral("Подробнее <b>"));
    EXPECT_EQ(e.Params(), QStringLiteral("TABLE=X"));
    EXPECT_FALSE(e.Ignorable());
    // The reply has no IGNORE_PARAMS element, so the list exists but is empty and the error is not
    // ignorable.
    ASSERT_NE(e.IgnoreParams(), nullptr);
    EXPECT_EQ(e.IgnoreParams()->Count(), 0);
}

// The code must be a whole number other than 0. "12x" is not read as 12 but gives -1, and so do a
// missing, an empty and a zero code. Negative codes such as -20001 are kept.
TEST(ENErrorServerResult, MissingZeroOrNonNumericCodeIsMinusOne) {
    const struct {
        QString attribute;
        qint32 code;
    } cases[] = {
        {"", -1},           {" code=\"0\"", -1},          {" code=\"abc\"", -1}, {" code=\"12x\"", -1},
        {" code=\"\"", -1}, {" code=\"-20001\"", -20001}, {" code=\"7\"", 7},
    };
    for (const auto& c : cases) {
        const QString reply =
            QStringLiteral("<ERROR%1><MESSAGE><![CDATA[text]]></MESSAGE></ERROR>").arg(c.attribute);
        SCOPED_TRACE(reply.toStdString());
        const ENError e = ENError::CreateFromServerResult(reply);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Message(), reply);
        EXPECT_EQ(e.Msg(), QStringLiteral("text"));
    }
    // Without a MESSAGE the whole reply is what Msg shows.
    const QString bare = QStringLiteral("<ERROR code=\"5\"/>");
    EXPECT_EQ(ENError::CreateFromServerResult(bare).Msg(), bare);
}

// In "QOR-0042: нет доступа" characters five to eight are "0042", which gives 42. A shorter reply
// uses what is there, so "QOR-12" gives 12, and "QOR" has nothing left and gives -1. A letter
// among the four, as in "00x1", also gives -1. The positions count in the reply itself, without
// the prefix.
TEST(ENErrorServerResult, PlainTextTakesCodeFromCharactersFiveToEight) {
    const struct {
        QString reply;
        qint32 code;
    } cases[] = {
        {"QOR-0042: нет доступа", 42}, {"QOR-ABCD: letters", -1}, {"QOR-12", 12}, {"QOR", -1}, {"", -1},
        {"QOR-00x1 mixed", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply.toStdString());
        const ENError e = ENError::CreateFromServerResult(c.reply);
        EXPECT_EQ(e.Code(), c.code);
        EXPECT_EQ(e.Message(), ServerErrorPrefix + c.reply);
        EXPECT_EQ(e.Msg(), ServerErrorPrefix + c.reply);
        // ResponseData is the reply as received, while Message and Msg show it behind the prefix.
        EXPECT_EQ(e.ResponseData(), c.reply);
        EXPECT_FALSE(e.Ignorable());
        ASSERT_NE(e.IgnoreParams(), nullptr);
        EXPECT_EQ(e.IgnoreParams()->Count(), 0);
    }
    EXPECT_FALSE(ServerErrorPrefix.contains(QChar(10)));
}

TEST(ENErrorServerResult, PlainTextIsSplitAtMarkers) {
    const ENError e =
        ENError::CreateFromServerResult(QStringLiteral("QOR-0100 main<ALTERMSG>alt<EXINFO>par"));
    EXPECT_EQ(e.Code(), 100);
    // The prefix belongs to the main text only, and Info and Params come out without it.
    EXPECT_EQ(e.Msg(), ServerErrorPrefix + QStringLiteral("QOR-0100 main"));
    EXPECT_EQ(e.Info(), QStringLiteral("alt"));
    EXPECT_EQ(e.Params(), QStringLiteral("par"));
}

// The list and its items share one element name, so nesting alone tells them apart. An item that
// lacks CODE or PARAM is kept, with an empty string for the missing one.
TEST(ENErrorIgnoreList, ItemsAreReadFromNestedElements) {
    const QString reply = QStringLiteral("<ERROR code=\"20100\"><MESSAGE><![CDATA[Остаток]]></MESSAGE>"
                                         "<IGNORE_PARAMS>"
                                         "<IGNORE_PARAMS CODE=\"20100\" PARAM=\"ACC-1\"/>"
                                         "<IGNORE_PARAMS CODE=\"20101\"/>"
                                         "<IGNORE_PARAMS PARAM=\"only-param\"/>"
                                         "</IGNORE_PARAMS></ERROR>");
    const ENError e = ENError::CreateFromServerResult(reply);
    EXPECT_TRUE(e.Ignorable());
    ASSERT_NE(e.IgnoreParams(), nullptr);
    // Copied into a vector so that the items are compared as a whole, in the order of the reply.
    const std::vector<TIgnoreParam> items(e.IgnoreParams()->begin(), e.IgnoreParams()->end());
    const std::vector<TIgnoreParam> expected{{"20100", "ACC-1"}, {"20101", ""}, {"", "only-param"}};
    EXPECT_EQ(items, expected);
}

TEST(ENErrorIgnoreList, EmptyListStillMakesTheErrorIgnorable) {
    const ENError empty =
        ENError::CreateFromServerResult(QStringLiteral("<ERROR code=\"15\"><IGNORE_PARAMS/></ERROR>"));
    // The presence of the element makes the error ignorable, not the number of items in it.
    EXPECT_TRUE(empty.Ignorable());
    EXPECT_EQ(empty.IgnoreParams()->Count(), 0);

    const qo::TXmlElement blank =
        qo::LoadFromXML(QStringLiteral("<ERROR><IGNORE_PARAMS>  </IGNORE_PARAMS></ERROR>")).DocumentElement();
    nux::TIgnoreParams list;
    // Load returns whether the list element was found. Blank text inside it adds no item, and a
    // null element gives false without an exception.
    EXPECT_TRUE(list.Load(blank));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_FALSE(list.Load(qo::LoadFromXML(QStringLiteral("<ERROR><OTHER/></ERROR>")).DocumentElement()));
    EXPECT_FALSE(list.Load(qo::TXmlElement()));
}

class AssignIgnoreParamsTest : public testing::Test {
protected:
    // Returns the XML of a fresh task element after the error has written its ignore list into it.
    // The element refers to a node of doc, so what is added through it shows in the serialized
    // text.
    QString assigned(const ENError& error, bool codeOnly) {
        const qo::TXmlDocument doc = qo::LoadFromXML(QStringLiteral("<task name=\"save\"/>"));
        error.AssignIgnoreParams(doc.DocumentElement(), codeOnly);
        return doc.DocumentElement().Xml();
    }
};

TEST_F(AssignIgnoreParamsTest, CodeOnlyOrCodeAndParam) {
    ENError error(QStringLiteral("e"), 300);
    error.AddIgnoreParam(QStringLiteral("101"), QStringLiteral("p&1"));
    // An item without a code is left out of both forms, since there is no id to write for it.
    error.AddIgnoreParam(QString(), QStringLiteral("skipped"));
    error.AddIgnoreParam(QStringLiteral("102"), QString());
    EXPECT_EQ(assigned(error, true), QStringLiteral("<task name=\"save\"><ignore_exception id=\"101\"/>"
                                                    "<ignore_exception id=\"102\"/></task>"));
    // With codeOnly false, an empty param is still written as an empty attribute, and the
    // ampersand is escaped. The error's own code 300 does not appear, because the list has usable
    // codes.
    EXPECT_EQ(assigned(error, false), QStringLiteral("<task name=\"save\">"
                                                     "<ignore_exception id=\"101\" param=\"p&amp;1\"/>"
                                                     "<ignore_exception id=\"102\" param=\"\"/></task>"));
}

// If a list exists but yields no code, the error's own code is written as the only id, without a
// param even when codeOnly is false. This holds for a list of items with empty codes as well as
// for an empty list.
TEST_F(AssignIgnoreParamsTest, WithoutUsableCodesTheOwnCodeIsWritten) {
    ENError allEmpty(QStringLiteral("e"), 300);
    allEmpty.AddIgnoreParam(QString(), QStringLiteral("a"));
    allEmpty.AddIgnoreParam(QString(), QStringLiteral("b"));
    EXPECT_EQ(assigned(allEmpty, false),
              QStringLiteral("<task name=\"save\"><ignore_exception id=\"300\"/></task>"));

    const ENError fromServer =
        ENError::CreateFromServerResult(QStringLiteral("<ERROR code=\"-20015\"><IGNORE_PARAMS/></ERROR>"));
    EXPECT_EQ(assigned(fromServer, true),
              QStringLiteral("<task name=\"save\"><ignore_exception id=\"-20015\"/></task>"));

    // No list at all: nothing is written.
    EXPECT_EQ(assigned(ENError(QStringLiteral("e"), 300), false), QStringLiteral("<task name=\"save\"/>"));
}

TEST_F(AssignIgnoreParamsTest, DomErrorsComeAsComErrors) {
    ENError error(QStringLiteral("e"), 1);
    // Without a list nothing would be written, so an item with a code is added to make the call
    // touch the null element.
    error.AddIgnoreParam(QStringLiteral("1"), QString());
    EXPECT_THROW(error.AssignIgnoreParams(qo::TXmlElement(), true), plat::EOleSysError);
}

TEST(ENErrorCopy, CloneAndRaiseKeepEveryField) {
    const QString reply =
        QStringLiteral("<ERROR code=\"44\"><MESSAGE><![CDATA[m]]></MESSAGE>"
                       "<ALTERMSG><![CDATA[a]]></ALTERMSG><PARAMS><![CDATA[p]]></PARAMS>"
                       "<IGNORE_PARAMS><IGNORE_PARAMS CODE=\"44\" PARAM=\"x\"/></IGNORE_PARAMS>"
                       "</ERROR>");
    const ENError original = ENError::CreateFromServerResult(reply);
    // Clone returns a pointer to the base class, so the cast below is needed to reach the ENError
    // fields. It would give null if the copy had been cut down to the base.
    const std::unique_ptr<plat::Exception> copy = original.Clone();
    EXPECT_EQ(copy->ClassName(), QStringLiteral("ENError"));
    EXPECT_TRUE(copy->InheritsFrom(u"Exception"));
    auto* e = dynamic_cast<ENError*>(copy.get());
    ASSERT_NE(e, nullptr);
    // Each field is compared with the value from the reply, so a field added to ENError but not
    // copied needs its own check here.
    EXPECT_EQ(e->Message(), reply);
    EXPECT_EQ(e->Msg(), QStringLiteral("m"));
    EXPECT_EQ(e->Info(), QStringLiteral("a"));
    EXPECT_EQ(e->Params(), QStringLiteral("p"));
    EXPECT_EQ(e->Code(), 44);
    EXPECT_TRUE(e->Ignorable());
    EXPECT_EQ(e->ResponseData(), reply);
    ASSERT_NE(e->IgnoreParams(), nullptr);
    ASSERT_EQ(e->IgnoreParams()->Count(), 1);
    EXPECT_EQ((*e->IgnoreParams())[0], TIgnoreParam(QStringLiteral("44"), QStringLiteral("x")));

    // The copy owns its list.
    e->AddIgnoreParam(QStringLiteral("45"), QString());
    // The item added to the copy must not show up in the original, which a list shared between the
    // two would cause.
    EXPECT_EQ(original.IgnoreParams()->Count(), 1);

    try {
        copy->Raise();
    } catch (const ENError& raised) {
        EXPECT_EQ(raised.Code(), 44);
        // The raised error comes from the copy, so it has the item read from the reply and the one
        // added above.
        EXPECT_EQ(raised.IgnoreParams()->Count(), 2);
        // The standard what() gives the full Message as UTF-8.
        EXPECT_STREQ(raised.what(), reply.toUtf8().constData());
    }
}

} // namespace
