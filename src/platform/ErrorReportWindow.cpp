/*
 * Shows the error report as a modal message box and turns the button clicked into a TErrorChoice.
 * The bug-report actions installed through SetBugReportActions decide whether the Show and Send
 * buttons appear. Those two buttons run their action and reopen the box, so only Continue, Restart
 * or Close ends it. InstallErrorReportWindow registers this function as ReportError's handler.
 */
#include "ErrorReportWindow.h"

#include "SessionEnd.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
TBugReportActions& Actions() {
    static TBugReportActions actions;
    return actions;
}
} // namespace

TErrorChoice ShowErrorReportWindow(const QString& message) {
    // Set while the box is open, so an error raised from inside its event loop returns Continue
    // instead of opening a second box.
    static bool showing = false;
    // A program without a QApplication (no widgets) cannot show the box and goes on.
    if (showing || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return TErrorChoice::Continue;
    showing = true;
    // The report is made before the window covers the program's windows (its
    // screenshot shows them as they were).
    const TBugReportActions actions = Actions();
    // The actions are copied once, so Show and Send act on the same report file that Make
    // produced.
    const QString report = actions.Make ? actions.Make(message) : QString();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("An error occurred in the application."), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setInformativeText(message);
    QPushButton* show = nullptr;
    QPushButton* send = nullptr;
    if (!report.isEmpty()) {
        show = box.addButton(QStringLiteral("Show &Bug Report"), QMessageBox::ActionRole);
        send = box.addButton(QStringLiteral("&Send Bug Report…"), QMessageBox::ActionRole);
    }
    QPushButton* cont = box.addButton(QStringLiteral("&Continue"), QMessageBox::AcceptRole);
    QPushButton* restart = box.addButton(QStringLiteral("&Restart"), QMessageBox::ResetRole);
    QPushButton* close =
        box.addButton(QStringLiteral("C&lose Application"), QMessageBox::RejectRole);
    // Enter and Escape both answer Continue, so a stray key never restarts or closes the program.
    box.setDefaultButton(cont);
    box.setEscapeButton(cont);
    for (;;) {
        box.exec();
        // When the session ends while the box is open, the loop stops without acting on a Show or
        // Send click.
        if (SessionEnding())
            break;
        // Showing or sending the report leaves the choice still to be made.
        if (show && box.clickedButton() == show && actions.Show)
            actions.Show(QApplication::activeWindow(), report);
        else if (send && box.clickedButton() == send && actions.Send)
            actions.Send(QApplication::activeWindow(), report);
        else
            break;
    }
    showing = false;
    if (box.clickedButton() == restart)
        return TErrorChoice::Restart;
    if (box.clickedButton() == close)
        return TErrorChoice::Close;
    return TErrorChoice::Continue;
}

void InstallErrorReportWindow() {
    SetErrorReportHandler(ShowErrorReportWindow);
}

void SetBugReportActions(TBugReportActions actions) {
    Actions() = std::move(actions);
}
