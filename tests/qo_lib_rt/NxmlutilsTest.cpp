/*
 * Checks the XML helpers from the outside: loading, searching, editing and saving a tree, storing
 * a value in one of three forms, pulling marks out of a raw answer string, and laying XML out for
 * reading. Most tests parse a short literal, act on it through node handles and compare the
 * serialized text, so attribute order, escaping and section splitting are part of what is fixed
 * here. The answer readers work on the string itself and must cope with cut or malformed text,
 * where the tree loader raises. The one-pass reader is held to the results of the mark-by-mark
 * one. Tests share only constant texts and can run in any order.
 */
#include "qo_lib_rt/Nxmlutils.h"
#include "qo_lib_rt/Xmlutils.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

using namespace qo;

// Keeps the order in which Attributes() yields the names, so a comparison with a list checks order
// as well as content.
QStringList attributeNames(const TXmlElement& element) {
    QStringList names;
    for (const TXmlAttribute& attribute : element.Attributes())
        names << attribute.Name;
    return names;
}

// Reduces a selection to names, so one comparison checks its size, its order and which nodes were
// hit.
QStringList nodeNames(const std::vector<TXmlNode>& nodes) {
    QStringList names;
    for (const TXmlNode& node : nodes)
        names << node.NodeName();
    return names;
}

// --- TXMLStoreType ----------------------------------------------------------------------

TEST(NxmlutilsStoreType, OrdinalsAndNamesAreTheOnesFormsKeep) {
    // Form definitions hold these numbers and names; changing one breaks every saved form.
    const struct {
        TXMLStoreType type;
        int ordinal;
        const char* name;
    } cases[] = {{xstAttribute, 0, "xstAttribute"}, {xstElement, 1, "xstElement"}, {xstCData, 2, "xstCData"}};
    // Guards the table above: a store type added to the enum fails here until it gets its own row.
    // ASSERT stops the test, since the rest relies on the three rows being complete.
    ASSERT_EQ(XMLStoreTypeCount, 3);
    for (const auto& c : cases) {
        EXPECT_EQ(int(c.type), c.ordinal);
        EXPECT_EQ(XMLStoreTypeName(c.type), QString::fromLatin1(c.name));
        // Differs from the expected type in the first two rows, so a lookup that reports success
        // without writing its result is noticed there.
        TXMLStoreType read = xstCData;
        // The name is upper-cased first because the lookup must ignore letter case: "XSTATTRIBUTE"
        // has to give xstAttribute.
        ASSERT_TRUE(XMLStoreTypeFromName(QString::fromLatin1(c.name).toUpper(), read)) << c.name;
        EXPECT_EQ(read, c.type);
    }
    // Value initialization of an enum gives zero, so this holds only while xstAttribute keeps
    // ordinal 0.
    EXPECT_EQ(TXMLStoreType(), xstAttribute); // what a new field gets
    // Starts from a type other than the zero one, so a failed lookup that resets its output to the
    // default would show.
    TXMLStoreType unchanged = xstElement;
    EXPECT_FALSE(XMLStoreTypeFromName(QStringLiteral("xstNode"), unchanged));
    EXPECT_EQ(unchanged, xstElement);
    // 3 is the first ordinal past the end; asking for its name raises instead of giving an empty
    // text.
    EXPECT_THROW(XMLStoreTypeName(TXMLStoreType(3)), plat::EArgumentOutOfRangeException);
}

// --- XMLPr ------------------------------------------------------------------------------

TEST(NxmlutilsXMLPr, LoadRaisesOnMalformedTextAndNewDocMakesDocuments) {
    // Crossed tags and an empty text both raise, so a caller of Load never has to test for a null
    // document in these cases.
    EXPECT_THROW(XMLPr::Load(QStringLiteral("<a><b></a>")), EXMLDocError);
    EXPECT_THROW(XMLPr::Load(QString()), EXMLDocError);
    EXPECT_EQ(XMLPr::Load(QStringLiteral("<a x='1'/>")).DocumentElement().GetAttribute(QStringLiteral("x")),
              QStringLiteral("1"));

    // A document without a root is still a live document: the handle is not null, only its root
    // element is.
    const TXmlDocument empty = XMLPr::NewDoc();
    ASSERT_FALSE(empty.IsNull());
    EXPECT_TRUE(empty.DocumentElement().IsNull());
    const TXmlDocument withRoot = XMLPr::NewDoc(QStringLiteral("TASK"));
    EXPECT_EQ(withRoot.DocumentElement().Xml(), QStringLiteral("<TASK/>"));
}

