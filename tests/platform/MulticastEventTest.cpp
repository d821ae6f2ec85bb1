// Events with several subscribers, and the components' free notifications.
#include "platform/MulticastEvent.h"
#include "platform/Component.h"

#include "support/Printers.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace plat;

TEST(MulticastEvent, HandlersRunInOrderAndEachLeavesByItsOwnHandle) {
    TMulticastEvent<int> event;
    QStringList log;
    const TEventHandle first = event.Add([&](int v) { log.append(QStringLiteral("first %1").arg(v)); });
    const TEventHandle second = event.Add([&](int v) { log.append(QStringLiteral("second %1").arg(v)); });
    const TEventHandle third = event.Add([&](int v) { log.append(QStringLiteral("third %1").arg(v)); });
    event(1);
    event.Remove(first); // not the last one added: the others keep their places
    event(2);
    event.Remove(first);
    event.Remove(0);
    EXPECT_EQ(event.Count(), 2);
    event.Remove(third);
    event(3);
    event.Remove(second);
    event(4);
    EXPECT_TRUE(event.IsEmpty());
    EXPECT_EQ(log, (QStringList{"first 1", "second 1", "third 1", "second 2", "third 2", "second 3"}));
}

TEST(MulticastEvent, ChangesDuringTheCallApplyFromTheNextHandlerOrTheNextCall) {
    TMulticastEvent<> event;
    QStringList log;
    TEventHandle later = 0;
    event.Add([&] {
        log.append("a");
        event.Remove(later);
        event.Add([&] { log.append("added"); });
    });
    later = event.Add([&] { log.append("removed"); });
    event();
    event();
    EXPECT_EQ(log, (QStringList{"a", "a", "added"}));
}

TEST(MulticastEvent, AnExceptionEndsTheCallAndReachesTheCaller) {
    TMulticastEvent<> event;
    int after = 0;
    event.Add([] { throw std::runtime_error("stop"); });
    event.Add([&] { ++after; });
    EXPECT_THROW(event(), std::runtime_error);
    EXPECT_EQ(after, 0);
}

namespace {

class TWatcher : public TComponent {
public:
    TComponent* watched = nullptr;
    int removals = 0;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        if (operation == opRemove && component == watched) {
            watched = nullptr;
            ++removals;
        }
    }
};

} // namespace

TEST(Component, FreeNotificationTellsEachSideOfTheOthersEnd) {
    TWatcher watcher;
    auto watched = std::make_unique<TComponent>();
    watcher.watched = watched.get();
    watcher.FreeNotification(watched.get());
    watched.reset();
    EXPECT_EQ(watcher.watched, nullptr);
    EXPECT_EQ(watcher.removals, 1);

    auto early = std::make_unique<TWatcher>();
    TComponent other;
    early->watched = &other;
    early->FreeNotification(&other);
    early.reset(); // the other side forgets it, so nothing is told to a dead object
    SUCCEED();
}

TEST(Component, OwnedComponentsAreFoundByNameAndLoseAGoneOwner) {
    auto owner = std::make_unique<TComponent>();
    TComponent child(owner.get());
    child.SetName("Grid1");
    EXPECT_EQ(owner->ComponentCount(), 1);
    EXPECT_EQ(owner->FindComponent("grid1"), &child);
    EXPECT_EQ(child.Owner(), owner.get());
    owner.reset();
    EXPECT_EQ(child.Owner(), nullptr);
}
