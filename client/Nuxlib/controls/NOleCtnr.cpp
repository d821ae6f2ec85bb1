/*
 * Holds an embedded object as raw compound-file bytes and carries it through streams, files and
 * variant arrays. Saving starts from ObjectStream, which puts a 12-byte header before the image;
 * loading from a file or a variant ends in LoadFromStream, which empties the container, checks the
 * data and then registers the container with its form's frame. A frame is a child object of its
 * form, found again by searching the form's children, and it refers to containers through guarded
 * pointers. Loading and destroying both report through Changed, which sets the modified flag and
 * calls the handler.
 */
#include "controls/NOleCtnr.h"

#include "core/uCommon.h"

#include <QPainter>
#include <QtEndian>

#include <array>
#include <cstring>

namespace nux {

namespace {

// Both layouts fill 12 bytes: signature and aspect (4 + 4) or four 16-bit bounds (4 x 2), then the
// 4-byte size. The size therefore sits at offset 8 in either format.
constexpr int HeaderSize = 12;
constexpr std::array<unsigned char, 8> CompoundFileSignature = {0xD0, 0xCF, 0x11, 0xE0,
                                                                0xA1, 0xB1, 0x1A, 0xE1};

// Compares the first eight bytes and nothing further. The length test comes first, so memcmp never
// reads past a shorter image, and an empty image is refused.
bool IsCompoundFile(const QByteArray& AImage) {
    return AImage.size() >= qsizetype(CompoundFileSignature.size()) &&
           std::memcmp(AImage.constData(), CompoundFileSignature.data(), CompoundFileSignature.size()) == 0;
}

// Gives null for a null object, for one that is no widget and for a widget inside another window,
// so callers can test each candidate in a chain directly.
QWidget* FormOf(QObject* AObject) {
    auto* widget = qobject_cast<QWidget*>(AObject);
    return widget && widget->isWindow() ? widget : nullptr;
}

// The form's frame, made on first need.
TOleForm* FrameOf(QWidget* AForm, bool AShowMenu) {
    // AShowMenu counts only when the frame is created here; an existing frame keeps the setting it
    // was made with. A new frame is parented to the form, which deletes it.
    TOleForm* frame = TOleForm::Of(AForm);
    return frame ? frame : new TOleForm(AForm, AShowMenu);
}

} // namespace

TOleForm::TOleForm(QWidget* AForm, bool AShowMenu) : QObject(AForm), FForm(AForm), FShowMenu(AShowMenu) {
    setObjectName(QStringLiteral("TOleForm"));
}

TOleForm* TOleForm::Of(QWidget* AForm) {
    // TOleForm declares no Q_OBJECT macro, so it has no meta-object of its own to search by and
    // dynamic_cast has to tell it from the other children.
    for (QObject* child : AForm->children())
        if (auto* frame = dynamic_cast<TOleForm*>(child))
            return frame;
    return nullptr;
}

void TOleForm::AddContainer(TNOleContainer* AContainer) {
    // InitObject runs on each load, so a container that loads twice arrives here twice and must
    // stay listed once.
    for (const auto& container : FContainers)
        if (container == AContainer)
            return;
    FContainers.emplace_back(AContainer);
}

void TOleForm::RemoveContainer(TNOleContainer* AContainer) {
    // Entries whose container has been deleted read as null and are swept out in the same pass.
    std::erase_if(FContainers, [&](const auto& container) { return !container || container == AContainer; });
}

QWidget* FindDocumentForm(const TNOleContainer& AContainer) {
    // window() of a widget without a parent returns the widget itself. Without this test a
    // parentless container would be taken for its own form and the owners would never be asked.
    if (AContainer.parentWidget())
        if (QWidget* form = FormOf(AContainer.window()))
            return form;
    for (QObject* owner = AContainer.Owner(); owner; owner = owner->parent())
        if (QWidget* form = FormOf(owner))
            return form;
    throw plat::EInvalidOperation(SParentRequired, {AContainer.objectName()});
}

TNOleContainer::TNOleContainer(QWidget* AParent, QObject* AOwner) : QFrame(AParent), FOwner(AOwner) {
    setFrameShape(QFrame::Box);
    setFocusPolicy(Qt::StrongFocus);
    resize(121, 121);
}

TNOleContainer::~TNOleContainer() {
    // The object's destruction is a change, but the handler belongs to a form that is being
    // torn down around this container: it is not called from here.
    OnChange = nullptr;
    DestroyObject();
    if (FDocForm)
        FDocForm->RemoveContainer(this);
}

// Does nothing on an empty container, so clearing twice reports one change. The flag falls before
// Changed runs, so a handler already sees State() as osEmpty. The draw aspect and the document
// form are kept.
void TNOleContainer::DestroyObject() {
    if (!FHasObject)
        return;
    FHasObject = false;
    FStorage.clear();
    update();
    Changed();
}

// Reading suppresses both the modified flag and the event; designing suppresses the event alone,
// so Modified() still turns true at design time.
void TNOleContainer::Changed() {
    if (FReading)
        return;
    FModified = true;
    if (!FDesigning && OnChange)
        OnChange(this);
}

QByteArray TNOleContainer::ObjectStream() {
    if (!FHasObject)
        throw plat::EOleError(SEmptyContainer.toString());
    // A copy on save is the same image: the storage is kept as its bytes.
    QByteArray stream(HeaderSize, Qt::Uninitialized);
    auto* header = reinterpret_cast<uchar*>(stream.data());
    if (FOldStreamFormat) {
        const QRect bounds = geometry();
        qToLittleEndian<qint16>(qint16(bounds.left()), header);
        // Right and bottom are exclusive here, so they are computed from the width and height:
        // left 10 and width 121 store 131, where QRect::right() would give 130.
        qToLittleEndian<qint16>(qint16(bounds.top()), header + 2);
        qToLittleEndian<qint16>(qint16(bounds.left() + bounds.width()), header + 4);
        qToLittleEndian<qint16>(qint16(bounds.top() + bounds.height()), header + 6);
    } else {
        qToLittleEndian<quint32>(BDOCSignature, header);
        qToLittleEndian<qint32>(FDrawAspect, header + 4);
    }
    // A 512-byte image stores 512 here and makes a stream of 524 bytes.
    qToLittleEndian<qint32>(qint32(FStorage.size()), header + 8);
    return stream + FStorage;
}

void TNOleContainer::SaveToStream(plat::TStream& AStream) {
    const QByteArray stream = ObjectStream();
    AStream.WriteBuffer(stream.constData(), stream.size());
}

void TNOleContainer::LoadFromStream(plat::TStream& AStream) {
    // The old object goes before anything is read, so a failed load leaves the container empty
    // instead of restoring it. Replacing an object reports two changes, one here and one from
    // UpdateView.
    DestroyObject();
    std::array<uchar, HeaderSize> header{};
    AStream.ReadBuffer(header.data(), HeaderSize);
    if (!FOldStreamFormat && qFromLittleEndian<quint32>(header.data()) != BDOCSignature)
        throw plat::EOleError(SInvalidStreamFormat.toString());
    const qint32 size = qFromLittleEndian<qint32>(header.data() + 8);
    // The size comes from outside: check it against what the stream holds before taking
    // memory for it.
    if (size < 0 || size > AStream.Size() - AStream.Position())
        throw plat::EOleError(SInvalidStreamFormat.toString());
    QByteArray image(size, Qt::Uninitialized);
    AStream.ReadBuffer(image.data(), size);
    // The image is checked while still in a local array; FStorage and FHasObject are set only once
    // it has passed.
    if (!IsCompoundFile(image))
        throw plat::EOleSysError(SNotCompoundFile.toString(), STG_E_FILEALREADYEXISTS);
    FStorage = image;
    FHasObject = true;
    // In the old format offset 4 holds bounds, not an aspect, so the current aspect stays.
    if (!FOldStreamFormat)
        FDrawAspect = qFromLittleEndian<qint32>(header.data() + 4);
    // InitObject raises when no form can be found. The object just stored is then dropped again,
    // so the container is empty when the exception reaches the caller.
    try {
        InitObject();
    } catch (...) {
        DestroyObject();
        throw;
    }
    update();
    UpdateView();
}

void TNOleContainer::SaveToFile(const QString& AFileName) {
    plat::TFileStream stream(AFileName, plat::fmCreate);
    SaveToStream(stream);
}

void TNOleContainer::LoadFromFile(const QString& AFileName) {
    plat::TFileStream stream(AFileName, plat::fmOpenRead);
    LoadFromStream(stream);
}

plat::Variant TNOleContainer::SaveToVariant() {
    const QByteArray stream = ObjectStream();
    const int length = int(stream.size());
    plat::Variant result = plat::VarArrayCreate({{0, length}}, plat::varByte);
    // The uchar cast keeps high bytes positive: 0xD0 is stored as 208, not as -48.
    for (int index = 0; index < length; ++index)
        plat::VarArrayPut(result, plat::Variant(int(uchar(stream[index]))), {index});
    return result;
}

void TNOleContainer::LoadFromVariant(const plat::Variant& AValue) {
    if (plat::VarIsNull(AValue))
        return;
    const int low = plat::VarArrayLowBound(AValue, 1);
    const int high = plat::VarArrayHighBound(AValue, 1);
    const std::span<const plat::Variant> elements = plat::VarArrayElements(AValue);
    QByteArray bytes;
    bytes.reserve(elements.size());
    for (const plat::Variant& element : elements)
        bytes.append(char(element.AsInt64()));
    // Arrays the system writes hold a spare byte beyond the stream, and old readers take
    // as many bytes as the upper bound says. An array of exact length would lose its last
    // byte so: when the header's size fits in the array, the stream's own length counts.
    qsizetype count = std::max(0, high - low);
    if (bytes.size() >= HeaderSize) {
        // The sum is taken in 64 bits so that a huge size cannot overflow. With bounds 0..523 the
        // upper bound gives 523 bytes, but a stated size of 512 gives 524, which fits and wins. A
        // negative or too large size leaves the count from the bounds.
        const qint64 stated = qint64(qFromLittleEndian<qint32>(bytes.constData() + 8)) + HeaderSize;
        if (stated >= HeaderSize && stated <= bytes.size())
            count = qsizetype(stated);
    }
    plat::TBytesStream stream(bytes.left(count));
    LoadFromStream(stream);
}

void TNOleContainer::InitObject() {
    // The form is looked up first because this can raise; no frame has been touched by then.
    QWidget* form = FindDocumentForm(*this);
    FDocForm = FrameOf(form, FAllowInPlaceMenu);
    FDocForm->AddContainer(this);
    // The container may be listed in two frames, the document form's and the main form's. When
    // both are the same form, AddContainer ignores the second call.
    if (FMainFormIsFrame)
        if (QWidget* mainForm = MainForm())
            FrameOf(mainForm, FAllowInPlaceMenu)->AddContainer(this);
}

void TNOleContainer::paintEvent(QPaintEvent* AEvent) {
    QFrame::paintEvent(AEvent);
    if (!FHasObject)
        return;
    // Only a placeholder: no OLE server can draw the object here.
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Mid));
    // drawRect with a thin pen paints one pixel beyond the rectangle's right and bottom, so -4
    // there matches the margin of 3 at the left and top.
    painter.drawRect(contentsRect().adjusted(3, 3, -4, -4));
    painter.drawText(contentsRect(), Qt::AlignCenter, QStringLiteral("OLE"));
}

} // namespace nux
