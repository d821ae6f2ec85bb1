#pragma once

// MD5 digests (RFC 1321) and their hexadecimal text.

#include <QByteArray>
#include <QString>

#include <array>

namespace qo {

using TMD5Digest = std::array<quint8, 16>;

enum class THexCase { Lower, Upper };

// The digest of the bytes as given: the caller decides how text becomes bytes.
TMD5Digest MD5String(const QByteArray& bytes);
// 32 hexadecimal digits, lower-case unless asked otherwise (the password form wants upper).
QString MD5DigestToStr(const TMD5Digest& digest, THexCase letterCase = THexCase::Lower);

} // namespace qo
