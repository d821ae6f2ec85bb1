/*
 * Offers the personal store's certificates for a login and signs the login text with the chosen
 * one, through a sign procedure made anew for each call.
 */
#include "crypto/NCrypto.Login.h"

#include "crypto/NCrypto.Serv.h"

#include "platform/Codepage.h"
#include "qo_lib_rt/Strutil.h"

namespace nux {

void TCryptoLogin::GetCertificates(TInterfaceList& list) {
    TCertServices::GetSystemCertificates(list);
}

QString TCryptoLogin::Sign(const QString& text, const QByteArray& certBytes) {
    ICryptoSignProcPtr signProc;
    TCryptoServices::GetSignProc(signProc);
    signProc->SetFormat(csfNone);
    signProc->SetHash_AlgId(SDefaultHashAlgId);
    const ICertificateInfoPtr cert = TCertServices::GetCertificateInfo(certBytes);
    // The final true asks for a detached signature, so the result does not carry the text.
    return qo::Base64EncodeArray(signProc->Sign(plat::AnsiEncode(text), cert, true), 76);
}

} // namespace nux
