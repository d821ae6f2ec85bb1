#include "data/NParallel.h"

#include "platform/FormatSettings.h"
#include "platform/Threads.h"

#include <atomic>
#include <latch>

namespace nux::detail {

namespace {

// The helpers of runTasks, kept between calls: starting a dozen threads for every step of a
// load would cost more than some of the steps.
plat::TThreadPool& taskPool() {
    static plat::TThreadPool pool(int(std::max(1u, std::thread::hardware_concurrency())));
    return pool;
}

} // namespace

std::vector<std::exception_ptr> runTasks(int count, const std::function<void(int)>& task) {
    std::vector<std::exception_ptr> errors(size_t(std::max(count, 0)));
    const plat::TFormatSettings settings = plat::FormatSettings();
    std::atomic<int> next{0};
    auto work = [&] {
        const plat::TScopedFormatSettings scoped(settings);
        for (int i = next++; i < count; i = next++) {
            try {
                task(i);
            } catch (...) {
                errors[size_t(i)] = std::current_exception();
            }
        }
    };
    const int helpers = std::min<int>(count, int(std::max(1u, std::thread::hardware_concurrency()))) - 1;
    std::latch done(std::max(helpers, 0));
    int started = 0;
    try {
        for (; started < helpers; ++started)
            taskPool().Run([&] {
                work();
                done.count_down();
            });
    } catch (...) {
        // Fewer helpers than asked for: those there are, and this thread, do the work.
        done.count_down(helpers - started);
    }
    work();
    done.wait();
    return errors;
}

void rethrowFirst(const std::vector<std::exception_ptr>& errors) {
    for (const std::exception_ptr& error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace nux::detail
