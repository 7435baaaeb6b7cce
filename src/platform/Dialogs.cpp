#include "Dialogs.h"

#include "NativePath.h"
#include "SessionEnd.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
TOpenFilesHandler& OpenFiles() {
    static TOpenFilesHandler handler;
    return handler;
}
TOpenFolderHandler& OpenFolder() {
    static TOpenFolderHandler handler;
    return handler;
}
TMessageBoxHandler& MessageBoxes() {
    static TMessageBoxHandler handler;
    return handler;
}
TQuestionHandler& Questions() {
    static TQuestionHandler handler;
    return handler;
}
} // namespace

QStringList ShowOpenFilesDialog(QWidget* parent) {
    if (SessionEnding())
        return {}; // nobody is there to choose
    // No filter, no default extension, no title of its own. The dialog shows
    // a name that is not UTF-8 with U+FFFD for its bytes: each such path is
    // taken back to the file it stands for.
    QStringList files = OpenFiles() ? OpenFiles()(parent) : QFileDialog::getOpenFileNames(parent);
    for (QString& file : files)
        file = CataloguePathOfShown(file);
    return files;
}

QString ShowOpenFolderDialog(QWidget* parent) {
    return CataloguePathOfShown(
        OpenFolder() ? OpenFolder()(parent)
                     : QFileDialog::getExistingDirectory(parent, QStringLiteral("Import Folder")));
}

void ShowMessageBox(QWidget* parent, const QString& text, const QString& caption,
                    TMessageIcon icon) {
    if (MessageBoxes()) {
        MessageBoxes()(text, caption, icon);
        return;
    }
    if (SessionEnding()) {
        // Nobody is there to read it: the message goes to the session's log.
        qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
        return;
    }
    QMessageBox::Icon boxIcon = QMessageBox::Critical;
    if (icon == TMessageIcon::Warning)
        boxIcon = QMessageBox::Warning;
    else if (icon == TMessageIcon::Information)
        boxIcon = QMessageBox::Information;
    QMessageBox box(boxIcon, caption, text, QMessageBox::Ok, parent);
    box.exec();
}

bool AskQuestion(QWidget* parent, const QString& text, const QString& caption) {
    if (SessionEnding())
        return false; // nobody is there to agree
    if (Questions())
        return Questions()(text, caption);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No,
                    parent);
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void SetOpenFilesHandler(TOpenFilesHandler handler) {
    OpenFiles() = std::move(handler);
}
void SetOpenFolderHandler(TOpenFolderHandler handler) {
    OpenFolder() = std::move(handler);
}
void SetMessageBoxHandler(TMessageBoxHandler handler) {
    MessageBoxes() = std::move(handler);
}
void SetQuestionHandler(TQuestionHandler handler) {
    Questions() = std::move(handler);
}
