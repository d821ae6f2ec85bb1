/*
 * Exercises the XML document classes from loading to lifetime. Text or bytes are parsed into a
 * tree, and TXmlNode and TXmlElement act as handles to its nodes: copies of a handle mean the same
 * node, and a const handle can still change it. New nodes come from a document and stay detached
 * until they are appended. Text that cannot be parsed raises EXMLDocError, a forbidden change
 * raises EOleSysError, and reading through a null handle gives an empty result. Most tests compare
 * the serialised text, so order, escaping and line ends count.
 */
#include "qo_lib_rt/XmlDom.h"
#include "qo_lib_rt/Xmlutils.h"

#include "support/Printers.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace qo;

// Keeps the order in which Attributes() lists them, which is what the callers compare.
QStringList attributeNames(const TXmlElement& element) {
    QStringList names;
    for (const TXmlAttribute& attribute : element.Attributes())
        names << attribute.Name;
    return names;
}

TEST(XmlDomLoad, MalformedTextRaisesWithReasonAndLine) {
    try {
        TXmlDocument::Load(QStringLiteral("<a>\n<b>\n</a>"));
        // Reached if Load returns normally, which would otherwise let the test pass without
        // checking anything.
        FAIL() << "no exception";
    } catch (const EXMLDocError& e) {
        EXPECT_EQ(e.Line(), 3);
        EXPECT_FALSE(e.Reason().isEmpty());
        EXPECT_TRUE(e.Message().contains(e.Reason())) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("line 3"))) << e.Message().toStdString();
        EXPECT_TRUE(e.InheritsFrom(u"Exception"));
    }
}

TEST(XmlDomLoad, TextsThatAreNotDocumentsRaise) {
    // In turn: nothing, blanks, plain text, a mismatched closing tag, two root elements and a
    // repeated attribute.
    for (const QString& text :
         {QString(), QStringLiteral("   "), QStringLiteral("QOR-0042 failure"), QStringLiteral("<a></b>"),
          QStringLiteral("<a/><b/>"), QStringLiteral("<a x='1' x='2'/>")}) {
        EXPECT_THROW(TXmlDocument::Load(text), EXMLDocError) << text.toStdString();
    }
}

