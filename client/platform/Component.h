#pragma once

// The platform's component: a named object with an owner, a state (loading, designing,
// destroying) and free notifications, so that objects that refer to each other (a data source
// and its data set, a lookup field and its lookup data set) forget a partner that goes away.
//
// The owner does not own here: objects are owned by whoever holds their unique_ptr (or by a
// Qt parent). The owner gives the component its place in names and messages; when the owner
// goes first, its components lose their owner.

#include <QString>

#include <vector>

namespace plat {

enum TComponentStateFlag : quint32 {
    csLoading = 0x01,
    csReading = 0x02,
    csWriting = 0x04,
    csDestroying = 0x08,
    csDesigning = 0x10,
    csUpdating = 0x20,
};
using TComponentState = quint32;

enum TOperation { opInsert, opRemove };

class TComponent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    const QString& Name() const { return FName; }
    virtual void SetName(const QString& name);
    TComponent* Owner() const { return FOwner; }
    // The run-time class name, as the platform's ClassName gives it.
    virtual QString ClassName() const { return QStringLiteral("TComponent"); }

    TComponentState ComponentState() const { return FComponentState; }
    bool IsLoading() const { return FComponentState & csLoading; }
    bool IsDesigning() const { return FComponentState & csDesigning; }
    bool IsDestroying() const { return FComponentState & csDestroying; }

    int ComponentCount() const { return int(FComponents.size()); }
    TComponent* Components(int index) const { return FComponents.at(index); }
    // The owned component of that name (letter case ignored), or null.
    TComponent* FindComponent(const QString& name) const;

    // other.Notification(this, opRemove) runs when this component is destroyed; mutual, as on
    // the platform, so each side hears of the other's end.
    void FreeNotification(TComponent* other);
    void RemoveFreeNotification(TComponent* other);

    // Loading brackets the reading of a form: properties set between them may defer their
    // effect to Loaded (a data set opens there when Active was set).
    void BeginLoading();
    void EndLoading();
    void SetDesigning(bool value);

protected:
    virtual void Notification(TComponent* component, TOperation operation);
    virtual void Loaded();
    // Derived destructors call this first, so that what they tear down sees csDestroying.
    void Destroying();

private:
    void insertComponent(TComponent* component);
    void removeComponent(TComponent* component);
    void removeNotification(TComponent* other);

    QString FName;
    TComponent* FOwner = nullptr;
    TComponentState FComponentState = 0;
    std::vector<TComponent*> FComponents;
    std::vector<TComponent*> FFreeNotifies;
};

} // namespace plat

// Gives a component class its platform class name.
#define PLAT_COMPONENT_CLASS(Name)                                                                           \
public:                                                                                                      \
    QString ClassName() const override {                                                                     \
        return QStringLiteral(#Name);                                                                        \
    }                                                                                                        \
                                                                                                             \
private:
