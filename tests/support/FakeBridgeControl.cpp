/*
 * Loads the plugin on the first control call and looks up each exported control by name before
 * calling it. The library handle is kept for the life of the process, so no control needs a set-up
 * call.
 */
#include "support/FakeBridgeControl.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>

#include <stdexcept>

namespace nux::test {

namespace {

// The same handle the driver gets: dlopen of one file loads it once.
void* plugin() {
    // An exception leaves this static uninitialised, so the next call tries the load again.
    static void* handle = [] {
        void* opened = ::dlopen(QFile::encodeName(FakeBridgePath()).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!opened)
            throw std::runtime_error(std::string("fake bridge plugin: ") + ::dlerror());
        return opened;
    }();
    return handle;
}

// F must be the export's exact function pointer type, as dlsym knows only the name.
template <class F> F entry(const char* name) {
    auto* found = reinterpret_cast<F>(::dlsym(plugin(), name));
    if (!found)
        throw std::runtime_error(std::string("fake bridge plugin has no ") + name);
    return found;
}

} // namespace

QString FakeBridgePath() {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(FakeBridgeFile);
}

QStringList FakeBridgeLog() {
    return QString::fromUtf8(entry<const char* (*)()>("fakebridge_log")()).split(u'\n', Qt::SkipEmptyParts);
}

void FakeBridgeReset() {
    entry<void (*)()>("fakebridge_reset")();
}

void FakeBridgeSet(const char* knob, int value) {
    entry<void (*)(const char*, int)>("fakebridge_set")(knob, value);
}

} // namespace nux::test
