// The window program's event loop: it runs while the main window is open and
// ends as soon as that window has closed.
#pragma once

namespace tvs {

class QtMainWindow;

// Shows `form` (its first showing may run the hosted direction, see qt_main_window.h)
// and runs the event loop until the window has closed. Other windows of the
// program still open then (the help window) are hidden with it. Returns the
// event loop's exit code, 0.
//
// The caller is expected to end the process right after (EndProcess): the
// run result and the working tables are on disk when the window has closed,
// and nothing of Qt's own teardown must keep the process alive once the
// window is gone.
int RunUntilClosed(QtMainWindow& form);

// Flushes the standard streams and ends the process with `code` at once,
// without Qt's teardown. That teardown writes the file dialog's state to
// the settings file that every Qt program of the user shares, under a lock
// file: while another program holds that lock, the process waits (backing
// off 0.1, 0.2, 0.4, 0.8 s... and up to half a minute for a lock it takes
// for stale), long after its window has gone.
[[noreturn]] void EndProcess(int code);

}  // namespace tvs
