/*
 * Builds the bug-report windows and hooks them into the running program. InstallBugReports records
 * screen and OpenGL facts for a crash and hands the error report window three actions:
 * MakeErrorReport, ShowBugReportViewer and SendBugReport. The assistant gathers contact details, a
 * description and the screenshot choice, then Send either hands everything to xdg-email or copies
 * the files to a folder the user picks. TellOfCrash shows the next start's message about a crash.
 * The two handlers at the top replace the folder dialog and that message when set.
 */
#include "BugReportWindows.h"

#include "CrashHandler.h"
#include "CrashReports.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReportWindow.h"
#include "platform/SessionEnd.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// When set, SaveToFolder calls this instead of opening the folder dialog; an empty result counts
// as cancelled.
std::function<QString(QWidget*)> gFolderHandler;
// When set, TellOfCrash passes it the message text and the report path, and shows no message box.
std::function<void(const QString&, const QString&)> gNoticeHandler;

// The contact information, remembered in the program's own settings file
// (none of the catalogue's window-state files).
QString ContactSettingsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/quendrix/Sortelle/bugreport.ini");
}

QString ReadText(const QString& path) {
    QFile file(path);
    // A file that cannot be opened gives an empty string, so the viewer then shows no text.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void NoteScreens() {
    QStringList screens;
    // The first placeholder is the name plus a space, or nothing: a screen "DP-1" of 1920 by 1080
    // at 96 dpi gives "DP-1 1920x1080 at 96 dpi", and an unnamed one gives "1920x1080 at 96 dpi".
    for (QScreen* s : QGuiApplication::screens())
        screens << QStringLiteral("%1%2x%3 at %4 dpi")
                       .arg(s->name().isEmpty() ? QString() : s->name() + u' ')
                       .arg(s->size().width())
                       .arg(s->size().height())
                       .arg(qRound(s->logicalDotsPerInch()));
    // The whole list is written again on each call, because screenAdded and screenRemoved call
    // this too.
    SetCrashFact(QStringLiteral("Screens"), screens.join(QStringLiteral(", ")));
}

// The renderer the player's video would use, asked once a moment after the
// start so the start does not wait for it.
void NoteOpenGLRenderer() {
    // An offscreen surface lets a context be made current without showing any window.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    QString renderer = QStringLiteral("none");
    // If the context cannot be created or made current, the fact stays "none".
    if (context.create() && context.makeCurrent(&surface)) {
        const auto* text =
            reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        const auto* version =
            reinterpret_cast<const char*>(context.functions()->glGetString(GL_VERSION));
        // The renderer is replaced only when GL_RENDERER gives a string; a missing version string
        // becomes empty.
        if (text)
            renderer = QString::fromUtf8(text) + QStringLiteral(", OpenGL ") +
                       QString::fromUtf8(version ? version : "");
        context.doneCurrent();
    }
    SetCrashFact(QStringLiteral("OpenGL renderer"), renderer);
}

// The report of an error, with the screenshot of the windows as they were.
QString MakeErrorReport(const QString& message) {
    // An empty path means no report was written; then no screenshot is taken and the error report
    // gets an empty path.
    const QString report = WriteErrorBugReport(message);
    if (report.isEmpty())
        return {};
    // The screenshot is taken after the report exists and is stored under the name
    // ReportScreenshot derives from it. If saving fails there is no file, and the assistant later
    // disables its checkbox.
    const QImage shot = GrabProgramWindows();
    if (!shot.isNull()) {
        const QString file = ReportScreenshot(report);
        if (shot.save(file, "PNG"))
            QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return report;
}

QLabel* Paragraph(const QString& text) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    return label;
}
} // namespace

void InstallBugReports() {
    // Without the crash handler, no facts are kept and the error report window gets none of the
    // three actions.
    if (!CrashHandlerInstalled())
        return;
    NoteScreens();
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app) {
        QObject::connect(app, &QGuiApplication::screenAdded, app, NoteScreens);
        QObject::connect(app, &QGuiApplication::screenRemoved, app, NoteScreens);
        // The OpenGL probe is skipped on the offscreen platform. Otherwise it runs once, three
        // seconds in, with the application as the timer's context.
        if (QGuiApplication::platformName() != QLatin1String("offscreen"))
            QTimer::singleShot(3000, app, NoteOpenGLRenderer);
    }
    SetBugReportActions({MakeErrorReport, ShowBugReportViewer, SendBugReport});
}

