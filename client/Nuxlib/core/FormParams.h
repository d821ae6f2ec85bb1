#pragma once

// Form geometry kept in the current user's registry, one key per form below a root path:
// "TextHeight", "WindowState", "Height", "Width", "Left", "Top" (32-bit integers). Sizes are
// client sizes together with the height of "0" in the form's font, so that a form saved
// under one font or scaling comes back in proportion under another. Loading can also keep
// the form's design geometry in a process-wide cache, to put it back later.

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace nux {

enum TFormParam { fpSize = 1, fpPosition = 2, fpControls = 4 };
using TFormParams = int; // a set of TFormParam bits

struct TControlParams {
    QString Name;
    int Width = 0;
    int Height = 0;
    int Left = 0;
    int Top = 0;
};

struct TFormState {
    int WindowState = 0; // normal 0, minimized 1, maximized 2
    int Width = 0;       // client size
    int Height = 0;
    int Left = 0; // outer position
    int Top = 0;
    std::vector<TControlParams> Controls; // the direct children, in child order
};

// The Windows multiply-divide: a × b ÷ c in 64 bits, halves rounded away from zero; -1
// when c is 0.
int MulDiv(int a, int b, int c);
// The height in pixels of the text "0" in the form's font.
int FormTextHeight(const QWidget* AForm);
// The form's class name without its first letter ("TOrderForm" gives "OrderForm").
QString FormKey(const QWidget* AForm);

void SaveFormParamsEx(QWidget* AForm, const QString& ARootPath, const QString& AKey, TFormParams AParams);
// True when the key exists; then the form is shown.
bool LoadFormParamsEx(QWidget* AForm, const QString& ARootPath, const QString& AKey, TFormParams AParams,
                      bool ACacheDesign);
void RestoreFormParamsEx(QWidget* AForm, const QString& AKey, TFormParams AParams);

// The same below RegFormsPath; an empty key stands for FormKey(AForm).
void SaveFormParams(QWidget* AForm, TFormParams AParams, const QString& AKey = {});
bool LoadFormParams(QWidget* AForm, TFormParams AParams, bool ACacheDesign, const QString& AKey = {});
void RestoreFormParams(QWidget* AForm, TFormParams AParams, const QString& AKey = {});

// The cached design geometry of a key (letter case ignored), if any.
std::optional<TFormState> CachedFormState(const QString& AKey);

} // namespace nux
