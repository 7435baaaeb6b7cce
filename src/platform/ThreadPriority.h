#pragma once
// Background work yields to the window: a worker thread that reads and
// searches files runs at a lower priority than the UI thread, so that on a
// busy machine the window is served first. Qt Core only.

// Lowers the calling thread's scheduling priority (on Linux its nice value,
// which applies to one thread). Harmless where the system refuses.
void LowerCurrentThreadPriority();
