/*
 * Turns the result text of a server job into an object that gives out the result document, its
 * warnings and hints, and the files that came with it. ExecJobXMLEx starts the job,
 * RunOnFinishedEx loads the text and calls the handler, and loading moves each file from the XML
 * into a temporary file. A file that the server holds back is fetched by further jobs, which go
 * through ExecJobXMLEx again. Temporary files are deleted with the result object unless saveFile
 * was called for them, so a handler must save or read them while it holds the result.
 */
#include "server/ExecXMLResult.h"

#include "server/ServIntf.h"

#include "core/NSettings.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"
#include "platform/Threads.h"
#include "qo_lib_rt/Strutil.h"
#include "qo_lib_rt/Xmlutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace nux {

namespace {

bool sameName(const QString& Name, QStringView Expected) {
    return Name.compare(Expected, Qt::CaseInsensitive) == 0;
}

// Job 2 and ident abc give job#_2_dataPacketId_abc. The ident is put in last, so that a percent
// sign followed by a digit inside it is not taken for a placeholder.
QString fileKey(const QString& Ident, int JobNumber) {
    return QStringLiteral("job#_%1_dataPacketId_%2").arg(JobNumber).arg(Ident);
}

// A packet's temporary file, open for writing. It is made exclusively, readable by its owner
// only (the packets hold budget data), and removed unless Keep is called.
class TTempFile {
public:
    TTempFile() {
        const QString folder = DataPacketFolder();
        // The random number is drawn once and the try number is appended: 123456789 gives
        // dpt_1234567891.tmp, then dpt_1234567892.tmp.
        const QString base = folder + QStringLiteral("dpt_") +
                             QString::number(QRandomGenerator::global()->bounded(100000000, 199999999));
        for (int n = 1; n <= 1000 && FHandle < 0; ++n) {
            const QString name = base + QString::number(n) + QStringLiteral(".tmp");
            // O_EXCL makes the call fail on a name that exists, so another file is never opened or
            // overwritten and the loop goes on to the next name. O_CLOEXEC keeps the handle from
            // programs started later.
            FHandle =
                ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (FHandle >= 0)
                FName = name;
        }
        // Thrown from the constructor, so the destructor does not run; there is no file to remove
        // at this point.
        if (FHandle < 0)
            throw plat::Exception(SCannotCreateFile.toString() + u'"' + folder + u'"');
    }
    ~TTempFile() {
        Close();
        if (!FKept)
            QFile::remove(FName);
    }
    TTempFile(const TTempFile&) = delete;
    TTempFile& operator=(const TTempFile&) = delete;

    const QString& Name() const { return FName; }
    // One write call may take only part of the data, so the loop goes on from the bytes done. An
    // interrupted call is repeated.
    void Write(const QByteArray& Bytes) {
        qsizetype done = 0;
        while (done < Bytes.size()) {
            const ssize_t written = ::write(FHandle, Bytes.constData() + done, size_t(Bytes.size() - done));
            if (written < 0 && errno == EINTR)
                continue;
            // Zero counts as a failure too; otherwise the loop could go round without progress.
            if (written <= 0)
                throw plat::EInOutError(plat::SysConst::SWriteError.toString() + QStringLiteral(": ") + FName,
                                        errno);
            done += written;
        }
    }
    void Close() {
        if (FHandle >= 0)
            ::close(FHandle);
        // Makes a second Close harmless: the destructor calls it again after receive has closed
        // the file.
        FHandle = -1;
    }
    // The file is handed on: it is no longer this object's to remove.
    void Keep() { FKept = true; }

private:
    // Set only when the open succeeds.
    QString FName;
    int FHandle = -1;
    bool FKept = false;
};

// One received file; deleted with the item unless it is to be kept.
struct TFileItem {
    // Set by saveFile; from then on the file outlives the item, and removing it is up to others.
    bool FSave = false;
    QString FFileName;
    QString FDataPacketIdent;
    // Position of the sub-result that brought the file, counted from 0.
    int FJobNumber = 0;

