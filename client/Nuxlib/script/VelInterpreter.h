#pragma once

// The interpreter behind TMacro. A prepared script is a TProgram: its tokens and the forms
// compiled from them. Each statement and expression is compiled the first time execution
// reaches it and kept by its token position, so a branch never taken is only scanned, and
// loops and procedure calls run the compiled form again.

#include "script/VelMacro.h"

#include <memory>
#include <vector>

namespace nux::detail {

std::shared_ptr<TProgram> MakeProgram(std::vector<TToken> Tokens);
const std::vector<TToken>& ProgramTokens(const TProgram& Program);

// Runs the program's main statement list; see TMacro::Execute.
IVarListPtr RunProgram(const std::shared_ptr<TProgram>& Program, const IEnvironsPtr& Environs,
                       const IVarListPtr& Context);
// Runs a procedure body (a program that never changes) with Scope as the caller's variables.
void RunBody(TProgram& Program, const IEnvironsPtr& Environs, const IVarListPtr& Scope,
             TIdentList* ScopeList);

} // namespace nux::detail
