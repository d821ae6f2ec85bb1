#pragma once

// The client settings file, read once: the sections COMMON and SERVER and then the section that
// ServerMode names are merged into one sorted list of name=value lines, which answers every later
// lookup by name. Later changes to the file are not seen.

#include "platform/StringList.h"

#include <QString>

namespace nux {

// The value of Name in the merged list (names compare without regard to letter case; when a name
// stands in more than one merged section, the line that sorts first wins); empty when absent.
// The first call builds the list from the file IniFileName (NSettings.h), opened by that name as
// it stands, so a bare name is relative to the current folder; an empty name gives an empty list. A missing
// or unreadable file makes that first call raise the platform's file error (plat::EFOpenError for a missing
// one); the list stays as far as it was built, and every later call answers from it.
QString GetClientIniParam(const QString& Name);

// Params := the merged list of the settings file, sorted by whole line without regard to letter
// case, a line equal to one already held not added again. Raises as GetClientIniParam's first call
// does, Params keeping what was added before the failure.
void LoadClientIniParams(const QString& FileName, plat::TStringList& Params);

// Frees the merged list, so that the next lookup reads the file again: module unload, and tests.
void ResetClientIniParams();

} // namespace nux
