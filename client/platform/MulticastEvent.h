#pragma once

// An event with several subscribers. Each Add returns a handle that removes exactly that
// subscriber again, whatever was added or removed in between, so independent components can
// hook the same event without chaining each other's handlers.
//
// Handlers run in the order they were added. A handler removed while the event runs is not
// called any more; one added while it runs is called from the next time on. An exception
// from a handler ends the call and reaches the caller.

#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace plat {

using TEventHandle = quint64;

template <typename... Args> class TMulticastEvent {
public:
    using THandler = std::function<void(Args...)>;

    TMulticastEvent() = default;
    // Subscriptions belong to the object that holds the event; copies start empty.
    TMulticastEvent(const TMulticastEvent&) {}
    TMulticastEvent& operator=(const TMulticastEvent&) { return *this; }

    TEventHandle Add(THandler handler) {
        auto entry = std::make_shared<Entry>(Entry{++FLastHandle, std::move(handler), false});
        FEntries.push_back(entry);
        return entry->handle;
    }
    // Unknown handles (0, or one removed before) are ignored.
    void Remove(TEventHandle handle) {
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if ((*it)->handle == handle) {
                (*it)->removed = true;
                FEntries.erase(it);
                return;
            }
    }
    void Clear() {
        for (auto& entry : FEntries)
            entry->removed = true;
        FEntries.clear();
    }
    bool IsEmpty() const { return FEntries.empty(); }
    int Count() const { return int(FEntries.size()); }
    explicit operator bool() const { return !FEntries.empty(); }

    void operator()(Args... args) const {
        if (FEntries.empty())
            return;
        const std::vector<std::shared_ptr<Entry>> snapshot = FEntries;
        for (const auto& entry : snapshot)
            if (!entry->removed && entry->handler)
                entry->handler(args...);
    }

private:
    struct Entry {
        TEventHandle handle;
        THandler handler;
        bool removed;
    };
    std::vector<std::shared_ptr<Entry>> FEntries;
    TEventHandle FLastHandle = 0;
};

} // namespace plat
