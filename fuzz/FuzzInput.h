#pragma once

// What every fuzz target shares: the input as bytes and as text, and the one rule of the
// readers under test. A reader given bad input raises the library's own error (plat::Exception
// and its descendants), which the target swallows; anything else (a crash, a hang, an
// allocation past the limit, a foreign exception escaping) is a finding.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace nux::fuzz {

struct TFuzzInput {
    const std::uint8_t* Data;
    std::size_t Size;

    QByteArray Bytes() const { return QByteArray(reinterpret_cast<const char*>(Data), qsizetype(Size)); }
    QString Text() const { return QString::fromUtf8(reinterpret_cast<const char*>(Data), qsizetype(Size)); }
    // The first byte chooses a variant of the call; the rest is the input proper.
    std::uint8_t Selector() const { return Size ? Data[0] : 0; }
    TFuzzInput Rest() const { return Size ? TFuzzInput{Data + 1, Size - 1} : *this; }
};

template <class Reader> void ReadGuarded(Reader&& read) {
    try {
        read();
    } catch (const plat::Exception&) {
        // The reader refused the input with its own error: the expected outcome for bad input.
    }
}

} // namespace nux::fuzz

// Each target defines its entry with this macro, so the same body runs under libFuzzer and under
// the corpus replay of the normal build.
#define NUX_FUZZ_TARGET(input)                                                                      \
    static void FuzzOne(const nux::fuzz::TFuzzInput& input);                                        \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {             \
        FuzzOne(nux::fuzz::TFuzzInput{data, size});                                                 \
        return 0;                                                                                   \
    }                                                                                               \
    static void FuzzOne(const nux::fuzz::TFuzzInput& input)