    TFileItem(QString FileName, QString Ident, int JobNumber)
        : FFileName(std::move(FileName)), FDataPacketIdent(std::move(Ident)), FJobNumber(JobNumber) {}
    ~TFileItem() {
        if (!FSave)
            QFile::remove(FFileName);
    }
    // Two copies would both delete the same file, the first while the other still names it.
    TFileItem(const TFileItem&) = delete;
    TFileItem& operator=(const TFileItem&) = delete;
};

// The two part requests of a result, made once and used for every packet it downloads.
class TServerJobGetDataPackets {
public:
    // The part length is the same for every packet and is set here once; the transfer id and the
    // start position are set during each download.
    TServerJobGetDataPackets() : paGetPart(request(u"getPart")), paDropPart(request(u"dropPart")) {
        paGetPart.SetAttribute(QStringLiteral("length"), QString::number(DataPacketPartLength));
    }

    // Downloads the packet held under the transfer id into the file, part by part, then tells
    // the server to drop it.
    void Download(const QString& TransferId, TTempFile& File) {
        paGetPart.SetAttribute(QStringLiteral("file_transfer_id"), TransferId);
        paDropPart.SetAttribute(QStringLiteral("file_transfer_id"), TransferId);
        // Number of bytes received so far. The request counts from 1, hence from + 1 below.
        qint64 from = 0;
        qint64 length = 0;
        // Ends only on an answer of length 0 or less. Parts of 1000, 1000 and 500 bytes are asked
        // for at 1, 1001 and 2001, and a fourth request at 2501 brings the 0.
        do {
            paGetPart.SetAttribute(QStringLiteral("from"), QString::number(from + 1));
            run(paGetPart);
            const qo::TXmlElement root = resultDocument.DocumentElement();
            length = plat::StrToInt64(root.GetAttribute(QStringLiteral("file_body_part_length")));
            if (length > 0) {
                const qo::TXmlNode body = root.FirstChild();
                // An answer without a body becomes an empty part, which fails the size comparison
                // below.
                const QByteArray part = body ? qo::Base64DecodeArray(body.Text()) : QByteArray();
                // A part that claims bytes it does not bring would be asked for again and again.
                if (part.size() != length)
                    throw plat::Exception(SDataPacketPartMismatch, {from + 1, length, qint64(part.size())});
                File.Write(part);
                from += length;
            }
            // On the UI thread, pending events are handled between parts so that the windows keep
            // responding during a long download. Other code can therefore run before the next part
            // is requested.
            if (plat::UiDispatcher()->IsUiThread())
                QCoreApplication::processEvents();
        } while (length > 0);
        // Reached only after the whole packet has been written; an exception in the loop leaves
        // without sending the drop request.
        run(paDropPart);
    }

private:
    static qo::TXmlElement request(QStringView Action) {
        // Each request gets a document of its own, so attributes set on one do not show up in the
        // other.
        const qo::TXmlDocument doc = qo::LoadFromXML(QStringLiteral("<STOREDATAONCLIENTINFILEPROCESSOR/>"));
        doc.DocumentElement().SetAttribute(QStringLiteral("action"), Action.toString());
        return doc.DocumentElement();
    }
    // A waiting run whose error is raised.
    void run(const qo::TXmlElement& Request) {
        // Cleared first, so that a run without a result cannot leave the previous answer to be
        // taken for the new part.
        resultDocument = qo::TXmlDocument();
        ExecJobXMLEx(Request, [this](const IExecXMLResultPtr& Result, std::unique_ptr<plat::Exception>& E) {
            // The document is copied to the member because the result object may be gone once the
            // callback returns.
            if (!E)
                resultDocument = Result->getResultDocument();
        });
        if (!resultDocument)
            throw plat::Exception(SResultLoadError.toString());
    }

    qo::TXmlElement paGetPart;
    qo::TXmlElement paDropPart;
    // The answer to the latest run, written by the callback and read by Download.
    qo::TXmlDocument resultDocument;
};

// Owns the received files through FFiles, so destroying the result deletes each one not marked by
// saveFile.
class TExecXMLResult : public IExecXMLResult {
public:
    // Reads the result text: warnings and hints, then the files of every sub-result.
    void Load(const QString& Text, bool ShowWarnings);

