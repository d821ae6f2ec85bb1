// The OLE container's object storage: the BDOC stream, the old format, files and byte
// arrays, refusals of broken streams, the change event and the document-form lookup.
#include "controls/NOleCtnr.h"

#include "support/Printers.h"
#include "support/Raised.h"
#include "support/TestEnvironment.h"

#include "core/uCommon.h"

#include "platform/Classes.h"

#include <QDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include <limits>

using namespace nux;

namespace {

// A compound-file image as a storage would hold it: the signature, then some content.
QByteArray StorageImage(int size = 600) {
    QByteArray image = QByteArray::fromHex("D0CF11E0A1B11AE1");
    // The filler starts after the 8 signature bytes and repeats only after 251 bytes, so a lost or
    // shifted byte changes the image.
    for (int index = int(image.size()); index < size; ++index)
        image.append(char(index * 7 % 251));
    return image;
}

// Lies outside the 32-bit size field, so it cannot be mistaken for a stated size; even negative
// sizes are test input.
constexpr qint64 ImageSize = std::numeric_limits<qint64>::min(); // the size field tells the truth

// Puts a 12-byte little-endian header before the image: signature at offset 0, aspect at 4, size
// at 8. An image of 600 bytes gives a stream of 612. Another statedSize is written as it is, so
// the field can disagree with the image.
QByteArray ObjectStream(const QByteArray& image, quint32 signature = BDOCSignature, qint32 aspect = 1,
                        qint64 statedSize = ImageSize) {
    QByteArray stream(12, '\0');
    qToLittleEndian<quint32>(signature, stream.data());
    qToLittleEndian<qint32>(aspect, stream.data() + 4);
    qToLittleEndian<qint32>(qint32(statedSize == ImageSize ? image.size() : statedSize), stream.data() + 8);
    return stream + image;
}

class OleContainer : public testing::Test {
protected:
    OleContainer() {
        container->OnChange = [this](QObject* sender) {
            EXPECT_EQ(sender, container);
            ++changes;
        };
    }
    void load(const QByteArray& stream) {
        plat::TBytesStream input(stream);
        container->LoadFromStream(input);
    }
    QByteArray saved() {
        plat::TBytesStream output;
        container->SaveToStream(output);
        return output.Bytes();
    }

