/*
 * Keeps the size, position and window state of forms in the registry and brings them back, scaled
 * to the current font. Loading can also put the form's geometry as designed into a cache in
 * memory, from which the restoring functions later reset the form and its direct children; without
 * that step they do nothing. The short functions add the common registry path and a key, taken
 * from the form's class when none is given, and pass the work to the Ex functions.
 */
#include "core/FormParams.h"

#include "core/NSettings.h"

#include "platform/Registry.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QScreen>

#include <cstdlib>
#include <cxxabi.h>
#include <limits>
#include <map>
#include <memory>
#include <typeinfo>

namespace nux {

namespace {

constexpr int Missing = -1;
// A position can be negative on a screen to the left of or above the primary one, so -1 cannot
// mark a missing one as it does for sizes.
constexpr int MissingPosition = std::numeric_limits<int>::max();

// The design-geometry cache, keyed by the form key regardless of letter case.
std::map<QString, TFormState>& DesignCache() {
    static std::map<QString, TFormState> cache;
    return cache;
}

QString CacheKey(const QString& AKey) {
    return AKey.toUpper();
}

int WindowStateOf(const QWidget* AForm) {
    if (AForm->isMinimized())
        return 1;
    return AForm->isMaximized() ? 2 : 0;
}

void SetWindowStateOf(QWidget* AForm, int AState) {
    // Other state bits, such as full screen, are kept. A state other than 1 or 2 makes the form
    // normal.
    const Qt::WindowStates states = AForm->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized);
    AForm->setWindowState(AState == 1   ? states | Qt::WindowMinimized
                          : AState == 2 ? states | Qt::WindowMaximized
                                        : states);
}

QRect DesktopRect() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect();
}

void CentreOnDesktop(QWidget* AForm) {
    const QRect desktop = DesktopRect();
    const QSize outer = AForm->frameGeometry().size();
    AForm->move(desktop.left() + (desktop.width() - outer.width()) / 2,
                desktop.top() + (desktop.height() - outer.height()) / 2);
}

// A position saved on a screen that is gone would open the form where nobody sees it: such
// a form comes back onto the primary screen's available area.
void KeepOnScreen(QWidget* AForm) {
    const QRect frame = AForm->frameGeometry();
    // An overlap with one screen, however small, is enough to leave the form where it is.
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen->availableGeometry().intersects(frame))
            return;
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const QRect area = primary->availableGeometry();
    // The left and top edges win when the form is larger than the area. On an area from 0 to 1919,
    // a form 400 wide at 3000 is moved to 1520.
    const int left = std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width()));
    const int top = std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height()));
    AForm->move(left, top);
}

// The position is that of the outer frame, as QWidget::move expects, while the size is without the
// frame, as resize expects.
TFormState DesignStateOf(const QWidget* AForm) {
    TFormState state;
    state.WindowState = WindowStateOf(AForm);
    state.Width = AForm->width();
    state.Height = AForm->height();
    state.Left = AForm->frameGeometry().left();
    state.Top = AForm->frameGeometry().top();
    for (const QWidget* child : AForm->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        state.Controls.push_back(
            {child->objectName(), child->width(), child->height(), child->x(), child->y()});
    return state;
}

QString FormsKey(const QWidget* AForm, const QString& AKey) {
    return AKey.isEmpty() ? FormKey(AForm) : AKey;
}

} // namespace

// Rounds halves away from zero: 5 * 3 / 2 gives (15 + 1) / 2 = 8. A zero divisor or a result
// outside int gives -1, which can also be a real result.
int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const qint64 product = qint64(a) * b;
    const bool negative = (product < 0) != (c < 0);
    const qint64 magnitude = (std::abs(product) + std::abs(qint64(c)) / 2) / std::abs(qint64(c));
    const qint64 result = negative ? -magnitude : magnitude;
    if (result > std::numeric_limits<int>::max() || result < std::numeric_limits<int>::min())
        return -1;
    return int(result);
}

int FormTextHeight(const QWidget* AForm) {
    // The platform's TextHeight is the font's cell height, whatever the text.
    return QFontMetrics(AForm->font()).height();
}

// The key comes from the object's real class: "nux::TMainForm" is cut to ":TMainForm", then to
// "TMainForm", and without its first letter becomes "MainForm". Renaming a form class therefore
// loses its saved settings.
QString FormKey(const QWidget* AForm) {
    int status = 0;
    const char* mangled = typeid(*AForm).name();
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled.get() : mangled);
    name = name.mid(name.lastIndexOf(QStringLiteral("::")) + 1);
    if (name.startsWith(QLatin1Char(':')))
        name.remove(0, 1);
    return name.mid(1);
}

void SaveFormParamsEx(QWidget* AForm, const QString& ARootPath, const QString& AKey, TFormParams AParams) {
    // For a maximized form this is the size it returns to, so the next session can still restore
    // it to normal.
    const QRect normal = AForm->normalGeometry().isValid() ? AForm->normalGeometry() : AForm->geometry();
    // The distance between the frame and the contents, subtracted below because a position is
    // saved for the frame: contents at 108 with a border of 8 are saved as 100.
    const QPoint frameOffset = AForm->geometry().topLeft() - AForm->frameGeometry().topLeft();
    plat::TRegistry registry;
    if (!registry.OpenKey(ARootPath + AKey, true))
        return;
    // Saved along with the geometry so that loading can tell how much the font has changed since.
    registry.WriteInteger(QStringLiteral("TextHeight"), FormTextHeight(AForm));
    // A minimized form is saved as normal, so it does not open minimized the next time.
    registry.WriteInteger(QStringLiteral("WindowState"), AForm->isMaximized() ? 2 : 0);
    if (AParams & fpSize) {
        registry.WriteInteger(QStringLiteral("Height"), normal.height());
        registry.WriteInteger(QStringLiteral("Width"), normal.width());
    }
    if (AParams & fpPosition) {
        registry.WriteInteger(QStringLiteral("Left"), normal.left() - frameOffset.x());
        registry.WriteInteger(QStringLiteral("Top"), normal.top() - frameOffset.y());
    }
}

