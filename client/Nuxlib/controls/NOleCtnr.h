#pragma once

// The OLE container's object storage. Embedding, linking and activating OLE servers need
// Windows; here the container holds the stored object as an opaque compound-file image,
// shows a placeholder, and writes it back byte for byte to streams, files and byte arrays.
//
// Object stream (integers little-endian):
//
// | offset | size | field                                                        |
// |--------|------|--------------------------------------------------------------|
// | 0      | 4    | "BDOC" (0x434F4442); with OldStreamFormat instead the bounds  |
// |        |      | rectangle's left and top as two signed 16-bit values         |
// | 4      | 4    | draw aspect (1 content, 4 icon); old format: right, bottom    |
// | 8      | 4    | N, the size of the storage image                             |
// | 12     | N    | the object's compound-file storage                           |
//
// Byte-array form: a varByte array with bounds 0..L for a stream of L bytes; element L is a
// spare zero byte that older readers expect.

#include "platform/Classes.h"
#include "platform/Exceptions.h"
#include "platform/Variant.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <vector>

namespace nux {

inline constexpr QStringView SEmptyContainer = u"Operation not allowed on an empty OLE container";
inline constexpr QStringView SInvalidStreamFormat = u"Invalid stream format";
inline constexpr QStringView SParentRequired = u"Control '%s' has no parent window";
// What opening a storage that is no compound file reports (STG_E_FILEALREADYEXISTS).
inline constexpr QStringView SNotCompoundFile = u"The file is not a valid compound file";
inline constexpr qint32 STG_E_FILEALREADYEXISTS = qint32(0x80030050);
inline constexpr quint32 BDOCSignature = 0x434F4442;

enum TOleState { osEmpty, osLoaded, osRunning, osOpen, osInPlaceActive, osUIActive };

class TNOleContainer;

// A form's OLE frame: created once per form, by the first container that needs it.
class TOleForm : public QObject {
public:
    TOleForm(QWidget* AForm, bool AShowMenu);
    QWidget* Form() const { return FForm; }
    bool ShowMenu() const { return FShowMenu; }
    void AddContainer(TNOleContainer* AContainer);
    void RemoveContainer(TNOleContainer* AContainer);
    int ContainerCount() const { return int(FContainers.size()); }
    // The form's frame, or null.
    static TOleForm* Of(QWidget* AForm);

private:
    QWidget* FForm;
    bool FShowMenu;
    std::vector<QPointer<TNOleContainer>> FContainers;
};

class TNOleContainer : public QFrame {
public:
    using TNotifyEvent = std::function<void(QObject* sender)>;

    // The owner is the component that frees it on the platform; a container whose parents
    // hold no form takes its document form from the owners.
    explicit TNOleContainer(QWidget* AParent = nullptr, QObject* AOwner = nullptr);
    ~TNOleContainer() override;

    QObject* Owner() const { return FOwner; }

    bool AllowInPlaceMenu() const { return FAllowInPlaceMenu; }
    void SetAllowInPlaceMenu(bool AValue) { FAllowInPlaceMenu = AValue; }
    bool MainFormIsFrame() const { return FMainFormIsFrame; }
    void SetMainFormIsFrame(bool AValue) { FMainFormIsFrame = AValue; }
    bool PersistUIActive() const { return FPersistUIActive; }
    void SetPersistUIActive(bool AValue) { FPersistUIActive = AValue; }
    bool OldStreamFormat() const { return FOldStreamFormat; }
    void SetOldStreamFormat(bool AValue) { FOldStreamFormat = AValue; }
    bool CopyOnSave() const { return FCopyOnSave; }
    void SetCopyOnSave(bool AValue) { FCopyOnSave = AValue; }
    bool Modified() const { return FModified; }
    void SetModified(bool AValue) { FModified = AValue; }
    bool Iconic() const { return FDrawAspect == 4; }
    qint32 DrawAspect() const { return FDrawAspect; }
    TOleState State() const { return FHasObject ? osLoaded : osEmpty; }
    // The object's compound-file image, byte for byte as it was loaded.
    const QByteArray& StorageImage() const { return FStorage; }
    TOleForm* DocForm() const { return FDocForm; }

    void SaveToStream(plat::TStream& AStream);
    // Reads a whole object stream; a stream without the signature (unless OldStreamFormat),
    // with a size beyond the bytes present, or holding no compound file leaves the container
    // empty and raises.
    void LoadFromStream(plat::TStream& AStream);
    void SaveToFile(const QString& AFileName);
    void LoadFromFile(const QString& AFileName);
    plat::Variant SaveToVariant();
    // Null keeps the current object.
    void LoadFromVariant(const plat::Variant& AValue);
    void DestroyObject();

    // While the form resource is read, and at design time, changes raise no OnChange.
    void SetReading(bool AValue) { FReading = AValue; }
    void SetDesigning(bool AValue) { FDesigning = AValue; }
    // The form resource's "Data" property: written only when the container holds an object.
    bool HasData() const { return FHasObject; }

    TNotifyEvent OnChange;

protected:
    void Changed();
    void InitObject();
    void UpdateView() { Changed(); }
    void paintEvent(QPaintEvent* AEvent) override;

private:
    QByteArray ObjectStream();

    QObject* FOwner;
    QByteArray FStorage;
    qint32 FDrawAspect = 1;
    bool FHasObject = false;
    bool FAllowInPlaceMenu = false;
    bool FMainFormIsFrame = true;
    bool FPersistUIActive = true;
    bool FOldStreamFormat = false;
    bool FCopyOnSave = true;
    bool FModified = false;
    bool FReading = false;
    bool FDesigning = false;
    TOleForm* FDocForm = nullptr;
};

// The document form of a container: its parent form, else the first form among its owners;
// raises EInvalidOperation SParentRequired when there is neither.
QWidget* FindDocumentForm(const TNOleContainer& AContainer);

} // namespace nux