TEST(XmlDomLoad, ExternalEntityIsNeverRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A real, readable file, so that its content would show up in the tree if the loader followed
    // the entity.
    QFile secret(dir.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    // Closed so that the content is on disk before the document that names the file is loaded.
    secret.close();
    const QString text =
        QStringLiteral("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY xxe SYSTEM \"file://%1\">]>\n"
                       "<r>&xxe;<c>x</c></r>")
            .arg(secret.fileName());
    const TXmlDocument doc = TXmlDocument::Load(text);
    const TXmlElement root = doc.DocumentElement();
    // The reference adds nothing to the text; the x comes from the element c.
    EXPECT_EQ(root.Text(), QStringLiteral("x"));
    EXPECT_FALSE(doc.Xml().contains(QStringLiteral("SECRET")));
    // The reference is written back as it was read.
    EXPECT_EQ(root.Xml(), QStringLiteral("<r>&xxe;<c>x</c></r>"));
    EXPECT_EQ(root.FirstChild().NodeType(), TXmlNodeType::EntityReference);
    // The reference node is a leaf: no replacement text hangs below it.
    EXPECT_FALSE(root.FirstChild().HasChildNodes());

    // In an attribute value an external entity is not even well-formed.
    QString inAttribute = text;
    // The rest of the document stays well-formed after this swap, so the entity in the attribute
    // is the one reason left for the error.
    inAttribute.replace(QStringLiteral("<r>&xxe;"), QStringLiteral("<r a=\"&xxe;\">"));
    EXPECT_THROW(TXmlDocument::Load(inAttribute), EXMLDocError);
}

TEST(XmlDomLoad, BillionLaughsIsNotExpanded) {
    QString dtd = QStringLiteral("<!DOCTYPE lolz [<!ENTITY lol \"lol\">");
    // Each level refers ten times to the level below, so lol9 stands for 10^9 copies of "lol",
    // about three billion characters.
    for (int level = 1; level <= 9; ++level) {
        QString refs;
        // Level 1 refers to the plain lol, level 2 to lol1, and so on, because the first entity
        // carries no number.
        for (int i = 0; i < 10; ++i)
            refs += QStringLiteral("&lol%1;").arg(level == 1 ? QString() : QString::number(level - 1));
        dtd += QStringLiteral("<!ENTITY lol%1 \"%2\">").arg(level).arg(refs);
    }
    dtd += QStringLiteral("]>");
    const QString text = dtd + QStringLiteral("<lolz a=\"&lol9;\">&lol9;<b>ok</b></lolz>");
    try {
        const TXmlDocument doc = TXmlDocument::Load(text);
        const TXmlElement root = doc.DocumentElement();
        EXPECT_EQ(root.Text(), QStringLiteral("ok"));
        // The attribute's value reads as empty although its reference is still there and is
        // written out again below.
        EXPECT_TRUE(root.GetAttribute(QStringLiteral("a")).isEmpty());
        // Expansion at even a few levels would exceed this bound, while keeping the references
        // gives a text about as long as the source.
        EXPECT_LT(doc.Xml().size(), text.size() + 100);
        EXPECT_TRUE(root.Xml().startsWith(QStringLiteral("<lolz a=\"&lol9;\">&lol9;<b>")));
    } catch (const EXMLDocError&) {
        // Refusing the document is as good as not expanding it.
    }
}

TEST(XmlDomLoad, InternalEntitiesStayReferences) {
    const TXmlDocument doc = TXmlDocument::Load(QStringLiteral(
        "<!DOCTYPE r [<!ENTITY a \"x\"><!ENTITY b \"&a;&a;\">]><r v=\"1\">&b;<c>&lt;</c></r>"));
    const TXmlElement root = doc.DocumentElement();
    // The reference b adds nothing, although its declaration is in the document itself.
    EXPECT_EQ(root.Text(), QStringLiteral("<")); // predefined entities are plain text
    EXPECT_EQ(root.Xml(), QStringLiteral("<r v=\"1\">&b;<c>&lt;</c></r>"));
    // A reference node is named after its entity, without the ampersand and semicolon.
    EXPECT_EQ(root.FirstChild().NodeName(), QStringLiteral("b"));
    // The document type must be written too, or the kept references would have no declaration when
    // the text is loaded again.
    EXPECT_TRUE(doc.Xml().startsWith(QStringLiteral("<!DOCTYPE r [")));
}

TEST(XmlDomLoad, BlanksBetweenElementsAreDroppedUnlessPreserved) {
    const QString text = QStringLiteral("<a>\n  <b> x </b>\n  <c>  </c>\n</a>");
    const TXmlElement plain = TXmlDocument::Load(text).DocumentElement();
    // The three runs of blanks between the tags are gone and b and c remain.
    ASSERT_EQ(plain.ChildNodes().size(), 2u);
    EXPECT_EQ(plain.FirstChild().NodeName(), QStringLiteral("b"));
    EXPECT_EQ(plain.FirstChildElement(QStringLiteral("b")).Text(), QStringLiteral(" x "));
    // Blanks that are the whole content of c, or that stand beside text as in b, are data and
    // survive.
    EXPECT_EQ(plain.Xml(), QStringLiteral("<a><b> x </b><c>  </c></a>"));

    const TXmlElement preserved = TXmlDocument::Load(text, {.PreserveWhiteSpace = true}).DocumentElement();
    // Two elements and the three runs of blanks around them.
    EXPECT_EQ(preserved.ChildNodes().size(), 5u);
    EXPECT_EQ(preserved.Xml(), text);
}

TEST(XmlDomAttributes, DocumentOrderIsKeptThroughRoundTrip) {
    const QString text = QStringLiteral("<r z=\"1\" b=\"2\" m=\"3\" c=\"4\" y=\"5\" a=\"6\"/>");
    const TXmlDocument doc = TXmlDocument::Load(text);
    const TXmlElement root = doc.DocumentElement();
    // The names are deliberately out of alphabetical order, so a sorted or hashed store would be
    // noticed.
    EXPECT_EQ(attributeNames(root), QStringList({"z", "b", "m", "c", "y", "a"}));
    EXPECT_EQ(root.Xml(), text);
    // A whole document ends with CR LF, a single element does not. No XML declaration is added to
    // a text that had none.
    EXPECT_EQ(doc.Xml(), text + QStringLiteral("\r\n"));

    root.SetAttribute(QStringLiteral("m"), QStringLiteral("30"));  // keeps its place
    root.SetAttribute(QStringLiteral("new"), QStringLiteral("7")); // goes last
    root.RemoveAttribute(QStringLiteral("b"));
    // Removing an attribute that does not exist is no error.
    root.RemoveAttribute(QStringLiteral("absent"));
    EXPECT_EQ(root.Xml(), QStringLiteral("<r z=\"1\" m=\"30\" c=\"4\" y=\"5\" a=\"6\" new=\"7\"/>"));
    const std::vector<TXmlAttribute> expected{{"z", "1"}, {"m", "30"}, {"c", "4"},
                                              {"y", "5"}, {"a", "6"},  {"new", "7"}};
    EXPECT_EQ(root.Attributes(), expected);
    EXPECT_EQ(attributeNames(TXmlDocument::Load(root.Xml()).DocumentElement()), attributeNames(root));
}

TEST(XmlDomAttributes, GetHasAndEscaping) {
    const TXmlDocument doc = TXmlDocument::New();
    const TXmlElement e = doc.CreateElement(QStringLiteral("e"));
    // Mixes the markup characters with a tab and with text that already looks like an entity. The
    // tab must be written as a character reference, because a parser turns a literal one in an
    // attribute into a blank; the ampersand of "&amp;" must be escaped once more to come back as
    // typed.
    const QString awkward = QStringLiteral("a&b<c>\"d'\te&amp;");
    e.SetAttribute(QStringLiteral("v"), awkward);
    e.SetAttribute(QStringLiteral("empty"), QString());
    EXPECT_EQ(e.GetAttribute(QStringLiteral("v")), awkward);
    // GetAttribute gives an empty string both for an empty attribute and for an absent one, so
    // HasAttribute is what tells them apart.
    EXPECT_TRUE(e.HasAttribute(QStringLiteral("empty")));
    EXPECT_FALSE(e.HasAttribute(QStringLiteral("none")));
    EXPECT_EQ(e.GetAttribute(QStringLiteral("none")), QString());
    const TXmlElement reread = TXmlDocument::Load(e.Xml()).DocumentElement();
    EXPECT_EQ(reread.GetAttribute(QStringLiteral("v")), awkward);
    EXPECT_EQ(reread.Xml(), e.Xml());
    // An XML name cannot begin with a digit.
    EXPECT_THROW(e.SetAttribute(QStringLiteral("1bad"), QStringLiteral("x")), plat::EOleSysError);
}

TEST(XmlDomAttributes, NamespaceDeclarationsReadAsAttributes) {
    const TXmlElement root =
        TXmlDocument::Load(QStringLiteral("<p:r xmlns:p=\"urn:p\" p:a=\"1\" b=\"2\"><p:c/></p:r>"))
            .DocumentElement();
    EXPECT_EQ(root.TagName(), QStringLiteral("p:r"));
    // The declaration is listed in front of the ordinary attributes, under its full name.
    EXPECT_EQ(attributeNames(root), QStringList({"xmlns:p", "p:a", "b"}));
    EXPECT_EQ(root.GetAttribute(QStringLiteral("xmlns:p")), QStringLiteral("urn:p"));
    EXPECT_EQ(root.GetAttribute(QStringLiteral("p:a")), QStringLiteral("1"));
    // The prefixed name finds the existing attribute: the value changes in place and no second p:a
    // appears.
    root.SetAttribute(QStringLiteral("p:a"), QStringLiteral("10"));
    EXPECT_EQ(root.Xml(), QStringLiteral("<p:r xmlns:p=\"urn:p\" p:a=\"10\" b=\"2\"><p:c/></p:r>"));
    // Elements and attributes below still use the prefix, and the declaration cannot be taken away
    // by this call.
    EXPECT_THROW(root.RemoveAttribute(QStringLiteral("xmlns:p")), plat::EOleSysError);

    // A namespaced element moved out of its declaration's scope keeps a valid prefix.
    const TXmlElement child = root.FirstChildElement();
    root.RemoveChild(child);
    // The child's text is parsed alone, without the root that declared the prefix.
    EXPECT_EQ(TXmlDocument::Load(child.Xml()).DocumentElement().TagName(), QStringLiteral("p:c"));
}

TEST(XmlDomTree, CreatedElementIsDetachedUntilAppended) {
    const TXmlDocument doc = TXmlDocument::Load(QStringLiteral("<task/>"));
    const TXmlElement root = doc.DocumentElement();
    const TXmlElement item = doc.CreateElement(QStringLiteral("item"));
    item.SetAttribute(QStringLiteral("id"), QStringLiteral("1"));
    const TXmlElement inner = doc.CreateElement(QStringLiteral("inner"));
    // Appending works between detached nodes too, so a subtree can be built before it enters the
    // document.
    item.AppendChild(inner);
    // Dropped straight away: an element that was created but not appended must leave no trace in
    // the document's text.
    doc.CreateElement(QStringLiteral("never-appended"))
        .SetAttribute(QStringLiteral("x"), QStringLiteral("y"));

    EXPECT_TRUE(item.ParentNode().IsNull());
    EXPECT_TRUE(item.IsDetached());
    // It has a parent, but its topmost ancestor is not in the document, and that is what counts as
    // detached.
    EXPECT_TRUE(inner.IsDetached());
    EXPECT_EQ(doc.Xml(), QStringLiteral("<task/>\r\n"));

    // One append attaches the whole subtree, which is why inner changes its state as well.
    root.AppendChild(item);
    EXPECT_FALSE(inner.IsDetached());
    EXPECT_EQ(item.ParentNode(), root);
    EXPECT_EQ(doc.Xml(), QStringLiteral("<task><item id=\"1\"><inner/></item></task>\r\n"));

    // Removed nodes stay usable and can go back in at another place.
    const TXmlElement first = CreateElement(doc, QStringLiteral("first"));
    // Gives first, item; item is then taken out and put inside first.
    root.InsertBefore(first, item);
    root.RemoveChild(item);
    EXPECT_TRUE(item.IsDetached());
    // Removal unlinks the node without destroying it, so its attributes can still be read through
    // the handle.
    EXPECT_EQ(item.GetAttribute(QStringLiteral("id")), QStringLiteral("1"));
    first.AppendChild(item);
    EXPECT_EQ(root.Xml(), QStringLiteral("<task><first><item id=\"1\"><inner/></item></first></task>"));
}

TEST(XmlDomTree, ChildrenInDocumentOrderAndNavigation) {
    const TXmlDocument doc =
        TXmlDocument::Load(QStringLiteral("<r><a/>text<!--c--><b/><![CDATA[cd]]><a n=\"2\"/></r>"));
    const TXmlElement root = doc.DocumentElement();
    QStringList names;
    for (const TXmlNode& child : root.ChildNodes())
        names << child.NodeName();
    // Nodes that are not elements answer with fixed names beginning with '#'.
    EXPECT_EQ(names, QStringList({"a", "#text", "#comment", "b", "#cdata-section", "a"}));
    // Text and CDATA are joined in document order and the comment is left out.
    EXPECT_EQ(root.Text(), QStringLiteral("textcd"));

    const TXmlElement a = root.FirstChildElement();
    // The text and the comment between a and b are skipped.
    EXPECT_EQ(a.NextSiblingElement().TagName(), QStringLiteral("b"));
    // Goes from a to b and on to the second a: the next element is taken whatever its tag.
    EXPECT_EQ(GetNextElement(GetNextElement(a)).GetAttribute(QStringLiteral("n")), QStringLiteral("2"));
    // The step past the last element gives a null handle and no error.
    EXPECT_TRUE(GetNextElement(GetNextElement(GetNextElement(a))).IsNull());
    EXPECT_EQ(GetFirstElement(root, QStringLiteral("b")).ParentNode(), root);
    // With a tag name the b in between is passed over.
    EXPECT_EQ(root.FirstChildElement(QStringLiteral("a")).NextSiblingElement(QStringLiteral("a")).Xml(),
              QStringLiteral("<a n=\"2\"/>"));
    EXPECT_TRUE(GetFirstElement(root, QStringLiteral("none")).IsNull());
    // The root element's parent is the document node, not null, so a loop climbing the parents has
    // one more step to take.
    EXPECT_EQ(root.ParentNode().NodeType(), TXmlNodeType::Document);
    EXPECT_EQ(root.LastChild().PreviousSibling().NodeValue(), QStringLiteral("cd"));
}

TEST(XmlDomTree, CreateChildElementAppendsInOrder) {
    const TXmlDocument doc = TXmlDocument::New();
    // A new document is empty; its root element has to be appended first.
    EXPECT_TRUE(doc.DocumentElement().IsNull());
    // The document node serves as the parent, which makes the new element the document element.
    const TXmlElement root = CreateChildElement(doc.AsNode(), QStringLiteral("root"));
    EXPECT_EQ(doc.DocumentElement(), root);
    // The created element is returned, so attributes can be set in the same statement.
    CreateChildElement(root, QStringLiteral("one")).SetAttribute(QStringLiteral("id"), QStringLiteral("1"));
    CreateChildElement(root, QStringLiteral("two"));
    EXPECT_EQ(doc.Xml(), QStringLiteral("<root><one id=\"1\"/><two/></root>\r\n"));
    // The byte form differs from Xml(): it carries a declaration naming its encoding and ends its
    // lines with LF instead of CR LF.
    EXPECT_EQ(doc.ToUtf8(),
              QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<root><one id=\"1\"/><two/></root>\n"));
}

