// A file the user named, written whole through the program's atomic writer (AtomicFileStream):
// until the new content is on the disk the old file stays as it was; a file with other names
// (hard links) is written in place so that every name sees the new content; the file keeps its
// owner, group, mode, ACL and extended attributes (written in place where a rename could not keep
// them); a symbolic link stays a link and the file it leads to is written.
// Raises EFCreateError ("Cannot create file ...") or EWriteError ("Cannot write file ...") with
// the system's reason, and ESaveNotConfirmed when the file is written but the system did not
// confirm that it reached the disk.
#pragma once

#include <QByteArray>
#include <QString>

#include <string_view>

namespace korb {

void writeUserFile(const QString& path, std::string_view bytes);
inline void writeUserFile(const QString& path, const QByteArray& bytes) {
    writeUserFile(path, std::string_view(bytes.constData(), size_t(bytes.size())));
}

}  // namespace korb
