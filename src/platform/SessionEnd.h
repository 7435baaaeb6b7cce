#pragma once
// The end of the desktop session (a logout sends SIGTERM): the program then
// closes at once, asks nothing, and writes what it can; whatever cannot be
// written where it belongs goes to a recovery file (Recovery.h). A deadline
// bounds the whole: a program that makes no progress for SessionEndSeconds
// (stuck in a file system that does not answer) is ended by it. Writing a
// file is progress: a large catalogue being saved is not cut off half-way.
// The user's "Close Application" or "Restart" in the error report ends the
// program the same way (ErrorReport.h). Qt Core only.

// Seconds without progress after which the deadline ends the program.
constexpr int SessionEndSeconds = 5;

// True once the session's end has begun; never false again in this run.
bool SessionEnding();

// Begins the session's end and arms the deadline (again: does nothing).
void BeginSessionEnd(int seconds = SessionEndSeconds);

// Work goes on (a file's content was written): while the session ends, the
// deadline moves to this moment plus its seconds. Cheap; any thread.
void SessionEndProgress();

// The program has done all it does at its end: the deadline is disarmed.
void FinishSessionEnd();
