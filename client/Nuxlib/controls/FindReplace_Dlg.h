#pragma once

// The find-and-replace window of the text editors: a modeless form that collects the search
// text, the replacement, the options and the action and hands them to a callback, knowing
// nothing of what is searched. Each owner control has at most one, reused after closing
// (closing hides it). The same form in its find-only mode is the find dialog of the grids.

#include "platform/DialogBase.h"

#include <QString>

#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace nux {

// The options word handed to the callback: the action in bits 0 and 1, then the flags.
inline constexpr int frFindNext = 0;
inline constexpr int frReplace = 1;
inline constexpr int frReplaceAll = 3;
inline constexpr int frActionMask = 3;
inline constexpr int frWholeWord = 16;
inline constexpr int frMatchCase = 32;
inline constexpr int frUp = 64;
// The find text was edited since the previous call.
inline constexpr int frFindTextModified = 256;

using TFindReplaceProc =
    std::function<void(const QString& FindText, const QString& ReplaceText, int Options)>;

inline constexpr QStringView SFindReplaceDialogName = u"_FIND_REPLACE_DIALOG_";
inline constexpr QStringView SFindReplaceCaption = u"Заменить";
inline constexpr QStringView SFindCaption = u"Найти";

class TFindReplaceDialog : public plat::TDialog {
public:
    enum TMode { fmFindReplace, fmFindOnly };

    // Owned by AOwner (a child object that is a window of its own, kept above AOwner's form).
    explicit TFindReplaceDialog(QWidget* AOwner, TMode AMode = fmFindReplace);

    // AOwner's window, or with CanCreate a new one; null otherwise.
    static TFindReplaceDialog* GetForm(QWidget* AOwner, bool CanCreate);

    // Empty texts, match case off, direction down, the focus on the find text; the whole-word
    // box keeps its state.
    void SetDefaults();
    // Nothing without a callback; then the find edit's modified mark is cleared.
    void DoFindReplace(int Action);
    // The action buttons are enabled exactly while the find text is not empty.
    void DoUpdateButtons();

    void btnFindNextClick() { DoFindReplace(frFindNext); }
    void btnReplaceClick() { DoFindReplace(frReplace); }
    void btnReplaceAllClick() { DoFindReplace(frReplaceAll); }
    void btnCloseClick() { Close(); }
    void edtFindTextChange() { DoUpdateButtons(); }

    const TFindReplaceProc& FindReplaceProc() const { return FFindReplaceProc; }
    void SetFindReplaceProc(TFindReplaceProc Value) { FFindReplaceProc = std::move(Value); }
    QString FindText() const;
    // Sets the text as the program's, not an edit of the user's (the modified mark is cleared).
    void SetFindText(const QString& Value);
    QString ReplaceText() const;
    void SetReplaceText(const QString& Value);
    bool MatchCase() const;
    bool WholeWord() const;
    // Searching downwards.
    bool Down() const;
    TMode Mode() const { return FMode; }

    QLabel* lblFindText = nullptr;
    QLineEdit* edtFindText = nullptr;
    QLabel* lblReplaceText = nullptr;
    QLineEdit* edtReplaceText = nullptr;
    QCheckBox* chkWholeWord = nullptr;
    QCheckBox* chkMatchCase = nullptr;
    QGroupBox* gbxDirection = nullptr;
    QRadioButton* chkDirectionUp = nullptr;
    QRadioButton* chkDirectionDown = nullptr;
    plat::TButton* btnFindNext = nullptr;
    plat::TButton* btnReplace = nullptr;
    plat::TButton* btnReplaceAll = nullptr;
    plat::TButton* btnClose = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createControls();

    TMode FMode;
    TFindReplaceProc FFindReplaceProc;
};

} // namespace nux
