// The one cancel flag of the program, Qt-free so that the data-matrix builders and their tests
// read it without a GUI. The processing dialog's Cancel button sets it; a screen clears it before
// it starts a cancellable computation; the builders and the long loops only read it.
#pragma once

namespace korb {

extern bool CancelRequested;

}  // namespace korb
