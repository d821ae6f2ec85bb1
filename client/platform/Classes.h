#pragma once

// The platform's streams: the abstract TStream with its buffer and value helpers, the
// memory-backed streams (TMemoryStream, TBytesStream, TStringStream), the file stream, and
// the text encodings that TStringStream and the text loaders convert with.
//
// Positions and sizes are 64-bit. A seek before the start of a stream raises EStreamError;
// a seek past the end is allowed, reads there return 0 bytes and a write there fills the gap
// with zero bytes.

#include "platform/Currency.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

namespace plat {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };
// The platform's older spellings of the same origins.
inline constexpr TSeekOrigin soFromBeginning = TSeekOrigin::soBeginning;
inline constexpr TSeekOrigin soFromCurrent = TSeekOrigin::soCurrent;
inline constexpr TSeekOrigin soFromEnd = TSeekOrigin::soEnd;

// Values that travel through ReadBufferData/WriteBufferData as their fixed-size
// little-endian image.
template <typename T>
concept FixedSizeValue = std::is_arithmetic_v<T> || std::is_enum_v<T>;
template <typename T>
concept StreamValue = FixedSizeValue<T> || std::is_same_v<T, Currency>;

class TStream {
public:
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;
    virtual ~TStream() = default;

    // Transfers up to count bytes at the position and advances it; the result is the number
    // transferred (0 at the end of the stream). An I/O failure raises EReadError/EWriteError.
    virtual qint64 Read(void* buffer, qint64 count) = 0;
    virtual qint64 Write(const void* buffer, qint64 count) = 0;
    // Moves the position and returns the new one.
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;

    qint64 Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(qint64 position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual qint64 Size();
    // Streams that cannot change their size raise EStreamError.
    virtual void SetSize(qint64 newSize);

    // Exactly count bytes or EReadError SReadError / EWriteError SWriteError.
    void ReadBuffer(void* buffer, qint64 count);
    void WriteBuffer(const void* buffer, qint64 count);

    // Copies count bytes from source's position; count 0 (or less) copies the whole of
    // source from position 0. Returns the number of bytes copied.
    qint64 CopyFrom(TStream& source, qint64 count);

    template <FixedSizeValue T> void ReadBufferData(T& value) {
        std::array<char, sizeof(T)> image;
        ReadBuffer(image.data(), qint64(sizeof(T)));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(image.begin(), image.end());
        std::memcpy(&value, image.data(), sizeof(T));
    }
    template <FixedSizeValue T> void WriteBufferData(T value) {
        std::array<char, sizeof(T)> image;
        std::memcpy(image.data(), &value, sizeof(T));
        if constexpr (std::endian::native == std::endian::big)
            std::reverse(image.begin(), image.end());
        WriteBuffer(image.data(), qint64(sizeof(T)));
    }
    // A currency travels as its 64-bit count of ten-thousandths.
    void ReadBufferData(Currency& value);
    void WriteBufferData(Currency value);
    template <StreamValue T> T ReadValue() {
        T value{};
        ReadBufferData(value);
        return value;
    }
};

// A stream over one growable block of memory. Memory() is valid until the next call that
// changes the size or the capacity.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;

    qint64 Read(void* buffer, qint64 count) final;
    qint64 Write(const void* buffer, qint64 count) final;
    qint64 Seek(qint64 offset, TSeekOrigin origin) final;
    qint64 Size() final { return FData.size(); }
    // Bytes added by growing are zero.
    void SetSize(qint64 newSize) final;

    char* Memory() { return FData.data(); }
    const char* Memory() const { return FData.constData(); }
    qint64 Capacity() const { return FData.capacity(); }
    // Reserves room for at least capacity bytes without changing the size.
    void SetCapacity(qint64 capacity);
    // Makes count bytes from the position part of the stream and moves the position past them,
    // as a write of count bytes would; returns where they lie, for the caller to fill (from
    // several threads if it likes). Bytes beyond the old end are undefined until then; a gap
    // between the old end and the position is zero, as for Write.
    char* WriteSpace(qint64 count);
    void Clear();

    // The whole of stream (from position 0) becomes the content; the position is 0 after.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const QString& fileName);
    // Writes the whole content whatever the position, which does not move.
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const QString& fileName) const;

