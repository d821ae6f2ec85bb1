#pragma once

// Puts the dialogs behind the seams the lower layers show windows through: the status
// window of server tasks, the data store's fetch-all progress window, the error and message
// dialogs of the server client's standard handlers, and the message box of the core's
// common routines. The module calls RegisterDialogs at start-up and UnregisterDialogs at
// unload; until then those layers run headless.

namespace nux {

void RegisterDialogs();
// Empties the seams, shuts the error-handler registry down and forgets LastDlgText.
void UnregisterDialogs();

} // namespace nux
