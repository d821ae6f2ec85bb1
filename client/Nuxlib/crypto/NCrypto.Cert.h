#pragma once

// A view of one X.509 certificate for the host and the signing code, and the services that
// make such views from certificate bytes or the user's personal store.

#include "crypto/WCrypto.Cert.Ctx.h"

#include "platform/DateTime.h"
#include "platform/Variant.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace nux {

// Names under which the values that are costly to read are kept once read.
inline const QString SIssuerCertSerialNumberAttr = QStringLiteral("ISSUER_CERT_SERIAL_NUMBER");
inline const QString SPublisherCertSerialNumberAttr = QStringLiteral("PUBLISHER_CERT_SERIAL_NUMBER");
inline const QString SIssuerFullNameAttr = QStringLiteral("ISSUER_FULL_NAME");
inline const QString SIssuerSignToolAttr = QStringLiteral("ISSUER_SIGNTOOL");
inline const QString SDistributionPointAttr = QStringLiteral("DISTRIBUTION_POINT");
inline const QString SCanActAsCAAttr = QStringLiteral("CAN_ACT_AS_CA");
inline const QString SCanActAsEndEntryAttr = QStringLiteral("CAN_ACT_AS_ENDENTRY");

// {4AC70429-64A0-422E-A645-FDDAA656E992}
class ICertificateInfo : public plat::IInterface {
public:
    virtual QString GetSerialNumber() = 0;
    virtual QString GetIssuerName() = 0;
    virtual QString GetIssuerCertSerialNumber() = 0;
    virtual QString GetPublisherCertSerialNumber() = 0;
    virtual QString GetIssuerFullName() = 0;
    virtual QString GetIssuerSignTool() = 0;
    virtual QString GetSubjectName() = 0;
    virtual QString GetSubjectOrg() = 0;
    virtual QString GetSubjectTitle() = 0;
    virtual QString GetFullAddress() = 0;
    virtual QString GetSubjectINN() = 0;
    virtual QString GetSubjectOGRN() = 0;
    virtual QString GetAssigneeName() = 0;
    virtual QString GetDistributionPoint() = 0;
    virtual QString GetSignatureAlgorithm() = 0;
    virtual plat::TDateTime GetValidFrom() = 0;
    virtual plat::TDateTime GetValidTo() = 0;
    virtual bool GetCanActAsCA() = 0;
    virtual bool GetCanActAsEndEntry() = 0;
    // True when the store holds the name (compared exactly); value is cleared first.
    virtual bool GetValue(const QString& name, plat::Variant& value) = 0;
    virtual void SetValue(const QString& name, const plat::Variant& value) = 0;
    virtual QByteArray GetBytes() = 0;
    // Base64 in lines of 76 characters separated by CR LF.
    virtual QString GetBase64() = 0;
};

using ICertificateInfoPtr = std::shared_ptr<ICertificateInfo>;
using TInterfaceList = std::vector<std::shared_ptr<plat::IInterface>>;

class TCertificateInfo final : public ICertificateInfo {
public:
    explicit TCertificateInfo(std::unique_ptr<TWCertContext> context);

    QString GetSerialNumber() override { return FContext->GetSerialNumber(); }
    QString GetIssuerName() override { return FContext->GetIssuerName(); }
    QString GetIssuerCertSerialNumber() override;
    QString GetPublisherCertSerialNumber() override;
    QString GetIssuerFullName() override;
    QString GetIssuerSignTool() override;
    QString GetSubjectName() override { return FContext->GetSubjectName(); }
    QString GetSubjectOrg() override { return FContext->GetSubjectOrg(); }
    QString GetSubjectTitle() override { return FContext->GetSubjectTitle(); }
    QString GetFullAddress() override { return FContext->GetFullAddress(); }
    QString GetSubjectINN() override { return FContext->GetSubjectINN(); }
    QString GetSubjectOGRN() override { return FContext->GetSubjectOGRN(); }
    QString GetAssigneeName() override { return FContext->GetAssigneeName(); }
    QString GetDistributionPoint() override;
    QString GetSignatureAlgorithm() override { return FContext->GetSignatureAlgorithm(); }
    plat::TDateTime GetValidFrom() override { return FContext->GetValidFrom(); }
    plat::TDateTime GetValidTo() override { return FContext->GetValidTo(); }
    bool GetCanActAsCA() override;
    bool GetCanActAsEndEntry() override;
    bool GetValue(const QString& name, plat::Variant& value) override;
    void SetValue(const QString& name, const plat::Variant& value) override;
    QByteArray GetBytes() override { return FContext->GetBytes(); }
    QString GetBase64() override;

    const TWCertContext& Context() const { return *FContext; }

private:
    template <class Compute> plat::Variant cached(const QString& name, Compute&& compute);

    std::unique_ptr<TWCertContext> FContext;
    std::optional<QHash<QString, plat::Variant>> FAttrs; // made on first use
};

// Where the certificate viewer is configured: the string value "Program" of this key, a
// program with its arguments as on a command line (started directly, with the certificate
// file as its last argument); "gcr-viewer" when absent.
QString CertificateViewerKey();
inline const QString SDefaultCertificateViewer = QStringLiteral("gcr-viewer");

class TCertServices {
public:
    // The bytes may be DER, Base64 or PEM; bytes that hold no certificate raise.
    static void GetCertificateInfo(const QByteArray& bytes, ICertificateInfoPtr& info);
    static ICertificateInfoPtr GetCertificateInfo(const QByteArray& bytes);
    // One item for each certificate of the personal store "MY", in the store's order.
    static void GetSystemCertificates(TInterfaceList& list);
    // Writes the bytes to a new file only the user can read, starts the viewer on it and
    // returns at once; the file is removed when the viewer ends (or fails to start). Raises
    // when the file cannot be written.
    static void ViewCertificate(const QByteArray& bytes);
};

} // namespace nux