TEST(XmlDomTree, AdjacentTextNodesStaySeparateHandles) {
    const TXmlDocument doc = TXmlDocument::New();
    const TXmlElement root = CreateChildElement(doc.AsNode(), QStringLiteral("r"));
    const TXmlNode first = root.AppendChild(doc.CreateTextNode(QStringLiteral("a")));
    const TXmlNode second = root.AppendChild(doc.CreateTextNode(QStringLiteral("b")));
    // Two neighbouring text nodes are not merged on appending, otherwise one of the handles would
    // lose its node.
    EXPECT_EQ(root.ChildNodes().size(), 2u);
    EXPECT_EQ(first.NodeValue(), QStringLiteral("a"));
    EXPECT_EQ(second.NodeValue(), QStringLiteral("b"));
    EXPECT_EQ(root.Text(), QStringLiteral("ab"));

    // Replaces the entire content, both text nodes included, with one new text.
    root.SetText(QStringLiteral("new"));
    EXPECT_EQ(first.NodeValue(), QStringLiteral("a")); // replaced, still alive
    EXPECT_TRUE(first.IsDetached());
    EXPECT_EQ(root.Xml(), QStringLiteral("<r>new</r>"));
}

TEST(XmlDomTree, ForbiddenChangesRaiseComErrors) {
    const TXmlDocument doc = TXmlDocument::Load(QStringLiteral("<r><a><b/></a></r>"));
    const TXmlDocument other = TXmlDocument::New();
    const TXmlElement root = doc.DocumentElement();
    const TXmlElement a = root.FirstChildElement();
    const TXmlElement b = a.FirstChildElement();
    EXPECT_THROW(b.AppendChild(a), plat::EOleSysError); // an ancestor into its descendant
    EXPECT_THROW(a.AppendChild(a), plat::EOleSysError);
    // A node belongs to the document that created it; the clone test shows ImportNode as the way
    // across.
    EXPECT_THROW(root.AppendChild(other.CreateElement(QStringLiteral("x"))), plat::EOleSysError);
    // A document can have one root element, and this one already has r.
    EXPECT_THROW(doc.AppendChild(doc.CreateElement(QStringLiteral("second"))), plat::EOleSysError);
    // Character data is not allowed beside the root element.
    EXPECT_THROW(doc.AppendChild(doc.CreateTextNode(QStringLiteral("t"))), plat::EOleSysError);
    // b is a grandchild of the root; just direct children can be removed.
    EXPECT_THROW(root.RemoveChild(b), plat::EOleSysError); // not its child
    // Changing through a null handle raises, unlike reading through one.
    EXPECT_THROW(TXmlElement().AppendChild(a), plat::EOleSysError);
    EXPECT_THROW(TXmlElement().SetAttribute(QStringLiteral("a"), QStringLiteral("b")), plat::EOleSysError);
    EXPECT_THROW(CreateChildElement(TXmlNode(), QStringLiteral("x")), plat::EOleSysError);
    EXPECT_THROW(doc.CreateElement(QStringLiteral("has space")), plat::EOleSysError);
    EXPECT_THROW(doc.CreateElement(QString()), plat::EOleSysError);
    // After all the refused calls the tree is as it was loaded, so a failing change does not leave
    // half its work behind.
    EXPECT_EQ(doc.Xml(), QStringLiteral("<r><a><b/></a></r>\r\n"));

    // Readers of null handles give empty values.
    EXPECT_EQ(TXmlElement().GetAttribute(QStringLiteral("a")), QString());
    // The result is itself a null handle, so calls can be chained without a check at every step.
    EXPECT_TRUE(TXmlNode().FirstChildElement().IsNull());
    EXPECT_EQ(TXmlDocument().Xml(), QString());
}

