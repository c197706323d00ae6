// Opening a file that a reader takes in. A FIFO, a device or a folder given as a file name
// would block the open or the reads, or never end, so every reader opens through here and takes
// only a regular file: the open does not wait (O_NONBLOCK), the handle is checked, and only a
// regular file is made blocking again and handed on.
#pragma once

#include <string>

#include "platform/rtl/Errors.h"

namespace korb {

// Raised for a path that names something other than a regular file; the text is
// NotAFileMessage(path). A kind of EFOpenError, so readers that report an open failure report
// this too; those that hide the reason of a failure behind their own text show this one.
class ENotAFile : public EFOpenError {
public:
    using EFOpenError::EFOpenError;
};

// A path as the program's messages hold it: paths are the file system's UTF-8, messages are
// Windows-1252 text like every other text of the program.
std::string PathInMessage(const std::string& path);

// "'<path>' is not a file."
std::string NotAFileMessage(const std::string& path);

// Opens `path` with `accessFlags` (O_RDONLY or O_RDWR) and returns the descriptor (close-on-exec,
// blocking). Raises ENotAFile for anything but a regular file, at once, and EFOpenError
// ("Cannot open file "<path>". <reason>") when the open fails.
int OpenRegularFile(const std::string& path, int accessFlags);

}  // namespace korb
