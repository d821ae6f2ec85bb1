/*
 * Reads and writes values in XML along two paths: helpers that work on the nodes of a loaded
 * document, and readers that search a raw answer text without building one. The raw path rests on
 * a scanner that hands out one tag or CDATA section per call, as views into the scanned text.
 * Single lookups start a new scan with each call, while the reader for many values scans once in
 * its constructor and then answers from what it gathered. Attribute values stay as written until
 * they are handed out, and only then are their references decoded.
 */
#include "qo_lib_rt/Nxmlutils.h"

#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "qo_lib_rt/Xmlutils.h"

#include <array>

namespace qo {

namespace {

constexpr QStringView SUnknownXMLStoreType = u"Unknown XML store type %d";

// Indexed by the ordinal of TXMLStoreType, so the order here must follow the enum.
constexpr std::array<QStringView, XMLStoreTypeCount> StoreTypeNames{u"xstAttribute", u"xstElement",
                                                                    u"xstCData"};

[[noreturn]] void unknownStoreType(TXMLStoreType storeType) {
    throw plat::EArgumentOutOfRangeException(SUnknownXMLStoreType, {int(storeType)});
}

// The enum's underlying type is an unsigned byte, so a cast number can hold 3 to 255 but nothing
// negative; the upper bound is the only test needed.
void checkStoreType(TXMLStoreType storeType) {
    if (int(storeType) >= XMLStoreTypeCount)
        unknownStoreType(storeType);
}

// --- text search in answers -------------------------------------------------------------

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Characters that end a name inside a tag, for answers that are not well-formed as much as
// for those that are.
bool endsName(QChar c) {
    return isBlank(c) || c == u'=' || c == u'>' || c == u'/' || c == u'<' || c == u'"' || c == u'\'';
}

// Decodes in a single pass and never looks again at what it has written: "&amp;lt;" gives '&' for
// the first five characters, then copies "lt;", so the result is the text "&lt;" and not '<'.
QString decodeReferences(QStringView text) {
    if (!text.contains(u'&'))
        return text.toString();
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype semicolon = text[i] == u'&' ? text.indexOf(u';', i + 1) : -1;
        if (semicolon < 0) {
            result += text[i++];
            continue;
        }
        const QStringView entity = text.sliced(i + 1, semicolon - i - 1);
        bool known = true;
        if (entity == u"lt")
            result += u'<';
        else if (entity == u"gt")
            result += u'>';
        else if (entity == u"amp")
            result += u'&';
        else if (entity == u"quot")
            result += u'"';
        else if (entity == u"apos")
            result += u'\'';
        else if (entity.startsWith(u'#')) {
            // For "&#x41;" the entity is "#x41": two characters are cut off and "41" is read in
            // base 16, giving 65, 'A'. A bare "#" or "#x" leaves no digits, so ok stays false.
            const bool hex = entity.size() > 1 && (entity[1] == u'x' || entity[1] == u'X');
            bool ok = false;
            const uint code = entity.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
            // Zero, numbers above the Unicode range and the surrogate range D800 to DFFF are not
            // characters; such a reference is kept as written.
            known = ok && code > 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
            if (known) {
                const char32_t character = code;
                result += QString::fromUcs4(&character, 1);
            }
        } else
            known = false;
        // After an unknown reference only the '&' is copied and reading resumes right behind it.
        // So "&foo;" comes out unchanged, and in "& &lt;" the second '&' is still met and decoded,
        // although the first one found the same semicolon.
        if (known)
            i = semicolon + 1;
        else
            result += text[i++];
    }
    return result;
}

// A forward-only reader of the tags and CDATA sections of an answer. Text, comments,
// processing instructions and declarations are passed over.
class TAnswerScanner {
public:
    enum class TKind { StartTag, EndTag, CData, End };

    // Both views point into the scanned text and are valid only as long as it is.
    struct TAttribute {
        QStringView Name;
        QStringView Value; // as written, references not decoded
    };

    struct TToken {
        // End is the default, so a token that Next returns unfilled tells the caller to stop.
        TKind Kind = TKind::End;
        QStringView Name;    // of a tag
        QStringView Content; // of a CDATA section
        bool SelfClosing = false;
        std::vector<TAttribute> Attributes;
    };

