#pragma once

// The status of an asynchronous task of the host and the errors of its control calls.

#include "platform/Exceptions.h"

namespace nux {

enum class TAsyncTaskStatus { PENDING = 0, RUNNING = 1, FINISHED = 2 };

class EAsyncTaskCancel : public plat::Exception {
public:
    using plat::Exception::Exception;
    PLAT_EXCEPTION_BODY(EAsyncTaskCancel, plat::Exception)
};

class EAsyncTaskRunning : public plat::Exception {
public:
    using plat::Exception::Exception;
    PLAT_EXCEPTION_BODY(EAsyncTaskRunning, plat::Exception)
};

class EAsyncTaskNotRunning : public plat::Exception {
public:
    using plat::Exception::Exception;
    PLAT_EXCEPTION_BODY(EAsyncTaskNotRunning, plat::Exception)
};

} // namespace nux
