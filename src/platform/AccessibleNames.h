#pragma once
// Names for what Qt builds inside a widget and a screen reader would find
// unnamed: a line edit's clear button.

class QLineEdit;
class QString;

// Names the clear button of a line edit whose clear button is enabled.
void NameClearButton(QLineEdit& edit, const QString& name);
