/*
 * Helpers over the DOM handles: they load a text, step between elements, create children, read
 * CDATA and lay a tree out as indented markup. For the layout, a formatter walks the nodes
 * recursively and collects finished lines, which are joined only when the result is read. Whether
 * an element stays on one line or is spread over several depends on its direct children. The
 * functions keep no state between calls.
 */
#include "qo_lib_rt/Xmlutils.h"

#include <QStringList>

#include <algorithm>

namespace qo {

namespace {

constexpr int IndentWidth = 2;

// The reference a character is written as, empty for one that stands as itself. A raw CR would
// come back as LF; in an attribute value tabs and line breaks are written as references too, or
// a parser would read blanks.
QStringView referenceFor(QChar c, bool inAttribute) {
    // '>' is escaped in texts too, so "]]>" cannot appear in character data, where XML forbids it.
    switch (c.unicode()) {
    case '&':
        return u"&amp;";
    case '<':
        return u"&lt;";
    case '>':
        return u"&gt;";
    case '\r':
        return u"&#13;";
    case '"':
        return inAttribute ? QStringView(u"&quot;") : QStringView();
    case '\t':
        return inAttribute ? QStringView(u"&#9;") : QStringView();
    case '\n':
        return inAttribute ? QStringView(u"&#10;") : QStringView();
    default:
        return {};
    }
}

QString escaped(const QString& text, bool inAttribute) {
    QString result;
    result.reserve(text.size());
    // One pass over the source, so the '&' of a reference just written is not escaped again: "a<b"
    // gives "a&lt;b".
    for (const QChar c : text) {
        const QStringView reference = referenceFor(c, inAttribute);
        if (reference.isEmpty())
            result += c;
        else
            result += reference;
    }
    return result;
}

QString escapeText(const QString& text) {
    return escaped(text, false);
}

QString escapeAttribute(const QString& value) {
    return escaped(value, true);
}

// A text holding "]]>" cannot sit in one section; it is split between two, as libxml2 writes it.
QString cdataSection(QString text) {
    // "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>": the first section holds "a]]", the second
    // ">b", and a reader that joins them gets the text back.
    text.replace(QStringLiteral("]]>"), QStringLiteral("]]]]><![CDATA[>"));
    return QStringLiteral("<![CDATA[") + text + QStringLiteral("]]>");
}

bool isInline(TXmlNodeType type) {
    return type == TXmlNodeType::Text || type == TXmlNodeType::CDATASection ||
           type == TXmlNodeType::EntityReference;
}

class TXmlFormatter {
public:
    void Node(const TXmlNode& node, int depth) {
        switch (node.NodeType()) {
        case TXmlNodeType::Null:
            return;
        case TXmlNodeType::Document:
            // Top-level nodes keep the depth of the document, so they start unindented when it is
            // 0.
            for (const TXmlNode& child : node.ChildNodes())
                Node(child, depth);
            return;
        case TXmlNodeType::Element:
            element(node, depth);
            return;
        case TXmlNodeType::Text: {
            // Reached for a text beside a non-inline sibling such as an element or a comment. It
            // gets its own line, so its outer blanks are dropped; blanks around such texts do not
            // survive formatting.
            const QString text = node.NodeValue().trimmed();
            if (!text.isEmpty())
                line(depth, escapeText(text));
            return;
        }
        default:
            line(depth, inlineMarkup(node));
        }
    }

    QString Text() const { return FLines.join(QStringLiteral("\r\n")); }

private:
    void line(int depth, const QString& text) {
        // Only the start is indented, by 4 spaces at depth 2; line breaks inside the text, as in a
        // long comment, are left as they are.
        FLines << QString(depth * IndentWidth, QLatin1Char(' ')) + text;
    }

    static QString inlineMarkup(const TXmlNode& node) {
        switch (node.NodeType()) {
        case TXmlNodeType::Text:
            return escapeText(node.NodeValue());
        case TXmlNodeType::CDATASection:
            return cdataSection(node.NodeValue());
        case TXmlNodeType::EntityReference:
            return u'&' + node.NodeName() + u';';
        case TXmlNodeType::Comment:
            return QStringLiteral("<!--") + node.NodeValue() + QStringLiteral("-->");
        case TXmlNodeType::ProcessingInstruction: {
            const QString data = node.NodeValue();
            return QStringLiteral("<?") + node.NodeName() + (data.isEmpty() ? QString() : u' ' + data) +
                   QStringLiteral("?>");
        }
        default:
            return node.Xml();
        }
    }

    void element(const TXmlNode& node, int depth) {
        const TXmlElement element(node);
        QString start = u'<' + element.TagName();
        for (const TXmlAttribute& attribute : element.Attributes())
            start += u' ' + attribute.Name + QStringLiteral("=\"") + escapeAttribute(attribute.Value) + u'"';
        const std::vector<TXmlNode> children = element.ChildNodes();
        const QString end = QStringLiteral("</") + element.TagName() + u'>';
        // Must come before the all_of test, which is true for an empty list and would give
        // "<a></a>" instead of "<a/>".
        if (children.empty()) {
            line(depth, start + QStringLiteral("/>"));
            return;
        }
        // Blanks count as content here, so texts, sections and references are written untrimmed on
        // one line. One comment or child element among them is enough to choose the spread form
        // below.
        if (std::all_of(children.begin(), children.end(),
                        [](const TXmlNode& child) { return isInline(child.NodeType()); })) {
            QString content;
            for (const TXmlNode& child : children)
                content += inlineMarkup(child);
            line(depth, start + u'>' + content + end);
            return;
        }
        line(depth, start + u'>');
        for (const TXmlNode& child : children)
            Node(child, depth + 1);
        line(depth, end);
    }

    QStringList FLines;
};

} // namespace

TXmlDocument LoadFromXML(const QString& text) {
    // Default options apply: blank texts between elements are dropped, and a text that is not
    // well-formed raises EXMLDocError.
    return TXmlDocument::Load(text);
}

TXmlElement GetFirstElement(const TXmlNode& node, const QString& name) {
    return node.FirstChildElement(name);
}

TXmlElement GetNextElement(const TXmlNode& node) {
    // Takes the next element of whatever name, so a loop begun with GetFirstElement must check
    // names itself.
    return node.NextSiblingElement();
}

QString GetTextCDATA(const TXmlNode& node, const QString& childName) {
    QString text;
    const TXmlElement child = GetFirstElement(node, childName);
    // Without a matching child the handle is null, the loop does not run and the result is empty.
    // Plain text is skipped: "x<![CDATA[y]]>z" gives "y". Sections split around "]]>" are joined
    // again.
    for (TXmlNode item = child.FirstChild(); item; item = item.NextSibling())
        if (item.NodeType() == TXmlNodeType::CDATASection)
            text += item.NodeValue();
    return text;
}

TXmlElement CreateElement(const TXmlDocument& doc, const QString& name) {
    return doc.CreateElement(name);
}

TXmlElement CreateChildElement(const TXmlNode& parent, const QString& name) {
    // The parent's own document creates the child, since AppendChild takes only nodes of the same
    // document.
    const TXmlElement child = parent.OwnerDocument().CreateElement(name);
    parent.AppendChild(child);
    return child;
}

QString FormatXMLData(const TXmlNode& node) {
    TXmlFormatter formatter;
    formatter.Node(node, 0);
    // No line break follows the last line, and a null node gives an empty text.
    return formatter.Text();
}

QString FormatXMLData(const QString& xmlText) {
    return FormatXMLData(LoadFromXML(xmlText).AsNode());
}

} // namespace qo
