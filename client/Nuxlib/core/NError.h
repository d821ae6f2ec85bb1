#pragma once

// ENError: the exception for data and server errors, with a numeric code, the parts of its
// message and the ignore parameters a server error may offer.

#include "platform/Exceptions.h"
#include "qo_lib_rt/XmlDom.h"

#include <QString>

#include <optional>
#include <vector>

namespace nux {

inline constexpr QStringView SErrNServerConnectionInvalid = u"Нет соединения с сервером приложений.";
inline constexpr QStringView SConfirmRestore = u"Попробовать восстановить?";

// The code the connection drivers give a lost connection to the application server.
inline constexpr qint32 ServerConnectionInvalidCode = qint32(0x80004004);

// An error code with a parameter of the error, that the user may choose to ignore.
struct TIgnoreParam {
    TIgnoreParam(const QString& ACode, const QString& AParam) : Code(ACode), Param(AParam) {}

    QString Code;
    QString Param;

    friend bool operator==(const TIgnoreParam&, const TIgnoreParam&) = default;
};

class TIgnoreParams {
public:
    void Add(const TIgnoreParam& AItem) { FItems.push_back(AItem); }
    void Clear() { FItems.clear(); }
    int Count() const { return int(FItems.size()); }
    const TIgnoreParam& operator[](int AIndex) const { return FItems.at(size_t(AIndex)); }
    std::vector<TIgnoreParam>::const_iterator begin() const { return FItems.begin(); }
    std::vector<TIgnoreParam>::const_iterator end() const { return FItems.end(); }

    // Appends the items of the "IGNORE_PARAMS" child of an error element; True when that
    // child exists, even without items.
    bool Load(const qo::TXmlElement& AData);
    // Appends <ignore_exception id="ACode"[ param="AParam"]/> to a request element.
    static qo::TXmlElement AssignParam(const qo::TXmlElement& ATaskData, const QString& ACode);
    static qo::TXmlElement AssignParam(const qo::TXmlElement& ATaskData, const QString& ACode,
                                       const QString& AParam);

private:
    std::vector<TIgnoreParam> FItems;
};

class ENError : public plat::Exception {
public:
    ENError(const QString& ASource, const QString& AMsg, const QString& AInfo, qint32 ACode);
    ENError(const QString& AMsg, const QString& AInfo);
    // The message is kept whole; its parts before "<ALTERMSG>" and "<EXINFO>" become the
    // main text, the alternative text and the parameters.
    ENError(const QString& AMsg, qint32 ACode);
    // From a server error reply: an error element, or a plain "QOR-nnnn ..." text.
    static ENError CreateFromServerResult(const QString& AMsg);

    void AddIgnoreParam(const QString& ACode, const QString& AParam);
    // Writes the ignore parameters into a task's request element, so that the repeated
    // request makes the server ignore them.
    void AssignIgnoreParams(const qo::TXmlElement& ATaskData, bool ACodeOnly) const;

    // The main text, or the whole message when the main text is empty.
    QString Msg() const { return FMsg.isEmpty() ? Message() : FMsg; }
    const QString& Info() const { return FInfo; }
    const QString& AlterMsg() const { return FInfo; }
    const QString& Params() const { return FParams; }
    void SetParams(const QString& AValue) { FParams = AValue; }
    qint32 Code() const { return FCode; }
    bool Ignorable() const { return FIgnorable; }
    // Null when no ignore list was made.
    const TIgnoreParams* IgnoreParams() const { return FIgnoreParams ? &*FIgnoreParams : nullptr; }
    const QString& ResponseData() const { return FResponseData; }
    bool IsServerConnectionInvalid() const { return FCode == ServerConnectionInvalidCode; }

    PLAT_EXCEPTION_BODY(ENError, plat::Exception)

private:
    ENError() = default;
    void Init(const QString& ASource, const QString& AMsg, const QString& AInfo, qint32 ACode);
    void InitSplit(const QString& AMsg, qint32 ACode);

    qint32 FCode = -1;
    QString FMsg;
    QString FInfo;
    QString FParams;
    std::optional<TIgnoreParams> FIgnoreParams;
    bool FIgnorable = false;
    QString FResponseData;
};

// A text of a server error element (MESSAGE, ALTERMSG, PARAMS): the CDATA text of the child of
// that name. XML cannot carry every character (control characters, and CR, which a parser reads
// as LF), so the client writes a text holding one in an escaped form that the reader undoes:
// the child gets escaped="1", those characters become "\uXXXX" and "\" itself "\\". Any other
// text is written as it is, as the server writes its own.
QString GetServerErrorText(const qo::TXmlNode& Root, const QString& Name);
void SetServerErrorText(const qo::TXmlElement& Root, const QString& Name, const QString& Text);

} // namespace nux
