// The module "System": constants for dialogs, object modes, field types and currency words, and
// the operations on strings, numbers, dates, arrays, objects and the host.

#include "script/VelClasses.h"
#include "script/VelLib.h"
#include "script/VelMacro.h"

#include "core/Utils.h"

#include "platform/DateTime.h"
#include "platform/MessageBox.h"
#include "platform/StringList.h"
#include "platform/SysConst.h"
#include "platform/SysUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QMutex>
#include <QWidget>

#include <dlfcn.h>

#include <cmath>

namespace nux {

using plat::Variant;

namespace {

IEnvironsPtr environsOf(IEnvirons* Environs) {
    return Environs ? Environs->shared_from_this() : nullptr;
}

TIdent op(const char* Name, size_t Count, Variant (*Body)(TVarParams)) {
    return Operation(QString::fromLatin1(Name), [Count, Body](IEnvirons*, TVarParams P) {
        CheckParamCount(P, Count);
        return Body(P);
    });
}

// As the floating-point unit with its exceptions unmasked: a finite argument must give a finite
// result; the logarithm of zero is a division by zero.
TIdent mathOp(const char* Name, double (*Fn)(double)) {
    return Operation(QString::fromLatin1(Name), [Fn](IEnvirons*, TVarParams P) {
        CheckParamCount(P, 1);
        const double x = P[0].AsDouble();
        const double result = Fn(x);
        if (!std::isfinite(result) && std::isfinite(x)) {
            if (std::isnan(result))
                throw plat::EInvalidOp(plat::SysConst::SInvalidOp.toString());
            if (x == 0)
                throw plat::EZeroDivide(plat::SysConst::SZeroDivide.toString());
            throw plat::EOverflow(plat::SysConst::SOverflow.toString());
        }
        return Variant(result);
    });
}

// --- libraries and packages -------------------------------------------------------------

// What scripts loaded: freed when the module ends, packages first, each list from its end.
class TLoadedModules {
public:
    ~TLoadedModules() {
        for (auto* list : {&FPackages, &FLibraries}) {
            for (auto it = list->rbegin(); it != list->rend(); ++it)
                dlclose(*it);
        }
    }
    void SetFolder(const QString& Folder) {
        const QMutexLocker lock(&FMutex);
        FFolder = Folder;
    }
    // A small handle (the 1-based place in its list), never the address; 0 on failure.
    qint32 Load(const QString& Name, bool Package) {
        if (Name.isEmpty() || Name.contains(QLatin1Char('/')) || Name.contains(QLatin1Char('\\')) ||
            Name == QLatin1String("..") || Name == QLatin1String("."))
            return 0;
        const QMutexLocker lock(&FMutex);
        const QString folder = !FFolder.isEmpty()             ? FFolder
                               : QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                              : QDir::currentPath();
        const QByteArray path = QDir(folder).filePath(Name).toLocal8Bit();
        void* handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return 0;
        std::vector<void*>& list = Package ? FPackages : FLibraries;
        for (size_t i = 0; i < list.size(); ++i) {
            if (list[i] == handle) {
                dlclose(handle); // one reference per library is enough
                return qint32(i + 1);
            }
        }
        if (Package) {
            if (auto* init = reinterpret_cast<void (*)()>(dlsym(handle, ScriptPackageInitSymbol)))
                init();
        }
        list.push_back(handle);
        return qint32(list.size());
    }

private:
    QMutex FMutex;
    QString FFolder;
    std::vector<void*> FLibraries;
    std::vector<void*> FPackages;
};

TLoadedModules& loadedModules() {
    static TLoadedModules modules;
    return modules;
}

// --- strings ----------------------------------------------------------------------------

Variant deleteText(TVarParams P) {
    QString text = P[0].AsString();
    const qint32 index = P[1].AsInt32();
    const qint32 count = P[2].AsInt32();
    if (index >= 1 && index <= text.size() && count > 0)
        text.remove(index - 1, std::min<qsizetype>(count, text.size() - index + 1));
    return text;
}

Variant insertText(TVarParams P) {
    const QString sub = P[0].AsString();
    QString text = P[1].AsString();
    const qint32 index = std::clamp<qint32>(P[2].AsInt32(), 1, qint32(text.size()) + 1);
    text.insert(index - 1, sub);
    return text;
}

Variant isInteger(TVarParams P) {
    if (P[0].IsEmpty() || P[0].IsNull())
        return false;
    const QString text = P[0].AsString();
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

Variant floatToStrF(TVarParams P) {
    if (P[0].AsString().isEmpty())
        return QString();
    const qint32 format = P[1].AsInt32();
    if (format < 0 || format > 4)
        throw plat::EConvertError(plat::SysConst::SVarInvalid.toString());
    return plat::FloatToStrF(P[0].AsDouble(), plat::TFloatFormat(format), P[2].AsInt32(), P[3].AsInt32());
}

Variant sdf2Array(TVarParams P) {
    plat::TStringList items;
    items.SetCommaText(P[0].AsString());
    Variant result = plat::VarArrayCreate({{0, items.Count() - 1}}, plat::varVariant);
    for (int i = 0; i < items.Count(); ++i)
        plat::VarArrayPut(result, items.Strings(i), {i});
    return result;
}

Variant upcaseFirst(TVarParams P) {
    const QString text = P[0].AsString();
    return text.isEmpty() ? text : plat::AnsiUpperCase(text.left(1)) + text.mid(1);
}

// --- numbers and dates ------------------------------------------------------------------

qint32 datePart(const Variant& Value, int Which) {
    int parts[3];
    plat::DecodeDate(Value.AsDateTime(), parts[0], parts[1], parts[2]);
    return parts[Which];
}

// --- arrays -----------------------------------------------------------------------------

Variant arrayCreate(IEnvirons*, TVarParams P) {
    if (P.empty() || P.size() % 2 != 0)
        ParamError();
    std::vector<plat::VarArrayBound> bounds;
    for (size_t i = 0; i < P.size(); i += 2)
        bounds.push_back({P[i].AsInt32(), P[i + 1].AsInt32()});
    return plat::VarArrayCreate(bounds, plat::varVariant);
}

// --- objects ----------------------------------------------------------------------------

Variant createObject(IEnvirons* Environs, TVarParams P) {
    if (P.empty() || P.size() > 2)
        ParamError();
    const qint32 mode = P.size() > 1 ? P[1].AsInt32() : 0;
    if (mode < 0 || mode > 2)
        return Variant();
    QObject* object = CreateScriptClassInstance(P[0].AsString());
    auto instance = std::make_shared<TComponentInstance>(object, true);
    if (mode == 2) {
        auto* form = qobject_cast<QWidget*>(object);
        if (!form || !form->isWindow())
            throw plat::EInvalidCast(QStringLiteral("Invalid class typecast"));
        // The shown form lives on its own until it is closed, and keeps what its wrappers watch.
        instance->Release();
        form->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(form, &QObject::destroyed, [instance] {});
        if (form->isMinimized())
            form->showNormal();
        form->show();
    }
    return Variant(std::make_shared<TComponentInterator>(instance, environsOf(Environs), mode != 2, nullptr));
}

Variant classIs(IEnvirons*, TVarParams P) {
    CheckParamCount(P, 2);
    const QString name = P[1].AsString();
    auto* wrapper = P[0].Kind() == plat::VariantKind::Object
                        ? dynamic_cast<IObjectInterator*>(P[0].ObjectValue().get())
                        : nullptr;
    const std::shared_ptr<TScriptInstance> instance = wrapper ? wrapper->GetInstance() : nullptr;
    if (!instance)
        return false;
    for (const TClassInfo* info = &instance->ClassInfo(); info; info = info->parent) {
        if (name.compare(QLatin1String(info->name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

Variant exceptObject(IEnvirons* Environs, TVarParams P) {
    CheckParamCount(P, 0);
    const std::exception_ptr handled = CurrentHandledException();
    if (!handled)
        return Variant();
    std::shared_ptr<plat::Exception> e;
    try {
        std::rethrow_exception(handled);
    } catch (const plat::Exception& x) {
        e = x.Clone();
    } catch (const std::exception& x) {
        e = std::make_shared<plat::Exception>(QString::fromLocal8Bit(x.what()));
    } catch (...) {
        e = std::make_shared<plat::Exception>(QString());
    }
    return WrapException(std::move(e), environsOf(Environs));
}

Variant knownProgress(IEnvirons* Environs, TVarParams P) {
    CheckParamCount(P, 3);
    std::unique_ptr<IKnownProgress> window =
        CreateKnownProgress(P[0].AsString(), P[1].AsInt32(), P[2].AsInt32());
    if (!window)
        throw plat::EInvalidOperation(QStringLiteral("No progress window is available"));
    return Variant(std::make_shared<TObjectInterator>(
        std::make_shared<TKnownProgressInstance>(std::move(window)), environsOf(Environs), true, nullptr));
}

Variant list(IEnvirons* Environs, TVarParams P) {
    if (P.size() > 1)
        ParamError();
    auto instance = P.empty() ? std::make_shared<TScriptList>() : std::make_shared<TScriptList>(P[0]);
    return Variant(std::make_shared<TObjectInterator>(instance, environsOf(Environs), true, nullptr));
}

Variant processMessages(TVarParams) {
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
    return Variant();
}

} // namespace

void SetScriptLibraryFolder(const QString& Folder) {
    loadedModules().SetFolder(Folder);
}

void RegisterSystemModule(const IEnvironsPtr& Environs) {
    RegisterCommonModule(Environs);
    TIdentArray idents;
    const auto constant = [&](const char* name, const Variant& value) {
        idents.push_back(Constant(QString::fromLatin1(name), value));
    };
    static const std::pair<const char*, qint32> messageBox[] = {
        {"IDOK", 1},
        {"IDCANCEL", 2},
        {"IDABORT", 3},
        {"IDRETRY", 4},
        {"IDIGNORE", 5},
        {"IDYES", 6},
        {"IDNO", 7},
        {"IDCLOSE", 8},
        {"IDHELP", 9},
        {"MB_OK", 0},
        {"MB_OKCANCEL", 1},
        {"MB_ABORTRETRYIGNORE", 2},
        {"MB_YESNOCANCEL", 3},
        {"MB_YESNO", 4},
        {"MB_RETRYCANCEL", 5},
        {"MB_ICONHAND", 16},
        {"MB_ICONQUESTION", 32},
        {"MB_ICONEXCLAMATION", 48},
        {"MB_ICONASTERISK", 64},
        {"MB_USERICON", 128},
        {"MB_ICONWARNING", 48},
        {"MB_ICONERROR", 16},
        {"MB_ICONINFORMATION", 64},
        {"MB_ICONSTOP", 16},
        {"MB_DEFBUTTON1", 0},
        {"MB_DEFBUTTON2", 256},
        {"MB_DEFBUTTON3", 512},
        {"MB_DEFBUTTON4", 768},
        {"MB_APPLMODAL", 0},
        {"MB_SYSTEMMODAL", 4096},
        {"MB_TASKMODAL", 8192},
        {"MB_NOFOCUS", 32768},
        {"MB_SETFOREGROUND", 65536},
        {"MB_DEFAULT_DESKTOP_ONLY", 131072},
        {"MB_TOPMOST", 262144},
        {"MB_RIGHT", 524288},
        {"MB_RTLREADING", 1048576},
        {"MB_SERVICE_NOTIFICATION", 2097152},
        {"MB_SERVICE_NOTIFICATION_NT3X", 262144},
        {"MB_TYPEMASK", 15},
        {"MB_ICONMASK", 240},
        {"MB_DEFMASK", 3840},
        {"MB_MODEMASK", 12288},
        {"MB_MISCMASK", 49152},
        {"coAuto", 0},
        {"coManual", 1},
        {"coForm", 2},
    };
    for (const auto& [name, value] : messageBox)
        constant(name, value);
    static const char* const fieldTypes[] = {
        "ftUnknown",    "ftString",     "ftSmallint", "ftInteger",     "ftWord",      "ftBoolean",
        "ftFloat",      "ftCurrency",   "ftBCD",      "ftDate",        "ftTime",      "ftDateTime",
        "ftBytes",      "ftVarBytes",   "ftAutoInc",  "ftBlob",        "ftMemo",      "ftGraphic",
        "ftFmtMemo",    "ftParadoxOle", "ftDBaseOle", "ftTypedBinary", "ftCursor",    "ftFixedChar",
        "ftWideString", "ftLargeint",   "ftADT",      "ftArray",       "ftReference", "ftDataSet",
        "ftOraBlob",    "ftOraClob",    "ftVariant",  "ftInterface",   "ftIDispatch", "ftGuid",
    };
    for (qint32 i = 0; i < qint32(std::size(fieldTypes)); ++i)
        constant(fieldTypes[i], i);
    constant("Cur810", u"рублей");
    constant("SubCur810", u"копеек");
    constant("Cur840", u"долларов");
    constant("SubCur840", u"центов");

    // Values and strings.
    idents.push_back(op("String", 1, [](TVarParams P) {
        return P[0].IsNull() ? Variant(QString()) : Variant(plat::VarToStr(P[0]));
    }));
    idents.push_back(op("Chr", 1, [](TVarParams P) { return Variant(QChar(char16_t(P[0].AsInt32()))); }));
    idents.push_back(op("Ord", 1, [](TVarParams P) {
        const QString text = P[0].AsString();
        return text.size() == 1 ? Variant(qint32(text[0].unicode())) : Variant();
    }));
    idents.push_back(op("Length", 1, [](TVarParams P) { return Variant(qint32(P[0].AsString().size())); }));
    idents.push_back(
        op("Pos", 2, [](TVarParams P) { return Variant(plat::Pos(P[0].AsString(), P[1].AsString())); }));
    idents.push_back(op("Copy", 3, [](TVarParams P) {
        return Variant(plat::Copy(P[0].AsString(), P[1].AsInt32(), P[2].AsInt32()));
    }));
    idents.push_back(op("Delete", 3, deleteText));
    idents.push_back(op("Insert", 3, insertText));
    idents.push_back(op("Trim", 1, [](TVarParams P) { return Variant(plat::Trim(P[0].AsString())); }));
    idents.push_back(
        op("UpperCase", 1, [](TVarParams P) { return Variant(plat::AnsiUpperCase(P[0].AsString())); }));
    idents.push_back(
        op("LowerCase", 1, [](TVarParams P) { return Variant(plat::AnsiLowerCase(P[0].AsString())); }));
    idents.push_back(op("UpcaseFirst", 1, upcaseFirst));
    idents.push_back(op("IsInteger", 1, isInteger));
    idents.push_back(op("IsEmpty", 1, [](TVarParams P) { return Variant(P[0].IsEmpty()); }));
    idents.push_back(op("FloatToStrF", 4, floatToStrF));
    idents.push_back(op("SDF2Array", 1, sdf2Array));
    idents.push_back(op("XMLEncode", 1, [](TVarParams P) { return Variant(XMLEncode(P[0].AsString())); }));
    idents.push_back(op("MkFIO", 3, [](TVarParams P) {
        // Scripts pass the surname first.
        return Variant(MkFIO(P[1].AsString(), P[0].AsString(), P[2].AsString()));
    }));

    // Numbers and dates.
    idents.push_back(mathOp("Abs", [](double x) { return std::fabs(x); }));
    idents.push_back(mathOp("Sin", [](double x) { return std::sin(x); }));
    idents.push_back(mathOp("Cos", [](double x) { return std::cos(x); }));
    idents.push_back(mathOp("Tan", [](double x) { return std::tan(x); }));
    idents.push_back(mathOp("Arcsin", [](double x) { return std::asin(x); }));
    idents.push_back(mathOp("Arccos", [](double x) { return std::acos(x); }));
    idents.push_back(mathOp("Arctan", [](double x) { return std::atan(x); }));
    idents.push_back(mathOp("Exp", [](double x) { return std::exp(x); }));
    idents.push_back(mathOp("Ln", [](double x) { return std::log(x); }));
    idents.push_back(mathOp("Frac", [](double x) { return x - std::trunc(x); }));
    // A double converts to an integer halves to even.
    idents.push_back(
        op("Round", 1, [](TVarParams P) { return Variant(Variant(P[0].AsDouble()).AsInt32()); }));
    idents.push_back(op("Now", 0, [](TVarParams) { return Variant::FromDateTime(plat::Now()); }));
    idents.push_back(op("Date", 0, [](TVarParams) { return Variant::FromDateTime(plat::Date()); }));
    idents.push_back(op("Time", 0, [](TVarParams) { return Variant::FromDateTime(plat::Time()); }));
    idents.push_back(
        op("DateTime", 1, [](TVarParams P) { return Variant::FromDateTime(P[0].AsDateTime()); }));
    idents.push_back(op("Day", 1, [](TVarParams P) { return Variant(datePart(P[0], 2)); }));
    idents.push_back(op("Month", 1, [](TVarParams P) { return Variant(datePart(P[0], 1)); }));
    idents.push_back(op("Year", 1, [](TVarParams P) { return Variant(datePart(P[0], 0)); }));
    idents.push_back(
        op("DayOfWeek", 1, [](TVarParams P) { return Variant(qint32(plat::DayOfWeek(P[0].AsDateTime()))); }));
    idents.push_back(op("EncodeDate", 3, [](TVarParams P) {
        return Variant::FromDateTime(plat::EncodeDate(P[0].AsInt32(), P[1].AsInt32(), P[2].AsInt32()));
    }));
    idents.push_back(op("GetAge", 2, [](TVarParams P) {
        return Variant(qint32(GetAge(P[0].AsDateTime(), P[1].AsDateTime())));
    }));

    // Arrays.
    idents.push_back(
        Operation(QStringLiteral("Array"), [](IEnvirons*, TVarParams P) { return plat::VarArrayOf(P); }));
    idents.push_back(Operation(QStringLiteral("ArrayCreate"), arrayCreate));
    idents.push_back(
        op("ArrayDimCount", 1, [](TVarParams P) { return Variant(plat::VarArrayDimCount(P[0])); }));
    idents.push_back(op("Low", 1, [](TVarParams P) { return Variant(plat::VarArrayLowBound(P[0], 1)); }));
    idents.push_back(op("High", 1, [](TVarParams P) { return Variant(plat::VarArrayHighBound(P[0], 1)); }));
    idents.push_back(op("ArrayLowBound", 2,
                        [](TVarParams P) { return Variant(plat::VarArrayLowBound(P[0], P[1].AsInt32())); }));
    idents.push_back(op("ArrayHighBound", 2,
                        [](TVarParams P) { return Variant(plat::VarArrayHighBound(P[0], P[1].AsInt32())); }));
    idents.push_back(op("IsArray", 1, [](TVarParams P) { return Variant(plat::VarIsArray(P[0])); }));

    // Objects and the host.
    idents.push_back(Operation(QStringLiteral("CreateObject"), createObject));
    idents.push_back(op("CreateOleObject", 1, [](TVarParams P) {
        return Variant(std::shared_ptr<plat::IInterface>(CreateOleObject(P[0].AsString())));
    }));
    idents.push_back(Operation(QStringLiteral("ClassIs"), classIs));
    idents.push_back(Operation(QStringLiteral("Exception"), [](IEnvirons* Environs, TVarParams P) {
        CheckParamCount(P, 1);
        return WrapException(std::make_shared<plat::Exception>(P[0].AsString()), environsOf(Environs));
    }));
    idents.push_back(Operation(QStringLiteral("ExceptObject"), exceptObject));
    idents.push_back(op("ErrMsg", 1, [](TVarParams P) -> Variant { throw EMessage(P[0].AsString()); }));
    idents.push_back(op("MessageBox", 3, [](TVarParams P) {
        return Variant(plat::MessageBox(P[0].AsString(), P[1].AsString(), unsigned(P[2].AsInt32())));
    }));
    idents.push_back(Operation(QStringLiteral("List"), list));
    idents.push_back(Operation(QStringLiteral("TKnownProgress"), knownProgress));
    idents.push_back(op("ProcessMessages", 0, processMessages));
    idents.push_back(op("LoadLibrary", 1,
                        [](TVarParams P) { return Variant(loadedModules().Load(P[0].AsString(), false)); }));
    idents.push_back(op("LoadPackage", 1,
                        [](TVarParams P) { return Variant(loadedModules().Load(P[0].AsString(), true)); }));

    Environs->RegisterModule(QStringLiteral("System"), idents);
}

} // namespace nux
