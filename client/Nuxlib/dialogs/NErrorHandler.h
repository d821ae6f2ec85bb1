#pragma once

// The process-wide list of error-handler checkers: objects the host or its form modules
// register to say whether they handle an error code, so that a caller can learn, before it
// reports an error itself, whether some registered manager will take care of it.

#include <QStringView>
#include <QtGlobal>

#include <memory>
#include <vector>

namespace nux {

inline constexpr QStringView IID_IErrorHandlerChecker = u"{AD315A57-1A46-4BE9-98E4-743AEDAE89FC}";

class IErrorHandlerChecker {
public:
    virtual ~IErrorHandlerChecker() = default;
    // True when the checker handles the code.
    virtual bool HandlesError(qint32 Code) = 0;
};

// One registration; removing it releases its reference.
class TErrorManagerHoldUnit {
public:
    explicit TErrorManagerHoldUnit(std::shared_ptr<IErrorHandlerChecker> AManager)
        : Manager(std::move(AManager)) {}

    std::shared_ptr<IErrorHandlerChecker> Manager;
};

class TErrorHandlersHolder {
public:
    std::vector<std::unique_ptr<TErrorManagerHoldUnit>> ErrorHandlers;
};

// Asks the checkers in registration order and stops at the first that answers True. False
// when none does, or once the registry has shut down.
bool HasErrorHandler(qint32 Code);
// A checker may be registered more than once; each registration is asked and removed on its
// own. Ignored once the registry has shut down.
void AddErrorHandlerManager(std::shared_ptr<IErrorHandlerChecker> Checker);
// Removes the first registration of that very object.
void RemoveErrorHandlerManager(const std::shared_ptr<IErrorHandlerChecker>& Checker);

// The registry's lifetime within the module: created at start-up, released with every
// registered checker at shut-down.
void InitializeErrorHandlers();
void FinalizeErrorHandlers();

} // namespace nux