bool LoadFormParamsEx(QWidget* AForm, const QString& ARootPath, const QString& AKey, TFormParams AParams,
                      bool ACacheDesign) {
    int windowState = 0, textHeight = Missing, height = Missing, width = Missing;
    int left = MissingPosition, top = MissingPosition;
    plat::TRegistry registry;
    const bool exists = registry.OpenKeyReadOnly(ARootPath + AKey);
    if (exists) {
        // A value that is not in the registry leaves its variable at the default, which marks it
        // as missing.
        const auto read = [&](const char* name, int& value) {
            if (registry.ValueExists(QString::fromLatin1(name)))
                value = registry.ReadInteger(QString::fromLatin1(name));
        };
        read("WindowState", windowState);
        read("TextHeight", textHeight);
        read("Height", height);
        read("Width", width);
        read("Left", left);
        read("Top", top);
    }
    // The form is centred when its position is asked for but the registry does not hold both
    // coordinates.
    const bool centre =
        (AParams & fpPosition) && !(exists && left != MissingPosition && top != MissingPosition);
    // This must come before the form is resized or moved below, or the cache would hold the loaded
    // geometry instead of the designed one.
    if (ACacheDesign)
        DesignCache()[CacheKey(AKey)] = DesignStateOf(AForm);
    if (exists) {
        const int current = FormTextHeight(AForm);
        const int stored = textHeight == Missing ? current : textHeight;
        // A width of 400 saved at text height 16 becomes 500 at text height 20. Without a saved
        // text height the factor is 1.
        const auto scale = [&](int value) { return MulDiv(value, current, stored); };
        const bool sizes = width != Missing && height != Missing;
        const bool positions = left != MissingPosition && top != MissingPosition;
        // Only these three sets move or size the form; any other (one with fpControls) neither.
        const bool both = AParams == (fpSize | fpPosition) && sizes && positions;
        if ((AParams == fpSize && sizes) || both)
            AForm->resize(scale(width), scale(height));
        if ((AParams == fpPosition && positions) || both)
            AForm->move(scale(left), scale(top));
        // Applied after the size and position, so a maximized form has a normal geometry to return
        // to.
        if (windowState >= 0)
            SetWindowStateOf(AForm, windowState);
    }
    if (centre)
        CentreOnDesktop(AForm);
    // Without saved settings, showing the form is left to the caller, who can tell from the
    // result.
    if (exists)
        AForm->show();
    // After showing: only a shown window knows its frame.
    KeepOnScreen(AForm);
    return exists;
}

void RestoreFormParamsEx(QWidget* AForm, const QString& AKey, TFormParams AParams) {
    const auto found = DesignCache().find(CacheKey(AKey));
    if (found == DesignCache().end())
        return;
    TFormState& state = found->second;
    SetWindowStateOf(AForm, state.WindowState);
    // The flags are compared as a whole, so a combination with fpControls restores the controls
    // but not the form's size or position.
    if (AParams == fpSize || AParams == (fpSize | fpPosition))
        AForm->resize(state.Width, state.Height);
    if (AParams == fpPosition || AParams == (fpSize | fpPosition)) {
        // The position comes from centring and not from the cache, whose copy is then updated to
        // match.
        CentreOnDesktop(AForm);
        state.Left = AForm->frameGeometry().left();
        state.Top = AForm->frameGeometry().top();
    }
    if (AParams & fpControls) {
        // Painting is held back so that the children do not redraw one by one while they move.
        AForm->setUpdatesEnabled(false);
        for (const TControlParams& control : state.Controls)
            for (QWidget* child : AForm->findChildren<QWidget*>(control.Name, Qt::FindDirectChildrenOnly))
                child->setGeometry(control.Left, control.Top, control.Width, control.Height);
        AForm->setUpdatesEnabled(true);
    }
}

void SaveFormParams(QWidget* AForm, TFormParams AParams, const QString& AKey) {
    SaveFormParamsEx(AForm, RegFormsPath, FormsKey(AForm, AKey), AParams);
}

bool LoadFormParams(QWidget* AForm, TFormParams AParams, bool ACacheDesign, const QString& AKey) {
    return LoadFormParamsEx(AForm, RegFormsPath, FormsKey(AForm, AKey), AParams, ACacheDesign);
}

void RestoreFormParams(QWidget* AForm, TFormParams AParams, const QString& AKey) {
    RestoreFormParamsEx(AForm, FormsKey(AForm, AKey), AParams);
}

// Returns a copy, so changing it does not touch the cache.
std::optional<TFormState> CachedFormState(const QString& AKey) {
    const auto found = DesignCache().find(CacheKey(AKey));
    if (found == DesignCache().end())
        return std::nullopt;
    return found->second;
}

} // namespace nux