    // Keeps a view, not a copy: the text must outlive the scanner and the tokens taken from it.
    explicit TAnswerScanner(QStringView text) : FText(text) {}

    // Each call resumes at FPos and leaves it behind the token returned. Passed-over constructs
    // only move FPos and loop again, so the token is still empty when the next '<' is examined.
    TToken Next() {
        TToken token;
        while (FPos < FText.size()) {
            const qsizetype open = FText.indexOf(u'<', FPos);
            if (open < 0)
                break;
            const QStringView rest = FText.sliced(open);
            // The longer openings must be tested before the plain "<!" below, which they also
            // begin with; otherwise the first '>' inside a section or comment would end it, and
            // the rest would be read as tags.
            if (rest.startsWith(u"<![CDATA[")) {
                token.Kind = TKind::CData;
                token.Content = upTo(open + 9, u"]]>");
                return token;
            }
            if (rest.startsWith(u"<!--")) {
                upTo(open + 4, u"-->");
            } else if (rest.startsWith(u"<?")) {
                upTo(open + 2, u"?>");
            } else if (rest.startsWith(u"<!")) {
                upTo(open + 2, u">");
            } else if (rest.startsWith(u"</")) {
                token.Kind = TKind::EndTag;
                // name() reads from FPos, so the position has to be moved past "</" first.
                FPos = open + 2;
                token.Name = name();
                upTo(FPos, u">");
                return token;
            } else if (rest.size() > 1 && !endsName(rest[1])) {
                FPos = open + 1;
                token.Kind = TKind::StartTag;
                token.Name = name();
                attributes(token);
                return token;
            } else {
                // A '<' before a blank, a quote or the end of the text opens no tag: in "a < b"
                // just this character is skipped and the search goes on.
                FPos = open + 1;
            }
        }
        // With the position at the end, further calls keep returning End.
        FPos = FText.size();
        return token;
    }

private:
    // The text from `from` to the mark, and the position after the mark; the rest of the text
    // when the mark is missing.
    QStringView upTo(qsizetype from, QStringView mark) {
        // For "<![CDATA[a]b]]>" the search starts at 9 and finds the mark at 12: the content is
        // the 3 characters "a]b" and FPos becomes 15.
        const qsizetype at = find(mark, from);
        const qsizetype end = at < 0 ? FText.size() : at;
        FPos = at < 0 ? FText.size() : at + mark.size();
        return FText.sliced(from, end - from);
    }

    // The first place of mark from `from` on; -1 when none. The first character is looked for
    // on its own: it is rare in a large section, and that search runs at memory speed.
    qsizetype find(QStringView mark, qsizetype from) const {
        // A failed candidate advances by one character, not by the mark's length: in "]]]>" the
        // first ']' does not start "]]>", but the second does.
        for (qsizetype at = FText.indexOf(mark.front(), from); at >= 0;
             at = FText.indexOf(mark.front(), at + 1))
            if (FText.sliced(at).startsWith(mark))
                return at;
        return -1;
    }

    // Returns an empty view and leaves FPos in place when it stands on a character that ends a
    // name; attributes() relies on this to notice stray characters.
    QStringView name() {
        const qsizetype start = FPos;
        while (FPos < FText.size() && !endsName(FText[FPos]))
            ++FPos;
        return FText.sliced(start, FPos - start);
    }

    void skipBlanks() {
        while (FPos < FText.size() && isBlank(FText[FPos]))
            ++FPos;
    }