TEST(XmlDomTree, DocumentElementCanBeReplaced) {
    const TXmlDocument doc = TXmlDocument::Load(QStringLiteral("<!--head--><old/>"));
    const TXmlElement old = doc.DocumentElement();
    doc.SetDocumentElement(doc.CreateElement(QStringLiteral("new")));
    // The new element takes the old one's place after the comment, and each top-level node is
    // followed by CR LF.
    EXPECT_EQ(doc.Xml(), QStringLiteral("<!--head-->\r\n<new/>\r\n"));
    EXPECT_TRUE(old.IsDetached());
}

TEST(XmlDomClone, DeepCopyIsDetachedAndIndependent) {
    const TXmlDocument doc =
        TXmlDocument::Load(QStringLiteral("<r><e z=\"1\" a=\"2\" m=\"3\"><c><![CDATA[x]]></c>t</e></r>"));
    const TXmlElement original = doc.DocumentElement().FirstChildElement();
    const TXmlElement copy = original.Clone();
    EXPECT_TRUE(copy.ParentNode().IsNull());
    EXPECT_TRUE(copy.IsDetached());
    // Equal text means that the nested CDATA section and the attribute order were copied too.
    EXPECT_EQ(copy.Xml(), original.Xml());
    EXPECT_EQ(attributeNames(copy), QStringList({"z", "a", "m"}));

    copy.SetAttribute(QStringLiteral("a"), QStringLiteral("changed"));
    // Replaces the copy's CDATA section by plain text; the original must keep its own, as checked
    // next.
    copy.FirstChildElement().SetText(QStringLiteral("plain"));
    EXPECT_EQ(original.Xml(), QStringLiteral("<e z=\"1\" a=\"2\" m=\"3\"><c><![CDATA[x]]></c>t</e>"));

    doc.DocumentElement().AppendChild(copy);
    EXPECT_EQ(doc.DocumentElement().ChildNodes().size(), 2u);
    // Appending moves the copy itself into the tree, so the handle and the last child are the same
    // node.
    EXPECT_EQ(doc.DocumentElement().LastChild(), copy);

    // Without the deep flag the attributes come along but the children do not.
    const TXmlNode shallow = original.CloneNode(false);
    EXPECT_EQ(shallow.Xml(), QStringLiteral("<e z=\"1\" a=\"2\" m=\"3\"/>"));

    const TXmlDocument other = TXmlDocument::New();
    // Makes a copy owned by the other document, which can then be appended there; appending the
    // original would raise.
    const TXmlNode imported = other.ImportNode(original, true);
    other.AppendChild(imported);
    EXPECT_EQ(other.Xml(), original.Xml() + QStringLiteral("\r\n"));
}

