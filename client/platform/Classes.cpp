/*
 * Implements byte streams over memory and over POSIX file handles, and the text encodings used by
 * string streams. TStream builds its exact-count reads and writes, copying and the default Size on
 * the virtual Read, Write and Seek, so a stream class supplies those and overrides the rest where
 * it can do better. A memory stream keeps a byte array and a position that may lie past the end;
 * the gap is filled with zeros once something is written there. Failed operations raise stream
 * exceptions, and a plain Read reports the end of data by a short count.
 */
#include "platform/Classes.h"

#include "platform/Codepage.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

// Block size of copies between streams that are not memory streams.
constexpr qint64 CopyBlockSize = 1 << 20;
// Largest single read or write handed to the system; it transfers at most about 2 GiB.
constexpr qint64 SystemTransferLimit = 1 << 30;

[[noreturn]] void raiseSeekError() {
    throw EStreamError(SysConst::SSeekError.toString());
}

// Adds with an overflow check and refuses a negative target. A target past the end is allowed.
qint64 seekTarget(qint64 base, qint64 offset) {
    qint64 target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        raiseSeekError();
    return target;
}

QString expandFileName(const QString& fileName) {
    return QDir::cleanPath(QDir::current().absoluteFilePath(fileName));
}

QString sysErrorMessage(int errorCode) {
    char buffer[256];
    // GNU strerror_r: the result may point to a static text instead of the buffer.
    return QString::fromLocal8Bit(strerror_r(errorCode, buffer, sizeof buffer));
}

// Compares through std::less, which orders pointers into unrelated blocks as well; the built-in <
// does not promise that.
bool overlaps(const void* buffer, qint64 count, const char* begin, qint64 length) {
    const auto* p = static_cast<const char*>(buffer);
    return std::less<const char*>()(p, begin + length) && std::less<const char*>()(begin, p + count);
}

class Utf8Encoding final : public TEncoding {
public:
    // Writes no mark; GetPreamble supplies it separately for callers that want one.
    QByteArray GetBytes(QStringView text) const override { return text.toUtf8(); }
    // Qt's decoder drops a leading mark; here it stays text like any other character.
    QString GetString(QByteArrayView bytes) const override {
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
            return decoder(bytes);
        }
        return QString::fromUtf8(bytes);
    }
    QByteArray GetPreamble() const override { return QByteArrayLiteral("\xEF\xBB\xBF"); }
    QString EncodingName() const override { return QStringLiteral("UTF-8"); }
};

// A single-byte code page. AnsiCodePage == 0 means the process ANSI code page as it is at
// each call, so a later change of that setting is followed.
class CodePageEncoding final : public TEncoding {
public:
    explicit CodePageEncoding(int codePage) : FCodePage(codePage) {}

    QByteArray GetBytes(QStringView text) const override { return EncodeCodePage(text, codePage()); }
    QString GetString(QByteArrayView bytes) const override { return DecodeCodePage(bytes, codePage()); }
    QByteArray GetPreamble() const override { return QByteArray(); }
    QString EncodingName() const override { return QStringLiteral("windows-%1").arg(codePage()); }

private:
    // Looked up at each use, not in the constructor, because ANSI() hands out one shared object
    // that outlives changes of the setting.
    int codePage() const { return FCodePage == 0 ? AnsiCodePage() : FCodePage; }
    int FCodePage;
};

class Utf16Encoding final : public TEncoding {
public:
    explicit Utf16Encoding(bool bigEndian) : FBigEndian(bigEndian) {}

    QByteArray GetBytes(QStringView text) const override {
        // Two bytes per UTF-16 code unit, so a character outside the basic plane takes four. The
        // buffer may start uninitialised because the conversion fills all of it.
        QByteArray bytes(text.size() * 2, Qt::Uninitialized);
        if (FBigEndian)
            qToBigEndian<char16_t>(text.utf16(), text.size(), bytes.data());
        else
            qToLittleEndian<char16_t>(text.utf16(), text.size(), bytes.data());
        return bytes;
    }
    // A trailing odd byte is not a character and is dropped.
    QString GetString(QByteArrayView bytes) const override {
        const qsizetype length = bytes.size() / 2;
        QString text(length, Qt::Uninitialized);
        if (FBigEndian)
            qFromBigEndian<char16_t>(bytes.data(), length, text.data());
        else
            qFromLittleEndian<char16_t>(bytes.data(), length, text.data());
        return text;
    }
    QByteArray GetPreamble() const override {
        return FBigEndian ? QByteArrayLiteral("\xFE\xFF") : QByteArrayLiteral("\xFF\xFE");
    }
    QString EncodingName() const override {
        return FBigEndian ? QStringLiteral("UTF-16BE") : QStringLiteral("UTF-16LE");
    }

private:
    bool FBigEndian;
};

} // namespace

