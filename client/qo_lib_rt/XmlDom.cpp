/*
 * Wraps a libxml2 tree in light handles. A node handle holds a raw node pointer and shares
 * ownership of a TXmlDocumentData, which keeps the tree alive while any handle into it exists. New
 * and the load functions create that data; the Create methods and ImportNode make nodes that start
 * in its list of detached nodes. Inserting a node takes it off the list and removing it puts it
 * back, so that handles to removed nodes stay usable until the data frees everything together.
 * Misuse of the model throws EOleSysError, a failed parse EXMLDocError.
 */
#include "qo_lib_rt/XmlDom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <unordered_set>

namespace qo {

namespace {

// Errors of the object model come as the platform's COM errors, with the generic failure code.
constexpr qint32 E_FAIL_CODE = qint32(0x80004005);

constexpr QStringView SXmlParseError = u"%s (line %d, column %d)";
constexpr QStringView SXmlEmptyDocument = u"The document is empty";
constexpr QStringView SXmlNullNode = u"The XML node is not assigned";
constexpr QStringView SXmlForeignNode = u"The XML node belongs to another document";
constexpr QStringView SXmlHierarchy = u"The XML node cannot be inserted at this place";
constexpr QStringView SXmlNotAChild = u"The XML node is not a child of this node";
constexpr QStringView SXmlNoChildren = u"This XML node cannot have children";
constexpr QStringView SXmlOneRoot = u"Only one top level element is allowed in an XML document";
constexpr QStringView SXmlInvalidName = u"'%s' is not a valid XML name";
constexpr QStringView SXmlNamespaceDeclaration = u"The namespace declaration '%s' cannot be changed";
constexpr QStringView SXmlCannotClone = u"This XML node cannot be copied";
constexpr QStringView SXmlXPathInvalid = u"Invalid XPath expression '%s': %s";
constexpr QStringView SXmlXPathNotNodeSet = u"The XPath expression '%s' does not select nodes";

[[noreturn]] void fail(QStringView text) {
    throw plat::EOleSysError(text.toString(), E_FAIL_CODE);
}
[[noreturn]] void fail(QStringView format, const QString& argument) {
    throw plat::EOleSysError(plat::Format(format, {argument}), E_FAIL_CODE);
}

void ensureParserInitialised() {
    // A local static is initialised exactly once, even when several threads arrive together, so
    // xmlInitParser runs a single time from here.
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

// The result points into the byte array and is valid only as long as that lives. A temporary
// passed in a call, as in CreateElement, lasts until the call's full expression ends.
const xmlChar* xml(const QByteArray& utf8) {
    return reinterpret_cast<const xmlChar*>(utf8.constData());
}
QString fromXml(const xmlChar* text) {
    return QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// libxml2 keeps the local name and the namespace apart, so the written form has to be put
// together: prefix "a" and name "id" give "a:id". A default namespace has no prefix and adds
// nothing.
QByteArray qualifiedName(const xmlNs* ns, const xmlChar* name) {
    QByteArray result;
    if (ns && ns->prefix) {
        result = reinterpret_cast<const char*>(ns->prefix);
        result += ':';
    }
    result += reinterpret_cast<const char*>(name);
    return result;
}

bool isAttribute(const xmlNode* node) {
    return node->type == XML_ATTRIBUTE_NODE;
}
// xmlAttr shares xmlNode's leading members up to `ns`; nothing past them is read through the
// node pointer of an attribute.
xmlAttr* asAttribute(xmlNode* node) {
    return reinterpret_cast<xmlAttr*>(node);
}

// libxml2 gives attributes child nodes as well, but the model does not show them: navigation and
// insertion treat an attribute as childless.
bool hasChildList(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

// These types keep their text in the node's own content member, not in child nodes.
bool isCharacterNode(const xmlNode* node) {
    switch (node->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    default:
        return false;
    }
}

// Entity references are skipped: their content is never expanded.
void collectText(const xmlNode* first, QByteArray& out) {
    for (const xmlNode* node = first; node; node = node->next) {
        // Comments and processing instructions match neither test and add nothing. The recursion
        // keeps document order: <a>x<b>y</b>z</a> gives "xyz".
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            out += reinterpret_cast<const char*>(node->content);
        else if (hasChildList(node))
            collectText(node->children, out);
    }
}

QByteArray serialise(xmlNode* node) {
    xmlBufferPtr buffer = xmlBufferCreate();
    // Naming the encoding keeps non-ASCII text as it is instead of character references.
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL | XML_SAVE_AS_XML);
    xmlSaveTree(save, node);
    // Closing the save context flushes its output, so the buffer may be read only after this.
    xmlSaveClose(save);
    QByteArray result(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    xmlBufferFree(buffer);
    return result;
}

// libxml2 keeps namespace declarations in nsDef, apart from the attributes, hence a search of
// their own. The name must have passed isNamespaceDeclaration; cutting its first six characters,
// "xmlns:", leaves the prefix.
xmlNs* findNamespaceDeclaration(xmlNode* element, const QByteArray& name) {
    const bool isDefault = name == "xmlns";
    const QByteArray prefix = isDefault ? QByteArray() : name.mid(6);
    for (xmlNs* ns = element->nsDef; ns; ns = ns->next) {
        if (isDefault ? ns->prefix == nullptr
                      : (ns->prefix && prefix == reinterpret_cast<const char*>(ns->prefix)))
            return ns;
    }
    return nullptr;
}

bool isNamespaceDeclaration(const QByteArray& name) {
    return name == "xmlns" || name.startsWith("xmlns:");
}

// Compares the name as written, prefix included, so "a:id" and "id" are different attributes
// whatever namespace the prefix stands for.
xmlAttr* findAttribute(xmlNode* element, const QByteArray& name) {
    for (xmlAttr* attr = element->properties; attr; attr = attr->next)
        if (qualifiedName(attr->ns, attr->name) == name)
            return attr;
    return nullptr;
}

void validateName(const QString& name) {
    const QByteArray utf8 = name.toUtf8();
    // xmlValidateName returns 0 for a valid name, and its second argument 0 allows no blanks
    // around it. A colon passes, as XML's rule for names permits it.
    if (utf8.isEmpty() || xmlValidateName(xml(utf8), 0) != 0)
        fail(SXmlInvalidName, name);
}

// libxml2 reports a failed allocation by returning null. Wrapping the call here turns that into an
// exception before the pointer is used.
template <typename T> T* created(T* node) {
    if (!node)
        throw plat::EOutOfMemory(QStringLiteral("Out of memory"));
    return node;
}

// libxml2's own linking merges adjacent text nodes and frees one of them, which would leave a
// handle dangling; this one only links.
void linkBefore(xmlNode* parent, xmlNode* child, xmlNode* ref) {
    // The child must already be unlinked, because its former neighbours are not touched here. A
    // null ref makes it the last child.
    child->parent = parent;
    if (!ref) {
        child->prev = parent->last;
        child->next = nullptr;
        if (parent->last)
            parent->last->next = child;
        else
            parent->children = child;
        parent->last = child;
        return;
    }
    child->next = ref;
    // ref->prev has to be read, and its node relinked, before the last statement overwrites it.
    child->prev = ref->prev;
    if (ref->prev)
        ref->prev->next = child;
    else
        parent->children = child;
    ref->prev = child;
}

} // namespace

EXMLDocError::EXMLDocError(const QString& reason, int line, int column)
    : plat::Exception(plat::Format(SXmlParseError, {reason, line, column})), FReason(reason), FLine(line),
      FColumn(column) {}

namespace detail {

class TXmlDocumentData {
public:
    // Takes ownership of doc. The encoding is a heap copy because xmlFreeDoc frees that string.
    explicit TXmlDocumentData(xmlDocPtr doc) : FDoc(doc) {
        // Without a document encoding libxml2 writes non-ASCII attribute values as character
        // references, whatever encoding the output is given.
        if (!doc->encoding)
            doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    }
    ~TXmlDocumentData() {
        // A node with a parent is freed along with it, so it is skipped here. The detached
        // subtrees go before the document, because xmlFreeNode consults the dictionary of the
        // document to see which strings it may free.
        for (xmlNode* node : FDetached)
            if (!node->parent)
                xmlFreeNode(node);
        xmlFreeDoc(FDoc);
    }
    // A copy would free the same tree a second time.
    TXmlDocumentData(const TXmlDocumentData&) = delete;
    TXmlDocumentData& operator=(const TXmlDocumentData&) = delete;

    xmlDocPtr Doc() const { return FDoc; }
    // xmlDoc starts with the same members as xmlNode, from type to the sibling links, so tree
    // walks can treat the document as the topmost node.
    xmlNode* DocNode() const { return reinterpret_cast<xmlNode*>(FDoc); }

    // Every node without a parent is listed here until it is linked again, so that the
    // document frees exactly the subtrees that are not in its tree.
    void Detach(xmlNode* node) { FDetached.insert(node); }
    void Attach(xmlNode* node) { FDetached.erase(node); }

private:
    xmlDocPtr FDoc;
    std::unordered_set<xmlNode*> FDetached;
};

} // namespace detail

using detail::TXmlDocumentData;

namespace {

void requireNode(const xmlNode* node) {
    if (!node)
        fail(SXmlNullNode);
}

// Attributes, documents and document types fall to the default: they can be neither inserted as
// children nor copied by ImportNode, which uses the same test.
bool isInsertable(const xmlNode* node) {
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_ENTITY_REF_NODE:
    case XML_PI_NODE:
    case XML_COMMENT_NODE:
        return true;
    default:
        return false;
    }
}

// The checks of the model; `replaced` is a node about to leave parent, which frees the place
// of the document element.
void checkInsert(const xmlNode* parent, const xmlNode* child, const xmlNode* ref, const xmlNode* replaced) {
    if (!hasChildList(parent))
        fail(SXmlNoChildren);
    if (!isInsertable(child))
        fail(SXmlHierarchy);
    if (ref && ref->parent != parent)
        fail(SXmlNotAChild);
    // Walks from parent up to the top. Putting a node into itself or into one of its descendants
    // would cut a closed loop out of the tree.
    for (const xmlNode* p = parent; p; p = p->parent)
        if (p == child)
            fail(SXmlHierarchy);
    if (parent->type == XML_DOCUMENT_NODE) {
        // Next to its single element, a document takes only comments and processing instructions.
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE ||
            child->type == XML_ENTITY_REF_NODE)
            fail(SXmlHierarchy);
        // Leaving out child lets the root element move among the top-level nodes; leaving out
        // replaced lets ReplaceChild swap it for another element.
        if (child->type == XML_ELEMENT_NODE)
            for (const xmlNode* top = parent->children; top; top = top->next)
                if (top->type == XML_ELEMENT_NODE && top != child && top != replaced)
                    fail(SXmlOneRoot);
    }
}

void insertChecked(TXmlDocumentData& data, xmlNode* parent, xmlNode* child, xmlNode* ref) {
    // Relies on checkInsert having passed. A node without a parent stands in the detached list and
    // has to leave it; otherwise the destructor could look at a node already freed with its new
    // parent.
    const bool moved = child->parent != nullptr;
    if (moved)
        xmlUnlinkNode(child);
    else
        data.Attach(child);
    linkBefore(parent, child, ref);
    // A moved element may use namespaces declared above its old place.
    if (moved && child->type == XML_ELEMENT_NODE)
        xmlReconciliateNs(data.Doc(), child);
}

void detach(TXmlDocumentData& data, xmlNode* child) {
    // Unlinking comes first, since the list is for nodes without a parent. The namespace step then
    // gives a removed element its own copies of declarations it had used from its former
    // ancestors.
    xmlUnlinkNode(child);
    data.Detach(child);
    if (child->type == XML_ELEMENT_NODE)
        xmlReconciliateNs(data.Doc(), child);
}

} // namespace

// --- TXmlNode ---------------------------------------------------------------------------

TXmlNode::TXmlNode(std::shared_ptr<detail::TXmlDocumentData> doc, _xmlNode* node)
    : FDoc(node ? std::move(doc) : nullptr), FNode(node) {}

TXmlNodeType TXmlNode::NodeType() const {
    if (!FNode)
        return TXmlNodeType::Null;
    switch (FNode->type) {
    case XML_ELEMENT_NODE:
        return TXmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return TXmlNodeType::Attribute;
    case XML_TEXT_NODE:
        return TXmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return TXmlNodeType::CDATASection;
    case XML_ENTITY_REF_NODE:
        return TXmlNodeType::EntityReference;
    case XML_PI_NODE:
        return TXmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return TXmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
        return TXmlNodeType::Document;
    case XML_DTD_NODE:
        return TXmlNodeType::DocumentType;
    default:
        return TXmlNodeType::Other;
    }
}

QString TXmlNode::NodeName() const {
    // A null handle reads as empty here, whereas SetText, the tree-changing methods and
    // SelectNodes throw on one.
    if (!FNode)
        return {};
    switch (FNode->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        return QString::fromUtf8(qualifiedName(FNode->ns, FNode->name));
    case XML_TEXT_NODE:
        return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE:
        return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE:
        return QStringLiteral("#comment");
    case XML_DOCUMENT_NODE:
        return QStringLiteral("#document");
    default:
        // This is the target of a processing instruction, the name of an entity reference or the
        // name of a document type.
        return FNode->name ? fromXml(FNode->name) : QString();
    }
}

QString TXmlNode::NodeValue() const {
    if (!FNode)
        return {};
    if (isAttribute(FNode)) {
        QByteArray value;
        collectText(asAttribute(FNode)->children, value);
        return QString::fromUtf8(value);
    }
    // Elements and documents have no value of their own; their text comes from Text().
    if (!isCharacterNode(FNode) || !FNode->content)
        return {};
    return fromXml(FNode->content);
}

QString TXmlNode::Text() const {
    if (!FNode)
        return {};
    if (isCharacterNode(FNode) || isAttribute(FNode))
        return NodeValue();
    // Joins the text of all descendants: <a>x<!--c-->y</a> gives "xy". Other node types leave it
    // empty.
    QByteArray text;
    if (hasChildList(FNode))
        collectText(FNode->children, text);
    return QString::fromUtf8(text);
}

void TXmlNode::SetText(const QString& text) const {
    requireNode(FNode);
    const QByteArray utf8 = text.toUtf8();
    if (isCharacterNode(FNode)) {
        // For these types libxml2 stores a copy of the text as it stands, without looking for
        // entity references.
        xmlNodeSetContent(FNode, xml(utf8));
        return;
    }
    if (isAttribute(FNode)) {
        // xmlNodeSetContent would read entity references out of the value.
        xmlAttr* attr = asAttribute(FNode);
        xmlFreeNodeList(attr->children);
        // The pointers are cleared before the new node is made, so the attribute does not refer to
        // freed nodes if created throws.
        attr->children = attr->last = nullptr;
        if (!utf8.isEmpty()) {
            xmlNode* text = created(xmlNewDocText(FDoc->Doc(), xml(utf8)));
            text->parent = FNode;
            attr->children = attr->last = text;
        }
        return;
    }
    if (FNode->type != XML_ELEMENT_NODE)
        fail(SXmlNoChildren);
    // The old children stay alive, detached, for handles that still name them.
    while (FNode->children)
        detach(*FDoc, FNode->children);
    // Empty text leaves the element without children. The new node is linked at once and therefore
    // never enters the detached list.
    if (!utf8.isEmpty())
        linkBefore(FNode, created(xmlNewDocText(FDoc->Doc(), xml(utf8))), nullptr);
}

QString TXmlNode::Xml() const {
    if (!FNode)
        return {};
    // The document has its own writer, which puts each top-level node on a line of its own.
    if (FNode->type == XML_DOCUMENT_NODE)
        return OwnerDocument().Xml();
    // libxml2 writes an attribute with the blank that separates it inside a tag.
    if (isAttribute(FNode))
        return QString::fromUtf8(serialise(FNode)).trimmed();
    return QString::fromUtf8(serialise(FNode));
}

TXmlDocument TXmlNode::OwnerDocument() const {
    return TXmlDocument(FDoc);
}

TXmlNode TXmlNode::ParentNode() const {
    // In libxml2 an attribute's parent is its element, but the model gives an attribute no parent.
    // The top of a detached subtree has none either.
    if (!FNode || !FNode->parent || isAttribute(FNode))
        return {};
    return TXmlNode(FDoc, FNode->parent);
}

TXmlNode TXmlNode::FirstChild() const {
    if (!FNode || !hasChildList(FNode))
        return {};
    // Without children the pointer is null, and the constructor then makes a null handle that also
    // lets go of the document.
    return TXmlNode(FDoc, FNode->children);
}

TXmlNode TXmlNode::LastChild() const {
    if (!FNode || !hasChildList(FNode))
        return {};
    return TXmlNode(FDoc, FNode->last);
}

TXmlNode TXmlNode::NextSibling() const {
    // An attribute's next pointer leads to the element's next attribute, which is not a sibling in
    // this model.
    if (!FNode || FNode->type == XML_DOCUMENT_NODE || isAttribute(FNode))
        return {};
    return TXmlNode(FDoc, FNode->next);
}

TXmlNode TXmlNode::PreviousSibling() const {
    if (!FNode || FNode->type == XML_DOCUMENT_NODE || isAttribute(FNode))
        return {};
    return TXmlNode(FDoc, FNode->prev);
}

bool TXmlNode::HasChildNodes() const {
    return FNode && hasChildList(FNode) && FNode->children;
}

std::vector<TXmlNode> TXmlNode::ChildNodes() const {
    std::vector<TXmlNode> result;
    // The vector is a snapshot, so a caller can move or remove the nodes while going through it;
    // following NextSibling from a removed node would end the walk.
    for (TXmlNode child = FirstChild(); child; child = child.NextSibling())
        result.push_back(child);
    return result;
}

TXmlElement TXmlNode::FirstChildElement() const {
    if (!FNode || !hasChildList(FNode))
        return {};
    for (xmlNode* child = FNode->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE)
            return TXmlElement(FDoc, child);
    return {};
}

TXmlElement TXmlNode::FirstChildElement(const QString& name) const {
    TXmlElement child = FirstChildElement();
    // The named search looks only behind its starting node, so the first child element has to be
    // tested here.
    if (child && child.TagName() != name)
        child = child.NextSiblingElement(name);
    return child;
}

TXmlElement TXmlNode::NextSiblingElement() const {
    if (!FNode || FNode->type == XML_DOCUMENT_NODE || isAttribute(FNode))
        return {};
    for (xmlNode* sibling = FNode->next; sibling; sibling = sibling->next)
        if (sibling->type == XML_ELEMENT_NODE)
            return TXmlElement(FDoc, sibling);
    return {};
}

TXmlElement TXmlNode::NextSiblingElement(const QString& name) const {
    TXmlElement sibling = NextSiblingElement();
    while (sibling && sibling.TagName() != name)
        sibling = sibling.NextSiblingElement();
    return sibling;
}

bool TXmlNode::IsDetached() const {
    if (!FNode)
        return false;
    // The walk starts at the node itself, so a document counts as attached. A node deep inside a
    // removed subtree counts as detached, although only the top of that subtree is in the
    // document's list.
    for (const xmlNode* node = FNode; node; node = node->parent)
        if (node->type == XML_DOCUMENT_NODE)
            return false;
    return true;
}

TXmlNode TXmlNode::AppendChild(const TXmlNode& child) const {
    return InsertBefore(child, TXmlNode());
}

TXmlNode TXmlNode::InsertBefore(const TXmlNode& child, const TXmlNode& refChild) const {
    requireNode(FNode);
    requireNode(child.FNode);
    // Handles into one document share one data object, so comparing the pointers is enough. Each
    // data object frees its own nodes; a node of another document has to come in through
    // ImportNode.
    if (child.FDoc != FDoc || (refChild.FNode && refChild.FDoc != FDoc))
        fail(SXmlForeignNode);
    checkInsert(FNode, child.FNode, refChild.FNode, nullptr);
    // Inserting a node before itself changes nothing. Without this test it would be unlinked and
    // then linked to itself.
    if (child.FNode != refChild.FNode)
        insertChecked(*FDoc, FNode, child.FNode, refChild.FNode);
    return child;
}

TXmlNode TXmlNode::RemoveChild(const TXmlNode& child) const {
    requireNode(FNode);
    requireNode(child.FNode);
    // An attribute's parent pointer is its element, so the parent test alone would let it through
    // as a child.
    if (child.FDoc != FDoc || child.FNode->parent != FNode || isAttribute(child.FNode))
        fail(SXmlNotAChild);
    detach(*FDoc, child.FNode);
    return child;
}

TXmlNode TXmlNode::ReplaceChild(const TXmlNode& newChild, const TXmlNode& oldChild) const {
    requireNode(FNode);
    requireNode(newChild.FNode);
    requireNode(oldChild.FNode);
    if (newChild.FDoc != FDoc || oldChild.FDoc != FDoc)
        fail(SXmlForeignNode);
    if (oldChild.FNode->parent != FNode || isAttribute(oldChild.FNode))
        fail(SXmlNotAChild);
    if (newChild.FNode == oldChild.FNode)
        return oldChild;
    // All checks come before the first change, so a refused replacement leaves the tree as it was.
    checkInsert(FNode, newChild.FNode, oldChild.FNode, oldChild.FNode);
    // The new node goes in while the old one is still linked, because the old one marks the place.
    insertChecked(*FDoc, FNode, newChild.FNode, oldChild.FNode);
    detach(*FDoc, oldChild.FNode);
    return oldChild;
}

TXmlNode TXmlNode::CloneNode(bool deep) const {
    requireNode(FNode);
    // The copy belongs to the same document and stays detached until it is inserted.
    return OwnerDocument().ImportNode(*this, deep);
}

namespace {

void keepFirstXPathError(void* userData, xmlErrorPtr error) {
    // userData is the error string that SelectNodes put into the context. Later messages of the
    // same evaluation are ignored.
    auto* message = static_cast<QString*>(userData);
    if (message->isEmpty() && error && error->message)
        *message = QString::fromUtf8(error->message).trimmed();
}

// The element whose namespace declarations are in scope at the context node.
xmlNode* scopeElement(xmlNode* node) {
    if (node->type == XML_DOCUMENT_NODE)
        return xmlDocGetRootElement(reinterpret_cast<xmlDoc*>(node));
    // From a text or attribute node this climbs to the enclosing element. The result is null for a
    // detached node outside any element, and SelectNodes then registers no prefixes.
    while (node && node->type != XML_ELEMENT_NODE)
        node = node->parent;
    return node;
}

} // namespace

std::vector<TXmlNode> TXmlNode::SelectNodes(const QString& xpath) const {
    requireNode(FNode);
    std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContextPtr)> context(
        created(xmlXPathNewContext(FDoc->Doc())), xmlXPathFreeContext);
    QString error;
    context->error = keepFirstXPathError;
    context->userData = &error;
    // Relative paths start at this node.
    context->node = FNode;
    if (xmlNode* scope = scopeElement(FNode)) {
        // The list is null when no declaration is in scope. Only the array is freed, since the
        // declarations themselves belong to the tree.
        if (xmlNs** list = xmlGetNsList(FDoc->Doc(), scope)) {
            // A default namespace is left out, because XPath 1.0 has none: an unprefixed name in
            // an expression selects only elements in no namespace.
            for (xmlNs** ns = list; *ns; ++ns)
                if ((*ns)->prefix)
                    xmlXPathRegisterNs(context.get(), (*ns)->prefix, (*ns)->href);
            xmlFree(list);
        }
    }
    const QByteArray expression = xpath.toUtf8();
    std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObjectPtr)> result(
        xmlXPathEvalExpression(xml(expression), context.get()), xmlXPathFreeObject);
    if (!result)
        throw plat::EOleSysError(plat::Format(SXmlXPathInvalid, {xpath, error}), E_FAIL_CODE);
    // A valid expression can yield something other than nodes; count(a), for example, gives a
    // number.
    if (result->type != XPATH_NODESET)
        fail(SXmlXPathNotNodeSet, xpath);
    std::vector<TXmlNode> nodes;
    // The set pointer may be null when nothing matched, which leaves the vector empty.
    if (const xmlNodeSet* set = result->nodesetval) {
        nodes.reserve(size_t(set->nodeNr));
        // Namespace nodes are copies that die with the result; the model has no handle for them.
        for (int i = 0; i < set->nodeNr; ++i)
            if (set->nodeTab[i]->type != XML_NAMESPACE_DECL)
                nodes.push_back(TXmlNode(FDoc, set->nodeTab[i]));
    }
    return nodes;
}

