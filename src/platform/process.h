// The running program's side of the operating system: its arguments, its
// console, its environment, where it was started from and where Tavoleno's
// tables are by default. posix/ and win32/
// implement it, as they implement the rest of the system seam.
#pragma once

#include <string>
#include <vector>

namespace tvs {

// The program's arguments in UTF-8, the program's name first (on Windows read
// from the UTF-16 command line, whatever argv holds).
std::vector<std::string> OsProgramArguments(int argc, char** argv);
// Makes std::cout and std::cerr, which carry UTF-8, show right in a console
// window: on Windows a stream that is a console (GetConsoleMode succeeds) is
// written as UTF-16 through WriteConsoleW; a stream redirected to a file or a
// pipe keeps getting the UTF-8 bytes. Nothing to do on POSIX. Call it once,
// first thing in main, before anything is written.
void OsPrepareConsole();
// An environment variable in UTF-8; "" when unset.
std::string OsEnvironmentVariable(const char* name);
// The folder of the running program's executable file; "" when the system
// does not tell.
std::string OsExecutableFolder();
// Where Tavoleno keeps its tables by default: C:\VTEMP on Windows; under
// Linux the C:\VTEMP of the Wine prefix (${WINEPREFIX:-$HOME/.wine}).
std::string OsDefaultWorkingFolder();

}  // namespace tvs
