// The settings of the three locales the import tests run under, as their users' programs write
// numbers and dates (the run's settings pinned while a case runs, as start-up sets them).
#pragma once

#include <string>

#include "platform/rtl/FormatSettings.h"

namespace korb::test {

inline FormatSettings localeSettings(const std::string& name) {
    FormatSettings fs = FormatSettings::english();
    if (name == "de_DE") {
        fs.decimalSeparator = ',';
        fs.thousandSeparator = '.';
        fs.dateSeparator = '.';
        fs.shortDateFormat = "dd.MM.yyyy";
        fs.longTimeFormat = "hh:mm:ss";
        fs.listSeparator = ';';
    } else if (name == "fr_FR") {
        fs.decimalSeparator = ',';
        fs.thousandSeparator = '\xA0';
        fs.dateSeparator = '/';
        fs.shortDateFormat = "dd/MM/yyyy";
        fs.longTimeFormat = "hh:mm:ss";
        fs.listSeparator = ';';
    }
    return fs;
}

}  // namespace korb::test