TXmlNode TXmlNode::SelectSingleNode(const QString& xpath) const {
    // The whole expression is evaluated and every match collected, even though one handle is
    // returned.
    const std::vector<TXmlNode> nodes = SelectNodes(xpath);
    return nodes.empty() ? TXmlNode() : nodes.front();
}

// --- TXmlElement ------------------------------------------------------------------------

TXmlElement::TXmlElement(const TXmlNode& node) : TXmlNode(node.IsElement() ? node : TXmlNode()) {}

QString TXmlElement::GetAttribute(const QString& name) const {
    if (!FNode)
        return {};
    const QByteArray utf8 = name.toUtf8();
    if (isNamespaceDeclaration(utf8)) {
        const xmlNs* ns = findNamespaceDeclaration(FNode, utf8);
        return ns && ns->href ? fromXml(ns->href) : QString();
    }
    const xmlAttr* attr = findAttribute(FNode, utf8);
    // A missing attribute and an empty one both read as empty text; HasAttribute tells them apart.
    if (!attr)
        return {};
    QByteArray value;
    collectText(attr->children, value);
    return QString::fromUtf8(value);
}

bool TXmlElement::HasAttribute(const QString& name) const {
    if (!FNode)
        return false;
    const QByteArray utf8 = name.toUtf8();
    if (isNamespaceDeclaration(utf8))
        return findNamespaceDeclaration(FNode, utf8) != nullptr;
    return findAttribute(FNode, utf8) != nullptr;
}

