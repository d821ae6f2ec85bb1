/*
 * Text is loaded from a stream by way of a view of its bytes, and a stream is saved through a
 * temporary file that takes the target's place on commit. Both paths use a memory stream's buffer
 * directly and read other streams through their general interface.
 */
#include "qo_lib_rt/Nsysclasses.h"

#include "platform/Exceptions.h"
#include "platform/SysConst.h"

#include <QDir>
#include <QSaveFile>

#include <vector>

namespace qo {

namespace {

constexpr qint64 BlockSize = 1 << 20;

// The message carries the absolute, cleaned path, so a relative name shows where it was resolved.
[[noreturn]] void raiseCreateError(const QString& fileName, const QString& reason) {
    throw plat::EFCreateError(plat::SysConst::SFCreateErrorEx,
                              {QDir::cleanPath(QDir::current().absoluteFilePath(fileName)), reason});
}

void writeAll(QSaveFile& file, const char* data, qint64 count, const QString& fileName) {
    if (count > 0 && file.write(data, count) != count)
        raiseCreateError(fileName, file.errorString());
}

} // namespace

bool IsDesignTime() {
    return false;
}

QString TfxStreamPr::LoadText(plat::TStream& stream, const plat::TEncoding* encoding) {
    // Content may be a view of this array, so the array is declared outside the branches to live
    // until the text is decoded.
    QByteArray copy;
    QByteArrayView content;
    if (const auto* memory = dynamic_cast<const plat::TMemoryStream*>(&stream)) {
        content = QByteArrayView(memory->Memory(), stream.Size());
        // Nothing was read through the stream here, so its position has to be moved to the end by
        // hand.
        stream.Seek(0, plat::TSeekOrigin::soEnd);
    } else {
        plat::TBytesStream bytes;
        bytes.CopyFrom(stream, 0);
        copy = bytes.Bytes();
        content = copy;
    }
    const qsizetype preamble = plat::TEncoding::GetBufferEncoding(content, encoding, plat::TEncoding::UTF8());
    return encoding->GetString(content.sliced(preamble));
}

void TfxStreamPr::SaveToFile(plat::TStream& stream, const QString& fileName) {
    // The destructor restores the position on normal return and when an exception leaves the
    // function.
    struct PositionKeeper {
        plat::TStream& stream;
        qint64 position;
        ~PositionKeeper() {
            try {
                stream.SetPosition(position);
            } catch (...) { // a position the stream had is always valid again
            }
        }
    } keeper{stream, stream.Position()};
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        raiseCreateError(fileName, file.errorString());
    stream.SetPosition(0);
    if (auto* memory = dynamic_cast<const plat::TMemoryStream*>(&stream)) {
        writeAll(file, memory->Memory(), stream.Size(), fileName);
    } else {
        std::vector<char> block(BlockSize);
        while (const qint64 n = stream.Read(block.data(), BlockSize))
            writeAll(file, block.data(), n, fileName);
    }
    // An exception before this point destroys the QSaveFile uncommitted, which discards the
    // temporary file and leaves the old one in place. An empty stream still commits, giving an
    // empty file.
    if (!file.commit())
        raiseCreateError(fileName, file.errorString());
}

} // namespace qo