    // Reads up to and including the '>' of the tag. An attribute whose value is not closed
    // before the end of the answer is dropped.
    void attributes(TToken& token) {
        // Each pass either returns or moves FPos forward, so damaged input cannot keep the loop
        // running.
        while (true) {
            skipBlanks();
            if (FPos >= FText.size())
                return;
            const QChar c = FText[FPos];
            if (c == u'>') {
                ++FPos;
                return;
            }
            if (c == u'/') {
                ++FPos;
                // A slash closes the tag only directly before '>'; anywhere else it is skipped as
                // noise.
                if (FPos < FText.size() && FText[FPos] == u'>') {
                    token.SelfClosing = true;
                    ++FPos;
                    return;
                }
                continue;
            }
            if (c == u'<')
                return; // a tag cut short; the next one starts here
            const qsizetype nameStart = FPos;
            const QStringView attributeName = name();
            if (FPos == nameStart) {
                ++FPos; // a stray quote or '='
                continue;
            }
            skipBlanks();
            // A name without '=' is dropped. FPos already stands on the next character, so in <a b
            // c="1"> the name b is passed over and c is read normally.
            if (FPos >= FText.size() || FText[FPos] != u'=')
                continue;
            ++FPos;
            skipBlanks();
            if (FPos >= FText.size())
                return;
            const QChar quote = FText[FPos];
            if (quote == u'"' || quote == u'\'') {
                // Only the same kind of quote closes the value, so a '>' or the other quote inside
                // it belongs to the value and does not end the tag.
                const qsizetype close = FText.indexOf(quote, FPos + 1);
                if (close < 0) {
                    // The tag is still returned, with the attributes read before this one, and the
                    // following call to Next gives End.
                    FPos = FText.size();
                    return;
                }
                token.Attributes.push_back({attributeName, FText.sliced(FPos + 1, close - FPos - 1)});
                FPos = close + 1;
            } else {
                const qsizetype valueStart = FPos;
                while (FPos < FText.size() && !isBlank(FText[FPos]) && FText[FPos] != u'>')
                    ++FPos;
                token.Attributes.push_back({attributeName, FText.sliced(valueStart, FPos - valueStart)});
            }
        }
    }

    QStringView FText;
    qsizetype FPos = 0;
};

} // namespace

// --- TXMLStoreType ----------------------------------------------------------------------

QString XMLStoreTypeName(TXMLStoreType storeType) {
    // Must come before the lookup, which indexes the array without a bounds check of its own.
    checkStoreType(storeType);
    return StoreTypeNames[storeType].toString();
}

// storeType is written only on a match; otherwise the caller's value stays.
bool XMLStoreTypeFromName(const QString& name, TXMLStoreType& storeType) {
    for (int i = 0; i < XMLStoreTypeCount; ++i) {
        if (name.compare(StoreTypeNames[i], Qt::CaseInsensitive) == 0) {
            storeType = TXMLStoreType(i);
            return true;
        }
    }
    return false;
}

// --- TXmlNodeList -----------------------------------------------------------------------

const TXmlNode& TXmlNodeList::Item(int index) const {
    if (index < 0 || index >= Count())
        throw plat::EListError(plat::SysConst::SListIndexError, {index});
    return FNodes[size_t(index)];
}

// --- XMLPr ------------------------------------------------------------------------------

TXmlDocument XMLPr::Load(const QString& text) {
    return LoadFromXML(text);
}

TXmlDocument XMLPr::NewDoc(const QString& rootName) {
    TXmlDocument doc = TXmlDocument::New();
    if (!rootName.isEmpty())
        doc.SetDocumentElement(doc.CreateElement(rootName));
    return doc;
}

// Tests the node before its children and finishes each child's subtree before moving to the next
// sibling, which gives document order. The recursion goes as deep as the elements are nested.
TXmlElement XMLPr::FindNode(const TXmlNode& node, const QString& name) {
    if (const TXmlElement self(node); self && self.TagName() == name)
        return self;
    for (TXmlNode child = node.FirstChild(); child; child = child.NextSibling())
        if (TXmlElement found = FindNode(child, name))
            return found;
    return {};
}

TXmlElement XMLPr::FindNode(const TXmlDocument& doc, const QString& name) {
    return FindNode(doc.AsNode(), name);
}

QString XMLPr::GetAttr(const TXmlNode& node, const QString& name) {
    return TXmlElement(node).GetAttribute(name);
}

QString XMLPr::GetAttrDef(const TXmlNode& node, const QString& name, const QString& defaultValue) {
    const TXmlElement element(node);
    // Asks for presence instead of testing the text for emptiness, so that an attribute written as
    // "" does not turn into the default.
    return element.HasAttribute(name) ? element.GetAttribute(name) : defaultValue;
}

