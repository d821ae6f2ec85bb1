/*
 * Presents a decoded certificate as named properties, makes such views from bytes or the personal
 * store, and shows a certificate in an external viewer. Some getters ask the certificate context
 * directly; others go through cached, which computes a value once and keeps it in FAttrs. GetValue
 * and SetValue work on that same table, so a value set under a getter's name is what the getter
 * returns afterwards. For viewing, a QProcess object owns both the child process and the temporary
 * file, and outlives the call.
 */
#include "crypto/NCrypto.Cert.h"

#include "crypto/WCrypto.Cert.Utils.h"

#include "core/NSettings.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "qo_lib_rt/Strutil.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace nux {

namespace {

const QString SPersonalStore = QStringLiteral("MY");
const QString SCannotWriteCertificate = QStringLiteral("Не удалось записать файл сертификата %1: %2");

// A value that was not found and one that was found empty both become SNotSpecified, and callers
// cache that text like a real value.
QString orNotSpecified(bool found, const QString& text) {
    return found && !text.isEmpty() ? text : SNotSpecified;
}

// The viewer's program and its arguments, split as a command line but never run by a shell.
QStringList viewerCommand() {
    plat::TRegistry registry;
    if (registry.OpenKeyReadOnly(CertificateViewerKey())) {
        // An empty or blank Program value splits into an empty list and falls through to the
        // default, so the result has at least the program name in it.
        const QStringList command = QProcess::splitCommand(registry.ReadString(QStringLiteral("Program")));
        if (!command.isEmpty())
            return command;
    }
    return {SDefaultCertificateViewer};
}

// A folder only the user can enter: the session's runtime folder, else the temporary one.
QString privateFolder() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime.isEmpty() ? QDir::tempPath() : runtime;
}

} // namespace

TCertificateInfo::TCertificateInfo(std::unique_ptr<TWCertContext> context) : FContext(std::move(context)) {}

// Looks the name up and runs compute only on a miss. When compute throws, nothing is stored and
// the next call tries again.
template <class Compute> plat::Variant TCertificateInfo::cached(const QString& name, Compute&& compute) {
    if (!FAttrs)
        FAttrs.emplace();
    const auto found = FAttrs->constFind(name);
    if (found != FAttrs->constEnd())
        return *found;
    plat::Variant value = compute();
    FAttrs->insert(name, value);
    return value;
}

QString TCertificateInfo::GetIssuerCertSerialNumber() {
    return plat::VarToStr(cached(SIssuerCertSerialNumberAttr, [this] {
        QString text;
        const bool found = FContext->GetIssuerCertSerialNumber(text);
        return plat::Variant(orNotSpecified(found, text));
    }));
}

QString TCertificateInfo::GetPublisherCertSerialNumber() {
    return plat::VarToStr(cached(SPublisherCertSerialNumberAttr, [this] {
        QString text;
        const bool found = FContext->GetPublisherCertSerialNumber(text);
        return plat::Variant(orNotSpecified(found, text));
    }));
}

QString TCertificateInfo::GetIssuerFullName() {
    return plat::VarToStr(
        cached(SIssuerFullNameAttr, [this] { return plat::Variant(FContext->GetIssuerFullName()); }));
}

QString TCertificateInfo::GetIssuerSignTool() {
    return plat::VarToStr(
        cached(SIssuerSignToolAttr, [this] { return plat::Variant(FContext->GetIssuerSignTool()); }));
}

QString TCertificateInfo::GetDistributionPoint() {
    return plat::VarToStr(
        cached(SDistributionPointAttr, [this] { return plat::Variant(FContext->GetDistributionPoint()); }));
}

bool TCertificateInfo::GetCanActAsCA() {
    return cached(SCanActAsCAAttr, [this] { return plat::Variant(FContext->GetCanActAsCA()); }).AsBoolean();
}

bool TCertificateInfo::GetCanActAsEndEntry() {
    return cached(SCanActAsEndEntryAttr, [this] { return plat::Variant(FContext->GetCanActAsEndEntry()); })
        .AsBoolean();
}

// Reads only what is already stored and computes nothing: a name such as SIssuerFullNameAttr is
// missing until its getter has run or SetValue has set it.
bool TCertificateInfo::GetValue(const QString& name, plat::Variant& value) {
    value = plat::Variant();
    if (!FAttrs)
        return false;
    const auto found = FAttrs->constFind(name);
    if (found == FAttrs->constEnd())
        return false;
    value = *found;
    return true;
}

// Replaces an earlier value of the same name, including one that a getter has cached.
void TCertificateInfo::SetValue(const QString& name, const plat::Variant& value) {
    if (!FAttrs)
        FAttrs.emplace();
    FAttrs->insert(name, value);
}

QString TCertificateInfo::GetBase64() {
    return qo::Base64EncodeArray(GetBytes(), 76);
}

QString CertificateViewerKey() {
    return RegRootKeyPath + QStringLiteral("CertificateViewer");
}

void TCertServices::GetCertificateInfo(const QByteArray& bytes, ICertificateInfoPtr& info) {
    info = GetCertificateInfo(bytes);
}

// DecodeBlob runs before the view is made, so bytes it rejects by raising leave no half-built
// object.
ICertificateInfoPtr TCertServices::GetCertificateInfo(const QByteArray& bytes) {
    return std::make_shared<TCertificateInfo>(
        std::make_unique<TWCertContext>(TWCertContext::DecodeBlob(bytes)));
}

void TCertServices::GetSystemCertificates(TInterfaceList& list) {
    list.clear();
    TWCertHStore store(SPersonalStore);
    std::unique_ptr<TWCertContext> context;
    // Moving the context gives each item sole ownership of its certificate and leaves the variable
    // empty for the next round.
    while (store.EnumCertificatesInStore(context))
        list.push_back(std::make_shared<TCertificateInfo>(std::move(context)));
}

void TCertServices::ViewCertificate(const QByteArray& bytes) {
    // A unique name, created with owner-only rights: another user can neither read the
    // certificate nor put a file of his own in its place.
    auto file = std::make_unique<QTemporaryFile>(privateFolder() + QStringLiteral("/cert-XXXXXX.cer"));
    // The flush pushes buffered bytes out here, so a full disk is reported as a write error and
    // not met later by the viewer reading a short file.
    if (!file->open() || file->write(bytes) != bytes.size() || !file->flush())
        throw plat::EInOutError(SCannotWriteCertificate.arg(file->fileName(), file->errorString()), 5);
    // Closing keeps the file on disk; QTemporaryFile removes it when the object is destroyed.
    file->close();

    // The application object is the parent, so a viewer still open at exit is destroyed with it,
    // and its file too.
    auto* viewer = new QProcess(QCoreApplication::instance());
    QTemporaryFile* kept = file.release();
    kept->setParent(viewer); // removed with the process object
    const QStringList command = viewerCommand();
    viewer->setProgram(command.front());
    // The first item is the program; the rest are its configured arguments, and the file goes
    // last. For "viewer -x" the call becomes viewer, -x, file.
    viewer->setArguments(command.mid(1) << kept->fileName());
    viewer->setWorkingDirectory(privateFolder());
    viewer->setStandardInputFile(QProcess::nullDevice());
    QObject::connect(viewer, &QProcess::finished, viewer, &QObject::deleteLater);
    // A process that fails to start never emits finished, so without this the object and its file
    // would stay until the application ends. Other errors are left to finished, which avoids
    // deleting under a running viewer.
    QObject::connect(viewer, &QProcess::errorOccurred, viewer, [viewer](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            viewer->deleteLater();
    });
    viewer->start();
}

} // namespace nux
