// The user's locale in the run time's terms: separators, date and time formats in the format
// language of FormatDateTime, AM/PM texts, month and day names, currency, as Windows-1252 text.
#pragma once

#include <QLocale>

#include "platform/rtl/FormatSettings.h"

namespace korb {

// The settings a locale gives. The C locale gives the US English settings unchanged, and so does
// any locale in what it shares with them (en_US gives them whole). Short dates always carry
// four-digit years, so that a date written and read back stays the same day.
FormatSettings FormatSettingsFromLocale(const QLocale& locale);

// A Qt date or time pattern ("dd.MM.yy", "HH:mm:ss t", "h:mm AP") in the run time's format
// language; `fourDigitYear` widens the year.
std::string DateTimePatternFromQt(const QString& pattern, bool fourDigitYear);

// Start-up: the run's settings (RunFormatSettings) from the system locale.
void UseSystemFormatSettings();

}  // namespace korb
