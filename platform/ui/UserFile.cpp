#include "platform/ui/UserFile.h"

#include <cstdint>
#include <span>

#include "platform/rtl/Stream.h"

namespace korb {

void writeUserFile(const QString& path, std::string_view bytes) {
    writeFileAtomically(path.toStdString(),
                        std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace korb
