#pragma once

// The error dialog of the application server: a title line, the list of the server's error
// messages, and behind "<<" the extra information and, for developers, the raw answer. An
// error the server lets the user ignore asks "Игнорировать?" with "Да" (6), "Да для всех"
// (14) and "Нет" (2); any other shows "OK" alone, which gives 2.

#include "core/INServerErrorInfo.h"
#include "platform/DialogBase.h"

#include <QString>

class QAction;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTabBar;

namespace nux {

class ENError;

class TNErrorDlg : public plat::TDialog {
public:
    // CanIgnore: the caller lets the user ignore it; ignoring for all parameters is offered
    // when the error brings at least one ignore parameter.
    static int ShowDlg(const ENError& E, bool CanIgnore);
    static int ShowDlg(const INServerErrorInfo& Error);

    TNErrorDlg();
    // ResponseData: the server's error XML. Its "ERROR-LIST" gives the items; without one, or
    // when it is no XML at all, Msg is the only item.
    void Init(const QString& ResponseData, const QString& Msg, const QString& Details, bool CanIgnore,
              bool CanIgnoreAll);

    // Tab indices of the pages.
    static constexpr int tabError = 0;
    static constexpr int tabDetails = 1;
    static constexpr int tabResponse = 2;

    bool CanIgnore() const { return FCanIgnore; }
    // The tab row shows (the details are unfolded).
    bool DetailsShown() const;
    // The window height kept for the brief (false) and the detailed (true) layout.
    int DetailsHeight(bool Detailed) const { return FDetails_H[Detailed ? 1 : 0]; }
    // The items' texts and flags, in the order shown.
    QStringList ItemTexts() const;
    QList<int> ItemFlags() const;
    // What Ctrl+C puts on the clipboard.
    QString CopyText() const;

    QTabBar* pgsTabs;
    QStackedWidget* pgsData;
    QWidget* panTitle;
    QLabel* imgIcon;
    QLabel* panTitleMsg;
    QWidget* panButons;
    plat::TButton* btnYes;
    plat::TButton* btnCancel;
    plat::TButton* btnYesToAll;
    plat::TButton* btnDetails;
    QListWidget* trvData;
    QPlainTextEdit* edtAltMsg;
    QPlainTextEdit* edtResponse;
    QAction* actCopyInfo;

protected:
    bool FormKeyDown(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void AddItem(const QString& Text, int Flags);
    void ShowDetails();
    void HideDetails();
    void SwitchHeight(bool Detailed);
    void btnDetailsClick();
    void FitHeightToList();

    bool FCanIgnore = false;
    int FDetails_H[2] = {0, 0};
    bool FShown = false;
};

} // namespace nux
