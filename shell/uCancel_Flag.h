// The cancel flag of the window's thread, Qt-free so that the data-matrix builders and their tests
// read it without a GUI. The processing dialog's Cancel button sets it, together with the stop of
// its run (TProcessingRun's stop token, which is what work on a worker reads; see
// platform/rtl/Stop.h); a screen clears it before it starts a cancellable computation; the
// builders and the long loops only read it.
#pragma once

namespace korb {

extern bool CancelRequested;

}  // namespace korb
