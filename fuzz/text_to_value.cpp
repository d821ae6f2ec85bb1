// Number, currency, decimal, date and time texts, and the format strings of Format, FormatFloat
// and FormatDateTime, read under the Russian and the invariant settings.

#include "FuzzInput.h"

#include "platform/Bcd.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/FormatSettings.h"
#include "platform/SysUtils.h"

using namespace plat;

NUX_FUZZ_TARGET(input) {
    const std::uint8_t selector = input.Selector();
    const TFormatSettings settings = (selector & 0x80) ? TFormatSettings::Invariant() : TFormatSettings::Russian();
    const QString text = input.Rest().Text();
    nux::fuzz::ReadGuarded([&] {
        switch (selector % 10) {
        case 0: (void)StrToInt64(text); break;
        case 1: (void)StrToFloat(text, settings); break;
        case 2: (void)StrToCurr(text, settings); break;
        case 3: (void)StrToBcd(text); break;
        case 4: (void)StrToDateTime(text, settings); break;
        case 5: (void)StrToDate(text, settings); break;
        case 6: (void)StrToTime(text, settings); break;
        case 7: (void)Format(text, {42, QStringLiteral("текст"), 2.5, Currency::FromRaw(123456)}, settings); break;
        case 8: (void)FormatFloat(text, -1234.5678, settings); break;
        default: (void)FormatDateTime(text, TDateTime(45290.75), settings); break;
        }
    });
}