TEST(XmlDomCData, SectionsAreWrittenAndReadBack) {
    const TXmlDocument doc = TXmlDocument::New();
    const TXmlElement root = CreateChildElement(doc.AsNode(), QStringLiteral("ERROR"));
    CreateChildElement(root, QStringLiteral("MESSAGE"))
        .AppendChild(doc.CreateCDATASection(QStringLiteral("a <b> & c")));
    // The content holds the mark that ends a CDATA section, so it cannot be written as one plain
    // section, yet it must read back whole.
    CreateChildElement(root, QStringLiteral("TRICKY"))
        .AppendChild(doc.CreateCDATASection(QStringLiteral("x]]>y")));
    CreateChildElement(root, QStringLiteral("PLAIN")).SetText(QStringLiteral("no cdata"));
    EXPECT_TRUE(root.Xml().startsWith(QStringLiteral("<ERROR><MESSAGE><![CDATA[a <b> & c]]></MESSAGE>")));

    // Goes through text and a second parse, so the sections are checked as they are stored and not
    // as they were created.
    const TXmlElement reread = TXmlDocument::Load(doc.Xml()).DocumentElement();
    EXPECT_EQ(GetTextCDATA(reread, QStringLiteral("MESSAGE")), QStringLiteral("a <b> & c"));
    EXPECT_EQ(GetTextCDATA(reread, QStringLiteral("TRICKY")), QStringLiteral("x]]>y"));
    // The element has text but no CDATA section, and ordinary text is not returned as a
    // substitute.
    EXPECT_EQ(GetTextCDATA(reread, QStringLiteral("PLAIN")), QString());
    EXPECT_EQ(GetTextCDATA(reread, QStringLiteral("ABSENT")), QString());
    // A null parent gives an empty string, the same as an absent element.
    EXPECT_EQ(GetTextCDATA(TXmlNode(), QStringLiteral("MESSAGE")), QString());
}

