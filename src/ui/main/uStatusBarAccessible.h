#pragma once
// The status bar as a screen reader sees it: a status bar whose text panels
// are labels with their text, followed by what is shown inside it (the
// import's progress bar and Cancel button while an import runs). A change of a
// panel's text is told as a change of that label's name and text, which is
// what screen readers speak for a status line.

class TStatusBar;

// Makes Qt ask this file for the status bar's interface; done once per process.
void InstallStatusBarAccessible();

// A panel's text changed; a screen reader is told at most once a second
// per panel (the text standing then).
void StatusPanelTextChanged(TStatusBar& bar, int panel);
