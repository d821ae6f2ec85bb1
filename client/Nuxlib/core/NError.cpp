/*
 * Builds error objects from message texts or server replies and writes their ignore parameters
 * into a repeated request. CreateFromServerResult tries the reply as XML first: an error element
 * fills the parts through Init, while plain text goes through InitSplit, which cuts it at its
 * markers. The texts of an error element pass through an escape pair, so that what
 * SetServerErrorText writes can be read back by GetServerErrorText. AssignIgnoreParams later uses
 * the list gathered on the error and falls back to the error code when that list names no code.
 */
#include "core/NError.h"

#include "platform/SysUtils.h"
#include "qo_lib_rt/Nxmlutils.h"
#include "qo_lib_rt/Xmlutils.h"

namespace nux {

namespace {

constexpr QStringView SServerErrorOccurred = u"Произошла серверная ошибка ";

constexpr QStringView AlterMsgMarker = u"<ALTERMSG>";
constexpr QStringView ExInfoMarker = u"<EXINFO>";

const QString EscapedName = QStringLiteral("escaped");

// A UTF-16 unit XML 1.0 cannot carry as it is; a surrogate counts only when it is unpaired.
bool needsEscape(QStringView text, qsizetype i) {
    const char16_t c = text[i].unicode();
    // CR is not among these, so the next test sends it to be escaped.
    if (c == u'\t' || c == u'\n')
        return false;
    if (c < 0x20 || c == 0xFFFE || c == 0xFFFF)
        return true;
    // Each half of a surrogate pair checks its neighbour, so an intact pair passes through
    // unchanged.
    if (QChar::isHighSurrogate(c))
        return i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1].unicode());
    if (QChar::isLowSurrogate(c))
        return i == 0 || !QChar::isHighSurrogate(text[i - 1].unicode());
    return false;
}

QString escaped(QStringView text) {
    QString result;
    result.reserve(text.size() + 16);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (needsEscape(text, i))
            result += QStringLiteral("\\u%1").arg(text[i].unicode(), 4, 16, QLatin1Char('0'));
        else if (text[i] == u'\\')
            result += QStringLiteral("\\\\");
        else
            result += text[i];
    }
    return result;
}

