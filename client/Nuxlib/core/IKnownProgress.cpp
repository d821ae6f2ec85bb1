/*
 * Holds a single process-wide factory for progress windows, which one function swaps and another
 * calls for each new window.
 */
#include "core/IKnownProgress.h"

namespace nux {

namespace {
TKnownProgressFactory& factory() {
    static TKnownProgressFactory value;
    return value;
}
} // namespace

TKnownProgressFactory SetKnownProgressFactory(TKnownProgressFactory AFactory) {
    // Moved out first, so the caller can put the old factory back later.
    TKnownProgressFactory previous = std::move(factory());
    factory() = std::move(AFactory);
    return previous;
}

std::unique_ptr<IKnownProgress> CreateKnownProgress(const QString& Description, int Min, int Max) {
    if (const TKnownProgressFactory& make = factory())
        return make(Description, Min, Max);
    return nullptr;
}

} // namespace nux