protected:
    explicit TMemoryStream(const QByteArray& bytes) : FData(bytes) {}
    const QByteArray& Data() const { return FData; }

private:
    void growTo(qint64 size);

    QByteArray FData; // size() is the stream's size
    qint64 FPosition = 0;
};

class TBytesStream : public TMemoryStream {
public:
    TBytesStream() = default;
    // The stream starts at position 0 over bytes, shared until it is first written.
    explicit TBytesStream(const QByteArray& bytes) : TMemoryStream(bytes) {}

    // Exactly the stream's Size bytes, shared without copying.
    QByteArray Bytes() const { return Data(); }
};

// A text encoding: the byte form of text for TStringStream and the text loaders. The
// instances are process-wide singletons; further encodings (the ANSI code page) derive from
// this class the same way.
class TEncoding {
public:
    virtual ~TEncoding() = default;

    // Neither direction adds or removes a byte-order mark.
    virtual QByteArray GetBytes(QStringView text) const = 0;
    virtual QString GetString(QByteArrayView bytes) const = 0;
    // The byte-order mark of the encoding (empty when it has none).
    virtual QByteArray GetPreamble() const = 0;
    virtual QString EncodingName() const = 0;

    static const TEncoding& UTF8();
    // UTF-16, little-endian.
    static const TEncoding& Unicode();
    static const TEncoding& BigEndianUnicode();
    // The process ANSI code page (1251 unless changed) and the OEM code page 866; characters
    // the code page cannot hold become '?', as the platform writes them.
    static const TEncoding& ANSI();
    static const TEncoding& OEM();

    // With encoding null: detects the byte-order mark of UTF-8, UTF-16LE or UTF-16BE at the
    // start of bytes and sets encoding to it (to defaultEncoding when there is none). With
    // encoding given: looks only for that encoding's mark. Returns the mark's length.
    static qsizetype GetBufferEncoding(QByteArrayView bytes, const TEncoding*& encoding,
                                       const TEncoding& defaultEncoding);
};

// Text over a byte stream in one encoding (UTF-8 unless given), without a byte-order mark.
// The encoding must outlive the stream.
class TStringStream : public TBytesStream {
public:
    TStringStream() : TStringStream(QString()) {}
    explicit TStringStream(const QString& text, const TEncoding& encoding = TEncoding::UTF8());
    explicit TStringStream(const QByteArray& bytes, const TEncoding& encoding = TEncoding::UTF8())
        : TBytesStream(bytes), FEncoding(&encoding) {}

    // The whole content as text.
    QString DataString() const { return FEncoding->GetString(Data()); }
    // Up to count bytes from the position, as text.
    QString ReadString(qint64 count);
    void WriteString(const QString& text);
    const TEncoding& Encoding() const { return *FEncoding; }

private:
    const TEncoding* FEncoding;
};

// File modes: one access mode, or fmCreate (create or truncate, read and write), combined
// with a share mode. Share modes are accepted and have no effect here.
inline constexpr quint16 fmOpenRead = 0x0000;
inline constexpr quint16 fmOpenWrite = 0x0001;
inline constexpr quint16 fmOpenReadWrite = 0x0002;
inline constexpr quint16 fmShareCompat = 0x0000;
inline constexpr quint16 fmShareExclusive = 0x0010;
inline constexpr quint16 fmShareDenyWrite = 0x0020;
inline constexpr quint16 fmShareDenyRead = 0x0030;
inline constexpr quint16 fmShareDenyNone = 0x0040;
inline constexpr quint16 fmCreate = 0xFF00;

// Unbuffered: every Read and Write goes to the operating system, so callers transfer in
// blocks. Failing to create or open raises EFCreateError SFCreateErrorEx / EFOpenError
// SFOpenErrorEx with the full file name and the system's error text.
class TFileStream : public TStream {
public:
    TFileStream(const QString& fileName, quint16 mode);
    ~TFileStream() override;

    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override;
    // Also moves the position to newSize, as the platform's handle streams do.
    void SetSize(qint64 newSize) override;

    const QString& FileName() const { return FFileName; }
    int Handle() const { return FHandle; }

private:
    QString FFileName;
    int FHandle = -1;
};

} // namespace plat
