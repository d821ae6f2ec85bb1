// What the readable layout writes as references: markup characters everywhere, CR in text and
// attributes, and quotes, tabs and line feeds in attribute values only.
#include "qo_lib_rt/Xmlutils.h"

#include "support/Printers.h"

#include <gtest/gtest.h>

using namespace qo;

namespace {

TEST(XmlutilsFormat, TextAndAttributeValuesEscapeWhatWouldNotReadBack) {
    const TXmlDocument doc = TXmlDocument::New();
    const TXmlElement element = doc.CreateElement(QStringLiteral("T"));
    const QString value = QStringLiteral("a\"b\tc\nd\re<f>&g");
    element.SetAttribute(QStringLiteral("v"), value);
    element.AppendChild(doc.CreateTextNode(value));
    EXPECT_EQ(FormatXMLData(element),
              QStringLiteral(
                  "<T v=\"a&quot;b&#9;c&#10;d&#13;e&lt;f&gt;&amp;g\">a\"b\tc\nd&#13;e&lt;f&gt;&amp;g</T>"));
}

} // namespace
