/*
 * Gathers clipboard writes between Open and Close and hands them to Qt's clipboard as one
 * QMimeData when the outermost bracket ends. SetData and Clear open a bracket of their own, so
 * they work alone or nested. Reads go straight to the system clipboard, so a pending write is not
 * visible until that last Close.
 */
#include "platform/Clipbrd.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace plat {

namespace {

std::unique_ptr<TClipboard>& Installed() {
    static std::unique_ptr<TClipboard> clipboard;
    return clipboard;
}

const QMimeData* SystemData() {
    return QGuiApplication::instance() ? QGuiApplication::clipboard()->mimeData() : nullptr;
}

} // namespace

TClipboard::~TClipboard() = default;

void TClipboard::Open() {
    if (FOpenRefCount++ == 0) {
        FEmptied = false;
        FChanged = false;
        FPending.clear();
    }
}

void TClipboard::Close() {
    // An unmatched Close is ignored, so the count never goes below zero; after two Opens only the
    // second Close goes on.
    if (FOpenRefCount == 0 || --FOpenRefCount > 0)
        return;
    if (!FChanged || !QGuiApplication::instance())
        return;
    auto data = std::make_unique<QMimeData>();
    // Without emptying, the new formats join what the clipboard holds.
    if (!FEmptied)
        if (const QMimeData* current = SystemData())
            for (const QString& format : current->formats())
                data->setData(format, current->data(format));
    // Pending formats go in after the copied ones, so a format present in both takes the new
    // bytes.
    for (const auto& [format, bytes] : FPending)
        data->setData(format, bytes);
    QGuiApplication::clipboard()->setMimeData(data.release());
}

// Only an outermost Open resets FEmptied, so a second SetData in the same bracket keeps the format
// the first one wrote.
void TClipboard::Adding() {
    if (!FEmptied) {
        FPending.clear();
        FEmptied = true;
        FChanged = true;
    }
}

void TClipboard::Clear() {
    Open();
    Adding();
    Close();
}

void TClipboard::AddData(const QString& format, const QByteArray& data) {
    FPending[format] = data;
    FChanged = true;
}

void TClipboard::SetData(const QString& format, const QByteArray& data) {
    Open();
    Adding();
    AddData(format, data);
    Close();
}

void TClipboard::SetAsText(const QString& text) {
    SetData(CF_UNICODETEXT_MIME.toString(), text.toUtf8());
}

QString TClipboard::AsText() const {
    return QString::fromUtf8(GetData(CF_UNICODETEXT_MIME.toString()));
}

bool TClipboard::HasFormat(const QString& format) const {
    const QMimeData* data = SystemData();
    return data && data->hasFormat(format);
}

QByteArray TClipboard::GetData(const QString& format) const {
    const QMimeData* data = SystemData();
    return data ? data->data(format) : QByteArray();
}

TClipboard& Clipboard() {
    std::unique_ptr<TClipboard>& clipboard = Installed();
    if (!clipboard)
        clipboard = std::make_unique<TClipboard>();
    return *clipboard;
}

std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard) {
    std::unique_ptr<TClipboard> previous = std::move(Installed());
    // With a null argument the next Clipboard() call creates a default object.
    Installed() = std::move(clipboard);
    return previous;
}

} // namespace plat
