#pragma once

// The text of a raised exception, for assertions on the platform's and the system's messages.

#include "platform/Exceptions.h"

#include <QString>

namespace nux::test {

// The message of the E that action raises; "<no exception>" when it raises none, so that an
// assertion on the text fails and shows why. Exceptions of other classes pass through.
template <class E = plat::Exception, class F> QString MessageOf(F&& action) {
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    return QStringLiteral("<no exception>");
}

} // namespace nux::test
