#include "qo_lib_rt/Strutil.h"

namespace qo {

QString CRLF2LF(const QString& text) {
    if (!text.contains(QLatin1Char('\r')))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
            continue;
        result += text[i];
    }
    return result;
}

QString LF2CRLF(const QString& text) {
    if (!text.contains(QLatin1Char('\n')))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n') && (i == 0 || text[i - 1] != QLatin1Char('\r')))
            result += QLatin1Char('\r');
        result += text[i];
    }
    return result;
}

} // namespace qo
