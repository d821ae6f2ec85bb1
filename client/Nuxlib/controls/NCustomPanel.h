#pragma once

// A panel that makes a form of a given class and shows it inside itself as a borderless
// child: sized to the panel, or (AutoSize) sizing the panel to the form. Showing or hiding
// the panel sends the message 32896 to every control inside it.

#include <QFrame>
#include <QString>

#include <functional>

namespace nux {

// A form class: its name and how to make one with an owner. Classes are compared by
// identity, so each lives once, as a static of the host.
struct TNFormClass {
    QString ClassName;
    std::function<QWidget*(QWidget* AOwner)> Create;
};
using TNForm = const TNFormClass*;

inline constexpr quint32 WM_PANEL_VISIBLE_CHANGED = 32896; // WM_APP + 128

class TNCustomPanel : public QFrame {
public:
    explicit TNCustomPanel(QWidget* AParent = nullptr);
    ~TNCustomPanel() override;

    TNForm FormClass() const { return FClass; }
    // The current form goes before the class changes (also to null); then, unless
    // loading, the new class's form is made and laid out.
    void SetClass(TNForm AValue);
    QWidget* Form() const { return FForm; }
    bool AutoSize() const { return FAutoSize; }
    void SetAutoSize(bool AValue) { FAutoSize = AValue; }

    void SetLoading(bool AValue) { FLoading = AValue; }
    // The end of loading: a class set meanwhile takes effect.
    void Loaded();

protected:
    virtual QWidget* CreateForm();
    virtual void ReleaseForm();
    virtual void Init();

    void resizeEvent(QResizeEvent* AEvent) override;
    bool event(QEvent* AEvent) override;
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
    void FollowForm();

    TNForm FClass = nullptr;
    QWidget* FForm = nullptr;
    bool FAutoSize = false;
    bool FLoading = false;
    bool FDestroying = false;
    bool FVisible = true;
};

} // namespace nux
