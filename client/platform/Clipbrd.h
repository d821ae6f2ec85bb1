#pragma once

// The platform's clipboard object. Open and Close bracket a group of writes (they nest);
// the first write inside a bracket empties the clipboard, and what was written is put on the
// system clipboard when the outermost Close comes. Formats are MIME types.

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

namespace plat {

inline constexpr QStringView CF_UNICODETEXT_MIME = u"text/plain";

class TClipboard {
public:
    TClipboard() = default;
    virtual ~TClipboard();
    TClipboard(const TClipboard&) = delete;
    TClipboard& operator=(const TClipboard&) = delete;

    virtual void Open();
    virtual void Close();
    bool IsOpen() const { return FOpenRefCount > 0; }
    void Clear();

    QString AsText() const;
    void SetAsText(const QString& text);
    bool HasFormat(const QString& format) const;
    QByteArray GetData(const QString& format) const;
    // A write inside a bracket (opening one when none is open).
    void SetData(const QString& format, const QByteArray& data);

protected:
    // Puts the data beside what is on the clipboard, without the emptying of a first write.
    void AddData(const QString& format, const QByteArray& data);

private:
    void Adding();

    int FOpenRefCount = 0;
    bool FEmptied = false;
    bool FChanged = false;
    std::map<QString, QByteArray> FPending;
};

// The process's clipboard object.
TClipboard& Clipboard();
// Installs a new clipboard object and returns the one it replaces.
std::unique_ptr<TClipboard> SetClipboard(std::unique_ptr<TClipboard> clipboard);

} // namespace plat
