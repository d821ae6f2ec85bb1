#pragma once

// The built-in library of scripts: the module "Common", the late-bound call routine, and the
// server request path that the library's server functions use.

#include "script/MainConst.h"

#include "qo_lib_rt/XmlDom.h"

#include <functional>

namespace nux {

// true, false, Null, IsNull, Boolean, Double, Integer, Unassigned, StrToInt64, StrToInt64Def,
// StrToCurr, StrToCurrDef, IfThen, OzmFunctionExecuter.
void RegisterCommonModule(const IEnvironsPtr& Environs);

// A late-bound call on an object that supports IDispatchObject: Flags 3 is a method call or a
// property read into Result (when given), 4 a property write whose value is the last argument.
// False when the value is no such object or the object does not know the name.
bool DispInvoke(int Flags, const plat::Variant& Obj, plat::Variant* Result, const QString& Name,
                TVarParams Args);

// The way scripts reach the application server: runs a request document's XML text as a server
// task and returns the answer's root element, after server errors are raised and warnings shown.
// The server client registers it; until then a request fails as a lost connection does.
using TScriptRequestProc = std::function<qo::TXmlElement(const QString& RequestXml)>;
void SetScriptRequestProc(TScriptRequestProc Proc);

} // namespace nux