void TXmlElement::SetAttribute(const QString& name, const QString& value) const {
    requireNode(FNode);
    const QByteArray utf8Name = name.toUtf8();
    const QByteArray utf8Value = value.toUtf8();
    if (isNamespaceDeclaration(utf8Name)) {
        // A declaration can be added; changing one would move the names that use it.
        const xmlNs* ns = findNamespaceDeclaration(FNode, utf8Name);
        // Declaring a prefix again with the address it already has is accepted and changes
        // nothing; another address fails below.
        if (ns && utf8Value == reinterpret_cast<const char*>(ns->href))
            return;
        // For plain "xmlns" the rest is empty, and xmlNewNs takes a null prefix, not an empty one,
        // for the default namespace.
        const QByteArray prefix = utf8Name.mid(6);
        if (ns || !xmlNewNs(FNode, xml(utf8Value), prefix.isEmpty() ? nullptr : xml(prefix)))
            fail(SXmlNamespaceDeclaration, name);
        return;
    }
    if (xmlAttr* attr = findAttribute(FNode, utf8Name)) {
        // Passing the attribute's own namespace makes libxml2 change it in place, so a handle to
        // it stays valid and no second attribute appears.
        created(xmlSetNsProp(FNode, attr->ns, attr->name, xml(utf8Value)));
        return;
    }
    validateName(name);
    // A new name with a colon is stored whole, without a namespace. findAttribute still finds it,
    // because qualifiedName then returns it unchanged.
    created(xmlNewProp(FNode, xml(utf8Name), xml(utf8Value)));
}

