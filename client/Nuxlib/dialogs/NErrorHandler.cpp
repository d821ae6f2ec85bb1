/*
 * Keeps one process-wide list of checkers in a function-local static that is built on first use.
 * Registering appends to the list, asking walks it in order, and finalizing drops it and sets a
 * flag that turns registrations into no-ops until InitializeErrorHandlers clears it.
 */
#include "dialogs/NErrorHandler.h"

namespace nux {

namespace {

struct TRegistry {
    std::unique_ptr<TErrorHandlersHolder> holder = std::make_unique<TErrorHandlersHolder>();
    bool shutDown = false;
};

TRegistry& registry() {
    static TRegistry value;
    return value;
}

} // namespace

bool HasErrorHandler(qint32 Code) {
    const TRegistry& r = registry();
    if (!r.holder)
        return false;
    // A checker may register or remove checkers while it is asked.
    std::vector<std::shared_ptr<IErrorHandlerChecker>> checkers;
    // The copied references keep each checker alive through the loop below, and changes to
    // ErrorHandlers cannot invalidate it. A checker removed meanwhile is still asked in this
    // round.
    for (const auto& unit : r.holder->ErrorHandlers)
        checkers.push_back(unit->Manager);
    for (const auto& checker : checkers) {
        if (checker && checker->HandlesError(Code))
            return true;
    }
    return false;
}

void AddErrorHandlerManager(std::shared_ptr<IErrorHandlerChecker> Checker) {
    TRegistry& r = registry();
    if (r.shutDown)
        return;
    if (!r.holder)
        r.holder = std::make_unique<TErrorHandlersHolder>();
    r.holder->ErrorHandlers.push_back(std::make_unique<TErrorManagerHoldUnit>(std::move(Checker)));
}

void RemoveErrorHandlerManager(const std::shared_ptr<IErrorHandlerChecker>& Checker) {
    TRegistry& r = registry();
    if (!r.holder)
        return;
    auto& units = r.holder->ErrorHandlers;
    for (auto unit = units.begin(); unit != units.end(); ++unit) {
        if ((*unit)->Manager.get() == Checker.get()) {
            // Erasing invalidates the iterator, so the loop has to end here; a second registration
            // of the same object stays.
            units.erase(unit);
            return;
        }
    }
}

void InitializeErrorHandlers() {
    TRegistry& r = registry();
    r.shutDown = false;
    if (!r.holder)
        r.holder = std::make_unique<TErrorHandlersHolder>();
}

void FinalizeErrorHandlers() {
    TRegistry& r = registry();
    r.shutDown = true;
    r.holder.reset();
}

} // namespace nux