QString BugReportAddress() {
    return QStringLiteral(SORTELLE_BUG_REPORT_ADDRESS);
}

QImage GrabProgramWindows() {
    QList<QPixmap> shots;
    // Hidden windows, minimised windows, popups and tooltips are left out of the screenshot.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && !(w->windowType() == Qt::Popup) &&
            !(w->windowType() == Qt::ToolTip))
            shots << w->grab();
    if (shots.isEmpty())
        return {};
    // The width is the sum of the widths and the height is the tallest: windows of 800x600 and
    // 400x300 give 1200x600, with white below the shorter one.
    int width = 0, height = 0;
    for (const QPixmap& p : shots) {
        width += p.width();
        height = std::max(height, p.height());
    }
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    int x = 0;
    for (const QPixmap& p : shots) {
        painter.drawPixmap(x, 0, p);
        x += p.width();
    }
    return image;
}

void ShowBugReportViewer(QWidget* parent, const QString& report) {
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Bug Report"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(Paragraph(
        QStringLiteral("This is the whole report, as it is kept in %1. It is sent only if you "
                       "choose \"Send Bug Report…\".")
            .arg(QDir::toNativeSeparators(report))));
    // The report's text is read once, when the viewer opens; later changes to the file do not
    // show.
    auto* text = new QPlainTextEdit(ReadText(report));
    text->setObjectName(QStringLiteral("memReport"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QPushButton* copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    // Copy puts the editor's whole text on the clipboard; Close rejects the dialog.
    QObject::connect(copy, &QPushButton::clicked, text,
                     [text] { QApplication::clipboard()->setText(text->toPlainText()); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(760, 560);
    dialog.exec();
}

TBugReportWizard::TBugReportWizard(const QString& report, const QString& address, QWidget* parent)
    : QWizard(parent), fReport(report), fAddress(address) {
    setWindowTitle(QStringLiteral("Send Bug Report"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setButtonText(QWizard::FinishButton, QStringLiteral("&Send"));
    // Name and e-mail are filled in from the settings file that accept() writes.
    const QSettings contact(ContactSettingsFile(), QSettings::IniFormat);

    auto* page = new QWizardPage;
    page->setTitle(QStringLiteral("Contact Information"));
    page->setSubTitle(QString());
    auto* form = new QFormLayout(page);
    form->addRow(Paragraph(QStringLiteral(
        "Your name and e-mail address let the developers ask you about the problem. Both are "
        "optional; they are remembered for the next report.")));
    edtName = new QLineEdit(contact.value(QStringLiteral("Name")).toString());
    edtEmail = new QLineEdit(contact.value(QStringLiteral("Email")).toString());
    form->addRow(QStringLiteral("&Name:"), edtName);
    form->addRow(QStringLiteral("&E-mail:"), edtEmail);
    setPage(ContactPage, page);

    page = new QWizardPage;
    page->setTitle(QStringLiteral("Description"));
    auto* box = new QVBoxLayout(page);
    box->addWidget(Paragraph(QStringLiteral("What were you doing when the problem occurred?")));
    memDescription = new QPlainTextEdit;
    box->addWidget(memDescription);
    setPage(DescriptionPage, page);

    page = new QWizardPage;
    page->setTitle(QStringLiteral("Screenshot"));
    box = new QVBoxLayout(page);
    // A missing or unreadable screenshot file gives a null image. The checkbox is then unchecked
    // and disabled, so neither Send path attaches it.
    const QString shotFile = ReportScreenshot(report);
    const QImage shot(shotFile);
    chkScreenshot =
        new QCheckBox(QStringLiteral("&Attach the screenshot of the program's windows"));
    auto* preview = new QLabel;
    if (shot.isNull()) {
        chkScreenshot->setChecked(false);
        chkScreenshot->setEnabled(false);
        preview->setText(QStringLiteral("No screenshot was taken."));
    } else {
        chkScreenshot->setChecked(true);
        // The preview keeps its aspect ratio within 360x220: a 1200x600 shot is shown at 360x180.
        preview->setPixmap(QPixmap::fromImage(
            shot.scaled(360, 220, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    box->addWidget(chkScreenshot);
    box->addWidget(preview, 1);
    // The explanation matches what Send will do: an empty address saves to a folder, and any other
    // address goes to the mail program.
    box->addWidget(Paragraph(
        address.isEmpty()
            ? QStringLiteral("\"Send\" saves the report (and the screenshot, if attached) to a "
                             "folder you choose. Nothing is sent from this computer.")
            : QStringLiteral("\"Send\" opens your e-mail program with a message to %1, the report "
                             "(and the screenshot, if attached) attached; you send it from there.")
                  .arg(address)));
    auto* showReport = new QPushButton(QStringLiteral("Show &Bug Report"));
    connect(showReport, &QPushButton::clicked, this,
            [this] { ShowBugReportViewer(this, fReport); });
    box->addWidget(showReport, 0, Qt::AlignLeft);
    setPage(ScreenshotPage, page);
    resize(560, 420);
}

QString TBugReportWizard::Body() const {
    // Example: an empty description, name "A", no e-mail and report "/x/r.txt" give "(no
    // description)", a blank line, then "Name: A", "E-mail: " and "Report: r.txt".
    QString body = memDescription->toPlainText().trimmed();
    if (body.isEmpty())
        body = QStringLiteral("(no description)");
    body += QStringLiteral("\n\nName: %1\nE-mail: %2\nReport: %3\n")
                .arg(edtName->text().trimmed(), edtEmail->text().trimmed(),
                     QFileInfo(fReport).fileName());
    return body;
}

void TBugReportWizard::accept() {
    // The contact details are saved before sending, so they are remembered even when the send
    // fails or is cancelled.
    QSettings contact(ContactSettingsFile(), QSettings::IniFormat);
    contact.setValue(QStringLiteral("Name"), edtName->text().trimmed());
    contact.setValue(QStringLiteral("Email"), edtEmail->text().trimmed());
    contact.sync();
    // The assistant closes only when Send succeeds; otherwise it stays open on its last page.
    if (Send())
        QWizard::accept();
}

bool TBugReportWizard::Send() {
    // With no address, the folder is asked for at once, and the message gets no reason in front.
    if (fAddress.isEmpty())
        return SaveToFolder(QString());
    const QString program = QStandardPaths::findExecutable(QStringLiteral("xdg-email"));
    if (program.isEmpty())
        return SaveToFolder(QStringLiteral("No e-mail program was found (xdg-email)."));
    // The report is always attached; the screenshot only when checked. The recipient address comes
    // last, after subject and body.
    QStringList args{QStringLiteral("--utf8"), QStringLiteral("--attach"), fReport};
    if (chkScreenshot->isChecked())
        args << QStringLiteral("--attach") << ReportScreenshot(fReport);
    args << QStringLiteral("--subject")
         << QStringLiteral("Quendrix Sortelle bug report (%1)").arg(QFileInfo(fReport).fileName())
         << QStringLiteral("--body") << Body() << fAddress;
    // xdg-email ends once the mail program has the message; one that ends
    // with an error (no mail program set up) must not pass for sent. One
    // still running after a moment (a mail program that keeps it) is left to
    // run on its own.
    auto* mail = new QProcess(QCoreApplication::instance());
    // The process deletes itself when it ends. Its parent, the application, keeps one that is
    // still running alive after the assistant closes.
    QObject::connect(mail, &QProcess::finished, mail, &QObject::deleteLater);
    mail->setProcessChannelMode(QProcess::ForwardedChannels);
    mail->start(program, args);
    // A process that has not started within five seconds is dropped, and the files go to a folder
    // instead.
    if (!mail->waitForStarted(5000)) {
        mail->deleteLater();
        return SaveToFolder(QStringLiteral("The e-mail program could not be started."));
    }
    // Only a process that ends within three seconds, through a crash or with a non-zero exit code,
    // falls back to a folder. One still running after three seconds counts as sent.
    if (mail->waitForFinished(3000) &&
        (mail->exitStatus() != QProcess::NormalExit || mail->exitCode() != 0))
        return SaveToFolder(QStringLiteral("The e-mail program could not be opened (xdg-email "
                                           "ended with status %1).")
                                .arg(mail->exitCode()));
    fOutcome =
        QStringLiteral("Your e-mail program was opened with the report to %1.").arg(fAddress);
    return true;
}

bool TBugReportWizard::SaveToFolder(const QString& why) {
    const QString folder = gFolderHandler
                               ? gFolderHandler(this)
                               : QFileDialog::getExistingDirectory(
                                     this, QStringLiteral("Save Bug Report To"), QDir::homePath());
    // Cancelling the folder choice returns false, so accept() leaves the assistant open.
    if (folder.isEmpty())
        return false; // the assistant stays open
    QStringList sources{fReport};
    if (chkScreenshot->isChecked())
        sources << ReportScreenshot(fReport);
    QStringList failed;
    for (const QString& source : sources) {
        const QString target = folder + u'/' + QFileInfo(source).fileName();
        // The old file is removed first because QFile::copy does not overwrite an existing target.
        QFile::remove(target);
        if (!QFile::copy(source, target))
            failed << QFileInfo(source).fileName();
    }
    const QString described =
        folder + u'/' + QFileInfo(fReport).completeBaseName() + QStringLiteral("-description.txt");
    QFile description(described);
    // A failed open, write or flush puts the description file on the list of files not saved.
    if (!description.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        description.write(Body().toUtf8()) < 0 || !description.flush())
        failed << QFileInfo(described).fileName();
    // The reason for the fallback, if any, comes before the result, separated by a space.
    QString text = why.isEmpty() ? QString() : why + u' ';
    text += failed.isEmpty()
                ? QStringLiteral("The bug report was saved to %1.")
                      .arg(QDir::toNativeSeparators(folder))
                : QStringLiteral("The bug report could not be saved completely to %1 (%2).")
                      .arg(QDir::toNativeSeparators(folder), failed.join(QStringLiteral(", ")));
    fOutcome = text;
    ShowMessageBox(this, text, windowTitle(),
                   failed.isEmpty() ? TMessageIcon::Information : TMessageIcon::Warning);
    // True only when every copy succeeded and the description was written, which lets accept()
    // close the assistant.
    return failed.isEmpty();
}

void SendBugReport(QWidget* parent, const QString& report) {
    TBugReportWizard wizard(report, BugReportAddress(), parent);
    wizard.exec();
}

bool TellOfCrash(QWidget* parent, const QString& recovered) {
    const QString report = TakeUnseenCrashReport(CrashReportFolder());
    // No unseen crash report: nothing is shown, and the caller learns this from false.
    if (report.isEmpty())
        return false;
    QString text = QStringLiteral("Quendrix Sortelle closed unexpectedly.");
    if (gNoticeHandler) {
        // The handler gets the recovered text joined to the message by a blank line, where the box
        // would show it as informative text.
        gNoticeHandler(recovered.isEmpty() ? text : text + QStringLiteral("\n\n") + recovered,
                       report);
        return true;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quendrix Sortelle"), text,
                    QMessageBox::NoButton, parent);
    box.setInformativeText(recovered.isEmpty()
                               ? QStringLiteral("A report of the crash was kept on this computer.")
                               : recovered);
    QPushButton* show = box.addButton(QStringLiteral("Show &Bug Report"), QMessageBox::ActionRole);
    QPushButton* send = box.addButton(QStringLiteral("&Send Bug Report…"), QMessageBox::ActionRole);
    QPushButton* close = box.addButton(QStringLiteral("&Close"), QMessageBox::RejectRole);
    box.setDefaultButton(close);
    box.setEscapeButton(close);
    // After Show Bug Report or Send Bug Report… the box opens again, so the user can do both.
    // Close, Escape or any other way out ends the loop.
    for (;;) {
        box.exec();
        // Once the session is ending, the box is not opened again, whatever button was pressed.
        if (SessionEnding())
            break;
        if (box.clickedButton() == show)
            ShowBugReportViewer(parent, report);
        else if (box.clickedButton() == send)
            SendBugReport(parent, report);
        else
            break;
    }
    // True whenever a crash report was found, whether the box or the handler told of it.
    return true;
}

void SetBugReportFolderHandler(std::function<QString(QWidget*)> handler) {
    gFolderHandler = std::move(handler);
}

void SetCrashNoticeHandler(std::function<void(const QString&, const QString&)> handler) {
    gNoticeHandler = std::move(handler);
}
