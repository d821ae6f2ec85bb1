#pragma once

// XML helpers of the runtime library that the core reads server replies and writes requests
// with, over the document model of XmlDom.h.

#include "qo_lib_rt/XmlDom.h"

#include <QString>

namespace qo {

// Raises EXMLDocError when the text is not well-formed XML.
TXmlDocument LoadFromXML(const QString& text);
// The first child element of node with that name; null when there is none.
TXmlElement GetFirstElement(const TXmlNode& node, const QString& name);
// The next sibling element of node, whatever its name; null after the last.
TXmlElement GetNextElement(const TXmlNode& node);
// The text of the CDATA section held by the child element childName of node; empty when
// there is no such child or it holds no CDATA section. A text that contained "]]>" is
// written as adjacent sections, so all the child's CDATA sections are read in order.
QString GetTextCDATA(const TXmlNode& node, const QString& childName);
// A detached element of doc, to be appended later.
TXmlElement CreateElement(const TXmlDocument& doc, const QString& name);
// A new element appended as the last child of parent.
TXmlElement CreateChildElement(const TXmlNode& parent, const QString& name);

// The XML laid out for reading: one node per line, indented by two blanks per level, lines
// joined by CR LF, no XML declaration and no line end after the last line. Attributes keep
// their order; CDATA sections are written verbatim. An element holding only text, CDATA and
// entity references stays on one line with its text as it is; where an element also holds
// elements, its text nodes go on lines of their own, trimmed, and blank ones are dropped.
QString FormatXMLData(const TXmlNode& node);
// The text is loaded first: a text that is not well-formed XML raises EXMLDocError.
QString FormatXMLData(const QString& xmlText);

} // namespace qo
