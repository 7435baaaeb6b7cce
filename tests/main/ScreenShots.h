#pragma once
// What the screenshot programs share: whether pictures can be taken here, and
// a picture of a part of the screen through imagemagick's "import".

#include <QApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QString>
#include <QTest>
#include <QWidget>

// Why no screenshots can be taken (an empty text: they can); `folder` is
// where they go (SORTELLE_SCREENSHOT_DIR).
inline QString ScreenshotsUnavailable(QString& folder) {
    folder = qEnvironmentVariable("SORTELLE_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return QStringLiteral("set SORTELLE_SCREENSHOT_DIR to take the screenshots");
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return QStringLiteral(
            "screenshots need a real display (QT_QPA_PLATFORM=xcb under xvfb-run)");
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty())
        return QStringLiteral("imagemagick's import is needed");
    return {};
}

// `area` (in logical pixels, with a margin of 10 around it) of the screen at
// `ratio` device pixels each, written to `path`.
inline bool ShootArea(const QRect& area, qreal ratio, const QString& path) {
    const QRect pixels(
        QPoint(qRound((area.left() - 10) * ratio), qRound((area.top() - 10) * ratio)),
        QSize(qRound((area.width() + 20) * ratio), qRound((area.height() + 20) * ratio)));
    const QString crop = QStringLiteral("%1x%2+%3+%4")
                             .arg(pixels.width())
                             .arg(pixels.height())
                             .arg(qMax(0, pixels.left()))
                             .arg(qMax(0, pixels.top()));
    return QProcess::execute(QStringLiteral("import"),
                             {QStringLiteral("-window"), QStringLiteral("root"),
                              QStringLiteral("-crop"), crop, QStringLiteral("+repage"), path}) ==
               0 &&
           QFileInfo(path).size() > 0;
}

// Time for what was just opened to be drawn before the picture.
inline void Settle(int ms = 300) {
    QTest::qWait(ms);
    QCoreApplication::processEvents();
}

// The window with every other window shown beside it (a menu, a tooltip, a
// dialog).
inline QRect WithWindowsBeside(const QWidget& main) {
    QRect area = main.frameGeometry();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w != &main && w->windowType() != Qt::Desktop)
            area = area.united(w->frameGeometry());
    return area;
}