QString XMLPr::GetCData(const TXmlNode& node, const QString& name) {
    return GetTextCDATA(node, name);
}

TXmlElement XMLPr::SetCData(const TXmlNode& node, const QString& name, const QString& value) {
    TXmlElement child = GetFirstElement(node, name);
    if (!child)
        child = CreateChildElement(node, name);
    // The first child is fetched anew on each pass, because removing it makes its sibling the
    // first.
    while (const TXmlNode old = child.FirstChild())
        child.RemoveChild(old);
    child.AppendChild(node.OwnerDocument().CreateCDATASection(value));
    return child;
}

TXmlNodeList XMLPr::GetChildNodes(const TXmlNode& node) {
    return TXmlNodeList(node.ChildNodes());
}

// --- XMLResponsePr ----------------------------------------------------------------------

bool XMLResponsePr::TryExtractVal(const QString& response, const QString& name, QString& value) {
    TAnswerScanner scanner(response);
    for (TAnswerScanner::TToken token = scanner.Next(); token.Kind != TAnswerScanner::TKind::End;
         token = scanner.Next()) {
        // End tags and CDATA sections carry no attributes, so this loop does nothing for them. The
        // first match in the text wins and ends the scan.
        for (const TAnswerScanner::TAttribute& attribute : token.Attributes) {
            if (attribute.Name == name) {
                value = decodeReferences(attribute.Value);
                return true;
            }
        }
    }
    return false;
}

QString XMLResponsePr::ExtractVal(const QString& response, const QString& name) {
    QString value;
    // The result is ignored on purpose: value starts empty and stays so without a match, which
    // makes a missing mark and an empty one look alike here.
    TryExtractVal(response, name, value);
    return value;
}

int XMLResponsePr::ExtractInt(const QString& response, const QString& name, int defaultValue) {
    QString value;
    // The default covers only a missing mark; one that is present but empty goes on to StrToInt.
    if (!TryExtractVal(response, name, value))
        return defaultValue;
    return plat::StrToInt(value);
}

QString XMLResponsePr::ExtractCData(const QString& response, const QString& elementName) {
    using TKind = TAnswerScanner::TKind;
    TAnswerScanner scanner(response);
    TAnswerScanner::TToken token = scanner.Next();
    while (token.Kind != TKind::End && !(token.Kind == TKind::StartTag && token.Name == elementName))
        token = scanner.Next();
    // A self-closing element has no end tag to stop at; without this test the loop below would
    // gather the sections of whatever follows it.
    if (token.Kind == TKind::End || token.SelfClosing)
        return {};
    QString content;
    // Text and other tags between the sections are ignored: <d><![CDATA[a]]>x<![CDATA[b]]></d>
    // gives "ab" for d.
    for (token = scanner.Next(); token.Kind != TKind::End; token = scanner.Next()) {
        if (token.Kind == TKind::EndTag && token.Name == elementName)
            break;
        if (token.Kind == TKind::CData)
            content += token.Content;
    }
    return content;
}

// The names are kept as views too, so the strings behind them must live as long as the reader;
// string literals do.
TXMLResponseReader::TXMLResponseReader(const QString& response, std::initializer_list<QStringView> names,
                                       std::initializer_list<QStringView> elements) {
    using TKind = TAnswerScanner::TKind;
    for (const QStringView name : names)
        FMarks.push_back({name, false, {}});
    for (const QStringView name : elements)
        FElements.push_back({name, 0, {}});
    // Lets the scan end early. With one mark and one element it starts at 2, falls to 1 when the
    // mark is found and to 0 at the element's end tag. A name that never turns up keeps it above
    // 0, and the whole answer is read.
    size_t open = FMarks.size() + FElements.size(); // marks not found and elements not closed
    TAnswerScanner scanner(response);
    for (TAnswerScanner::TToken token = scanner.Next(); token.Kind != TKind::End && open > 0;
         token = scanner.Next()) {
        switch (token.Kind) {
        case TKind::StartTag:
            for (const TAnswerScanner::TAttribute& attribute : token.Attributes)
                for (TMark& mark : FMarks)
                    if (!mark.Found && mark.Name == attribute.Name) {
                        // Found guards both the value and the counter: a later attribute of the
                        // same name neither replaces the first nor is counted again.
                        mark.Found = true;
                        mark.Value = attribute.Value;
                        --open;
                    }
            for (TElement& element : FElements)
                if (element.State == 0 && element.Name == token.Name) {
                    // A self-closing element goes straight to closed and is counted at once, since
                    // no end tag will follow. State leaves 0 only once, so later elements of the
                    // same name are ignored.
                    element.State = token.SelfClosing ? 2 : 1;
                    open -= token.SelfClosing ? 1 : 0;
                }
            break;
        case TKind::EndTag:
            for (TElement& element : FElements)
                if (element.State == 1 && element.Name == token.Name) {
                    element.State = 2;
                    --open;
                }
            break;
        case TKind::CData:
            // Elements may be nested in one another, so a section is added to each one that is
            // open at this point.
            for (TElement& element : FElements)
                if (element.State == 1)
                    element.Sections.push_back(token.Content);
            break;
        case TKind::End:
            break;
        }
    }
}

