/*
 * Checks how scripts reach XML, by the functions of the XMLUtils module and by an accessor that
 * shows an element's attributes as variables. XmlHost registers the module and keeps a small
 * document, whose nodes the tests hand to scripts as constants. The functions match attribute
 * names exactly, while the accessor finds them in any case. The accessor also puts a module named
 * NXML into the environment, and the last test follows who owns that module when there are two
 * accessors.
 */
#include "ScriptHost.h"

#include "script/VelXMLUtils.h"

#include "qo_lib_rt/Xmlutils.h"
#include "support/Printers.h"

#include <gtest/gtest.h>

namespace {

using namespace nux;
using nux::test::ScriptHost;
using plat::Variant;

// The document has an X between its two ROW elements, so a walk shows whether it stops at other
// names. The root's attribute is a lower-case 'id' and the rows have 'ID'.
struct XmlHost : ScriptHost {
    XmlHost() {
        RegisterXMLUtilsModule(Env);
        doc = qo::LoadFromXML("<ROOT id='r'><ROW ID='1' name='a'/><X ID='-'/><ROW ID='2'/></ROOT>");
    }
    qo::TXmlDocument doc;
};

TEST(XmlUtils, WalksElementsAndReadsAttributes) {
    XmlHost host;
    host.Vars->AddIdent("doc", XmlNodeValue(host.doc.DocumentElement()), ikConst, {});
    // GetFirstElement looks for a name, but GetNextElement takes the next element whatever it is
    // called, so X is in the result. The loop ends because Null is returned after the last one.
    EXPECT_EQ(
        host.Run("USES XMLUtils, Common; VAR row = GetFirstElement(doc, 'ROW'), s = '';\n"
                 "WHILE NOT IsNull(row) DO BEGIN s := s + row.nodeName + GetAttribute(row, 'ID') + ';';\n"
                 "  row := GetNextElement(row); END;\nR := s;"),
        Variant("ROW1;X-;ROW2;"));
    EXPECT_EQ(host.Run("USES XMLUtils, Common; R := IsNull(GetAttribute(doc, 'missing'));"), Variant(true));
    EXPECT_EQ(host.Run("USES XMLUtils, Common; R := IsNull(GetFirstElement(doc, 'NONE'));"), Variant(true));
    // An element parsed or created by the script works in these calls just as one passed in from
    // C++.
    EXPECT_EQ(host.Run("USES XMLUtils; R := GetAttribute(ParseXML('<A b=\"c\"/>'), 'b');"), Variant("c"));
    EXPECT_EQ(host.Run("USES XMLUtils; VAR e = CreateElement('NEW'); e.setAttribute('k', 'v'); R := e.xml;"),
              Variant("<NEW k=\"v\"/>"));
    // Children are indented by two spaces and lines end in CR LF. Text and elements are both
    // accepted, and an element with no children stays on one line.
    EXPECT_EQ(host.Run("USES XMLUtils; R := FormatXMLData('<A><B/></A>');"),
              Variant("<A>\r\n  <B/>\r\n</A>"));
    EXPECT_EQ(host.Run("USES XMLUtils; R := FormatXMLData(GetFirstElement(doc, 'ROW'));"),
              Variant("<ROW ID=\"1\" name=\"a\"/>"));
    // Two ROW elements plus the single attribute of the second child, X, make 3. Items count from
    // 0.
    EXPECT_EQ(
        host.Run(
            "USES XMLUtils; R := doc.selectNodes('ROW').length + doc.childNodes.item(1).attributes.length;"),
        Variant(3));
    EXPECT_EQ(host.Error("USES XMLUtils; R := GetAttribute('text', 'a');"),
              u"Error at line 1: 'GETATTRIBUTE': Неверный параметр"_qs);
    // A quoted attribute name is the attribute's own spelling.
    EXPECT_EQ(
        host.Run("USES XMLUtils, Common, System; VAR row = GetFirstElement(doc, 'ROW');\n"
                 "R := String(IsNull(GetAttribute(row, 'id'))) + String(IsNull(row.getAttribute('NAME')))"
                 " + row.getAttribute('name');"),
        Variant("TrueTruea"));
    // A node that is no element (here the text inside one) is no node argument.
    host.Vars->AddIdent("text", XmlNodeValue(qo::LoadFromXML("<A>t</A>").DocumentElement().FirstChild()),
                        ikConst, {});
    for (const char* call : {"GetFirstElement(text, 'A')", "GetNextElement(text)", "FormatXMLData(text)",
                             "GetAttribute(text, 'a')"}) {
        SCOPED_TRACE(call);
        // The messages begin with different function names, so just their common ending is
        // compared.
        EXPECT_TRUE(host.Error(QStringLiteral("USES XMLUtils; R := %1;").arg(QLatin1String(call)))
                        .endsWith(u"': Неверный параметр"_qs));
    }
    EXPECT_EQ(host.Error("USES XMLUtils; R := GetNextElement();"),
              "Error at line 1: 'GETNEXTELEMENT': Wrong number of parameters passed");
}

TEST(XmlAccessor, AttributesReadAndWriteAsVariables) {
    XmlHost host;
    const qo::TXmlElement row = qo::GetFirstElement(host.doc.DocumentElement(), "ROW");
    const auto accessor = std::make_shared<TXMLAccessor>(row, host.Env);
    // A missing attribute is Null; names written in any case find the attribute.
    TMacro macro(host.Env);
    // Script names arrive in upper case, so Name is looked up as NAME and still finds 'name'. ID
    // becomes '1' + '0' = '10' in the element itself, and assigning to an unknown name creates the
    // attribute under that spelling.
    macro.Set_MacroText("ID := ID + '0'; NEWONE := Name;");
    macro.Execute(accessor);
    EXPECT_EQ(row.GetAttribute("ID"), "10");
    EXPECT_EQ(row.GetAttribute("NEWONE"), "a");
    // The module NXML holds the attributes as they were.
    EXPECT_EQ(host.Run("USES NXML; R := ID;"), Variant("1"));
    // GetFirstElement takes an accessor for its element.
    host.Vars->AddIdent("acc", Variant(std::static_pointer_cast<IVarList>(accessor)), ikConst, {});
    // The ROW has no children, so Null is the right answer, and it shows that the accessor was
    // accepted: a value that is no node would have raised.
    EXPECT_EQ(host.Run("USES XMLUtils, Common; R := IsNull(GetFirstElement(acc, 'ROW'));"), Variant(true));
    EXPECT_EQ(host.Run("USES XMLUtils; R := GetAttribute(acc, 'name');"), Variant("a"));
}

// Both accessors put NXML into the same environment and the later one wins: ID gives the row's
// '1', not the root's 'r'. Destroying the first must not remove a module it no longer owns;
// destroying the second does remove it.
TEST(XmlAccessor, ALaterAccessorTakesTheModuleOverAndTheFirstLeavesItAlone) {
    XmlHost host;
    const qo::TXmlElement root = host.doc.DocumentElement();
    auto first = std::make_unique<TXMLAccessor>(root, host.Env);
    auto second = std::make_unique<TXMLAccessor>(qo::GetFirstElement(root, "ROW"), host.Env);
    EXPECT_EQ(host.Run("USES NXML; R := ID;"), Variant("1"));
    first.reset();
    EXPECT_EQ(host.Run("USES NXML; R := ID;"), Variant("1"));
    second.reset();
    EXPECT_EQ(host.Env->GetModule("NXML"), nullptr);
}

} // namespace
