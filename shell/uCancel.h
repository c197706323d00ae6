// Cancelling long work: the global flag CancelRequested (declared Qt-free in uCancel_Flag.h so
// the builders can read it without Qt) and the processing dialog whose Cancel button sets it.
#pragma once

#include "shell/uCancel_Flag.h"
#include "shell/uCancel_Dialog.h"
