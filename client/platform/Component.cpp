/*
 * Keeps two kinds of component links consistent on both sides: owner and owned, and pairs of
 * free-notification partners. Both sides hold plain pointers, so the destructor has to clear them:
 * partners are told first, then owned components lose their owner, and finally the component
 * leaves its own owner.
 */
#include "platform/Component.h"

#include <algorithm>

namespace plat {

TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->insertComponent(this);
}

TComponent::~TComponent() {
    // Set before partners are told, so a Notification handler that asks IsDestroying gets true.
    FComponentState |= csDestroying;
    // Partners may remove themselves (or others) from the list while they are told.
    while (!FFreeNotifies.empty()) {
        TComponent* other = FFreeNotifies.back();
        FFreeNotifies.pop_back();
        // The partner's back link goes before its handler runs, so it no longer lists a component
        // that is on its way out.
        other->removeNotification(this);
        other->Notification(this, opRemove);
    }
    for (TComponent* component : FComponents)
        component->FOwner = nullptr;
    FComponents.clear();
    if (FOwner)
        FOwner->removeComponent(this);
}

void TComponent::SetName(const QString& name) {
    FName = name;
}

TComponent* TComponent::FindComponent(const QString& name) const {
    if (name.isEmpty())
        return nullptr;
    for (TComponent* component : FComponents)
        if (component->Name().compare(name, Qt::CaseInsensitive) == 0)
            return component;
    return nullptr;
}

void TComponent::FreeNotification(TComponent* other) {
    if (!other || other == this)
        return;
    // A partner is listed once however often this is called, so it hears of the end once.
    if (std::find(FFreeNotifies.begin(), FFreeNotifies.end(), other) == FFreeNotifies.end())
        FFreeNotifies.push_back(other);
    if (std::find(other->FFreeNotifies.begin(), other->FFreeNotifies.end(), this) ==
        other->FFreeNotifies.end())
        other->FFreeNotifies.push_back(this);
}

void TComponent::RemoveFreeNotification(TComponent* other) {
    if (!other)
        return;
    removeNotification(other);
    other->removeNotification(this);
}

void TComponent::BeginLoading() {
    FComponentState |= csLoading | csReading;
}

void TComponent::EndLoading() {
    // csReading is cleared before Loaded runs; TDataSet::SetActive would otherwise only store the
    // request again instead of opening.
    FComponentState &= ~csReading;
    Loaded();
}

void TComponent::SetDesigning(bool value) {
    if (value)
        FComponentState |= csDesigning;
    else
        FComponentState &= ~csDesigning;
}

void TComponent::Notification(TComponent*, TOperation) {}

void TComponent::Loaded() {
    FComponentState &= ~csLoading;
}

void TComponent::Destroying() {
    FComponentState |= csDestroying;
}

void TComponent::insertComponent(TComponent* component) {
    FComponents.push_back(component);
    component->FOwner = this;
}

void TComponent::removeComponent(TComponent* component) {
    std::erase(FComponents, component);
    component->FOwner = nullptr;
}

void TComponent::removeNotification(TComponent* other) {
    std::erase(FFreeNotifies, other);
}

} // namespace plat
