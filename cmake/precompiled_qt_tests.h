// The GUI tests' precompiled headers: the GUI units' set, the whole of Qt Core (which <QtTest>
// pulls in) and the standard headers the tests read files and patterns with. QtTest itself stays
// out: its headers read macros that name each test's own folders.
#include "precompiled_qt.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <QtCore>
