/*
 * Qt computes the digest, which is copied into a fixed array and can then be written as
 * hexadecimal text.
 */
#include "qo_lib_rt/Md5.h"

#include <QCryptographicHash>

#include <cstring>

namespace qo {

TMD5Digest MD5String(const QByteArray& bytes) {
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
    TMD5Digest digest;
    std::memcpy(digest.data(), hash.constData(), digest.size());
    return digest;
}

QString MD5DigestToStr(const TMD5Digest& digest, THexCase letterCase) {
    // The raw wrapper only borrows the digest's bytes; toHex makes its own array, two digits per
    // byte.
    const QByteArray hex =
        QByteArray::fromRawData(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size()))
            .toHex();
    const QString text = QString::fromLatin1(hex);
    return letterCase == THexCase::Upper ? text.toUpper() : text;
}

} // namespace qo
