// The program's one printer (what "Printer Setup ..." changes and every print command uses) and
// the print dialogs, which go through the prompter so that tests can answer them.
#pragma once

class QPrinter;

namespace korb {

QPrinter& appPrinter();

}  // namespace korb
