// Helper programs (the desktop's viewer behind xdg-open, the mail program behind xdg-email),
// started with an argument vector, never through a shell, and never waited for: the window goes
// on while they run, and how one ended is heard afterwards, on the GUI thread. A helper outlives
// the program (closing Korbinet never kills the browser a helper started), and it holds none of
// the program's open files beyond standard input, output and error (the data files' locks stay
// the program's). The prompter (Prompter.h) is the seam that calls these.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QUrl;

namespace korb {

// How a helper ended: its exit status, or -1 when a signal ended it.
using HelperEnded = std::function<void(int exitStatus)>;

// Starts `program` (looked up on PATH when it names no folder) with `arguments`. False when it
// could not be started. `ended`, when given, is called once the helper has ended.
bool startHelper(const QString& program, const QStringList& arguments, HelperEnded ended = {});

// Opens a web page or a local file in the desktop's viewer. With xdg-open on PATH, xdg-open is
// started, and its exit status, which says whether a viewer took the page, goes to `ended`;
// without it, whatever the toolkit's desktop services find is started, and `ended` hears
// nothing. False when nothing could be started.
bool openUrlInViewer(const QUrl& url, HelperEnded ended = {});

// Helpers started here whose end has not been heard yet.
int runningHelpers();

}  // namespace korb