void TXmlElement::RemoveAttribute(const QString& name) const {
    requireNode(FNode);
    const QByteArray utf8 = name.toUtf8();
    if (isNamespaceDeclaration(utf8)) {
        // Removing a declaration that is not there does nothing; an existing one is refused, as
        // names in the subtree may depend on it.
        if (findNamespaceDeclaration(FNode, utf8))
            fail(SXmlNamespaceDeclaration, name);
        return;
    }
    // Kept, detached, rather than freed: a selected attribute node may still name it.
    if (xmlAttr* attr = findAttribute(FNode, utf8)) {
        xmlNode* node = reinterpret_cast<xmlNode*>(attr);
        xmlUnlinkNode(node);
        FDoc->Detach(node);
    }
}

std::vector<TXmlAttribute> TXmlElement::Attributes() const {
    std::vector<TXmlAttribute> result;
    if (!FNode)
        return result;
    // Declarations and attributes sit in two separate lists, so they are joined here, declarations
    // first. The names have the form that GetAttribute expects.
    for (const xmlNs* ns = FNode->nsDef; ns; ns = ns->next) {
        const QString name =
            ns->prefix ? QStringLiteral("xmlns:") + fromXml(ns->prefix) : QStringLiteral("xmlns");
        result.push_back({name, ns->href ? fromXml(ns->href) : QString()});
    }
    for (const xmlAttr* attr = FNode->properties; attr; attr = attr->next) {
        QByteArray value;
        collectText(attr->children, value);
        result.push_back({QString::fromUtf8(qualifiedName(attr->ns, attr->name)), QString::fromUtf8(value)});
    }
    return result;
}

