/*
 * Holds the process-wide status window factory and runs it for each request.
 */
#include "core/IStatusForm.h"

namespace nux {

namespace {
TStatusFormFactory& factory() {
    static TStatusFormFactory value;
    return value;
}
} // namespace

TStatusFormFactory SetStatusFormFactory(TStatusFormFactory AFactory) {
    TStatusFormFactory previous = std::move(factory());
    factory() = std::move(AFactory);
    return previous;
}

void GetStatusFormIntf(int Kind, std::shared_ptr<IStatusForm>& Form) {
    // The caller's earlier reference is dropped first, so it ends null when no factory is set.
    Form.reset();
    if (const TStatusFormFactory& make = factory())
        Form = make(Kind);
}

} // namespace nux