    qo::TXmlDocument getResultDocument() const override { return FResultDocument; }
    // Gives the document as it stands after loading, without the file lists that readFiles
    // removed; empty when the job failed and nothing was loaded.
    QString getResultText() const override {
        const qo::TXmlElement root = FResultDocument ? FResultDocument.DocumentElement() : qo::TXmlElement();
        return root ? root.Xml() : QString();
    }
    QString getFileName(const QString& Ident) const override { return getFileName(Ident, 0); }
    QString getFileName(const QString& Ident, int JobNumber) const override {
        return item(Ident, JobNumber).FFileName;
    }
    QStringList getFiles(const QString& Mask, int JobNumber, QStringList& Idents) const override;
    // An empty mask is contained in every ident, so all files of the job pass the filter.
    QStringList getAllFiles(int JobNumber, QStringList& Idents) const override {
        return getFiles(QString(), JobNumber, Idents);
    }
    void saveFile(const QString& Ident) override { saveFile(Ident, 0); }
    void saveFile(const QString& Ident, int JobNumber) override { item(Ident, JobNumber).FSave = true; }
    QString getWarnings() const override { return FWarnings; }
    QString getHints() const override { return FHints; }

private:
    TFileItem& item(const QString& Ident, int JobNumber) const;
    void readFiles(const qo::TXmlElement& Element);
    void receive(const qo::TXmlElement& File);

    qo::TXmlDocument FResultDocument;
    QString FWarnings;
    QString FHints;
    // In the order received; keys compared without letter case.
    std::vector<std::pair<QString, std::unique_ptr<TFileItem>>> FFiles;
    // Sub-result being read during Load; receive stamps it on every file.
    int FJobNumber = 0;
    // Created when the first packet with a transfer id arrives; results that bring no such packet
    // never build the requests.
    std::unique_ptr<TServerJobGetDataPackets> FServerJobGetDataPackets;
};

void TExecXMLResult::Load(const QString& Text, bool ShowWarnings) {
    const qo::TXmlElement root = ParseResult(Text, FWarnings, FHints);
    // Shown before the root is checked, so the messages appear even when the result then proves
    // unusable.
    if (ShowWarnings && (!FWarnings.isEmpty() || !FHints.isEmpty()))
        ShowWarningsAndHints(FWarnings, FHints);
    if (!root)
        throw plat::Exception(SResultLoadError.toString());
    FResultDocument = root.OwnerDocument();
    // A root other than TASK is itself the only sub-result, and its files get job number 0, the
    // number that the calls without a JobNumber use.
    FJobNumber = 0;
    if (!sameName(root.TagName(), u"TASK")) {
        readFiles(root);
        return;
    }
    for (qo::TXmlElement child = root.FirstChildElement(); child; child = child.NextSiblingElement()) {
        readFiles(child);
        // Counts every child element, with or without files: a file in the third child has job
        // number 2.
        ++FJobNumber;
    }
}

// Receives the files of one sub-result and then takes their list out of the document, so that
// packet data does not stay in memory or in the result text.
void TExecXMLResult::readFiles(const qo::TXmlElement& Element) {
    for (qo::TXmlElement list = Element.FirstChildElement(); list;) {
        // Fetched before the list may be removed, since a removed element no longer leads to its
        // siblings.
        const qo::TXmlElement next = list.NextSiblingElement();
        if (sameName(list.TagName(), u"files_for_transfer")) {
            for (qo::TXmlElement file = list.FirstChildElement(); file; file = file.NextSiblingElement())
                if (file.TagName() == u"file")
                    receive(file);
            Element.RemoveChild(list);
        }
        list = next;
    }
}

// Fills a temporary file from the element itself or by download, then hands it to a TFileItem.
// Until Keep is called the temporary object still removes the file, so an exception at any step
// leaves nothing behind.
void TExecXMLResult::receive(const qo::TXmlElement& File) {
    TTempFile temp;
    const QString type = File.GetAttribute(QStringLiteral("transfer_type"));
    if (type == u"in_cdata") {
        const qo::TXmlNode body = File.FirstChild();
        temp.Write(body ? qo::Base64DecodeArray(body.Text()) : QByteArray());
    } else if (type == u"by_file_transfer_id") {
        const QString name = QStringLiteral("file_transfer_id");
        // A missing attribute is refused here, before any request is sent with an empty id.
        if (!File.HasAttribute(name))
            throw plat::Exception(STransferAttributeError.toString() + u'"' + name + QStringLiteral("\". ") +
                                  plat::Format(plat::SysConst::SVarTypeCouldNotConvert, {"Null", "OleStr"}));
        if (!FServerJobGetDataPackets)
            FServerJobGetDataPackets = std::make_unique<TServerJobGetDataPackets>();
        FServerJobGetDataPackets->Download(File.GetAttribute(name), temp);
    } else {
        throw plat::Exception(SUnknownTransferType.toString());
    }
    // Closed before the name is handed on, so that users of the file find no handle of ours still
    // open.
    temp.Close();
    const QString ident = File.GetAttribute(QStringLiteral("data_packet_ident"));
    FFiles.emplace_back(fileKey(ident, FJobNumber),
                        std::make_unique<TFileItem>(temp.Name(), ident, FJobNumber));
    // Must follow emplace_back: called earlier, a failure while adding the entry could leave a
    // file that nobody deletes.
    temp.Keep();
}

// Searches in order of arrival, so the first of two files with the same key is found. Raises when
// there is none, so callers need no null check.
TFileItem& TExecXMLResult::item(const QString& Ident, int JobNumber) const {
    const QString key = fileKey(Ident, JobNumber);
    for (const auto& [name, file] : FFiles)
        if (sameName(name, key))
            return *file;
    throw plat::Exception(SMissingDataPacket.toString() + u'"' + key + QStringLiteral("\"."));
}

// The returned names and Idents run in parallel: entry n of both belongs to the same file.
QStringList TExecXMLResult::getFiles(const QString& Mask, int JobNumber, QStringList& Idents) const {
    QStringList names;
    Idents.clear();
    for (const auto& [key, file] : FFiles) {
        if (file->FJobNumber != JobNumber || !file->FDataPacketIdent.contains(Mask, Qt::CaseInsensitive))
            continue;
        names << file->FFileName;
        Idents << file->FDataPacketIdent;
    }
    return names;
}

} // namespace

