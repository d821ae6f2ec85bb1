#pragma once

// Text helpers of the in-house runtime library.

#include <QString>

namespace qo {

// Every CR LF pair becomes a single LF; lone CRs stay.
QString CRLF2LF(const QString& text);
// Every LF not already preceded by a CR becomes CR LF, so the conversion can be applied
// twice without doubling CRs.
QString LF2CRLF(const QString& text);

} // namespace qo
