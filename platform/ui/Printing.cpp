#include "platform/ui/Printing.h"

#include <QPrinter>

namespace korb {

QPrinter& appPrinter() {
    static QPrinter printer(QPrinter::HighResolution);
    return printer;
}

}  // namespace korb
