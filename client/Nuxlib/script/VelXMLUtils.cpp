#include "script/VelXMLUtils.h"

#include "script/Registration.h"

#include "qo_lib_rt/Xmlutils.h"

namespace nux {

using plat::Variant;

namespace {

bool named(const QString& Name, const char* Member) {
    return Name.compare(QLatin1String(Member), Qt::CaseInsensitive) == 0;
}

// The attribute as the element spells it: the exact name first, then one that differs only in
// letter case (script names arrive upper-cased).
QString attributeName(const qo::TXmlElement& Element, const QString& Name) {
    if (Element.HasAttribute(Name))
        return Name;
    for (const qo::TXmlAttribute& a : Element.Attributes()) {
        if (a.Name.compare(Name, Qt::CaseInsensitive) == 0)
            return a.Name;
    }
    return QString();
}

// A quoted name (GetAttribute, getAttribute) is the attribute's own spelling; only the
// upper-cased names of variable reads look past letter case.
Variant attributeValue(const qo::TXmlElement& Element, const QString& Name, bool AnyCase) {
    const QString name = AnyCase ? attributeName(Element, Name) : Name;
    return Element.HasAttribute(name) ? Variant(Element.GetAttribute(name)) : Variant::Null();
}

// childNodes and selectNodes: length and item(i).
class TXmlNodeList : public IDispatchObject {
public:
    explicit TXmlNodeList(std::vector<qo::TXmlNode> Nodes) : FNodes(std::move(Nodes)) {}
    bool Invoke(const QString& Name, int Flags, TVarParams Args, Variant* Result) override {
        if (Flags == DISPATCH_PROPERTYPUT)
            return false;
        Variant value;
        if (named(Name, "length") && Args.empty()) {
            value = qint32(FNodes.size());
        } else if ((named(Name, "item") || Name == QLatin1String("[default]")) && Args.size() == 1) {
            const qint32 i = Args[0].AsInt32();
            value = i >= 0 && size_t(i) < FNodes.size() ? XmlNodeValue(FNodes[size_t(i)]) : Variant::Null();
        } else {
            return false;
        }
        if (Result)
            *Result = std::move(value);
        return true;
    }

private:
    std::vector<qo::TXmlNode> FNodes;
};

// One attribute of an element: name and value.
class TXmlAttributeNode : public IDispatchObject {
public:
    TXmlAttributeNode(qo::TXmlElement Element, QString Name)
        : FElement(std::move(Element)), FName(std::move(Name)) {}
    bool Invoke(const QString& Name, int Flags, TVarParams Args, Variant* Result) override {
        if (named(Name, "name") || named(Name, "nodeName") || named(Name, "baseName")) {
            if (Flags == DISPATCH_PROPERTYPUT)
                return false;
            if (Result)
                *Result = FName;
            return true;
        }
        if (named(Name, "value") || named(Name, "nodeValue") || named(Name, "text")) {
            if (Flags == DISPATCH_PROPERTYPUT)
                FElement.SetAttribute(FName, Args.back().AsString());
            else if (Result)
                *Result = FElement.GetAttribute(FName);
            return true;
        }
        return false;
    }

private:
    qo::TXmlElement FElement;
    QString FName;
};

class TXmlAttributeList : public IDispatchObject {
public:
    explicit TXmlAttributeList(qo::TXmlElement Element) : FElement(std::move(Element)) {}
    bool Invoke(const QString& Name, int Flags, TVarParams Args, Variant* Result) override {
        if (Flags == DISPATCH_PROPERTYPUT)
            return false;
        const std::vector<qo::TXmlAttribute> attributes = FElement.Attributes();
        Variant value;
        if (named(Name, "length") && Args.empty()) {
            value = qint32(attributes.size());
        } else if ((named(Name, "item") || Name == QLatin1String("[default]")) && Args.size() == 1) {
            const qint32 i = Args[0].AsInt32();
            value = i >= 0 && size_t(i) < attributes.size()
                        ? Variant(std::make_shared<TXmlAttributeNode>(FElement, attributes[size_t(i)].Name))
                        : Variant::Null();
        } else if (named(Name, "getNamedItem") && Args.size() == 1) {
            const QString name = Args[0].AsString();
            value = FElement.HasAttribute(name) ? Variant(std::make_shared<TXmlAttributeNode>(FElement, name))
                                                : Variant::Null();
        } else {
            return false;
        }
        if (Result)
            *Result = std::move(value);
        return true;
    }

private:
    qo::TXmlElement FElement;
};

// The node of a node argument: an XML node object or an accessor's element; anything else
// raises "Неверный параметр".
qo::TXmlNode nodeArgument(const Variant& Value) {
    if (Value.Kind() == plat::VariantKind::Object) {
        plat::IInterface* object = Value.ObjectValue().get();
        if (auto* node = dynamic_cast<TXmlDispatch*>(object)) {
            if (node->Document())
                return node->Document().AsNode();
            if (node->Node())
                return node->Node();
        }
        if (auto* accessor = dynamic_cast<IXMLAccessor*>(object)) {
            if (qo::TXmlElement element = accessor->GetXMLElement())
                return element;
        }
    }
    throw EParamError(SWrongXmlParam.toString());
}

// The node argument of the module's operations: an element, or a document for its root.
qo::TXmlNode elementOrDocumentArgument(const Variant& Value) {
    const qo::TXmlNode node = nodeArgument(Value);
    if (!node.IsElement() && node.NodeType() != qo::TXmlNodeType::Document)
        throw EParamError(SWrongXmlParam.toString());
    return node;
}

qo::TXmlElement elementArgument(const Variant& Value) {
    const qo::TXmlNode node = nodeArgument(Value);
    if (node.IsElement())
        return qo::TXmlElement(node);
    if (node.NodeType() == qo::TXmlNodeType::Document)
        return node.OwnerDocument().DocumentElement();
    throw EParamError(SWrongXmlParam.toString());
}

} // namespace

Variant XmlNodeValue(const qo::TXmlNode& Node) {
    if (!Node)
        return Variant::Null();
    return Variant(std::make_shared<TXmlDispatch>(Node));
}

TXmlDispatch::TXmlDispatch(qo::TXmlDocument Document)
    : FDocument(Document ? std::move(Document) : qo::TXmlDocument::New()), FNode(FDocument.AsNode()) {}

bool TXmlDispatch::Invoke(const QString& Name, int Flags, TVarParams Args, Variant* Result) {
    const qo::TXmlNode& node = FNode;
    const qo::TXmlElement element = node.IsElement() ? qo::TXmlElement(node) : qo::TXmlElement();
    const qo::TXmlDocument document = FDocument ? FDocument : node.OwnerDocument();
    Variant value;
    if (Flags == DISPATCH_PROPERTYPUT) {
        if (Args.empty())
            return false;
        const Variant& v = Args.back();
        if (named(Name, "text") || named(Name, "nodeValue"))
            node.SetText(v.AsString());
        else
            return false;
        return true;
    }
    const size_t n = Args.size();
    if ((named(Name, "nodeName") || named(Name, "tagName") || named(Name, "baseName")) && n == 0)
        value = node.NodeName();
    else if (named(Name, "nodeValue") && n == 0)
        value = node.NodeValue();
    else if (named(Name, "text") && n == 0)
        value = node.Text();
    else if (named(Name, "xml") && n == 0)
        value = FDocument ? FDocument.Xml() : node.Xml();
    else if (named(Name, "nodeType") && n == 0)
        value = qint32(node.NodeType());
    else if (named(Name, "documentElement") && n == 0)
        value = XmlNodeValue(document ? document.DocumentElement() : qo::TXmlElement());
    else if (named(Name, "ownerDocument") && n == 0)
        value = document ? Variant(std::make_shared<TXmlDispatch>(document)) : Variant::Null();
    else if (named(Name, "parentNode") && n == 0)
        value = XmlNodeValue(node.ParentNode());
    else if (named(Name, "firstChild") && n == 0)
        value = XmlNodeValue(node.FirstChild());
    else if (named(Name, "lastChild") && n == 0)
        value = XmlNodeValue(node.LastChild());
    else if (named(Name, "nextSibling") && n == 0)
        value = XmlNodeValue(node.NextSibling());
    else if (named(Name, "previousSibling") && n == 0)
        value = XmlNodeValue(node.PreviousSibling());
    else if (named(Name, "childNodes") && n == 0)
        value = Variant(std::make_shared<TXmlNodeList>(node.ChildNodes()));
    else if (named(Name, "hasChildNodes") && n == 0)
        value = node.HasChildNodes();
    else if (named(Name, "attributes") && n == 0 && element)
        value = Variant(std::make_shared<TXmlAttributeList>(element));
    else if (named(Name, "getAttribute") && n == 1 && element)
        value = attributeValue(element, Args[0].AsString(), false);
    else if (named(Name, "setAttribute") && n == 2 && element)
        element.SetAttribute(Args[0].AsString(), Args[1].AsString());
    else if (named(Name, "removeAttribute") && n == 1 && element)
        element.RemoveAttribute(Args[0].AsString());
    else if (named(Name, "selectSingleNode") && n == 1)
        value = XmlNodeValue(node.SelectSingleNode(Args[0].AsString()));
    else if (named(Name, "selectNodes") && n == 1)
        value = Variant(std::make_shared<TXmlNodeList>(node.SelectNodes(Args[0].AsString())));
    else if (named(Name, "createElement") && n == 1 && document)
        value = XmlNodeValue(document.CreateElement(Args[0].AsString()));
    else if (named(Name, "createTextNode") && n == 1 && document)
        value = XmlNodeValue(document.CreateTextNode(Args[0].AsString()));
    else if (named(Name, "appendChild") && n == 1)
        value = XmlNodeValue(node.AppendChild(nodeArgument(Args[0])));
    else if (named(Name, "removeChild") && n == 1)
        value = XmlNodeValue(node.RemoveChild(nodeArgument(Args[0])));
    else if (named(Name, "cloneNode") && n == 1)
        value = XmlNodeValue(node.CloneNode(Args[0].AsBoolean()));
    else if (named(Name, "loadXML") && n == 1 && FDocument) {
        // The document object takes the parsed content; a text that is no XML gives False.
        try {
            const qo::TXmlDocument loaded = qo::LoadFromXML(Args[0].AsString());
            FDocument.SetDocumentElement(
                qo::TXmlElement(FDocument.ImportNode(loaded.DocumentElement(), true)));
            value = true;
        } catch (const qo::EXMLDocError&) {
            value = false;
        }
    } else
        return false;
    if (Result)
        *Result = std::move(value);
    return true;
}

std::shared_ptr<IDispatchObject> CreateXmlDocumentObject() {
    return std::make_shared<TXmlDispatch>(qo::TXmlDocument());
}

// --- TXMLAccessor -----------------------------------------------------------------------

TXMLAccessor::TXMLAccessor(const qo::TXmlElement& Element, const IEnvironsPtr& Environs)
    : FXMLElement(Element), FEnvirons(Environs) {
    if (!Environs)
        return;
    TIdentArray idents;
    if (Element) {
        for (const qo::TXmlAttribute& a : Element.Attributes())
            idents.push_back(Constant(a.Name, a.Value));
    }
    // A later accessor on the same environment takes the module over.
    if (Environs->GetModule(QStringLiteral("NXML")))
        Environs->UnregisterModule(QStringLiteral("NXML"));
    Environs->RegisterModule(QStringLiteral("NXML"), idents);
    FModule = Environs->GetModule(QStringLiteral("NXML"));
}

TXMLAccessor::~TXMLAccessor() {
    if (const IEnvironsPtr environs = FEnvirons.lock()) {
        if (FModule && environs->GetModule(QStringLiteral("NXML")) == FModule)
            environs->UnregisterModule(QStringLiteral("NXML"));
    }
}

Variant TXMLAccessor::GetVariable(const QString& Name, TVarParams, bool& Found) {
    Found = true;
    return FXMLElement ? attributeValue(FXMLElement, Name, true) : Variant::Null();
}

bool TXMLAccessor::SetVariable(const QString& Name, TVarParams, const Variant& Value) {
    if (!FXMLElement)
        return false;
    const QString existing = attributeName(FXMLElement, Name);
    FXMLElement.SetAttribute(existing.isEmpty() ? Name : existing, plat::VarToStr(Value));
    return true;
}

// --- XMLUtils ---------------------------------------------------------------------------

void RegisterXMLUtilsModule(const IEnvironsPtr& Environs) {
    const TIdent idents[] = {
        Operation(QStringLiteral("GetFirstElement"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 2);
                      return XmlNodeValue(
                          qo::GetFirstElement(elementOrDocumentArgument(P[0]), P[1].AsString()));
                  }),
        Operation(QStringLiteral("GetNextElement"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return XmlNodeValue(qo::GetNextElement(elementOrDocumentArgument(P[0])));
                  }),
        Operation(QStringLiteral("GetAttribute"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 2);
                      return attributeValue(elementArgument(P[0]), P[1].AsString(), false);
                  }),
        Operation(QStringLiteral("ParseXML"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      return Variant(std::make_shared<TXmlDispatch>(qo::LoadFromXML(P[0].AsString())));
                  }),
        Operation(QStringLiteral("CreateElement"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      // An element of a document of its own, as its root.
                      const qo::TXmlDocument document = qo::TXmlDocument::New();
                      const qo::TXmlElement element = document.CreateElement(P[0].AsString());
                      document.SetDocumentElement(element);
                      return XmlNodeValue(element);
                  }),
        Operation(QStringLiteral("FormatXMLData"),
                  [](IEnvirons*, TVarParams P) {
                      CheckParamCount(P, 1);
                      if (P[0].Kind() == plat::VariantKind::Object)
                          return Variant(qo::FormatXMLData(elementOrDocumentArgument(P[0])));
                      return Variant(qo::FormatXMLData(P[0].AsString()));
                  }),
    };
    Environs->RegisterModule(QStringLiteral("XMLUtils"), idents);
}

} // namespace nux
