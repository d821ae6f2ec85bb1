#pragma once

// XML services of the runtime library that the data engine, the server client and the dialogs
// use on top of the document model of XmlDom.h: document and node helpers (XMLPr), readers
// of server answers by text search (XMLResponsePr), and the store of a value in an element in
// one of three forms (GetXMLValue / SetXMLValue).

#include "platform/Variant.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>

#include <initializer_list>
#include <vector>

namespace qo {

// How a value is kept in an element under its XML name.
//
// The ordinals are persisted: form definitions keep a field's XMLStoreType, and a new field
// has 0. Never reorder or renumber the members; add new ones at the end.
enum TXMLStoreType : quint8 {
    xstAttribute = 0, // the attribute name="value"
    xstElement = 1,   // the text of the child element <name>value</name>
    xstCData = 2,     // the one CDATA section of the child element <name><![CDATA[value]]></name>
};

inline constexpr int XMLStoreTypeCount = 3;
// "xstAttribute", "xstElement", "xstCData"; raises EArgumentOutOfRangeException for an ordinal
// that is not a member.
QString XMLStoreTypeName(TXMLStoreType storeType);
// The member of a name (letter case ignored); false when there is none.
bool XMLStoreTypeFromName(const QString& name, TXMLStoreType& storeType);

// The child nodes of a node as they were when taken, in document order, so that the loop
// body may remove or move the node it is given.
class TXmlNodeList {
public:
    // The platform's enumerator: MoveNext before the first Current.
    class TEnumerator {
    public:
        explicit TEnumerator(const TXmlNodeList& list) : FList(&list) {}
        bool MoveNext() { return ++FIndex < FList->Count(); }
        const TXmlNode& Current() const { return FList->Item(FIndex); }

    private:
        const TXmlNodeList* FList;
        int FIndex = -1;
    };

    TXmlNodeList() = default;
    explicit TXmlNodeList(std::vector<TXmlNode> nodes) : FNodes(std::move(nodes)) {}

    int Count() const { return int(FNodes.size()); }
    // Raises EListError for an index out of range.
    const TXmlNode& Item(int index) const;
    TEnumerator GetEnumerator() const { return TEnumerator(*this); }

    std::vector<TXmlNode>::const_iterator begin() const { return FNodes.begin(); }
    std::vector<TXmlNode>::const_iterator end() const { return FNodes.end(); }

private:
    std::vector<TXmlNode> FNodes;
};

// Document and node helpers. Readers given a null node or a node that is not an element
// return what they return for a missing name.
struct XMLPr {
    // Raises EXMLDocError when the text is not well-formed XML (an empty text included).
    static TXmlDocument Load(const QString& text);
    // An empty document, or one whose document element is a new element rootName.
    static TXmlDocument NewDoc(const QString& rootName = QString());

    // The first element named name (letter case counts) among the node itself and its
    // descendants, in document order; null when there is none. A document is searched whole.
    static TXmlElement FindNode(const TXmlNode& node, const QString& name);
    static TXmlElement FindNode(const TXmlDocument& doc, const QString& name);

    // The attribute's text; empty (GetAttrDef: the default) when the attribute is missing. An
    // attribute that is present but empty gives the empty text in both.
    static QString GetAttr(const TXmlNode& node, const QString& name);
    static QString GetAttrDef(const TXmlNode& node, const QString& name, const QString& defaultValue);

    // The text of the CDATA sections of the first child element name; empty when there is no
    // such child or it holds none.
    static QString GetCData(const TXmlNode& node, const QString& name);
    // Makes the first child element name (appended when there is none) hold exactly one CDATA
    // section with the value; whatever it held before is removed. Returns that child.
    static TXmlElement SetCData(const TXmlNode& node, const QString& name, const QString& value);

    static TXmlNodeList GetChildNodes(const TXmlNode& node);
};

// Readers of an answer text that work by text search, without parsing: an answer that is
// not well-formed, or is cut short, still gives what it holds up to the damage. Only the
// attributes written in tags count as marks: text, CDATA sections, comments and the XML
// declaration are passed over, so row data can never pass for a mark. Names are compared
// with letter case, and only as whole names (rowCount does not match xrowCount="1").
struct XMLResponsePr {
    // The value of the first name="value" (or name='value', blanks allowed around "=") in a
    // tag; the five predefined entities and character references in it are decoded. Returns
    // false, leaving value unchanged, when the answer has no such mark.
    static bool TryExtractVal(const QString& response, const QString& name, QString& value);
    // As TryExtractVal; the empty text when the mark is missing.
    static QString ExtractVal(const QString& response, const QString& name);
    // The value read by StrToInt; defaultValue when the mark is missing. A value that is not a
    // 32-bit integer raises EConvertError: a damaged count is never taken for a number.
    static int ExtractInt(const QString& response, const QString& name, int defaultValue = 0);
    // The content, verbatim, of the CDATA sections of the first element elementName, up to its
    // end tag (or to the end of the answer when the end tag is missing); the empty text when
    // there is no such element or it holds no CDATA section.
    static QString ExtractCData(const QString& response, const QString& elementName);
};

// The marks and CDATA contents of one answer, read in one pass over it: what XMLResponsePr gives
// name by name, for an answer that many marks and large sections are read from. The response
// must outlive the reader and what it returns as views.
class TXMLResponseReader {
public:
    TXMLResponseReader(const QString& response, std::initializer_list<QStringView> names,
                       std::initializer_list<QStringView> elements);

    // As XMLResponsePr's; name must be one of the names given.
    bool TryExtractVal(QStringView name, QString& value) const;
    QString ExtractVal(QStringView name) const;
    int ExtractInt(QStringView name, int defaultValue = 0) const;
    // The content of the element's CDATA sections, as XMLResponsePr::ExtractCData: a view into
    // the response when it is one section, else into storage, which gets the sections joined.
    QStringView ExtractCData(QStringView elementName, QString& storage) const;

private:
    struct TMark {
        QStringView Name;
        bool Found = false;
        QStringView Value; // as written
    };
    struct TElement {
        QStringView Name;
        int State = 0; // 0: not met, 1: inside, 2: closed
        std::vector<QStringView> Sections;
    };
    const TMark& mark(QStringView name) const;

    std::vector<TMark> FMarks;
    std::vector<TElement> FElements;
};

// Both raise EArgumentOutOfRangeException for a store type that is not a member.
//
// The value kept under name in the element in the given form: a String value, the empty text
// when present but empty. When the attribute or child element is missing: Null when
// nullIfAbsent is set, else the empty text. An xstCData child without a CDATA section reads
// as the empty text.
plat::Variant GetXMLValue(const TXmlElement& element, const QString& name, TXMLStoreType storeType,
                          bool nullIfAbsent);
// Writes the value under name in the given form, replacing what was there: the attribute;
// the first child element name made to hold one text node (none for an empty value); or that
// child made to hold one CDATA section (see XMLPr::SetCData). A missing child is appended.
void SetXMLValue(const TXmlElement& element, const QString& name, const QString& value,
                 TXMLStoreType storeType);

} // namespace qo
