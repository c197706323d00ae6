// Cancelling long work: the processing dialog, whose Cancel requests the stop of its run, and the
// stop token (platform/rtl/Stop.h) that the run hands to the work it stops.
#pragma once

#include "platform/rtl/Stop.h"
#include "shell/uCancel_Dialog.h"
