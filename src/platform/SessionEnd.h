#pragma once
// The end of the desktop session (a logout sends SIGTERM): the program then
// closes at once, asks nothing, and writes what it can; whatever cannot be
// written where it belongs goes to a recovery file (Recovery.h). A deadline
// bounds the whole: a program that has not ended by then (stuck in a file
// system that does not answer) is ended by it. Qt Core only.

// Seconds from the start of the session's end to the deadline.
constexpr int SessionEndSeconds = 5;

// True once the session's end has begun; never false again in this run.
bool SessionEnding();

// Begins the session's end and arms the deadline (again: does nothing).
void BeginSessionEnd(int seconds = SessionEndSeconds);

// The program has done all it does at its end: the deadline is disarmed.
void FinishSessionEnd();
