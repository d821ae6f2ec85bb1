#include "qo_lib_rt/Nsysclasses.h"

#include "platform/Exceptions.h"
#include "support/Printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace plat;

namespace {

QByteArray readFile(const QString& fileName) {
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

TEST(Nsysclasses, IsDesignTimeIsFalse) {
    EXPECT_FALSE(qo::IsDesignTime());
}

TEST(TfxStreamPr, LoadTextDetectsTheByteOrderMark) {
    const QString text = QStringLiteral("Ответ сервера: ok");
    const struct {
        QByteArray bytes;
        const char* what;
    } cases[] = {
        {text.toUtf8(), "UTF-8 without a mark"},
        {"\xEF\xBB\xBF" + text.toUtf8(), "UTF-8"},
        {"\xFF\xFE" + TEncoding::Unicode().GetBytes(text), "UTF-16LE"},
        {"\xFE\xFF" + TEncoding::BigEndianUnicode().GetBytes(text), "UTF-16BE"},
    };
    for (const auto& c : cases) {
        TBytesStream stream(c.bytes);
        stream.Seek(0, soFromEnd); // a body just written: the whole stream is read anyway
        EXPECT_EQ(qo::TfxStreamPr::LoadText(stream), text) << c.what;
        EXPECT_EQ(stream.Position(), stream.Size());
    }
    TBytesStream empty;
    EXPECT_EQ(qo::TfxStreamPr::LoadText(empty), QString());
}

TEST(TfxStreamPr, LoadTextWithAGivenEncoding) {
    const QString text = QStringLiteral("Да");
    TBytesStream marked("\xFF\xFE" + TEncoding::Unicode().GetBytes(text));
    EXPECT_EQ(qo::TfxStreamPr::LoadText(marked, &TEncoding::Unicode()), text);
    // Another encoding's mark is not skipped: those bytes are text of the given encoding.
    TBytesStream utf8Marked("\xEF\xBB\xBF" + text.toUtf8());
    EXPECT_EQ(qo::TfxStreamPr::LoadText(utf8Marked, &TEncoding::Unicode()).size(), 3);

    // Not a memory stream: the generic path reads it too.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("body.txt"));
    TBytesStream(QByteArray("\xEF\xBB\xBF") + text.toUtf8()).SaveToFile(name);
    TFileStream file(name, fmOpenRead);
    EXPECT_EQ(qo::TfxStreamPr::LoadText(file), text);
}

TEST(TfxStreamPr, SaveToFileWritesTheWholeStreamAndKeepsThePosition) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("out.bin"));
    QByteArray content(3 * 1024 * 1024 + 7, 'q');
    content[0] = '\0';
    TBytesStream memory(content);
    memory.SetPosition(10);
    qo::TfxStreamPr::SaveToFile(memory, name);
    EXPECT_EQ(readFile(name), content);
    EXPECT_EQ(memory.Position(), 10);

    const QString copyName = dir.filePath(QStringLiteral("copy.bin"));
    TFileStream file(name, fmOpenRead);
    file.SetPosition(5);
    qo::TfxStreamPr::SaveToFile(file, copyName);
    EXPECT_EQ(readFile(copyName), content);
    EXPECT_EQ(file.Position(), 5);
}

// A stream that fails part-way through being read.
class FailingStream : public TStream {
public:
    qint64 Read(void* buffer, qint64 count) override {
        if (FPosition >= 1000)
            throw EReadError(QStringLiteral("device gone"));
        const qint64 n = std::min<qint64>(count, 10);
        std::memset(buffer, 'n', size_t(n));
        FPosition += n;
        return n;
    }
    qint64 Write(const void*, qint64) override { return 0; }
    qint64 Seek(qint64 offset, TSeekOrigin origin) override {
        FPosition = origin == soFromBeginning ? offset
                    : origin == soFromCurrent ? FPosition + offset
                                              : 5000 + offset;
        return FPosition;
    }

private:
    qint64 FPosition = 0;
};

TEST(TfxStreamPr, AFailedSaveLeavesTheOldFileInPlace) {
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("good.xml"));
    TBytesStream(QByteArray("<good/>")).SaveToFile(name);

    FailingStream failing;
    EXPECT_THROW(qo::TfxStreamPr::SaveToFile(failing, name), EReadError);
    EXPECT_EQ(readFile(name), "<good/>");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("good.xml")});

    TBytesStream stream(QByteArray("x"));
    EXPECT_THROW(qo::TfxStreamPr::SaveToFile(stream, dir.filePath(QStringLiteral("missing/out.bin"))),
                 EFCreateError);
}

} // namespace