// --- TStream ----------------------------------------------------------------------------

qint64 TStream::Size() {
    // Finds the size by seeking to the end and back, so it needs a stream that can seek and moves
    // the position for a moment. If the seek to the end raises, the last step is not reached.
    const qint64 position = Seek(0, TSeekOrigin::soCurrent);
    const qint64 size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

// Default for streams of fixed size; resizable ones override it.
void TStream::SetSize(qint64) {
    throw EStreamError(SysConst::SStreamSetSize.toString());
}

void TStream::ReadBuffer(void* buffer, qint64 count) {
    // A count of 0 succeeds without calling Read, so the buffer is not looked at. A negative
    // count, or fewer bytes than asked for, raises; bytes already read stay consumed.
    if (count != 0 && (count < 0 || Read(buffer, count) != count))
        throw EReadError(SysConst::SReadError.toString());
}

void TStream::WriteBuffer(const void* buffer, qint64 count) {
    if (count != 0 && (count < 0 || Write(buffer, count) != count))
        throw EWriteError(SysConst::SWriteError.toString());
}

// Copies count bytes from the source's current position and returns how many were copied. A count
// of 0 or less means the whole source from its start, so a caller with a computed count of 0 gets
// everything, not nothing.
qint64 TStream::CopyFrom(TStream& source, qint64 count) {
    if (count <= 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    if (count == 0)
        return 0;
    // A memory source is written straight from its block, without an intermediate buffer.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&source); memory && memory != this) {
        const qint64 position = memory->Position();
        // Checked before writing, so a source that is too short leaves the target as it was. A
        // position past the end makes the difference negative and raises as well.
        if (count > memory->Size() - position)
            throw EReadError(SysConst::SReadError.toString());
        WriteBuffer(std::as_const(*memory).Memory() + position, count);
        // The direct path does not read from the source, so its position has to be moved by hand
        // to match the block path.
        memory->Seek(count, TSeekOrigin::soCurrent);
        return count;
    }
    std::vector<char> block(size_t(std::min(count, CopyBlockSize)));
    for (qint64 left = count; left > 0;) {
        // The last round takes only what is left. With 2.5 MiB to copy, the rounds are 1, 1 and
        // 0.5 MiB. If the source ends early, ReadBuffer raises after earlier blocks have been
        // written.
        const qint64 n = std::min(left, qint64(block.size()));
        source.ReadBuffer(block.data(), n);
        WriteBuffer(block.data(), n);
        left -= n;
    }
    return count;
}

void TStream::ReadBufferData(Currency& value) {
    // Currency travels as its raw 64-bit integer, so no rounding takes place; WriteBufferData
    // below is the counterpart.
    value = Currency::FromRaw(ReadValue<qint64>());
}

void TStream::WriteBufferData(Currency value) {
    WriteBufferData(value.Raw());
}

// --- TMemoryStream ----------------------------------------------------------------------

qint64 TMemoryStream::Read(void* buffer, qint64 count) {
    // Negative when the position lies past the end; that reads as end of data and returns 0.
    const qint64 available = FData.size() - FPosition;
    if (count <= 0 || available <= 0)
        return 0;
    const qint64 n = std::min(count, available);
    std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

// Overwrites from the position on and grows the stream where needed. The source may lie inside the
// stream's own block.
qint64 TMemoryStream::Write(const void* buffer, qint64 count) {
    if (count <= 0)
        return 0;
    qint64 end = 0;
    if (__builtin_add_overflow(FPosition, count, &end))
        throw EWriteError(SysConst::SWriteError.toString());
    const qint64 oldSize = FData.size();
    if (end > oldSize) {
        // Growing may move the block, so a source inside it is copied out first.
        if (overlaps(buffer, count, FData.constData(), oldSize)) {
            const QByteArray source(static_cast<const char*>(buffer), count);
            // The copy lies outside the block, so this second call does not come here again.
            return Write(source.constData(), count);
        }
        growTo(end);
        // growTo leaves new bytes uninitialised. With size 4 and position 6, writing 2 bytes grows
        // the stream to 8 and clears bytes 4 and 5.
        if (FPosition > oldSize)
            std::memset(FData.data() + oldSize, 0, size_t(FPosition - oldSize));
    }
    // memmove, because without growth the source may still overlap the target range.
    std::memmove(FData.data() + FPosition, buffer, size_t(count));
    FPosition = end;
    return count;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin) {
    switch (origin) {
    case TSeekOrigin::soBeginning:
        FPosition = seekTarget(0, offset);
        break;
    case TSeekOrigin::soCurrent:
        FPosition = seekTarget(FPosition, offset);
        break;
    case TSeekOrigin::soEnd:
        // The offset is added to the size, so -4 stands four bytes before the end and a positive
        // offset lies past it.
        FPosition = seekTarget(FData.size(), offset);
        break;
    }
    return FPosition;
}

// Grows with zeros or cuts off the tail. The position stays where it is unless it would lie past
// the new end; then it moves there.
void TMemoryStream::SetSize(qint64 newSize) {
    if (newSize < 0)
        throw EStreamError(SysConst::SStreamSetSize.toString());
    const qint64 oldSize = FData.size();
    if (newSize > oldSize) {
        growTo(newSize);
        std::memset(FData.data() + oldSize, 0, size_t(newSize - oldSize));
    } else {
        FData.resize(newSize);
    }
    FPosition = std::min(FPosition, newSize);
}

// Reserves count bytes at the position and moves past them, so the caller can fill them in place
// without a buffer of its own. Bytes beyond the old size are uninitialised until the caller writes
// them, and the pointer is valid only until the stream next changes its block.
char* TMemoryStream::WriteSpace(qint64 count) {
    qint64 end = 0;
    if (count < 0 || __builtin_add_overflow(FPosition, count, &end))
        throw EWriteError(SysConst::SWriteError.toString());
    const qint64 oldSize = FData.size();
    if (end > oldSize) {
        growTo(end);
        if (FPosition > oldSize)
            std::memset(FData.data() + oldSize, 0, size_t(FPosition - oldSize));
    }
    char* space = FData.data() + FPosition;
    FPosition = end;
    return space;
}

// Only raises the capacity; a smaller value is ignored and the content is not touched.
void TMemoryStream::SetCapacity(qint64 capacity) {
    if (capacity > FData.capacity())
        FData.reserve(capacity);
}

void TMemoryStream::Clear() {
    // Assigning a fresh array gives up the block, whereas a resize to 0 could keep its capacity.
    FData = QByteArray();
    FPosition = 0;
}

// Sets the size and leaves new bytes uninitialised, so callers have to clear or overwrite them. A
// full block of 1000 bytes that needs 1001 is reserved at 1500.
void TMemoryStream::growTo(qint64 size) {
    const qint64 capacity = FData.capacity();
    // Geometric growth keeps a stream written in small pieces linear in its size.
    if (size > capacity)
        FData.reserve(std::max(size, capacity + capacity / 2));
    FData.resize(size);
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    if (&stream == this) {
        // Loading from itself changes nothing but the position; it ends at 0, as after any other
        // load.
        FPosition = 0;
        return;
    }
    stream.SetPosition(0);
    const qint64 size = stream.Size();
    // Read into a separate array first, so a failing read leaves the present content in place.
    QByteArray content(size, Qt::Uninitialized);
    stream.ReadBuffer(content.data(), size);
    FData = content;
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const QString& fileName) {
    TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

// Writes the whole content whatever the position is, and leaves the position alone.
void TMemoryStream::SaveToStream(TStream& stream) const {
    stream.WriteBuffer(FData.constData(), FData.size());
}

void TMemoryStream::SaveToFile(const QString& fileName) const {
    // fmCreate empties a file that already exists before the content is written.
    TFileStream file(fileName, fmCreate);
    SaveToStream(file);
}

// --- TEncoding and TStringStream --------------------------------------------------------

const TEncoding& TEncoding::UTF8() {
    // One object for the whole program, built at first use. String streams keep a pointer to their
    // encoding, which stays valid because this object lives until exit.
    static const Utf8Encoding encoding;
    return encoding;
}

const TEncoding& TEncoding::Unicode() {
    static const Utf16Encoding encoding(false);
    return encoding;
}

const TEncoding& TEncoding::ANSI() {
    static const CodePageEncoding encoding(0);
    return encoding;
}

const TEncoding& TEncoding::OEM() {
    static const CodePageEncoding encoding(OemCodePage);
    return encoding;
}

const TEncoding& TEncoding::BigEndianUnicode() {
    static const Utf16Encoding encoding(true);
    return encoding;
}

// Returns how many bytes of mark to skip. An encoding passed in is kept and only its own mark is
// looked for; with null, the marks of UTF-8 and both UTF-16 orders are tried and encoding is set
// to the match or the default. Bytes FF FE 41 00 select little-endian UTF-16 and return 2.
qsizetype TEncoding::GetBufferEncoding(QByteArrayView bytes, const TEncoding*& encoding,
                                       const TEncoding& defaultEncoding) {
    if (encoding) {
        const QByteArray preamble = encoding->GetPreamble();
        return !preamble.isEmpty() && bytes.startsWith(preamble) ? preamble.size() : 0;
    }
    for (const TEncoding* candidate : {&UTF8(), &Unicode(), &BigEndianUnicode()}) {
        const QByteArray preamble = candidate->GetPreamble();
        if (bytes.startsWith(preamble)) {
            encoding = candidate;
            return preamble.size();
        }
    }
    encoding = &defaultEncoding;
    return 0;
}

// Keeps only the address of the encoding, so one supplied by the caller has to outlive the stream.
TStringStream::TStringStream(const QString& text, const TEncoding& encoding)
    : TBytesStream(encoding.GetBytes(text)), FEncoding(&encoding) {}

// Decodes up to count bytes, not characters: in UTF-16, a count of 4 yields two code units. A
// negative count, or a position past the end, gives an empty text.
QString TStringStream::ReadString(qint64 count) {
    const qint64 position = Position();
    const qint64 n = std::clamp(Size() - position, qint64(0), std::max(count, qint64(0)));
    const QString text = FEncoding->GetString(QByteArrayView(Data().constData() + position, n));
    Seek(n, TSeekOrigin::soCurrent);
    return text;
}

void TStringStream::WriteString(const QString& text) {
    const QByteArray bytes = FEncoding->GetBytes(text);
    WriteBuffer(bytes.constData(), bytes.size());
}

// --- TFileStream ------------------------------------------------------------------------

TFileStream::TFileStream(const QString& fileName, quint16 mode) : FFileName(fileName) {
    // All bits of fmCreate must be set, so a mode sharing only some of them is not taken for it.
    // Creating also opens for reading, so the new file can be read back.
    const bool create = (mode & fmCreate) == fmCreate;
    // Keeps the handle from passing to a program started with exec.
    int flags = O_CLOEXEC;
    if (create)
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    else if ((mode & 3) == fmOpenWrite)
        flags |= O_WRONLY;
    else if ((mode & 3) == fmOpenReadWrite)
        flags |= O_RDWR;
    else
        flags |= O_RDONLY;

    const QByteArray path = QFile::encodeName(fileName);
    FHandle = ::open(path.constData(), flags, 0666);
    // Saved at once, because the calls below may change errno before the message is built.
    int error = errno;
    if (FHandle >= 0) {
        // Opening a folder for reading succeeds on this system; it is no file to stream.
        struct stat info {};
        if (::fstat(FHandle, &info) == 0 && S_ISDIR(info.st_mode)) {
            ::close(FHandle);
            // Marks the open as failed, so a folder raises below like any other error. The
            // destructor does not run when a constructor throws, which is why the handle is closed
            // here.
            FHandle = -1;
            error = EISDIR;
        }
    }
    if (FHandle < 0) {
        const QString name = expandFileName(fileName);
        if (create)
            throw EFCreateError(SysConst::SFCreateErrorEx, {name, sysErrorMessage(error)});
        throw EFOpenError(SysConst::SFOpenErrorEx, {name, sysErrorMessage(error)});
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// Repeats until count bytes have arrived or the file ends, because the system may deliver fewer at
// a time, as from a pipe. A result below count therefore means the end was reached; an error
// raises, even after some bytes were read.
qint64 TFileStream::Read(void* buffer, qint64 count) {
    auto* p = static_cast<char*>(buffer);
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::read(FHandle, p + done, size_t(std::min(count - done, SystemTransferLimit)));
        // A signal interrupted the call before any data was moved, so the same part is tried
        // again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EReadError(SysConst::SReadError.toString());
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// Either writes all count bytes or raises; part of the data may already be in the file by then.
qint64 TFileStream::Write(const void* buffer, qint64 count) {
    const auto* p = static_cast<const char*>(buffer);
    qint64 done = 0;
    while (done < count) {
        const ssize_t n = ::write(FHandle, p + done, size_t(std::min(count - done, SystemTransferLimit)));
        if (n < 0 && errno == EINTR)
            continue;
        // A full disk or a broken device must not look like a short write that callers ignore.
        if (n <= 0)
            throw EWriteError(SysConst::SWriteError.toString());
        done += n;
    }
    return done;
}

qint64 TFileStream::Seek(qint64 offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    const off_t position = ::lseek(FHandle, off_t(offset), whence);
    if (position < 0)
        raiseSeekError();
    return position;
}

// Asks the system directly, so the file position is not moved as it is in TStream::Size.
qint64 TFileStream::Size() {
    struct stat info {};
    if (::fstat(FHandle, &info) != 0)
        throw EStreamError(SysConst::SSeekError.toString());
    return info.st_size;
}

void TFileStream::SetSize(qint64 newSize) {
    if (newSize < 0)
        throw EStreamError(SysConst::SStreamSetSize.toString());
    // Leaves the position at the new end, also when the file grows; a memory stream keeps its
    // earlier position in that case. Bytes added by ftruncate read as zeros.
    Seek(newSize, TSeekOrigin::soBeginning);
    if (::ftruncate(FHandle, off_t(newSize)) != 0)
        throw EStreamError(SysConst::SStreamSetSize.toString());
}

} // namespace plat