TXmlElement TXmlElement::Clone() const {
    requireNode(FNode);
    return TXmlElement(CloneNode(true));
}

// --- TXmlDocument -----------------------------------------------------------------------

TXmlDocument TXmlDocument::New() {
    ensureParserInitialised();
    return TXmlDocument(std::make_shared<TXmlDocumentData>(created(xmlNewDoc(BAD_CAST "1.0"))));
}

TXmlDocument TXmlDocument::Load(const QString& text, const TXmlLoadOptions& options) {
    return Parse(text.toUtf8(), true, options);
}

TXmlDocument TXmlDocument::LoadBytes(const QByteArray& bytes, const TXmlLoadOptions& options) {
    return Parse(bytes, false, options);
}

TXmlDocument TXmlDocument::Parse(const QByteArray& bytes, bool decoded, const TXmlLoadOptions& options) {
    ensureParserInitialised();
    std::unique_ptr<xmlParserCtxt, void (*)(xmlParserCtxtPtr)> parser(created(xmlNewParserCtxt()),
                                                                      xmlFreeParserCtxt);
    // No network, and deliberately neither NOENT nor DTDLOAD/DTDATTR: entities stay
    // unexpanded and no external subset or entity is ever read.
    int flags = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    if (!options.PreserveWhiteSpace)
        flags |= XML_PARSE_NOBLANKS;
    // A string was re-encoded as UTF-8 by Load, so an encoding named in its XML declaration no
    // longer applies and is ignored. For raw bytes the parser works it out from the byte order
    // mark or the declaration.
    if (decoded)
        flags |= XML_PARSE_IGNORE_ENC;
    // Empty input is not handed to the parser. No message is then recorded, and the error below
    // falls back to its own text.
    xmlDocPtr doc = bytes.isEmpty() ? nullptr
                                    : xmlCtxtReadMemory(parser.get(), bytes.constData(), int(bytes.size()),
                                                        nullptr, decoded ? "UTF-8" : nullptr, flags);
    if (!doc) {
        // The error belongs to the parser context, which is freed on leaving, so its text is
        // copied into a QString first. libxml2 puts the column into int2.
        const xmlError& error = parser->lastError;
        const QString reason = error.message ? QString::fromUtf8(error.message).trimmed() : QString();
        throw EXMLDocError(reason.isEmpty() ? SXmlEmptyDocument.toString() : reason, error.line, error.int2);
    }
    return TXmlDocument(std::make_shared<TXmlDocumentData>(doc));
}

