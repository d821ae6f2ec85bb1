#pragma once

// The XML document object model of the runtime library, over libxml2.
//
// Documents and node handles are values. A document shares ownership of the parsed tree;
// every node handle also holds a share of its document, so a handle stays valid however
// long it outlives the variable that held the document. Nodes are never freed while their
// document lives: a node that is created and never appended, or removed from the tree (an
// attribute removed from its element too), stays detached and is freed with the document.
//
// Texts go in and out as QString; libxml2 holds them as UTF-8. Parsing never touches the
// network and never expands entities: an entity reference stays a reference node and
// contributes nothing to the text of its element.
//
// Attribute nodes come only out of XPath selections: they have a name and a value (NodeValue,
// Text, SetText) and, as in the DOM, no parent, siblings or children.
//
// Handles behave like pointers: const applies to the handle, not to the node it names.
// Readers of a null handle return empty values; changing through a null handle, or a
// change the model forbids, raises plat::EOleSysError as the platform's DOM does.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace qo {

// A text that is not well-formed XML: libxml2's reason and the place where it stopped.
class EXMLDocError : public plat::Exception {
public:
    EXMLDocError(const QString& reason, int line, int column);

    const QString& Reason() const { return FReason; }
    int Line() const { return FLine; }
    int Column() const { return FColumn; }

    PLAT_EXCEPTION_BODY(EXMLDocError, plat::Exception)

private:
    QString FReason;
    int FLine = 0;
    int FColumn = 0;
};

enum class TXmlNodeType {
    Null,
    Element,
    Attribute,
    Text,
    CDATASection,
    EntityReference,
    ProcessingInstruction,
    Comment,
    Document,
    DocumentType,
    Other,
};

struct TXmlAttribute {
    QString Name;
    QString Value;

    friend bool operator==(const TXmlAttribute&, const TXmlAttribute&) = default;
};

struct TXmlLoadOptions {
    // Off by default, as in the DOM the system was written on: text nodes made only of
    // blanks between elements are dropped while parsing.
    bool PreserveWhiteSpace = false;
};

class TXmlDocument;
class TXmlElement;

namespace detail {
class TXmlDocumentData;
}

class TXmlNode {
public:
    TXmlNode() = default;

    bool IsNull() const { return FNode == nullptr; }
    explicit operator bool() const { return FNode != nullptr; }

    TXmlNodeType NodeType() const;
    bool IsElement() const { return NodeType() == TXmlNodeType::Element; }
    // "tag" for an element, the qualified name of an attribute, "#text", "#cdata-section", "#comment",
    // "#document", the target of a processing instruction, the entity's name of a reference.
    QString NodeName() const;
    // The content of a text, CDATA, comment or processing instruction node, the value of an
    // attribute; empty otherwise.
    QString NodeValue() const;
    // The text of the node and all its descendants (text and CDATA sections, in order).
    QString Text() const;
    // For an element: replaces its children by one text node. For a character node: its content;
    // for an attribute, its value.
    void SetText(const QString& text) const;
    // The markup of this node and its descendants, without an XML declaration.
    QString Xml() const;

    TXmlDocument OwnerDocument() const;
    TXmlNode ParentNode() const;
    TXmlNode FirstChild() const;
    TXmlNode LastChild() const;
    TXmlNode NextSibling() const;
    TXmlNode PreviousSibling() const;
    bool HasChildNodes() const;
    std::vector<TXmlNode> ChildNodes() const;
    TXmlElement FirstChildElement() const;
    TXmlElement FirstChildElement(const QString& name) const;
    TXmlElement NextSiblingElement() const;
    TXmlElement NextSiblingElement(const QString& name) const;
    // True when the node is not reachable from its document node.
    bool IsDetached() const;

    // Both take a node of the same document; a node that sits elsewhere in the tree is
    // moved. They return the node inserted.
    TXmlNode AppendChild(const TXmlNode& child) const;
    TXmlNode InsertBefore(const TXmlNode& child, const TXmlNode& refChild) const;
    // The removed node stays usable, detached, and can be appended again.
    TXmlNode RemoveChild(const TXmlNode& child) const;
    TXmlNode ReplaceChild(const TXmlNode& newChild, const TXmlNode& oldChild) const;
    // A detached copy in the same document.
    TXmlNode CloneNode(bool deep) const;