TEST(NxmlutilsXMLPr, FindNodeSearchesSelfAndDescendantsInDocumentOrder) {
    const TXmlDocument doc = XMLPr::Load(
        QStringLiteral("<answer><a><deep><fields n='1'/></deep></a><fields n='2'/><Params/></answer>"));
    // The deeper one comes first in document order.
    EXPECT_EQ(XMLPr::FindNode(doc, QStringLiteral("fields")).GetAttribute(QStringLiteral("n")),
              QStringLiteral("1"));
    const TXmlElement root = doc.DocumentElement();
    // The start node is itself a candidate, so searching for its own name returns it and not a
    // descendant.
    EXPECT_EQ(XMLPr::FindNode(root, QStringLiteral("answer")), root);
    // Starts at <a>, so the match lies two levels down, below <deep>: the search is not limited to
    // direct children.
    EXPECT_EQ(
        XMLPr::FindNode(root.FirstChildElement(), QStringLiteral("fields")).GetAttribute(QStringLiteral("n")),
        QStringLiteral("1"));
    EXPECT_TRUE(XMLPr::FindNode(doc, QStringLiteral("params")).IsNull()); // letter case counts
    EXPECT_TRUE(XMLPr::FindNode(doc, QStringLiteral("header")).IsNull());
    // A null start node gives a null result, not an exception, so searches can be chained.
    EXPECT_TRUE(XMLPr::FindNode(TXmlNode(), QStringLiteral("a")).IsNull());
}

