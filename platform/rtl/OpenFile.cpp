#include "platform/rtl/OpenFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/rtl/Win1252.h"

namespace korb {

std::string PathInMessage(const std::string& path) { return utf8ToCp1252(path); }

std::string NotAFileMessage(const std::string& path) {
    return "'" + PathInMessage(path) + "' is not a file.";
}

int OpenRegularFile(const std::string& path, int accessFlags) {
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer, and a device may wait for
    // its line. O_NOCTTY: a terminal named as a file must not become ours.
    const int fd = ::open(path.c_str(), accessFlags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENXIO || error == EISDIR) throw ENotAFile(NotAFileMessage(path));
        throw EFOpenError("Cannot open file \"" + PathInMessage(path) + "\". " + std::strerror(error));
    }
    struct ::stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw ENotAFile(NotAFileMessage(path));
    }
    // Reads of a regular file never wait, but a reader may rely on blocking semantics; the flag
    // goes, as for any file opened plainly.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        throw EFOpenError("Cannot open file \"" + PathInMessage(path) + "\". " + std::strerror(error));
    }
    return fd;
}

}  // namespace korb