    // XPath 1.0 with this node as the context node; prefixes declared in scope of the node may
    // be used. An absolute path addresses the owner document, also from a detached node.
    // Nodes come in document order. An expression that does not compile raises
    // EOleSysError; so does one whose result is not a node set (a number, a text).
    std::vector<TXmlNode> SelectNodes(const QString& xpath) const;
    // The first node of SelectNodes; null when nothing matches.
    TXmlNode SelectSingleNode(const QString& xpath) const;

    friend bool operator==(const TXmlNode& a, const TXmlNode& b) { return a.FNode == b.FNode; }

    // The libxml2 node, for extensions of this model; it lives as long as the document.
    _xmlNode* Handle() const { return FNode; }

protected:
    TXmlNode(std::shared_ptr<detail::TXmlDocumentData> doc, _xmlNode* node);

    std::shared_ptr<detail::TXmlDocumentData> FDoc;
    _xmlNode* FNode = nullptr;

    friend class TXmlDocument;
    friend class TXmlElement;
};

class TXmlElement : public TXmlNode {
public:
    TXmlElement() = default;
    // A null element when the node is not an element.
    explicit TXmlElement(const TXmlNode& node);

    QString TagName() const { return NodeName(); }

    // Attributes keep their document order; a new one goes last, a changed one keeps its
    // place. Names are qualified names ("p:name"); namespace declarations read as the
    // attributes "xmlns" and "xmlns:p" and come first.
    QString GetAttribute(const QString& name) const; // empty when absent
    bool HasAttribute(const QString& name) const;
    void SetAttribute(const QString& name, const QString& value) const;
    void RemoveAttribute(const QString& name) const;
    std::vector<TXmlAttribute> Attributes() const;

    // A deep, detached copy in the same document.
    TXmlElement Clone() const;

private:
    TXmlElement(std::shared_ptr<detail::TXmlDocumentData> doc, _xmlNode* node)
        : TXmlNode(std::move(doc), node) {}

    friend class TXmlDocument;
    friend class TXmlNode;
};

class TXmlDocument {
public:
    // A null document; New() or Load() make real ones.
    TXmlDocument() = default;

    static TXmlDocument New();
    // Raises EXMLDocError when the text is not well-formed. The encoding named in the
    // text's declaration is ignored: the text is already decoded.
    static TXmlDocument Load(const QString& text, const TXmlLoadOptions& options = {});
    // Bytes as they came from a file or the wire, decoded by their BOM or declaration
    // (UTF-8 when neither says otherwise).
    static TXmlDocument LoadBytes(const QByteArray& bytes, const TXmlLoadOptions& options = {});

    bool IsNull() const { return FData == nullptr; }
    explicit operator bool() const { return FData != nullptr; }

    TXmlElement DocumentElement() const;
    // Replaces the document element (the old one stays detached) or sets the first.
    void SetDocumentElement(const TXmlElement& element) const;
    // The document node itself, to walk or change the top level.
    TXmlNode AsNode() const;
    std::vector<TXmlNode> ChildNodes() const { return AsNode().ChildNodes(); }
    TXmlNode AppendChild(const TXmlNode& child) const { return AsNode().AppendChild(child); }

    // New nodes are detached until appended somewhere.
    TXmlElement CreateElement(const QString& name) const;
    TXmlNode CreateTextNode(const QString& text) const;
    TXmlNode CreateCDATASection(const QString& text) const;
    TXmlNode CreateComment(const QString& text) const;
    // A detached copy of a node of any document, owned by this one.
    TXmlNode ImportNode(const TXmlNode& node, bool deep) const;

    // The top-level nodes, each followed by CR LF, without an XML declaration.
    QString Xml() const;
    // The whole document as UTF-8 with its declaration, for files and the wire.
    QByteArray ToUtf8() const;

    friend bool operator==(const TXmlDocument& a, const TXmlDocument& b) { return a.FData == b.FData; }

    _xmlDoc* Handle() const;

private:
    explicit TXmlDocument(std::shared_ptr<detail::TXmlDocumentData> data) : FData(std::move(data)) {}
    static TXmlDocument Parse(const QByteArray& bytes, bool decoded, const TXmlLoadOptions& options);

    std::shared_ptr<detail::TXmlDocumentData> FData;

    friend class TXmlNode;
};

} // namespace qo
