#include "shell/uCancel_Flag.h"

namespace korb {

bool CancelRequested = false;

}  // namespace korb