// A backslash that starts neither escape is kept as it stands.
QString unescaped(QStringView text) {
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            if (text[i + 1] == u'\\') {
                result += u'\\';
                ++i;
                continue;
            }
            bool ok = false;
            const ushort unit =
                text[i + 1] == u'u' && i + 6 <= text.size() ? text.mid(i + 2, 4).toUShort(&ok, 16) : 0;
            if (ok) {
                result += QChar(unit);
                // With the loop's own step this passes the six units of the escape.
                i += 5;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

} // namespace

QString GetServerErrorText(const qo::TXmlNode& Root, const QString& Name) {
    const QString text = qo::GetTextCDATA(Root, Name);
    // Only a marked child is unescaped, so backslashes in an unmarked text are kept.
    return qo::GetFirstElement(Root, Name).GetAttribute(EscapedName) == u"1" ? unescaped(text) : text;
}

void SetServerErrorText(const qo::TXmlElement& Root, const QString& Name, const QString& Text) {
    qsizetype i = 0;
    // A backslash alone does not call for escaping: "C:\temp" is written unmarked and unchanged.
    while (i < Text.size() && !needsEscape(Text, i))
        ++i;
    if (i == Text.size()) {
        qo::XMLPr::SetCData(Root, Name, Text);
        return;
    }
    qo::XMLPr::SetCData(Root, Name, escaped(Text)).SetAttribute(EscapedName, QStringLiteral("1"));
}

// --- TIgnoreParams ----------------------------------------------------------------------

bool TIgnoreParams::Load(const qo::TXmlElement& AData) {
    const qo::TXmlElement list = qo::GetFirstElement(AData, QStringLiteral("IGNORE_PARAMS"));
    if (!list)
        return false;
    for (qo::TXmlElement item = qo::GetFirstElement(list, QStringLiteral("IGNORE_PARAMS")); item;
         item = qo::GetNextElement(item))
        Add(TIgnoreParam(item.GetAttribute(QStringLiteral("CODE")),
                         item.GetAttribute(QStringLiteral("PARAM"))));
    return true;
}

qo::TXmlElement TIgnoreParams::AssignParam(const qo::TXmlElement& ATaskData, const QString& ACode) {
    const qo::TXmlElement element = qo::CreateChildElement(ATaskData, QStringLiteral("ignore_exception"));
    element.SetAttribute(QStringLiteral("id"), ACode);
    return element;
}

qo::TXmlElement TIgnoreParams::AssignParam(const qo::TXmlElement& ATaskData, const QString& ACode,
                                           const QString& AParam) {
    const qo::TXmlElement element = AssignParam(ATaskData, ACode);
    element.SetAttribute(QStringLiteral("param"), AParam);
    return element;
}

// --- ENError ----------------------------------------------------------------------------

ENError::ENError(const QString& ASource, const QString& AMsg, const QString& AInfo, qint32 ACode) {
    Init(ASource, AMsg, AInfo, ACode);
}

ENError::ENError(const QString& AMsg, const QString& AInfo) {
    // The whole message serves as both exception message and main text, without being split at
    // markers.
    Init(AMsg, AMsg, AInfo, -1);
}

ENError::ENError(const QString& AMsg, qint32 ACode) {
    InitSplit(AMsg, ACode);
}

ENError ENError::CreateFromServerResult(const QString& AMsg) {
    ENError error;
    error.FResponseData = AMsg;
    // Made even for a plain reply, so that AssignIgnoreParams can fall back to the code instead of
    // returning early.
    error.FIgnoreParams.emplace();

    qo::TXmlDocument reply;
    try {
        reply = qo::LoadFromXML(AMsg);
    } catch (const qo::EXMLDocError&) {
        // Not an error element: a plain server message.
    }
    if (!reply) {
        // Takes the four characters after the "QOR-" prefix: "QOR-0123 text" gives 123, and
        // anything that is not a number gives -1. It reads AMsg itself, because the joined text
        // below starts with the heading.
        const qint32 code = plat::StrToIntDef(AMsg.mid(4, 4), -1);
        error.InitSplit(SServerErrorOccurred.toString() + QChar(13) + AMsg, code);
        return error;
    }

    const qo::TXmlElement root = reply.DocumentElement();
    error.FIgnorable = error.FIgnoreParams->Load(root);
    qint32 code = plat::StrToIntDef(root.GetAttribute(QStringLiteral("code")), -1);
    // Zero is treated like a missing or unreadable code.
    if (code == 0)
        code = -1;
    // The raw reply becomes the exception message, which Msg() returns when MESSAGE is empty.
    error.Init(AMsg, GetServerErrorText(root, QStringLiteral("MESSAGE")),
               GetServerErrorText(root, QStringLiteral("ALTERMSG")), code);
    error.FParams = GetServerErrorText(root, QStringLiteral("PARAMS"));
    return error;
}

void ENError::Init(const QString& ASource, const QString& AMsg, const QString& AInfo, qint32 ACode) {
    SetMessage(ASource);
    FMsg = AMsg;
    FInfo = AInfo;
    FCode = ACode;
}

// Only the first occurrence of each marker counts, and "<ALTERMSG>" is looked for first.
void ENError::InitSplit(const QString& AMsg, qint32 ACode) {
    SetMessage(AMsg);
    FCode = ACode;
    const qsizetype alterAt = AMsg.indexOf(AlterMsgMarker);
    QString rest = AMsg;
    if (alterAt >= 0) {
        FMsg = AMsg.left(alterAt);
        rest = AMsg.mid(alterAt + AlterMsgMarker.size());
    }
    // The text before "<EXINFO>" belongs to whichever part is still open. "A<ALTERMSG>B<EXINFO>C"
    // gives main text A, info B and parameters C; "A<EXINFO>C" gives A and C with the info left
    // empty.
    QString& head = alterAt >= 0 ? FInfo : FMsg;
    const qsizetype infoAt = rest.indexOf(ExInfoMarker);
    if (infoAt >= 0) {
        head = rest.left(infoAt);
        FParams = rest.mid(infoAt + ExInfoMarker.size());
    } else {
        head = rest;
    }
}

void ENError::AddIgnoreParam(const QString& ACode, const QString& AParam) {
    // The public constructors make no list, so the first parameter creates it.
    if (!FIgnoreParams)
        FIgnoreParams.emplace();
    FIgnoreParams->Add(TIgnoreParam(ACode, AParam));
}

void ENError::AssignIgnoreParams(const qo::TXmlElement& ATaskData, bool ACodeOnly) const {
    // Without a list the request stays untouched; a list that exists but holds no usable code
    // still reaches the fallback at the end.
    if (!FIgnoreParams)
        return;
    bool written = false;
    for (const TIgnoreParam& item : *FIgnoreParams) {
        // An item without a code is skipped and does not count as written, so it cannot suppress
        // the fallback.
        if (item.Code.isEmpty())
            continue;
        if (ACodeOnly)
            TIgnoreParams::AssignParam(ATaskData, item.Code);
        else
            TIgnoreParams::AssignParam(ATaskData, item.Code, item.Param);
        written = true;
    }
    // With no code in the list, the error's own code is sent as the one to ignore, without a
    // parameter.
    if (!written)
        TIgnoreParams::AssignParam(ATaskData, QString::number(FCode));
}

} // namespace nux