QString DataPacketFolder() {
    const QString folder = GetRootFolder() + QStringLiteral("temp/");
    const QByteArray path = QFile::encodeName(folder);
    // Only a folder made here is narrowed to its owner; the rights of an existing one are left
    // alone. The returned path ends with a slash, so file names can be appended directly.
    if (!QDir(folder).exists()) {
        QDir().mkpath(folder);
        ::chmod(path.constData(), 0700);
    }
    return folder;
}

// After a failed job the handler still gets a result object, but an unloaded one with no document
// and no files, together with the error in E. An exception from Load leaves this function before
// the handler is called.
void RunOnFinishedEx(const QString& Text, const TJobFinishedEventEx& OnFinished,
                     std::unique_ptr<plat::Exception>& E, bool ShowWarnings) {
    if (!OnFinished)
        return;
    // Shared, so a handler can keep the result, and with it the files, beyond the call; otherwise
    // unsaved files are deleted on return.
    auto result = std::make_shared<TExecXMLResult>();
    if (!E)
        result->Load(Text, ShowWarnings);
    OnFinished(result, E);
}

int ExecJobXMLEx(const qo::TXmlElement& Element, TJobFinishedEventEx OnFinished, QObject*, int) {
    PLAT_ASSERT(OnFinished, QStringLiteral("OnFinished must be set"));
    // The handler is moved into the closure, which keeps it alive until the job ends, even if that
    // is after this function has returned.
    return ExecJobXMLWith(Element, [OnFinished = std::move(OnFinished)](const QString& ResultText,
                                                                        std::unique_ptr<plat::Exception>& E) {
        RunOnFinishedEx(ResultText, OnFinished, E, true);
    });
}

} // namespace nux