TEST(XmlDomText, CyrillicRoundTripsAsUtf8) {
    const QString text =
        QStringLiteral("<Документ имя=\"Иван\"><Текст><![CDATA[Ошибка ё]]></Текст>Ж</Документ>");
    const TXmlDocument doc = TXmlDocument::Load(text);
    const TXmlElement root = doc.DocumentElement();
    EXPECT_EQ(root.TagName(), QStringLiteral("Документ"));
    EXPECT_EQ(root.GetAttribute(QStringLiteral("имя")), QStringLiteral("Иван"));
    EXPECT_EQ(GetTextCDATA(root, QStringLiteral("Текст")), QStringLiteral("Ошибка ё"));
    EXPECT_EQ(root.Xml(), text); // no character references
    const QByteArray bytes = doc.ToUtf8();
    // The bytes hold the letters directly in UTF-8.
    EXPECT_TRUE(bytes.contains(QStringLiteral("имя=\"Иван\"").toUtf8()));
    EXPECT_EQ(TXmlDocument::LoadBytes(bytes).DocumentElement().Xml(), text);
}

TEST(XmlDomText, DeclaredEncodingOfDecodedTextIsIgnoredButBytesHonourIt) {
    // As a QString the text is already decoded, so obeying the declared windows-1251 would garble
    // the letters.
    const QString text =
        QStringLiteral("<?xml version=\"1.0\" encoding=\"windows-1251\"?><r a=\"Привет\">мир</r>");
    const TXmlElement fromText = TXmlDocument::Load(text).DocumentElement();
    EXPECT_EQ(fromText.GetAttribute(QStringLiteral("a")), QStringLiteral("Привет"));
    EXPECT_EQ(fromText.Text(), QStringLiteral("мир"));

    QStringEncoder toCp1251("windows-1251");
    // Whether Qt knows this encoding depends on how it was built, so the test stops here if the
    // encoder is not usable.
    ASSERT_TRUE(toCp1251.isValid());
    // Now the bytes really are in the encoding they declare, and the loader must follow the
    // declaration.
    const QByteArray cp1251 = toCp1251(text);
    const TXmlElement fromBytes = TXmlDocument::LoadBytes(cp1251).DocumentElement();
    EXPECT_EQ(fromBytes.GetAttribute(QStringLiteral("a")), QStringLiteral("Привет"));
    EXPECT_EQ(fromBytes.Text(), QStringLiteral("мир"));
}

