#pragma once

// The platform's standard dialog types: the message dialog kinds and button set, and the
// input query.

#include <QString>

#include <initializer_list>

namespace plat {

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// In the platform's order, which is also the order buttons are laid out in.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
inline constexpr int MsgDlgBtnCount = mbClose + 1;

class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (TMsgDlgBtn button : buttons)
            FBits |= bit(button);
    }

    constexpr bool Contains(TMsgDlgBtn button) const { return (FBits & bit(button)) != 0; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    constexpr TMsgDlgButtons& Include(TMsgDlgBtn button) {
        FBits |= bit(button);
        return *this;
    }
    constexpr TMsgDlgButtons& Exclude(TMsgDlgBtn button) {
        FBits &= ~bit(button);
        return *this;
    }
    constexpr unsigned Bits() const { return FBits; }

    friend constexpr bool operator==(TMsgDlgButtons, TMsgDlgButtons) = default;

private:
    static constexpr unsigned bit(TMsgDlgBtn button) { return 1u << unsigned(button); }

    unsigned FBits = 0;
};

inline constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
inline constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline constexpr TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// A modal dialog with the caption, the prompt above an edit holding value, and the buttons
// "OK" and "Отмена". OK stores the edit's text in value and gives true.
bool InputQuery(const QString& caption, const QString& prompt, QString& value);

} // namespace plat
