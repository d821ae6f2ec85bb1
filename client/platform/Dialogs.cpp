/*
 * Builds a modal form on the stack, runs it, and copies the edited text back to the caller only
 * when the dialog ends with mrOk.
 */
#include "platform/Dialogs.h"

#include "platform/DialogBase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace plat {

namespace {
constexpr QStringView SOkButton = u"OK";
constexpr QStringView SCancelButton = u"Отмена";
} // namespace

bool InputQuery(const QString& caption, const QString& prompt, QString& value) {
    TDialog form(nullptr,
                 Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    form.setObjectName(QStringLiteral("InputQuery"));
    form.setWindowTitle(caption);

    auto* label = new QLabel(prompt, &form);
    label->setObjectName(QStringLiteral("Prompt"));
    auto* edit = new QLineEdit(value, &form);
    edit->setObjectName(QStringLiteral("Edit"));
    // Preselected, so that the first key typed replaces the initial value.
    edit->selectAll();
    // With a buddy set, an '&' in a plain-text prompt marks a shortcut key that moves the focus to
    // the edit.
    label->setBuddy(edit);
    auto* ok = new TButton(SOkButton.toString(), &form);
    ok->setObjectName(QStringLiteral("OkButton"));
    ok->SetModalResult(mrOk);
    ok->SetDefault(true);
    auto* cancel = new TButton(SCancelButton.toString(), &form);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    cancel->SetModalResult(mrCancel);
    cancel->SetCancel(true);

    auto* buttons = new QHBoxLayout;
    // The stretch takes the spare width first, which keeps both buttons at the right edge.
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* main = new QVBoxLayout(&form);
    main->addWidget(label);
    main->addWidget(edit);
    main->addSpacing(8);
    main->addLayout(buttons);
    form.setMinimumWidth(ScaleValue(&form, 300));
    edit->setFocus();

    if (form.ShowModal() != mrOk)
        return false;
    // Must be read while form is in scope, because edit is its child and dies with it.
    value = edit->text();
    return true;
}

} // namespace plat