    // Declared before the container, which takes the form as its Qt parent; the form deletes it,
    // so the raw pointer needs no delete.
    QWidget form;
    TNOleContainer* container = new TNOleContainer(&form);
    int changes = 0;
};

TEST_F(OleContainer, StreamRoundTripKeepsEveryByte) {
    // Aspect 4 is what Iconic() reports as true; it must also survive in the saved header.
    const QByteArray stream = ObjectStream(StorageImage(), BDOCSignature, 4);
    load(stream);
    EXPECT_EQ(container->State(), osLoaded);
    EXPECT_TRUE(container->Iconic());
    EXPECT_EQ(container->StorageImage(), StorageImage());
    EXPECT_EQ(saved(), stream);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(container->Modified());
    EXPECT_TRUE(container->HasData());
}

TEST_F(OleContainer, BrokenStreamsAreRefusedAndLeaveTheContainerEmpty) {
    const QByteArray good = ObjectStream(StorageImage());
    // The size field is checked against the bytes that follow. Seven bytes end inside the 12-byte
    // header, so the read itself fails with another message. The last case has a true size of 64
    // but lacks the compound-file signature.
    const struct {
        const char* what;
        QByteArray stream;
        const char* message;
    } cases[] = {
        {"no signature", ObjectStream(StorageImage(), 0x4F4C4544), "Invalid stream format"},
        {"size beyond the bytes", ObjectStream(StorageImage(), BDOCSignature, 1, 0x7FFFFFF0),
         "Invalid stream format"},
        {"negative size", ObjectStream(StorageImage(), BDOCSignature, 1, -12), "Invalid stream format"},
        {"truncated image", good.left(good.size() - 1), "Invalid stream format"},
        {"truncated header", good.left(7), "Stream read error"},
        {"no compound file", ObjectStream(QByteArray(64, 'x')), "The file is not a valid compound file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A good object is loaded before each broken one, so the empty state afterwards shows that
        // a failed load also drops the former object.
        load(good);
        EXPECT_EQ(test::MessageOf([&] { load(c.stream); }), QString::fromUtf8(c.message));
        EXPECT_EQ(container->State(), osEmpty);
        EXPECT_TRUE(container->StorageImage().isEmpty());
    }
    EXPECT_EQ(test::MessageOf<plat::EOleError>([&] { saved(); }),
              QStringLiteral("Operation not allowed on an empty OLE container"));
}

TEST_F(OleContainer, OldFormatHasBoundsInPlaceOfTheSignature) {
    container->SetOldStreamFormat(true);
    container->setGeometry(10, 20, 121, 121);
    QByteArray stream = ObjectStream(StorageImage(), 0, 0);
    // Left, top, right and bottom as 16-bit numbers take the first 8 bytes; the size stays at
    // offset 8. Right is 10 + 121 = 131 and bottom 20 + 121 = 141, in line with the geometry set
    // above, so the saved stream can equal this one.
    qToLittleEndian<qint16>(10, stream.data());
    qToLittleEndian<qint16>(20, stream.data() + 2);
    qToLittleEndian<qint16>(131, stream.data() + 4);
    qToLittleEndian<qint16>(141, stream.data() + 6);
    load(stream);
    EXPECT_EQ(container->StorageImage(), StorageImage());
    EXPECT_EQ(saved(), stream);
    // The new format is not refused by an old-format reader, nor written by it.
    load(ObjectStream(StorageImage(100), BDOCSignature, 1));
    EXPECT_EQ(container->StorageImage(), StorageImage(100));
}

TEST_F(OleContainer, ByteArrayHoldsASpareZeroAndReadsBack) {
    const QByteArray stream = ObjectStream(StorageImage());
    load(stream);
    const plat::Variant array = container->SaveToVariant();
    EXPECT_EQ(plat::VarArrayLowBound(array, 1), 0);
    // A stream of 612 bytes gives the bounds 0..612, one element more than it has bytes.
    EXPECT_EQ(plat::VarArrayHighBound(array, 1), stream.size());
    EXPECT_EQ(plat::VarArrayGet(array, {int(stream.size())}).AsInt64(), 0);
    EXPECT_EQ(plat::VarArrayGet(array, {0}).AsInt64(), 'B');

    TNOleContainer other(&form);
    // The size field bounds the image, so the spare zero does not become part of it.
    other.LoadFromVariant(array);
    EXPECT_EQ(other.StorageImage(), StorageImage());

    // An array of exact length (bounds 0..L-1) loses no byte.
    plat::Variant exact = plat::VarArrayCreate({{0, int(stream.size()) - 1}}, plat::varByte);
    // The uchar cast keeps bytes from 0x80 up positive: the first image byte 0xD0 goes in as 208,
    // not as -48 where char is signed.
    for (int index = 0; index < stream.size(); ++index)
        plat::VarArrayPut(exact, plat::Variant(int(uchar(stream[index]))), {index});
    TNOleContainer third(&form);
    third.LoadFromVariant(exact);
    EXPECT_EQ(third.StorageImage(), StorageImage());
}

TEST_F(OleContainer, NullKeepsTheObjectAndOtherValuesFail) {
    load(ObjectStream(StorageImage()));
    // Null leaves the object as it is; a string is neither null nor a byte array and raises.
    container->LoadFromVariant(plat::Variant::Null());
    EXPECT_EQ(container->State(), osLoaded);
    EXPECT_THROW(container->LoadFromVariant(plat::Variant(QStringLiteral("BDOC"))), plat::EVariantError);
}

TEST_F(OleContainer, FileRoundTrip) {
    const QString file = QDir(test::TemporaryRoot()).filePath(QStringLiteral("object.ole"));
    const QByteArray stream = ObjectStream(StorageImage(2000));
    load(stream);
    container->SaveToFile(file);
    TNOleContainer other(&form);
    other.LoadFromFile(file);
    EXPECT_EQ(other.StorageImage(), StorageImage(2000));
    EXPECT_THROW(other.LoadFromFile(file + QStringLiteral(".missing")), plat::EFOpenError);
}

TEST_F(OleContainer, NoChangeEventWhileReadingOrDesigning) {
    // Reading suppresses both the event and the Modified mark; designing, below, suppresses only
    // the event.
    container->SetReading(true);
    load(ObjectStream(StorageImage()));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(container->Modified());
    container->SetReading(false);
    container->SetDesigning(true);
    container->DestroyObject();
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(container->Modified());
    container->SetDesigning(false);
    load(ObjectStream(StorageImage()));
    container->DestroyObject(); // a destroyed object is a change too
    EXPECT_EQ(changes, 2);
}

TEST(OleDocumentForm, ParentFormThenOwnerFormThenError) {
    QWidget parentForm;
    QWidget ownerForm;
    auto* nested = new QWidget(&parentForm);
    // The second argument is the owner. The parent chain, through nested, leads to parentForm and
    // wins over the owner.
    TNOleContainer inside(nested, &ownerForm);
    EXPECT_EQ(FindDocumentForm(inside), &parentForm);

    // Declared after its owner, so it is destroyed first and Qt does not try to delete a stack
    // object.
    QObject component(&ownerForm); // owned by a component the form owns
    TNOleContainer loose(nullptr, &component);
    EXPECT_EQ(FindDocumentForm(loose), &ownerForm);

    TNOleContainer orphan;
    orphan.setObjectName(QStringLiteral("OleContainer1"));
    EXPECT_EQ(test::MessageOf<plat::EInvalidOperation>([&] { FindDocumentForm(orphan); }),
              QStringLiteral("Control 'OleContainer1' has no parent window"));
    plat::TBytesStream input(ObjectStream(StorageImage()));
    // A load needs the document form, so it fails here and leaves the container empty.
    EXPECT_THROW(orphan.LoadFromStream(input), plat::EInvalidOperation);
    EXPECT_EQ(orphan.State(), osEmpty);
}

TEST(OleDocumentForm, OneFrameAFormAndTheMainFormToo) {
    QWidget mainForm;
    SetMainForm(&mainForm);
    QWidget form;
    TNOleContainer first(&form);
    TNOleContainer second(&form);
    // Keeps this container from registering with the main form, which therefore counts 1 container
    // while form counts 2.
    second.SetMainFormIsFrame(false);
    first.SetAllowInPlaceMenu(true);
    // The order matters: the first load creates the shared frame, and that container's in-place
    // menu setting decides ShowMenu().
    for (TNOleContainer* container : {&first, &second}) {
        plat::TBytesStream input(ObjectStream(StorageImage()));
        container->LoadFromStream(input);
    }
    TOleForm* frame = TOleForm::Of(&form);
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->ShowMenu()); // made by the first container
    EXPECT_EQ(frame->ContainerCount(), 2);
    EXPECT_EQ(first.DocForm(), frame);
    ASSERT_NE(TOleForm::Of(&mainForm), nullptr);
    EXPECT_EQ(TOleForm::Of(&mainForm)->ContainerCount(), 1);
    // The main form is global state; the reset keeps it from pointing to the local mainForm after
    // the test.
    SetMainForm(nullptr);
}

} // namespace
