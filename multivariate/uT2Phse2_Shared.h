// Texts and conversions the files of the phase 2 screen share.
#pragma once

#include <QString>

#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace korb::t2phase2 {

inline const QString kNone = QStringLiteral("(none)");
inline const char* const kNotValid =
    "The selected Historical Parameter file is not valid for the current data set. Select a new file or map the "
    "data variables to those in the Historical Parameter file.";
inline const char* const kMustSelect = "A Historical Parameter file must be selected before the T\xB2 can be displayed.";

inline QString fixed94(double v, const FormatSettings& fs) { return q(FloatToStrF(v, FloatFormat::Fixed, 9, 4, fs)); }

}  // namespace korb::t2phase2
