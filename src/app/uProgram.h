#pragma once
// Start-up and shutdown: the four windows are created in the order main,
// options, player, about, each once for the whole run, and destroyed in the
// reverse order after the message loop.

#include <functional>

// Creates the four windows in order.
void CreateWindows();
// Destroys them in reverse order (each window-state storage writes its file)
// and clears the data folder.
void DestroyWindows();
// The desktop's session manager closes the main window through its normal
// close path. SIGTERM, SIGINT and SIGHUP end the session: every open dialog
// and loop ends, the main window is closed without asking anything, and the
// program ends within SessionEndSeconds (platform/SessionEnd.h).
void InstallSessionEndHandlers();
// The whole program: create, show the main window, run the loop, destroy.
// `shown` runs once the loop has started with the main window shown (the
// benchmarks and tests time the start-up with it).
int RunProgram(int argc, char** argv, const std::function<void()>& shown = {});