TXmlElement TXmlDocument::DocumentElement() const {
    if (!FData)
        return {};
    // A document without a root element gives a null handle.
    return TXmlElement(FData, xmlDocGetRootElement(FData->Doc()));
}

void TXmlDocument::SetDocumentElement(const TXmlElement& element) const {
    // The former root stays alive as a detached node. Passing the current root again changes
    // nothing, because ReplaceChild returns early for the same node.
    if (const TXmlElement root = DocumentElement())
        AsNode().ReplaceChild(element, root);
    else
        AsNode().AppendChild(element);
}

TXmlNode TXmlDocument::AsNode() const {
    if (!FData)
        return {};
    return TXmlNode(FData, FData->DocNode());
}

TXmlElement TXmlDocument::CreateElement(const QString& name) const {
    if (!FData)
        fail(SXmlNullNode);
    validateName(name);
    xmlNode* node = created(xmlNewDocNode(FData->Doc(), nullptr, xml(name.toUtf8()), nullptr));
    // Listing the node at once gives it an owner, so it is freed with the document even if it is
    // never inserted.
    FData->Detach(node);
    return TXmlElement(FData, node);
}

TXmlNode TXmlDocument::CreateTextNode(const QString& text) const {
    if (!FData)
        fail(SXmlNullNode);
    xmlNode* node = created(xmlNewDocText(FData->Doc(), xml(text.toUtf8())));
    FData->Detach(node);
    return TXmlNode(FData, node);
}

