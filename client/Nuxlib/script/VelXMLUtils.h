#pragma once

// XML for scripts: XML nodes as late-bound objects with the members of the usual XML object
// model, an element shown as a variable list of its attributes (TXMLAccessor), and the module
// "XMLUtils".

#include "script/MainConst.h"

#include "qo_lib_rt/XmlDom.h"

namespace nux {

inline constexpr QStringView SWrongXmlParam = u"Неверный параметр";

// A node (or a document) as a script value. Members, matched without letter case: nodeName,
// tagName, nodeValue, text, xml, nodeType, documentElement, ownerDocument, parentNode,
// firstChild, lastChild, nextSibling, previousSibling, childNodes, attributes, length, item(i),
// getAttribute, setAttribute, removeAttribute, hasChildNodes, selectSingleNode, selectNodes,
// createElement, createTextNode, appendChild, removeChild, cloneNode, loadXML; an absent node
// reads as Null.
class TXmlDispatch : public IDispatchObject {
public:
    explicit TXmlDispatch(qo::TXmlNode Node) : FNode(std::move(Node)) {}
    // A document: a new empty one when Document is null.
    explicit TXmlDispatch(qo::TXmlDocument Document);
    bool Invoke(const QString& Name, int Flags, TVarParams Args, plat::Variant* Result) override;
    const qo::TXmlNode& Node() const { return FNode; }
    // The document itself, for a document object; null for other nodes.
    const qo::TXmlDocument& Document() const { return FDocument; }

private:
    qo::TXmlDocument FDocument;
    qo::TXmlNode FNode;
};

// The node as a script value; Null for a null node.
plat::Variant XmlNodeValue(const qo::TXmlNode& Node);

class IXMLAccessor : public virtual plat::IInterface {
public:
    virtual qo::TXmlElement GetXMLElement() = 0;
};

// The attributes of an element as variables: every name is found, a missing attribute reads as
// Null, and assignments set the attribute. While it lives, its environment has the module "NXML"
// with the attributes as they were when it was made.
class TXMLAccessor : public IVarList, public IXMLAccessor {
public:
    TXMLAccessor(const qo::TXmlElement& Element, const IEnvironsPtr& Environs);
    ~TXMLAccessor() override;
    bool SetVariable(const QString& Name, TVarParams Params, const plat::Variant& Value) override;
    plat::Variant GetVariable(const QString& Name, TVarParams Params, bool& Found) override;
    qo::TXmlElement GetXMLElement() override { return FXMLElement; }

private:
    qo::TXmlElement FXMLElement;
    std::weak_ptr<IEnvirons> FEnvirons;
    IVarListPtr FModule; // the NXML this accessor registered
};

// GetFirstElement, GetNextElement, GetAttribute, ParseXML, CreateElement, FormatXMLData.
void RegisterXMLUtilsModule(const IEnvironsPtr& Environs);

// A new XML document as an automation object.
std::shared_ptr<IDispatchObject> CreateXmlDocumentObject();

} // namespace nux