// Separates two cases: a name that was asked for but not met is returned with Found false, while a
// name never given to the constructor raises.
const TXMLResponseReader::TMark& TXMLResponseReader::mark(QStringView name) const {
    for (const TMark& mark : FMarks)
        if (mark.Name == name)
            return mark;
    throw plat::EArgumentOutOfRangeException(QStringLiteral("The answer reader was not asked for this mark"));
}

bool TXMLResponseReader::TryExtractVal(QStringView name, QString& value) const {
    const TMark& found = mark(name);
    if (found.Found)
        value = decodeReferences(found.Value);
    return found.Found;
}

QString TXMLResponseReader::ExtractVal(QStringView name) const {
    QString value;
    TryExtractVal(name, value);
    return value;
}

int TXMLResponseReader::ExtractInt(QStringView name, int defaultValue) const {
    QString value;
    if (!TryExtractVal(name, value))
        return defaultValue;
    return plat::StrToInt(value);
}

QStringView TXMLResponseReader::ExtractCData(QStringView elementName, QString& storage) const {
    for (const TElement& element : FElements) {
        if (element.Name != elementName)
            continue;
        // The usual gain for large sections: nothing is copied and storage is left untouched.
        if (element.Sections.size() == 1)
            return element.Sections.front();
        storage.clear();
        for (const QStringView section : element.Sections)
            storage += section;
        // This view points into storage, so it is valid only until the caller changes or destroys
        // that string. An element without sections gives the cleared, empty storage.
        return storage;
    }
    throw plat::EArgumentOutOfRangeException(
        QStringLiteral("The answer reader was not asked for this element"));
}

// --- GetXMLValue / SetXMLValue ----------------------------------------------------------

plat::Variant GetXMLValue(const TXmlElement& element, const QString& name, TXMLStoreType storeType,
                          bool nullIfAbsent) {
    checkStoreType(storeType);
    const plat::Variant absent = nullIfAbsent ? plat::Variant::Null() : plat::Variant(QString());
    if (storeType == xstAttribute)
        return element.HasAttribute(name) ? plat::Variant(element.GetAttribute(name)) : absent;
    const TXmlElement child = GetFirstElement(element, name);
    if (!child)
        return absent;
    // The child was needed only to tell absent from empty; GetTextCDATA takes the parent and the
    // name.
    return storeType == xstElement ? child.Text() : GetTextCDATA(element, name);
}

void SetXMLValue(const TXmlElement& element, const QString& name, const QString& value,
                 TXMLStoreType storeType) {
    // The switch has no default branch, so without this check an unknown ordinal would write
    // nothing and report nothing.
    checkStoreType(storeType);
    switch (storeType) {
    case xstAttribute:
        element.SetAttribute(name, value);
        return;
    case xstElement: {
        TXmlElement child = GetFirstElement(element, name);
        if (!child)
            child = CreateChildElement(element, name);
        child.SetText(value);
        return;
    }
    case xstCData:
        XMLPr::SetCData(element, name, value);
        return;
    }
}

} // namespace qo
