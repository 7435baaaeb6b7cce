#include "ErrorReportWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

TErrorChoice ShowErrorReportWindow(const QString& message) {
    static bool showing = false;
    if (showing || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return TErrorChoice::Continue;
    showing = true;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"),
                    QStringLiteral("An error occurred in the application."), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setInformativeText(message);
    QPushButton* cont = box.addButton(QStringLiteral("&Continue"), QMessageBox::AcceptRole);
    QPushButton* restart = box.addButton(QStringLiteral("&Restart"), QMessageBox::ResetRole);
    QPushButton* close =
        box.addButton(QStringLiteral("C&lose Application"), QMessageBox::RejectRole);
    box.setDefaultButton(cont);
    box.setEscapeButton(cont);
    box.exec();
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