TEST(NxmlutilsXMLPr, GetAttrAndGetAttrDef) {
    const TXmlElement e = XMLPr::Load(QStringLiteral("<e v='Смета' empty=''>text</e>")).DocumentElement();
    EXPECT_EQ(XMLPr::GetAttr(e, QStringLiteral("v")), QStringLiteral("Смета"));
    // QString compares a null and an empty string as equal, so GetAttr alone cannot tell a missing
    // attribute from an empty one.
    EXPECT_EQ(XMLPr::GetAttr(e, QStringLiteral("missing")), QString());
    EXPECT_EQ(XMLPr::GetAttrDef(e, QStringLiteral("v"), QStringLiteral("d")), QStringLiteral("Смета"));
    // The default stands in for a missing attribute only. One that is present but empty keeps its
    // empty value.
    EXPECT_EQ(XMLPr::GetAttrDef(e, QStringLiteral("empty"), QStringLiteral("d")), QString());
    EXPECT_EQ(XMLPr::GetAttrDef(e, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    // A text node has no attributes: it reads like a missing one.
    EXPECT_EQ(XMLPr::GetAttrDef(e.FirstChild(), QStringLiteral("v"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST(NxmlutilsXMLPr, AttributeOrderSurvivesLoadModifySave) {
    // The names are deliberately out of alphabetical order, so sorting anywhere on the way would
    // show. Traced: z b m a, then m changes in place, c is appended, b is removed, leaving z m a
    // c.
    TXmlDocument doc = XMLPr::Load(QStringLiteral("<ROW z='1' b='2' m='3' a='4'/>"));
    TXmlElement row = doc.DocumentElement();
    SetXMLValue(row, QStringLiteral("m"), QStringLiteral("30"), xstAttribute); // keeps its place
    SetXMLValue(row, QStringLiteral("c"), QStringLiteral("5"), xstAttribute);  // goes last
    row.RemoveAttribute(QStringLiteral("b"));
    // Goes through saved bytes and a second parse, so the order is checked in the output and not
    // just in the tree held in memory.
    const QByteArray saved = doc.ToUtf8();
    const TXmlElement reread = XMLPr::Load(QString::fromUtf8(saved)).DocumentElement();
    EXPECT_EQ(attributeNames(reread), (QStringList{"z", "m", "a", "c"}));
    EXPECT_EQ(reread.Xml(), QStringLiteral("<ROW z=\"1\" m=\"30\" a=\"4\" c=\"5\"/>"));
}

TEST(NxmlutilsXMLPr, SetCDataCreatesOrReplacesOneSection) {
    // MESSAGE starts with plain text, two sections and a child element, which lets the test tell
    // joining, replacing and clearing apart.
    TXmlDocument doc = XMLPr::Load(
        QStringLiteral("<TASK><MESSAGE>old text<![CDATA[one]]><![CDATA[two]]><x/></MESSAGE></TASK>"));
    const TXmlElement task = doc.DocumentElement();
    // Reading joins every section of the child and skips its plain text: "one" and "two" give
    // "onetwo", without "old text".
    EXPECT_EQ(XMLPr::GetCData(task, QStringLiteral("MESSAGE")), QStringLiteral("onetwo"));
    EXPECT_EQ(XMLPr::GetCData(task, QStringLiteral("ALTERMSG")), QString());

    const TXmlElement message =
        XMLPr::SetCData(task, QStringLiteral("MESSAGE"), QStringLiteral("Ошибка <1>"));
    // SetCData returns the element it wrote to, here the existing MESSAGE and not a second one
    // beside it.
    EXPECT_EQ(message, task.FirstChildElement(QStringLiteral("MESSAGE")));
    // The whole content is replaced, not only the sections: the text and <x/> are gone too.
    ASSERT_EQ(message.ChildNodes().size(), 1u);
    EXPECT_EQ(message.FirstChild().NodeType(), TXmlNodeType::CDATASection);
    EXPECT_EQ(XMLPr::GetCData(task, QStringLiteral("MESSAGE")), QStringLiteral("Ошибка <1>"));

    // A new child goes last; setting it again still leaves one section.
    XMLPr::SetCData(task, QStringLiteral("ALTERMSG"), QStringLiteral("first"));
    // An empty value leaves the element with an empty section; it does not remove either of them.
    XMLPr::SetCData(task, QStringLiteral("ALTERMSG"), QString());
    EXPECT_EQ(task.Xml(), QStringLiteral("<TASK><MESSAGE><![CDATA[Ошибка <1>]]></MESSAGE>"
                                         "<ALTERMSG><![CDATA[]]></ALTERMSG></TASK>"));
}

TEST(NxmlutilsXMLPr, CDataHoldingTheSectionEndSurvivesSaveAndLoad) {
    TXmlDocument doc = XMLPr::NewDoc(QStringLiteral("TASK"));
    // A section cannot contain "]]>", so such text has to be spread over several sections and
    // joined again on reading. The run "]]]]>" covers an end mark with further brackets right
    // before it.
    const QString awkward =
        QStringLiteral("a]]>b ]]]]> \n end"); // a CR LF would be read back as LF, as XML reads line ends
    XMLPr::SetCData(doc.DocumentElement(), QStringLiteral("SCRIPT"), awkward);
    // Saving and loading again is the point: only in written form can the section end cut the
    // value short.
    const TXmlDocument reread = XMLPr::Load(QString::fromUtf8(doc.ToUtf8()));
    EXPECT_EQ(XMLPr::GetCData(reread.DocumentElement(), QStringLiteral("SCRIPT")), awkward);
}

TEST(NxmlutilsXMLPr, GetChildNodesInDocumentOrderAsRangeAndEnumerator) {
    const TXmlDocument doc = XMLPr::Load(QStringLiteral("<r><a/>text<!--c--><b/><![CDATA[d]]></r>"));
    const TXmlElement root = doc.DocumentElement();
    const TXmlNodeList list = XMLPr::GetChildNodes(root);
    // All node kinds count as children, comments and sections included, each under its DOM name.
    const QStringList expected{"a", "#text", "#comment", "b", "#cdata-section"};

    QStringList byRange;
    for (const TXmlNode& node : list)
        byRange << node.NodeName();
    EXPECT_EQ(byRange, expected);

    QStringList byEnumerator;
    // The enumerator stands before the first node at the start, so MoveNext must succeed before
    // Current is read. The range loop above has to give the same sequence.
    for (TXmlNodeList::TEnumerator e = list.GetEnumerator(); e.MoveNext();)
        byEnumerator << e.Current().NodeName();
    EXPECT_EQ(byEnumerator, expected);
    // Indexes are zero-based: item 3 is <b/>, the node just before the closing section at index 4.
    EXPECT_EQ(list.Item(3), root.LastChild().PreviousSibling());
    // With five children the last valid index is 4; 5 raises.
    EXPECT_THROW(list.Item(5), plat::EListError);
    // A null node has an empty list, so loops over it need no check beforehand.
    EXPECT_EQ(XMLPr::GetChildNodes(TXmlNode()).Count(), 0);
}

TEST(NxmlutilsXMLPr, ChildNodesMayBeRemovedWhileIterating) {
    const TXmlDocument doc =
        XMLPr::Load(QStringLiteral("<r><ROW id='1'/><x/><ROW id='2'/><ROW id='3'/></r>"));
    const TXmlElement root = doc.DocumentElement();
    int visited = 0;
    // Removing the current node cuts its sibling links, so the walk must not depend on them to
    // find the next one. A walk that did would stop early or skip, and the count below would fall
    // short of 4.
    for (const TXmlNode& node : XMLPr::GetChildNodes(root)) {
        ++visited;
        if (node.NodeName() == QStringLiteral("ROW"))
            root.RemoveChild(node);
    }
    EXPECT_EQ(visited, 4);
    EXPECT_EQ(root.Xml(), QStringLiteral("<r><x/></r>"));
}

// --- XPath ------------------------------------------------------------------------------

const QString RowsText = QStringLiteral("<DATA><ROWS><ROW ID='1' NAME='a'/><ROW ID='2' NAME='Б'/>"
                                        "<GROUP><ROW ID='3'/></GROUP></ROWS><ROW ID='4'/></DATA>");

// In RowsText, rows 1 and 2 sit directly in ROWS, row 3 is nested in GROUP, and row 4 hangs off
// the root. The depths differ so that document order, child steps and descendant steps give
// different answers.
TEST(NxmlutilsXPath, SelectsTheFacadesNodesInDocumentOrder) {
    const TXmlDocument doc = XMLPr::Load(RowsText);
    const TXmlElement root = doc.DocumentElement();
    // The comparison is numeric and drops only row 1. Row 4 comes last although it is the
    // shallowest, because order follows the document and not the depth.
    const std::vector<TXmlNode> rows = root.SelectNodes(QStringLiteral("//ROW[@ID > 1]"));
    ASSERT_EQ(rows.size(), 3u);
    QStringList ids;
    for (const TXmlNode& row : rows)
        ids << TXmlElement(row).GetAttribute(QStringLiteral("ID"));
    EXPECT_EQ(ids, (QStringList{"2", "3", "4"}));
    // The same nodes as the tree walk gives.
    const TXmlElement rowsElement = root.FirstChildElement(QStringLiteral("ROWS"));
    // Equality here means the same node: the first element child is row 1, its next sibling is row
    // 2, and that must be the first hit of the selection.
    EXPECT_EQ(rows[0], rowsElement.FirstChildElement().NextSiblingElement());

    // Relative to the context node.
    EXPECT_EQ(rowsElement.SelectNodes(QStringLiteral("ROW")).size(), 2u);
    // The parentheses make last() count over the whole selection, giving row 3. Without them it
    // would apply within each parent, match rows 2 and 3, and the single result would be row 2.
    EXPECT_EQ(rowsElement.SelectSingleNode(QStringLiteral("(.//ROW)[last()]")).Xml(),
              QStringLiteral("<ROW ID=\"3\"/>"));
    EXPECT_EQ(rowsElement.SelectSingleNode(QStringLiteral("..")), root);
    // An absolute path leaves the context element and reaches the document node above the root.
    EXPECT_EQ(rowsElement.SelectSingleNode(QStringLiteral("/")).NodeType(), TXmlNodeType::Document);
    // No match is an ordinary result: a null node for the single form, an empty vector for the
    // list form.
    EXPECT_TRUE(root.SelectSingleNode(QStringLiteral("ROW[@ID='9']")).IsNull());
    EXPECT_TRUE(doc.AsNode().SelectNodes(QStringLiteral("//NONE")).empty());
    // ROWS holds no text between its elements, so the text() branch adds nothing, and only the
    // NAME attributes of rows 1 and 2 remain.
    EXPECT_EQ(nodeNames(root.SelectNodes(QStringLiteral("ROWS/ROW/@NAME | ROWS/text()"))),
              (QStringList{"NAME", "NAME"}));
}

TEST(NxmlutilsXPath, AttributeNodesReadAndWriteTheirValue) {
    const TXmlDocument doc = XMLPr::Load(RowsText);
    const TXmlElement root = doc.DocumentElement();
    const std::vector<TXmlNode> names = root.SelectNodes(QStringLiteral("ROWS/ROW/@NAME"));
    ASSERT_EQ(names.size(), 2u);
    // The handle is const yet writes further down: constness covers the handle, not the node it
    // refers to.
    const TXmlNode name = names[1];
    EXPECT_EQ(name.NodeType(), TXmlNodeType::Attribute);
    EXPECT_EQ(name.NodeName(), QStringLiteral("NAME"));
    EXPECT_EQ(name.NodeValue(), QStringLiteral("Б"));
    EXPECT_EQ(name.Text(), QStringLiteral("Б"));
    // Written with double quotes, although the source text used single ones.
    EXPECT_EQ(name.Xml(), QStringLiteral("NAME=\"Б\""));
    // As in the DOM, an attribute is nobody's child.
    EXPECT_TRUE(name.ParentNode().IsNull());
    EXPECT_TRUE(name.NextSibling().IsNull());
    EXPECT_TRUE(name.FirstChild().IsNull());

    // The value is taken as plain text and not parsed: "&amp;" stays five literal characters and
    // must not turn into "&".
    name.SetText(QStringLiteral("x & <y> &amp;"));
    // Fetches the row by a fresh selection, which shows that the write reached the tree. XPath
    // positions start at 1, so ROW[2] is the row with ID 2.
    const TXmlElement row = TXmlElement(root.SelectSingleNode(QStringLiteral("ROWS/ROW[2]")));
    EXPECT_EQ(row.GetAttribute(QStringLiteral("NAME")), QStringLiteral("x & <y> &amp;"));

    // The child operations refuse an attribute node; RemoveAttribute on the owner is the way to
    // drop one.
    EXPECT_THROW(row.RemoveChild(name), plat::EOleSysError);
    EXPECT_THROW(row.AppendChild(name), plat::EOleSysError);
    // Removing the attribute leaves the selected node readable, detached.
    row.RemoveAttribute(QStringLiteral("NAME"));
    EXPECT_FALSE(row.HasAttribute(QStringLiteral("NAME")));
    EXPECT_EQ(name.NodeValue(), QStringLiteral("x & <y> &amp;"));
    EXPECT_TRUE(name.IsDetached());
}

TEST(NxmlutilsXPath, NamespacePrefixesInScopeAndDetachedContext) {
    const TXmlDocument doc =
        XMLPr::Load(QStringLiteral("<r xmlns:p='urn:p'><p:item n='1'/><item n='2'/></r>"));
    const TXmlElement root = doc.DocumentElement();
    // The prefix is resolved from the declarations in scope at the context node, so the caller
    // registers nothing. Only the item in the namespace matches, hence n is 1 and not 2.
    EXPECT_EQ(TXmlElement(root.SelectSingleNode(QStringLiteral("p:item"))).GetAttribute(QStringLiteral("n")),
              QStringLiteral("1"));

    // The document handle is a temporary that is gone after this statement, and the new element
    // was never put into a tree. Handle and XPath must work without either.
    const TXmlElement detached = XMLPr::Load(QStringLiteral("<x/>")).CreateElement(QStringLiteral("LIST"));
    CreateChildElement(detached, QStringLiteral("ROW"))
        .SetAttribute(QStringLiteral("ID"), QStringLiteral("7"));
    EXPECT_EQ(TXmlElement(detached.SelectSingleNode(QStringLiteral("ROW[@ID=7]")))
                  .GetAttribute(QStringLiteral("ID")),
              QStringLiteral("7"));
}

TEST(NxmlutilsXPath, BadExpressionsRaise) {
    const TXmlElement root = XMLPr::Load(RowsText).DocumentElement();
    // The cases are broken syntax, an empty text, an undeclared prefix, and two valid expressions
    // that yield a number and a string. The last two raise because only node sets can be returned.
    for (const QString& expression : {QStringLiteral("//ROW["), QString(), QStringLiteral("q:ROW"),
                                      QStringLiteral("count(//ROW)"), QStringLiteral("string(//ROW/@ID)")}) {
        EXPECT_THROW(root.SelectNodes(expression), plat::EOleSysError) << expression.toStdString();
    }
    // Written out as a try block because the message is checked too: it has to quote the failing
    // expression.
    try {
        root.SelectNodes(QStringLiteral("//ROW["));
        FAIL() << "no exception";
    } catch (const plat::EOleSysError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("//ROW["))) << e.Message().toStdString();
    }
    // Unlike FindNode, which answers a null node with a null node, a selection on a null node
    // raises.
    EXPECT_THROW(TXmlNode().SelectNodes(QStringLiteral("a")), plat::EOleSysError);
}

// --- XMLResponsePr ----------------------------------------------------------------------

// The shape of a fetch answer: counts on the root, then the three sections. The row data
// holds texts that look like marks, and the finished flag comes after them.
const QString FetchAnswer = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    "<DATASETFETCH recordCount=\"1250\" fieldCount=\"3\" rowCount=\"2\" headerCount=\"2\" "
    "deletedCount=\"1\"\r\n"
    "  dataVersion = '15,5' title=\"Смета &quot;2024&quot; &amp; план\" note='said \"hi\"'>\r\n"
    "<!-- rowCount=\"0\" -->\r\n"
    "<HEADER><![CDATA[1250;\"Итого\"]]></HEADER>\r\n"
    "<RESULT><![CDATA[1;\"Иванов\";\"finished=\"\"1\"\" <DELETED>9</DELETED>\"\n"
    "2;\"Петров\";\"]]><![CDATA[rowCount=\"\"7\"\"\"]]></RESULT>\r\n"
    "<DELETED><![CDATA[17]]></DELETED>\r\n"
    "<STATE finished=\"0\"/>\r\n"
    "</DATASETFETCH>");

// The answer is full of decoys: rowCount="0" in a comment, a finished flag and a DELETED element
// inside the row data, and rowCount again in the second section. Comments and sections must be
// skipped when looking for marks and elements.
TEST(NxmlutilsResponse, ReadsTheMarksOfAFetchAnswer) {
    const struct {
        const char* name;
        int value;
    } counts[] = {
        {"recordCount", 1250}, {"fieldCount", 3}, {"rowCount", 2}, {"headerCount", 2}, {"deletedCount", 1}};
    for (const auto& c : counts)
        EXPECT_EQ(XMLResponsePr::ExtractInt(FetchAnswer, QString::fromLatin1(c.name)), c.value) << c.name;
    // Blanks around the equals sign are allowed. The value comes back as text, so the comma in it
    // does not matter.
    EXPECT_EQ(XMLResponsePr::ExtractVal(FetchAnswer, QStringLiteral("dataVersion")), QStringLiteral("15,5"));
    // Comes from STATE near the end. Taking the look-alike in the row data, which stands earlier,
    // would give 1.
    EXPECT_EQ(XMLResponsePr::ExtractVal(FetchAnswer, QStringLiteral("finished")), QStringLiteral("0"));
    // Entity references in a mark are decoded, so the caller gets the value and not its XML
    // spelling.
    EXPECT_EQ(XMLResponsePr::ExtractVal(FetchAnswer, QStringLiteral("title")),
              QStringLiteral("Смета \"2024\" & план"));
    // In a single-quoted value a double quote is ordinary text and must not end it.
    EXPECT_EQ(XMLResponsePr::ExtractVal(FetchAnswer, QStringLiteral("note")), QStringLiteral("said \"hi\""));

    EXPECT_EQ(XMLResponsePr::ExtractCData(FetchAnswer, QStringLiteral("HEADER")),
              QStringLiteral("1250;\"Итого\""));
    // RESULT is split over two sections, which are joined with nothing between them. The tags
    // inside the data stay data.
    EXPECT_EQ(XMLResponsePr::ExtractCData(FetchAnswer, QStringLiteral("RESULT")),
              QStringLiteral("1;\"Иванов\";\"finished=\"\"1\"\" <DELETED>9</DELETED>\"\n"
                             "2;\"Петров\";\"rowCount=\"\"7\"\"\""));
    // The real element follows RESULT. A plain search for the tag would stop at the one in the row
    // data, which holds 9.
    EXPECT_EQ(XMLResponsePr::ExtractCData(FetchAnswer, QStringLiteral("DELETED")), QStringLiteral("17"));
}

TEST(NxmlutilsResponse, MissingMarks) {
    // Two names merely contain the wanted one, and the exact match stands after the closing
    // bracket of the tag, where it is text. None of the three is a rowCount mark.
    const QString answer =
        QStringLiteral("<DATASETFETCH xrowCount=\"5\" rowCountx=\"6\" empty=\"\">rowCount=\"7\""
                       "<RESULT/><HEADER>no section</HEADER></DATASETFETCH>");
    QString value = QStringLiteral("kept");
    // On a miss the output keeps what it held, so a caller can preset its own default.
    EXPECT_FALSE(XMLResponsePr::TryExtractVal(answer, QStringLiteral("rowCount"), value));
    EXPECT_EQ(value, QStringLiteral("kept"));
    EXPECT_EQ(XMLResponsePr::ExtractVal(answer, QStringLiteral("rowCount")), QString());
    EXPECT_EQ(XMLResponsePr::ExtractVal(answer, QStringLiteral("ROWCOUNT")), QString());
    EXPECT_EQ(XMLResponsePr::ExtractInt(answer, QStringLiteral("rowCount")), 0);
    // A missing count gives the caller's default, or 0 when none is passed.
    EXPECT_EQ(XMLResponsePr::ExtractInt(answer, QStringLiteral("rowCount"), -1), -1);
    EXPECT_EQ(XMLResponsePr::ExtractInt(answer, QStringLiteral("xrowCount")), 5);
    // A mark that is present but empty counts as found. This call, unlike ExtractVal, tells it
    // from a missing one.
    ASSERT_TRUE(XMLResponsePr::TryExtractVal(answer, QStringLiteral("empty"), value));
    EXPECT_EQ(value, QString());

    // Three ways to have no data give the same empty text: a self-closed element, one holding only
    // plain text, and one that is absent.
    EXPECT_EQ(XMLResponsePr::ExtractCData(answer, QStringLiteral("RESULT")), QString());
    EXPECT_EQ(XMLResponsePr::ExtractCData(answer, QStringLiteral("HEADER")), QString());
    EXPECT_EQ(XMLResponsePr::ExtractCData(answer, QStringLiteral("DELETED")), QString());
    EXPECT_EQ(XMLResponsePr::ExtractCData(QString(), QStringLiteral("RESULT")), QString());
    // Text that is no XML at all is searched without raising; there is simply nothing to find.
    EXPECT_EQ(XMLResponsePr::ExtractVal(QStringLiteral("QOR-00042: failure"), QStringLiteral("rowCount")),
              QString());
}

TEST(NxmlutilsResponse, ACountThatIsNoIntegerRaises) {
    // A count that is present but unreadable must not pass for a missing one and turn into the
    // default. The empty value raises too, and 99999999999 is all digits but does not fit in 32
    // bits.
    for (const QString& count :
         {QStringLiteral("12x"), QString(), QStringLiteral("1.5"), QStringLiteral("99999999999")}) {
        const QString answer = QStringLiteral("<A rowCount=\"") + count + QStringLiteral("\"/>");
        EXPECT_THROW(XMLResponsePr::ExtractInt(answer, QStringLiteral("rowCount")), plat::EConvertError)
            << count.toStdString();
    }
}

TEST(NxmlutilsResponse, AnAnswerCutShortGivesWhatItHolds) {
    // The cut falls inside the first section of RESULT, before its end mark, so that section is
    // never closed.
    const qsizetype cut = FetchAnswer.indexOf(QStringLiteral("2;\"Петров\""));
    // indexOf gives -1 when the text is absent, and left() with a negative length returns the
    // whole string, so nothing would be cut.
    ASSERT_GT(cut, 0);
    const QString answer = FetchAnswer.left(cut);
    EXPECT_EQ(XMLResponsePr::ExtractInt(answer, QStringLiteral("rowCount")), 2);
    // An unclosed section gives everything up to the end of the text, including the line break
    // after the first row.
    EXPECT_EQ(XMLResponsePr::ExtractCData(answer, QStringLiteral("RESULT")),
              QStringLiteral("1;\"Иванов\";\"finished=\"\"1\"\" <DELETED>9</DELETED>\"\n"));
    // The real DELETED lies beyond the cut. The one in the row data still does not count, even
    // with the section left open.
    EXPECT_EQ(XMLResponsePr::ExtractCData(answer, QStringLiteral("DELETED")), QString());
    QString finished;
    EXPECT_FALSE(XMLResponsePr::TryExtractVal(answer, QStringLiteral("finished"), finished));
    // A value whose closing quote is lost is no mark.
    EXPECT_EQ(XMLResponsePr::ExtractVal(QStringLiteral("<A rowCount=\"12"), QStringLiteral("rowCount")),
              QString());
}

// The one-pass reader gives, mark by mark and section by section, what the readers above give.
TEST(NxmlutilsResponse, TheOnePassReaderAgreesWithTheMarkByMarkReaders) {
    // The third answer is made for this test: look-alike names, an element without a section, and
    // a DELETED nested in another DELETED, where the two readers could easily disagree on what
    // belongs to the outer one.
    const QString answers[] = {
        FetchAnswer,
        FetchAnswer.left(FetchAnswer.indexOf(QStringLiteral("2;\"Петров\""))),
        QStringLiteral(
            "<DATASETFETCH xrowCount=\"5\" empty=\"\">rowCount=\"7\"<RESULT/><HEADER>no section</HEADER>"
            "<DELETED><![CDATA[1]]><DELETED><![CDATA[2]]></DELETED>x</DELETED></DATASETFETCH>"),
        QString(),
    };
    const QStringView names[] = {u"recordCount", u"rowCount", u"xrowCount", u"empty",
                                 u"dataVersion", u"finished", u"title"};
    const QStringView elements[] = {u"RESULT", u"HEADER", u"DELETED"};
    for (const QString& answer : answers) {
        // The reader is told at construction which marks and elements to collect, so the names
        // asked for below are exactly those given here.
        const TXMLResponseReader reader(
            answer, {names[0], names[1], names[2], names[3], names[4], names[5], names[6]},
            {elements[0], elements[1], elements[2]});
        for (const QStringView name : names) {
            // Both outputs start from the same text, so the comparison covers missing marks as
            // well: if one reader touched its output on a miss and the other did not, they would
            // differ.
            QString expected = QStringLiteral("unset");
            QString actual = expected;
            EXPECT_EQ(reader.TryExtractVal(name, actual),
                      XMLResponsePr::TryExtractVal(answer, name.toString(), expected));
            EXPECT_EQ(actual, expected) << name.toString().toStdString();
        }
        for (const QStringView element : elements) {
            QString storage;
            // The result is turned into a string of its own while storage is still in scope.
            EXPECT_EQ(reader.ExtractCData(element, storage).toString(),
                      XMLResponsePr::ExtractCData(answer, element.toString()))
                << element.toString().toStdString();
        }
    }
}

// --- GetXMLValue / SetXMLValue ----------------------------------------------------------

TEST(NxmlutilsStoreValue, EachStoreTypeWritesAndReadsItsForm) {
    // The same value in its three forms: the ampersand is escaped in an attribute and in element
    // text but stands as it is inside a section.
    const struct {
        TXMLStoreType type;
        const char* written;
    } cases[] = {
        {xstAttribute, "<ROW NAME=\"Иванов &amp; сын\"/>"},
        {xstElement, "<ROW><NAME>Иванов &amp; сын</NAME></ROW>"},
        {xstCData, "<ROW><NAME><![CDATA[Иванов & сын]]></NAME></ROW>"},
    };
    for (const auto& c : cases) {
        // The checks below run once for each type, so the ordinal is added to failure messages to
        // show which pass failed.
        SCOPED_TRACE(int(c.type));
        const TXmlDocument doc = XMLPr::NewDoc(QStringLiteral("ROW"));
        const TXmlElement row = doc.DocumentElement();
        const QString name = QStringLiteral("NAME");
        // The last argument decides what a missing value reads as: Null when true, an empty string
        // when false.
        EXPECT_TRUE(GetXMLValue(row, name, c.type, true).IsNull());
        EXPECT_EQ(GetXMLValue(row, name, c.type, false).Kind(), plat::VariantKind::String);
        EXPECT_EQ(GetXMLValue(row, name, c.type, false).StringValue(), QString());

        SetXMLValue(row, name, QStringLiteral("old"), c.type);
        SetXMLValue(row, name, QStringLiteral("Иванов & сын"), c.type); // replaces, never adds
        EXPECT_EQ(row.Xml(), QString::fromUtf8(c.written));
        const plat::Variant read = GetXMLValue(row, name, c.type, true);
        ASSERT_EQ(read.Kind(), plat::VariantKind::String);
        EXPECT_EQ(read.StringValue(), QStringLiteral("Иванов & сын"));

        // Present but empty is the empty text, not Null.
        SetXMLValue(row, name, QString(), c.type);
        const plat::Variant empty = GetXMLValue(row, name, c.type, true);
        ASSERT_EQ(empty.Kind(), plat::VariantKind::String);
        EXPECT_EQ(empty.StringValue(), QString());
    }
}

TEST(NxmlutilsStoreValue, ReadsTheFormOfTheStoreTypeOnly) {
    // A exists as an attribute and as an element, and the element holds both text and a section,
    // so each store type has something different to find.
    const TXmlElement row =
        XMLPr::Load(QStringLiteral("<ROW A='attr'><A>text<![CDATA[cdata]]></A><B/></ROW>")).DocumentElement();
    EXPECT_EQ(GetXMLValue(row, QStringLiteral("A"), xstAttribute, true).StringValue(),
              QStringLiteral("attr"));
    // xstElement reads all the text of the element, its section included, while xstCData below
    // takes the section alone.
    EXPECT_EQ(GetXMLValue(row, QStringLiteral("A"), xstElement, true).StringValue(),
              QStringLiteral("textcdata"));
    EXPECT_EQ(GetXMLValue(row, QStringLiteral("A"), xstCData, true).StringValue(), QStringLiteral("cdata"));
    EXPECT_TRUE(GetXMLValue(row, QStringLiteral("B"), xstAttribute, true).IsNull());
    // The element B exists but has no section, so it reads as empty text even though Null was
    // asked for. As an attribute B is absent, which is why the line above gives Null.
    EXPECT_EQ(GetXMLValue(row, QStringLiteral("B"), xstCData, true).StringValue(), QString());
    EXPECT_THROW(GetXMLValue(row, QStringLiteral("A"), TXMLStoreType(7), true),
                 plat::EArgumentOutOfRangeException);
    EXPECT_THROW(SetXMLValue(row, QStringLiteral("A"), QString(), TXMLStoreType(3)),
                 plat::EArgumentOutOfRangeException);
}

TEST(NxmlutilsStoreValue, NonAsciiValuesAreWrittenAsTextInEveryDocument) {
    // Requests are built in new documents; answers may come as bytes without a declaration.
    const TXmlDocument built = XMLPr::NewDoc(QStringLiteral("ROW"));
    SetXMLValue(built.DocumentElement(), QStringLiteral("NAME"), QStringLiteral("Б"), xstAttribute);
    const TXmlDocument read = TXmlDocument::LoadBytes(QStringLiteral("<ROW NAME=\"Б\"/>").toUtf8());
    // The letter must be written as itself in both documents. A character reference such as
    // &#1041; would mean the same to a parser but fail here.
    for (const TXmlDocument& doc : {built, read}) {
        EXPECT_EQ(doc.DocumentElement().Xml(), QStringLiteral("<ROW NAME=\"Б\"/>"));
        EXPECT_TRUE(doc.ToUtf8().contains(QStringLiteral("NAME=\"Б\"").toUtf8()));
    }
}

// --- FormatXMLData ----------------------------------------------------------------------

TEST(XmlutilsFormat, LaysOutForReading) {
    // Covers nested elements, text only, a section, mixed content, an instruction and an empty
    // element with two tags, since each has its own layout rule.
    const QString text = QStringLiteral(
        "<?xml version=\"1.0\"?><!--head--><TASK z=\"1\" a=\"&lt;&amp;&quot;\" m=\"line&#10;two\">"
        "<ROWS><ROW ID=\"1\"/><ROW ID=\"2\"><NAME>  Иванов  </NAME></ROW></ROWS>"
        "<SCRIPT><![CDATA[  begin\n    x := 1 < 2;\n  end]]></SCRIPT>"
        "<MIXED>\n  some text\n  <b>bold</b>tail &amp; more</MIXED><?pi data?><EMPTY></EMPTY></TASK>");
    // The declaration is dropped, lines end in CR LF and each level is indented by two blanks. An
    // element holding only text or a section stays on one line with its blanks untouched. In mixed
    // content each piece is trimmed and gets its own line.
    const QString expected =
        QStringLiteral("<!--head-->\r\n"
                       "<TASK z=\"1\" a=\"&lt;&amp;&quot;\" m=\"line&#10;two\">\r\n"
                       "  <ROWS>\r\n"
                       "    <ROW ID=\"1\"/>\r\n"
                       "    <ROW ID=\"2\">\r\n"
                       "      <NAME>  Иванов  </NAME>\r\n"
                       "    </ROW>\r\n"
                       "  </ROWS>\r\n"
                       "  <SCRIPT><![CDATA[  begin\n    x := 1 < 2;\n  end]]></SCRIPT>\r\n"
                       "  <MIXED>\r\n"
                       "    some text\r\n"
                       "    <b>bold</b>\r\n"
                       "    tail &amp; more\r\n"
                       "  </MIXED>\r\n"
                       "  <?pi data?>\r\n"
                       "  <EMPTY/>\r\n"
                       "</TASK>");
    EXPECT_EQ(FormatXMLData(text), expected);

    // The layout reads back to the same values.
    const TXmlElement reread = XMLPr::Load(expected).DocumentElement();
    EXPECT_EQ(attributeNames(reread), (QStringList{"z", "a", "m"}));
    // The line break has to stay a character reference in the layout: a raw one in an attribute
    // would be read back as a blank.
    EXPECT_EQ(reread.GetAttribute(QStringLiteral("m")), QStringLiteral("line\ntwo"));
    EXPECT_EQ(XMLPr::GetCData(reread, QStringLiteral("SCRIPT")),
              QStringLiteral("  begin\n    x := 1 < 2;\n  end"));
}

TEST(XmlutilsFormat, NodesAndTextsAndFailures) {
    const TXmlDocument doc = XMLPr::Load(QStringLiteral("<r><a x='1'><b/></a></r>"));
    const TXmlElement a = doc.DocumentElement().FirstChildElement();
    // Indentation starts at the node passed in, so a nested element is laid out as if it were a
    // root.
    EXPECT_EQ(FormatXMLData(a), QStringLiteral("<a x=\"1\">\r\n  <b/>\r\n</a>"));
    EXPECT_EQ(FormatXMLData(doc.AsNode()),
              QStringLiteral("<r>\r\n  <a x=\"1\">\r\n    <b/>\r\n  </a>\r\n</r>"));
    // This node was never added to the tree; formatting works on it all the same and splits the
    // text after "]]".
    const TXmlNode cdata = doc.CreateCDATASection(QStringLiteral("x]]>y"));
    EXPECT_EQ(FormatXMLData(cdata), QStringLiteral("<![CDATA[x]]]]><![CDATA[>y]]>"));
    EXPECT_EQ(FormatXMLData(TXmlNode()), QString());
    // The text form parses its input first, so bad XML raises and is not handed back unformatted.
    EXPECT_THROW(FormatXMLData(QStringLiteral("<a><b></a>")), EXMLDocError);
    EXPECT_THROW(FormatXMLData(QStringLiteral("not xml")), EXMLDocError);
}

} // namespace
