/*
 * Lets scripts work with native objects: a list, data sets, Qt objects, exceptions and a progress
 * window each sit in a TScriptInstance, and an interator around that instance resolves the names a
 * script writes. A lookup tries the members registered for the instance's class first; data set
 * and component wrappers then fall back to fields or Qt properties. The Register functions fill an
 * environment with accessors that get the bare instance and cast it back to its concrete type.
 * Methods are registered as properties whose getter does the work. Class infos live as long as the
 * process, since an environment caches members by their address.
 */
#include "script/VelClasses.h"

#include "platform/Component.h"
#include "platform/DB.h"
#include "platform/DBFields.h"
#include "platform/Format.h"
#include "platform/SysConst.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaProperty>
#include <QMutex>

#include <deque>

namespace nux {

using plat::Variant;

namespace {

// The cast checks neither type nor null, so an accessor may be registered only under a class whose
// instances really are T.
template <typename T> T& instanceAs(TScriptInstance* Obj) {
    return *static_cast<T*>(Obj);
}

// Without an application object there is no event queue, so the call does nothing. Otherwise
// pending handlers of any kind run before it returns, and callers must expect state to change
// under them.
void processMessages() {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

} // namespace

// --- TScriptList ------------------------------------------------------------------------

TScriptList::TScriptList() : FData(plat::VarArrayCreate({{0, -1}}, plat::varVariant)) {}

// Delegating first gives FData a valid empty array before SetData runs. Unsuitable data makes the
// constructor raise.
TScriptList::TScriptList(const Variant& Data) : TScriptList() {
    SetData(Data);
}

// Takes a copy of a one-dimensional array; anything else raises and leaves the list as it was.
// Bounds 3..5 give a new array 0..2, with element 3 landing at 0. An empty array with bounds 0..-1
// gives 0..-1 again and the loop does not run.
void TScriptList::SetData(const Variant& Value) {
    if (!plat::VarIsArray(Value) || plat::VarArrayDimCount(Value) != 1)
        throw plat::EVariantInvalidArgError(plat::SysConst::SVarInvalid.toString());
    // The list stays 0-based whatever the bounds of the array it was given.
    const int low = plat::VarArrayLowBound(Value, 1);
    const int high = plat::VarArrayHighBound(Value, 1);
    Variant data = plat::VarArrayCreate({{0, high - low}}, plat::varVariant);
    for (int i = low; i <= high; ++i)
        plat::VarArrayPut(data, plat::VarArrayGet(Value, {i}), {i - low});
    // Replaced only after every element was copied, so an error halfway keeps the old items.
    FData = std::move(data);
}

// The index of the last item, not the count: -1 for an empty list, 2 for three items.
qint32 TScriptList::high() const {
    return plat::VarArrayHighBound(FData, 1);
}

// Does no range check of its own; an index out of bounds is left to VarArrayGet, and Delete counts
// on that.
Variant TScriptList::Item(qint32 Index) const {
    return plat::VarArrayGet(FData, {Index});
}

void TScriptList::SetItem(qint32 Index, const Variant& Value) {
    plat::VarArrayPut(FData, Value, {Index});
}

// VarArrayRedim takes the new upper bound, not a length: with three items high() is 2, last
// becomes 3, and the array grows to 0..3 with the value in slot 3.
void TScriptList::Add(const Variant& Value) {
    const qint32 last = high() + 1;
    plat::VarArrayRedim(FData, last);
    plat::VarArrayPut(FData, Value, {last});
}

void TScriptList::Clear() {
    FData = plat::VarArrayCreate({{0, -1}}, plat::varVariant);
}

// Moves the later items down by one and cuts off the last slot. Deleting index 1 of a, b, c copies
// c into slot 1, giving a, c, c, and the new bound 1 leaves a, c.
void TScriptList::Delete(qint32 Index) {
    const qint32 last = high();
    // Must come before the shift: for an index past the end the loop would do nothing and the
    // resize would silently drop the last item. On an empty list it raises for whatever index is
    // given.
    Item(Index); // the bounds check
    for (qint32 i = Index; i < last; ++i)
        SetItem(i, Item(i + 1));
    plat::VarArrayRedim(FData, last - 1);
}

// Adds a slot at the end, moves the items from Index up by one and stores the value. Inserting x
// at 1 into a, b makes last 2, copies b to slot 2 and puts x in slot 1: a, x, b. An index equal to
// the old count moves nothing and appends.
void TScriptList::Insert(qint32 Index, const Variant& Value) {
    const qint32 last = high() + 1;
    plat::VarArrayRedim(FData, last);
    try {
        // Runs from the end downwards so that each item is copied before its slot is overwritten;
        // upwards, one item would be repeated through the rest.
        for (qint32 i = last; i > Index; --i)
            SetItem(i, Item(i - 1));
        SetItem(Index, Value);
    } catch (...) {
        // For an index past the end the loop has moved nothing and SetItem raises, so taking the
        // added slot away again gives back the former list.
        plat::VarArrayRedim(FData, last - 1);
        throw;
    }
}

// --- data sets --------------------------------------------------------------------------

// Hears of the data set's destruction through the platform's free notification.
class TDataSetInstance::TWatch : public plat::TComponent {
public:
    // A null data set is allowed: nothing is watched, and the instance behaves like one whose data
    // set is already gone.
    explicit TWatch(plat::TDataSet* DataSet) : FDataSet(DataSet) {
        if (FDataSet)
            FreeNotification(FDataSet);
    }
    // After the data set was destroyed FDataSet is null, so the dead object is not touched here.
    ~TWatch() override {
        if (FDataSet)
            RemoveFreeNotification(FDataSet);
    }
    plat::TDataSet* DataSet() const { return FDataSet; }

protected:
    // Notifications may concern other components too, hence the pointer comparison. Clearing
    // FDataSet is what makes Alive() false and DataSet() raise from then on.
    void Notification(plat::TComponent* Component, plat::TOperation Operation) override {
        if (Operation == plat::opRemove && Component == FDataSet)
            FDataSet = nullptr;
        plat::TComponent::Notification(Component, Operation);
    }

private:
    plat::TDataSet* FDataSet;
};

// The class is determined while the data set exists. FClassInfo points to storage that lasts as
// long as the process, so it stays usable after the data set is destroyed.
TDataSetInstance::TDataSetInstance(plat::TDataSet* DataSet)
    : FWatch(std::make_unique<TWatch>(DataSet)), FClassInfo(&classInfoOf(DataSet)) {}

// Defined here because destroying FWatch needs the full definition of TWatch.
TDataSetInstance::~TDataSetInstance() = default;

// The chain is TDataSet, TComponent, then the root of the script classes, so a data set also
// offers members registered for either ancestor. component must be built before info, which points
// to it.
const TClassInfo& TDataSetInstance::StaticClassInfo() {
    static const TClassInfo component{"TComponent", &TScriptInstance::StaticClassInfo()};
    static const TClassInfo info{"TDataSet", &component};
    return info;
}

// The run-time class first, when it is a descendant the scripts may name.
const TClassInfo& TDataSetInstance::classInfoOf(plat::TDataSet* dataSet) {
    // The lock covers all three containers. A TClassInfo points into names, and callers keep the
    // addresses of infos; a deque does not move its elements when it grows at the end, so these
    // pointers stay valid.
    static QMutex mutex;
    static QHash<QString, const TClassInfo*> classes;
    static std::deque<QByteArray> names;
    static std::deque<TClassInfo> infos;
    if (!dataSet)
        return StaticClassInfo();
    const QString name = dataSet->ClassName();
    // These names need no entry of their own: the static chain already describes them, and a new
    // one would hang a second TDataSet below the first.
    if (name.compare(u"TDataSet", Qt::CaseInsensitive) == 0 || name.compare(u"TComponent") == 0)
        return StaticClassInfo();
    const QMutexLocker lock(&mutex);
    // A new name gets a null entry, filled below through this reference. Nothing else may be
    // inserted into classes in between, as that could move the entry. The new class hangs directly
    // under TDataSet, however many native classes lie between them.
    const TClassInfo*& info = classes[name];
    if (!info) {
        names.push_back(name.toLatin1());
        info = &infos.emplace_back(TClassInfo{names.back().constData(), &StaticClassInfo()});
    }
    return *info;
}

// Every access goes through the watch, so use after the data set's destruction ends in a script
// error instead of a dangling pointer.
plat::TDataSet& TDataSetInstance::DataSet() const {
    plat::TDataSet* dataSet = FWatch->DataSet();
    if (!dataSet)
        NucoreError(SObjectReleased.toString());
    return *dataSet;
}

bool TDataSetInstance::Alive() const {
    return FWatch->DataSet() != nullptr;
}

// The type is tested once here, which is what permits the static_cast in dataSet().
TDataSetInterator::TDataSetInterator(const std::shared_ptr<TScriptInstance>& Instance,
                                     const IEnvironsPtr& Environs, bool AutoDestroy, bool FieldsAsVars,
                                     const IVarListPtr& CallerVars)
    : TObjectInterator(Instance, Environs, AutoDestroy, CallerVars), FFieldsAsVars(FieldsAsVars),
      FIsDataSet(dynamic_cast<TDataSetInstance*>(Instance.get()) != nullptr) {}

// Null means that fields do not apply to this wrapper; an instance or data set that is gone raises
// instead. The returned pointer may outlive the temporary shared pointer because the instance
// merely watches the data set and does not own it.
plat::TDataSet* TDataSetInterator::dataSet() {
    if (!FFieldsAsVars || !FIsDataSet)
        return nullptr;
    return &static_cast<TDataSetInstance*>(instanceOrRaise().get())->DataSet();
}

// Registered members win over fields. With the TDataSet class registered, a field called Active is
// hidden by the member of that name, and a script reaches it through FieldValues.
Variant TDataSetInterator::GetVariableId(NameId Name, TVarParams Params, bool& Found) {
    Variant value = TObjectInterator::GetVariableId(Name, Params, Found);
    if (Found)
        return value;
    if (plat::TDataSet* ds = dataSet()) {
        if (plat::TField* field = ds->FindField(Name->Text)) {
            Found = true;
            return field->Value();
        }
    }
    return value;
}

// Routed through the id version so that a lookup by text finds the fields as well.
Variant TDataSetInterator::GetVariable(const QString& Name, TVarParams Params, bool& Found) {
    return GetVariableId(InternName(Name), Params, Found);
}

// The same order as for reading: a field is written only when the base class reports false. False
// from here means that neither a member nor a field took the value.
bool TDataSetInterator::SetVariableId(NameId Name, TVarParams Params, const Variant& Value) {
    if (TObjectInterator::SetVariableId(Name, Params, Value))
        return true;
    if (plat::TDataSet* ds = dataSet()) {
        if (plat::TField* field = ds->FindField(Name->Text)) {
            field->SetValue(Value);
            return true;
        }
    }
    return false;
}

bool TDataSetInterator::SetVariable(const QString& Name, TVarParams Params, const Variant& Value) {
    return SetVariableId(InternName(Name), Params, Value);
}

// AutoDestroy must be true: nothing else holds the new instance, so a wrapper that merely watched
// it would find it gone at once. What it owns is the watch; the data set outlives the wrapper.
IVarListPtr WrapDataSet(plat::TDataSet* DataSet, const IEnvironsPtr& Environs,
                        const IVarListPtr& CallerVars) {
    return std::make_shared<TDataSetInterator>(std::make_shared<TDataSetInstance>(DataSet), Environs, true,
                                               true, CallerVars);
}

// --- components -------------------------------------------------------------------------

namespace {

// Cuts off the namespaces, since scripts name classes without them: in "nux::ui::TGrid" the last
// "::" is at 7, so the text from 9 on, "TGrid", remains. A name without "::" is returned whole.
QString shortClassName(const char* name) {
    const QString text = QString::fromLatin1(name);
    const qsizetype colons = text.lastIndexOf(QLatin1String("::"));
    return colons < 0 ? text : text.mid(colons + 2);
}

} // namespace

// Mirrors the Qt inheritance chain as class infos, one per meta-object, made on first use. The
// returned reference stays valid for the life of the process, as the deques do not move their
// elements.
const TClassInfo& MetaObjectClassInfo(const QMetaObject& Meta) {
    static QMutex mutex;
    static QHash<const QMetaObject*, const TClassInfo*> classes;
    static std::deque<QByteArray> names;
    static std::deque<TClassInfo> infos;
    const QMutexLocker lock(&mutex);
    // Made from the root down, so that each parent is there before its child.
    std::vector<const QMetaObject*> chain;
    // Stops at the first class already known, whose ancestors are then known too. A first
    // QPushButton adds QPushButton, QAbstractButton, QWidget and QObject; a QCheckBox after it
    // adds just itself.
    for (const QMetaObject* meta = &Meta; meta && !classes.contains(meta); meta = meta->superClass())
        chain.push_back(meta);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        const QMetaObject* super = (*it)->superClass();
        // The parent's entry is there by now: it either ended the walk above or was made in the
        // previous round. A class without a parent hangs under the root of the script classes.
        const TClassInfo* parent = super ? classes.value(super) : &TScriptInstance::StaticClassInfo();
        names.push_back(shortClassName((*it)->className()).toLatin1());
        classes.insert(*it, &infos.emplace_back(TClassInfo{names.back().constData(), parent}));
    }
    return *classes.value(&Meta);
}

// The class comes from the run-time meta-object, so a descendant keeps its own name and members. A
// null object is allowed and gets the static class info.
TComponentInstance::TComponentInstance(QObject* Object, bool Owned)
    : FObject(Object), FClassInfo(Object ? &MetaObjectClassInfo(*Object->metaObject()) : &StaticClassInfo()),
      FOwned(Owned) {}

// Only an owning instance deletes the object; if the pointer is null by then, delete does nothing.
TComponentInstance::~TComponentInstance() {
    if (FOwned)
        delete FObject.data();
}

namespace {

// A number or a text of that type as its script value; false for any other type.
bool scalarValue(const QVariant& V, int Type, Variant& Value) {
    // Type is passed apart from V because a property's declared type chooses the branch in one
    // caller and the held type in the other. On false, Value is left untouched.
    switch (Type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        Value = qint32(V.toInt());
        return true;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    // The width of long differs between platforms, so it goes with the 64-bit types.
    case QMetaType::Long:
    case QMetaType::ULong:
        Value = qint64(V.toLongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float:
        Value = V.toDouble();
        return true;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        Value = V.toString();
        return true;
    default:
        return false;
    }
}

// The value a property of the tagged value type holds, unchanged; false for a kind scripts lack.
bool taggedValue(const QVariant& V, Variant& Value) {
    // Looks at the type of the held value. An invalid QVariant becomes an empty Variant and a null
    // pointer becomes Null, two states a script can tell apart.
    switch (V.typeId()) {
    case QMetaType::UnknownType:
        Value = Variant();
        return true;
    case QMetaType::Nullptr:
        Value = Variant::Null();
        return true;
    // Stays a Boolean here, whereas a property declared as bool is read as the text "True" or
    // "False".
    case QMetaType::Bool:
        Value = V.toBool();
        return true;
    default:
        return scalarValue(V, V.typeId(), Value);
    }
}

} // namespace

// Returns false only when no property has the name; one that exists but has an unsupported kind
// raises. Value is set only on true.
bool ReadPublishedProperty(const QObject& Object, const QString& Name, Variant& Value) {
    const QMetaObject* meta = Object.metaObject();
    // A linear search, because Qt's own lookup by name respects letter case. Inherited properties
    // come first in the index order, so of two names differing only in case the ancestor's is
    // found.
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty prop = meta->property(i);
        if (QLatin1String(prop.name()).compare(Name, Qt::CaseInsensitive) != 0)
            continue;
        const QVariant v = prop.read(&Object);
        // Tested before the type switch because scripts get an enumeration value as its name, not
        // as a number.
        if (prop.isEnumType()) {
            const QMetaEnum e = prop.enumerator();
            if (e.isFlag()) {
                // Qt joins the names of set flags with a bar; scripts get them with commas, so
                // "kLeft|kTop" becomes "kLeft,kTop".
                QString keys = QString::fromLatin1(e.valueToKeys(v.toInt()));
                keys.replace(QLatin1Char('|'), QLatin1Char(','));
                Value = keys;
            } else {
                // A value without a name yields a null key, which reads as an empty text.
                Value = QString::fromLatin1(e.valueToKey(v.toInt()));
            }
            return true;
        }
        switch (prop.userType()) {
        case QMetaType::Bool:
            // The platform reads a Boolean as the name of its enumeration value.
            Value = QString::fromLatin1(v.toBool() ? "True" : "False");
            return true;
        case QMetaType::QVariant:
            if (taggedValue(v, Value))
                return true;
            break;
        default:
            if (scalarValue(v, prop.userType(), Value))
                return true;
            break;
        }
        // Reached by the breaks above. Returning false instead would report an existing property
        // as missing.
        throw plat::Exception(SUnsupportedPropertyKind.toString());
    }
    return false;
}

// Registered members come first, then the Qt properties. When the object is gone but its instance
// is not, the name counts as not found and no error is raised here.
Variant TComponentInterator::GetVariableId(NameId Name, TVarParams Params, bool& Found) {
    Variant value = TObjectInterator::GetVariableId(Name, Params, Found);
    if (Found)
        return value;
    // The raw pointer outlives the temporary shared pointer it came from, so it relies on the
    // wrapper or another holder keeping the instance during the call.
    auto* instance = dynamic_cast<TComponentInstance*>(instanceOrRaise().get());
    if (instance && instance->Object() && ReadPublishedProperty(*instance->Object(), Name->Text, value))
        Found = true;
    return value;
}

Variant TComponentInterator::GetVariable(const QString& Name, TVarParams Params, bool& Found) {
    return GetVariableId(InternName(Name), Params, Found);
}

IVarListPtr WrapComponent(QObject* Object, const IEnvironsPtr& Environs, const IVarListPtr& CallerVars) {
    // The wrapper owns the watch, not the object.
    return std::make_shared<TComponentInterator>(std::make_shared<TComponentInstance>(Object, false),
                                                 Environs, true, CallerVars);
}

// --- exceptions -------------------------------------------------------------------------

Variant WrapException(std::shared_ptr<plat::Exception> AException, const IEnvironsPtr& Environs) {
    // The instance takes over the caller's share of the exception. AutoDestroy is true because
    // nothing else holds the new instance, and there is no caller scope to pass on.
    return Variant(std::make_shared<TObjectInterator>(
        std::make_shared<TExceptionInstance>(std::move(AException)), Environs, true, nullptr));
}

// --- registration -----------------------------------------------------------------------

namespace {

// Description, factories and kind serve the host alone, so they stay empty for these classes.
void registerClass(const IEnvironsPtr& Environs, const QString& Name, std::span<const TProperty> Props) {
    Environs->RegisterClass(Name, QString(), {}, {}, Props, 0);
}

// Leaves the argument count to Get, unlike progressGet and dataSetGet, because list members take
// none, one or two arguments. A new list member must make its own check before it reads P.
TPropGetProc listGet(std::function<Variant(TScriptList&, TVarParams)> Get) {
    return [Get = std::move(Get)](TScriptInstance* Obj, TVarParams P) {
        return Get(instanceAs<TScriptList>(Obj), P);
    };
}

Variant listItem(TScriptList& List, TVarParams P) {
    CheckParamCount(P, 1);
    return List.Item(P[0].AsInt32());
}

// The new value arrives apart from the arguments, so P holds just the index.
void setListItem(TScriptInstance* Obj, TVarParams P, const Variant& Value) {
    CheckParamCount(P, 1);
    instanceAs<TScriptList>(Obj).SetItem(P[0].AsInt32(), Value);
}

TPropGetProc progressGet(std::function<Variant(IKnownProgress&)> Get) {
    return [Get = std::move(Get)](TScriptInstance* Obj, TVarParams P) {
        CheckParamCount(P, 0);
        return Get(instanceAs<TKnownProgressInstance>(Obj).Window());
    };
}

// Every setter but Terminated lets the window show the change.
TPropSetProc progressSet(std::function<void(IKnownProgress&, const Variant&)> Set, bool process = true) {
    // The change is made before events are processed, so a repaint shows the new state. Handlers
    // run at that point, and nothing here touches the window after them.
    return [Set = std::move(Set), process](TScriptInstance* Obj, TVarParams P, const Variant& Value) {
        CheckParamCount(P, 0);
        Set(instanceAs<TKnownProgressInstance>(Obj).Window(), Value);
        if (process)
            processMessages();
    };
}

// Raises when the data set was released, which covers every accessor that goes through it.
plat::TDataSet& dataSetOf(TScriptInstance* Obj) {
    return instanceAs<TDataSetInstance>(Obj).DataSet();
}

TPropGetProc dataSetGet(std::function<Variant(plat::TDataSet&)> Get) {
    return [Get = std::move(Get)](TScriptInstance* Obj, TVarParams P) {
        CheckParamCount(P, 0);
        return Get(dataSetOf(Obj));
    };
}

// Turns a method without arguments into a getter: reading the name performs the move and yields an
// empty Variant. The call through the member pointer still reaches a descendant's override if the
// method is virtual.
TPropGetProc dataSetMove(void (plat::TDataSet::*Move)()) {
    return dataSetGet([Move](plat::TDataSet& ds) {
        (ds.*Move)();
        return Variant();
    });
}

Variant fieldValues(TScriptInstance* Obj, TVarParams P) {
    CheckParamCount(P, 1);
    return dataSetOf(Obj).FieldValues(P[0].AsString());
}

void setFieldValues(TScriptInstance* Obj, TVarParams P, const Variant& Value) {
    CheckParamCount(P, 1);
    dataSetOf(Obj).SetFieldValues(P[0].AsString(), Value);
}

} // namespace

void RegisterScriptListClass(const IEnvironsPtr& Environs) {
    // [default] and Items share their accessors and so behave alike. The last argument of Prop has
    // to agree with the count check in the accessors: true where arguments are expected, false
    // where there are none. Methods pass an empty setter.
    const TProperty props[] = {
        Prop(QStringLiteral("[default]"), listGet(listItem), setListItem, true),
        Prop(QStringLiteral("Items"), listGet(listItem), setListItem, true),
        Prop(
            QStringLiteral("Data"), listGet([](TScriptList& list, TVarParams P) {
                CheckParamCount(P, 0);
                return list.Data();
            }),
            [](TScriptInstance* Obj, TVarParams P, const Variant& Value) {
                CheckParamCount(P, 0);
                instanceAs<TScriptList>(Obj).SetData(Value);
            },
            false),
        Prop(QStringLiteral("Add"), listGet([](TScriptList& list, TVarParams P) {
                 CheckParamCount(P, 1);
                 list.Add(P[0]);
                 return Variant();
             }),
             {}, true),
        Prop(QStringLiteral("Clear"), listGet([](TScriptList& list, TVarParams P) {
                 CheckParamCount(P, 0);
                 list.Clear();
                 return Variant();
             }),
             {}, false),
        Prop(QStringLiteral("Delete"), listGet([](TScriptList& list, TVarParams P) {
                 CheckParamCount(P, 1);
                 list.Delete(P[0].AsInt32());
                 return Variant();
             }),
             {}, true),
        Prop(QStringLiteral("Insert"), listGet([](TScriptList& list, TVarParams P) {
                 CheckParamCount(P, 2);
                 list.Insert(P[0].AsInt32(), P[1]);
                 return Variant();
             }),
             {}, true),
    };
    registerClass(Environs, QStringLiteral("TScriptList"), props);
}

void RegisterExceptionClass(const IEnvironsPtr& Environs) {
    const TProperty props[] = {
        Prop(
            QStringLiteral("Message"),
            [](TScriptInstance* Obj, TVarParams P) {
                CheckParamCount(P, 0);
                // An instance without an exception answers with an empty text instead of
                // dereferencing null.
                const auto& e = instanceAs<TExceptionInstance>(Obj).Exception();
                return e ? Variant(e->Message()) : Variant(QString());
            },
            {}, false),
    };
    registerClass(Environs, QStringLiteral("Exception"), props);
}

void RegisterKnownProgressClass(const IEnvironsPtr& Environs) {
    // Setters process events each time: a script that sets Position 100 times does so 100 times,
    // which matters in tight loops. Setting Terminated does not.
    const TProperty props[] = {
        Prop(QStringLiteral("Max"), progressGet([](IKnownProgress& w) { return Variant(w.GetMax()); }),
             progressSet([](IKnownProgress& w, const Variant& v) { w.SetMax(v.AsInt32()); }), false),
        Prop(QStringLiteral("Min"), progressGet([](IKnownProgress& w) { return Variant(w.GetMin()); }),
             progressSet([](IKnownProgress& w, const Variant& v) { w.SetMin(v.AsInt32()); }), false),
        Prop(QStringLiteral("Position"),
             progressGet([](IKnownProgress& w) { return Variant(w.GetPosition()); }),
             progressSet([](IKnownProgress& w, const Variant& v) { w.SetPosition(v.AsInt32()); }), false),
        Prop(QStringLiteral("Description"),
             progressGet([](IKnownProgress& w) { return Variant(w.GetDescription()); }),
             progressSet([](IKnownProgress& w, const Variant& v) { w.SetDescription(v.AsString()); }), false),
        Prop(QStringLiteral("Action"), progressGet([](IKnownProgress& w) { return Variant(w.GetAction()); }),
             progressSet([](IKnownProgress& w, const Variant& v) { w.SetAction(v.AsString()); }), false),
        Prop(QStringLiteral("Terminated"),
             progressGet([](IKnownProgress& w) { return Variant(w.GetTerminated()); }),
             progressSet([](IKnownProgress& w, const Variant& v) { w.SetTerminated(v.AsBoolean()); }, false),
             false),
    };
    registerClass(Environs, QStringLiteral("TKnownProgress"), props);
}

void RegisterDataSetClass(const IEnvironsPtr& Environs) {
    // The moves are getters, so each read of Next steps again. Every name added here hides a field
    // of the same name from plain access, leaving FieldValues as the way to it.
    const TProperty props[] = {
        Prop(QStringLiteral("[default]"), fieldValues, setFieldValues, true),
        Prop(QStringLiteral("FieldValues"), fieldValues, setFieldValues, true),
        Prop(
            QStringLiteral("Active"), dataSetGet([](plat::TDataSet& ds) { return Variant(ds.Active()); }),
            [](TScriptInstance* Obj, TVarParams P, const Variant& Value) {
                CheckParamCount(P, 0);
                dataSetOf(Obj).SetActive(Value.AsBoolean());
            },
            false),
        Prop(
            QStringLiteral("Locate"),
            [](TScriptInstance* Obj, TVarParams P) {
                CheckParamCount(P, 2);
                // Scripts give two arguments; the third is fixed at 0 and out of their reach.
                return Variant(dataSetOf(Obj).Locate(P[0].AsString(), P[1], 0));
            },
            {}, true),
        Prop(QStringLiteral("First"), dataSetMove(&plat::TDataSet::First), {}, false),
        Prop(QStringLiteral("Last"), dataSetMove(&plat::TDataSet::Last), {}, false),
        Prop(QStringLiteral("Next"), dataSetMove(&plat::TDataSet::Next), {}, false),
        Prop(QStringLiteral("Prior"), dataSetMove(&plat::TDataSet::Prior), {}, false),
        Prop(QStringLiteral("RecordCount"),
             dataSetGet([](plat::TDataSet& ds) { return Variant(ds.RecordCount()); }), {}, false),
        Prop(QStringLiteral("EOF"), dataSetGet([](plat::TDataSet& ds) { return Variant(ds.Eof()); }), {},
             false),
        Prop(QStringLiteral("BOF"), dataSetGet([](plat::TDataSet& ds) { return Variant(ds.Bof()); }), {},
             false),
    };
    registerClass(Environs, QStringLiteral("TDataSet"), props);
}

// --- the class registry -----------------------------------------------------------------

namespace {

// Built on first use, so a static initializer in another source file can register a class whatever
// the order of initialization.
TFactoryRegistry<TScriptClassFactory>& classRegistry() {
    static TFactoryRegistry<TScriptClassFactory> registry;
    return registry;
}

} // namespace

// A second registration under the same name, letter case ignored, replaces the first.
void RegisterScriptClass(const QString& ClassName, TScriptClassFactory Factory) {
    classRegistry().Add(ClassName, std::move(Factory));
}

// An unknown name is ignored. Objects already created are not affected.
void UnregisterScriptClass(const QString& ClassName) {
    classRegistry().Remove(ClassName);
}

// Find returns a copy and releases the registry's lock before the factory runs, so a factory may
// itself register or create classes without a deadlock, and a removal meanwhile does not disturb
// it. The registry keeps no hold on the result; its lifetime is the caller's concern.
QObject* CreateScriptClassInstance(const QString& ClassName) {
    const TScriptClassFactory factory = classRegistry().Find(ClassName);
    // An unknown name comes back as an empty factory, and calling that would fail without naming
    // the class.
    if (!factory)
        throw plat::EClassNotFound(plat::Format(SClassNotFound, {ClassName}));
    return factory();
}

} // namespace nux
