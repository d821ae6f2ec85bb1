#pragma once

// The result of an XML job as a document with files: the result document without its WARNINGS,
// HINTS and files_for_transfer elements, the warning and hint texts, and the data packets the
// server handed over (inside the answer as Base64, or by a transfer id from which they are
// downloaded in parts), each kept in a temporary file that lives as long as the result unless
// the caller asks to keep it.

#include "server/JobResultHandler.h"

#include "platform/Exceptions.h"
#include "qo_lib_rt/XmlDom.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace nux {

inline constexpr QStringView SResultLoadError = u"Ошибка загрузки результатов работы серверного процессора.";
inline constexpr QStringView SUnknownTransferType = u"Неизвестный тип передачи данных.";
inline constexpr QStringView STransferAttributeError =
    u"Передача пакета данных. Ошибка при получение атрибута ";
inline constexpr QStringView SCannotCreateFile = u"Невозможно создать файл в каталоге ";
inline constexpr QStringView SMissingDataPacket = u"Отсутствует пакет данных с идентификатором ";
inline constexpr QStringView SDataPacketPartMismatch =
    u"Передача пакета данных. Часть с позиции %d объявлена длиной %d байт, а получено %d байт.";

// The size of the parts a packet is downloaded in.
inline constexpr int DataPacketPartLength = 16384;

class IExecXMLResult {
public:
    virtual ~IExecXMLResult() = default;

    virtual qo::TXmlDocument getResultDocument() const = 0;
    // The XML text of the document's root element.
    virtual QString getResultText() const = 0;
    // The file of packet Ident of the sub-result (0 for a plain result); a missing packet raises
    // SMissingDataPacket.
    virtual QString getFileName(const QString& Ident) const = 0;
    virtual QString getFileName(const QString& Ident, int JobNumber) const = 0;
    // The files of the sub-result whose identifier contains Mask (letter case ignored); Idents
    // gets their identifiers in the same order.
    virtual QStringList getFiles(const QString& Mask, int JobNumber, QStringList& Idents) const = 0;
    virtual QStringList getAllFiles(int JobNumber, QStringList& Idents) const = 0;
    // The file stays on disk after the result is gone.
    virtual void saveFile(const QString& Ident) = 0;
    virtual void saveFile(const QString& Ident, int JobNumber) = 0;
    virtual QString getWarnings() const = 0;
    virtual QString getHints() const = 0;
};

using IExecXMLResultPtr = std::shared_ptr<IExecXMLResult>;

// The job has ended: the result (empty when E is set), and E as in TJobFinishedEvent.
using TJobFinishedEventEx =
    std::function<void(const IExecXMLResultPtr& Result, std::unique_ptr<plat::Exception>& E)>;

// As ExecJobXML, with the result handed over as an IExecXMLResult.
int ExecJobXMLEx(const qo::TXmlElement& Element, TJobFinishedEventEx OnFinished, QObject* Form = nullptr,
                 int Flags = 0);
// Makes a result object, loads Text into it when E is none (showing the warnings and hints with
// ShowWarnings), calls OnFinished and lets go of the result: its temporary files not marked
// with saveFile are deleted once nobody holds it.
void RunOnFinishedEx(const QString& Text, const TJobFinishedEventEx& OnFinished,
                     std::unique_ptr<plat::Exception>& E, bool ShowWarnings);

// Where the packets' temporary files are made: GetRootFolder + "temp/".
QString DataPacketFolder();

} // namespace nux