TXmlNode TXmlDocument::CreateCDATASection(const QString& text) const {
    if (!FData)
        fail(SXmlNullNode);
    const QByteArray utf8 = text.toUtf8();
    xmlNode* node = created(xmlNewCDataBlock(FData->Doc(), xml(utf8), int(utf8.size())));
    FData->Detach(node);
    return TXmlNode(FData, node);
}

TXmlNode TXmlDocument::CreateComment(const QString& text) const {
    if (!FData)
        fail(SXmlNullNode);
    xmlNode* node = created(xmlNewDocComment(FData->Doc(), xml(text.toUtf8())));
    FData->Detach(node);
    return TXmlNode(FData, node);
}

TXmlNode TXmlDocument::ImportNode(const TXmlNode& node, bool deep) const {
    if (!FData)
        fail(SXmlNullNode);
    requireNode(node.FNode);
    // The source may belong to another document: the copy is made for this one and is then listed
    // as detached here.
    if (!isInsertable(node.FNode))
        fail(SXmlCannotClone);
    // 1 copies the subtree; 2 copies the element with its attributes and namespaces only.
    xmlNode* copy = created(xmlDocCopyNode(node.FNode, FData->Doc(), deep ? 1 : 2));
    FData->Detach(copy);
    return TXmlNode(FData, copy);
}

QString TXmlDocument::Xml() const {
    if (!FData)
        return {};
    QByteArray text;
    // Writes no XML declaration. Comments and processing instructions beside the root are
    // included, and a CR LF follows every node, the last one too.
    for (xmlNode* node = FData->Doc()->children; node; node = node->next) {
        text += serialise(node);
        text += "\r\n";
    }
    return QString::fromUtf8(text);
}

QByteArray TXmlDocument::ToUtf8() const {
    if (!FData)
        return {};
    xmlChar* memory = nullptr;
    int size = 0;
    // Unlike Xml(), this dump includes the XML declaration. libxml2 allocates the memory, so it is
    // copied and then released with xmlFree.
    xmlDocDumpMemoryEnc(FData->Doc(), &memory, &size, "UTF-8");
    QByteArray result(reinterpret_cast<const char*>(memory), size);
    xmlFree(memory);
    return result;
}

_xmlDoc* TXmlDocument::Handle() const {
    // Ownership stays with the shared data: the pointer is valid only while a document or node
    // handle keeps that alive.
    return FData ? FData->Doc() : nullptr;
}

} // namespace qo
