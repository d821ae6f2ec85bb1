#pragma once

// The built-in library of scripts: the modules "Common" and "System", the automation objects
// scripts create, the late-bound call routine, and the server request path of the library's
// server functions.

#include "script/MainConst.h"

#include "qo_lib_rt/XmlDom.h"

#include <functional>

namespace nux {

// true, false, Null, IsNull, Boolean, Double, Integer, Unassigned, StrToInt64, StrToInt64Def,
// StrToCurr, StrToCurrDef, IfThen, OzmFunctionExecuter.
void RegisterCommonModule(const IEnvironsPtr& Environs);

// RegisterCommonModule, then the module "System": the message-box, object-mode, field-type and
// currency-word constants, and the string, number, date, array, object and host operations.
void RegisterSystemModule(const IEnvironsPtr& Environs);

// The automation classes CreateOleObject makes in process, by program identifier (letter case
// ignored). XML documents ("Msxml2.DOMDocument", "Microsoft.XMLDOM" and their versions) are known
// from the start; any other unknown identifier raises EOleSysError "Invalid class string".
using TAutomationFactory = std::function<std::shared_ptr<IDispatchObject>()>;
void RegisterAutomationClass(const QString& ProgID, TAutomationFactory Factory);
std::shared_ptr<IDispatchObject> CreateOleObject(const QString& ProgID);

// The folder LoadLibrary and LoadPackage resolve names in: the program's own folder unless the
// host sets another. Names with a path in them are refused.
void SetScriptLibraryFolder(const QString& Folder);
// What LoadPackage calls, when the package exports it, after loading.
inline constexpr char ScriptPackageInitSymbol[] = "NuxScriptPackageInit";

// A late-bound call on an object that supports IDispatchObject: Flags 3 is a method call or a
// property read into Result (when given), 4 a property write whose value is the last argument.
// False when the value is no such object or the object does not know the name.
bool DispInvoke(int Flags, const plat::Variant& Obj, plat::Variant* Result, const QString& Name,
                TVarParams Args);

// A request document run on the application server through the XML request path: the answer's
// root element, after server errors are raised and warnings and hints shown.
qo::TXmlElement ScriptServerRequest(const qo::TXmlDocument& Request);
// The value an answer's attributes give: its text and its type, 0 when missing or no number
// (GetVariantValue: a type other than 0 to 3 raises "Unknown Data type").
plat::Variant ServerAnswerValue(const qo::TXmlElement& Answer, const QString& ValueName,
                                const QString& TypeName);
// A new request document with an empty root element of that name.
qo::TXmlElement NewScriptRequest(const QString& RootName);

} // namespace nux
