#pragma once

// The test controls of the fake bridge plugin (tools/fakebridge), built beside the test
// programs: its call log and its knobs.

#include <QString>
#include <QStringList>

namespace nux::test {

// The plugin's file name, found in the program's folder.
inline constexpr const char* FakeBridgeFile = "libfakebridge.so";
QString FakeBridgePath();

// Every call the plugin's objects received, in order.
QStringList FakeBridgeLog();
void FakeBridgeReset();
// "no_engine_ex" or "abi_version".
void FakeBridgeSet(const char* knob, int value);

} // namespace nux::test
