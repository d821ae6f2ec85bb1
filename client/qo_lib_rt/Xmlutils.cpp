#include "qo_lib_rt/Xmlutils.h"

namespace qo {

TXmlDocument LoadFromXML(const QString& text) {
    return TXmlDocument::Load(text);
}

TXmlElement GetFirstElement(const TXmlNode& node, const QString& name) {
    return node.FirstChildElement(name);
}

TXmlElement GetNextElement(const TXmlNode& node) {
    return node.NextSiblingElement();
}

QString GetTextCDATA(const TXmlNode& node, const QString& childName) {
    QString text;
    const TXmlElement child = GetFirstElement(node, childName);
    for (TXmlNode item = child.FirstChild(); item; item = item.NextSibling())
        if (item.NodeType() == TXmlNodeType::CDATASection)
            text += item.NodeValue();
    return text;
}

TXmlElement CreateElement(const TXmlDocument& doc, const QString& name) {
    return doc.CreateElement(name);
}

TXmlElement CreateChildElement(const TXmlNode& parent, const QString& name) {
    const TXmlElement child = parent.OwnerDocument().CreateElement(name);
    parent.AppendChild(child);
    return child;
}

} // namespace qo