// The document variable is destroyed on return and just the handle to an inner element leaves the
// function.
TXmlElement elementOfTemporaryDocument() {
    const TXmlDocument doc = TXmlDocument::Load(QStringLiteral("<r><keep id=\"7\"><x/></keep></r>"));
    return doc.DocumentElement().FirstChildElement();
}

TEST(XmlDomLifetime, HandlesOutliveTheDocumentVariable) {
    const TXmlElement kept = elementOfTemporaryDocument();
    EXPECT_EQ(kept.GetAttribute(QStringLiteral("id")), QStringLiteral("7"));
    // Not only the element itself but its parent and the rest of the tree are still there.
    EXPECT_EQ(kept.ParentNode().NodeName(), QStringLiteral("r"));
    EXPECT_EQ(kept.OwnerDocument().DocumentElement().Xml(),
              QStringLiteral("<r><keep id=\"7\"><x/></keep></r>"));

    // Both start as null handles and get their nodes inside the block, so that they outlive the
    // document variable.
    TXmlElement detached;
    TXmlNode text;
    {
        const TXmlDocument doc = TXmlDocument::New();
        detached = doc.CreateElement(QStringLiteral("d"));
        text = doc.CreateTextNode(QStringLiteral("t"));
    }
    // The two nodes were not linked to each other or to a root; they still belong to the same
    // document, so the append is allowed.
    detached.AppendChild(text);
    // The owner can be reached from the node even though no variable holds the document, and it
    // can still create nodes.
    detached.AppendChild(CreateElement(detached.OwnerDocument(), QStringLiteral("child")));
    EXPECT_EQ(detached.Xml(), QStringLiteral("<d>t<child/></d>"));
}

} // namespace
