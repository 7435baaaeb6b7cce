#pragma once
// The window-state storage: one per main, options and player window. Keeps the
// window's placement and a fixed list of control properties in an ini file in
// the data folder. Reads the file when it is named, applies it at the window's
// first showing, copies the window's state at every accepted close and writes
// the file when it is destroyed at exit.
//
// The storage works on the window through IStateWindow below, Qt Core only,
// so the file's reader runs without a window system. The program's windows
// are QWidgets (uWindowStateWidget.h), and a watched window drives its
// storage by itself: the stored state is applied at the first showing, the
// window's state is copied at every close the window accepts (or when the
// storage goes at exit, if no close copied it), and the file is written then.
//
// Placement on Qt. The keys and their formats are those of the Windows
// placement record; they map onto Qt like this:
//   ShowCmd        1 normal, 2 minimized, 3 maximized (read: 1/5/9 normal,
//                  2/6/7 minimized, 3 maximized, anything else normal).
//   Flags          2 when a minimized window returns to maximized (the record's
//                  "restore to maximized"), else 0.
//   PixelsPerInch  QScreen::logicalDotsPerInch of the window's screen, rounded.
//   MinMaxPos      "-1,-1" (no minimized position) and minus the frame margins
//                  as the maximized position; read and checked, never applied:
//                  Qt windows have no such positions.
//   NormPos        the normal (not maximized, not minimized) rectangle as
//                  QWidget::normalGeometry gives it: left, top, left + width,
//                  top + height, in global coordinates. This is the client
//                  rectangle rather than the frame: on X11 the frame margins
//                  are unknown before a window is first mapped, and only the
//                  client rectangle lands exactly where it was.
//   suffix "(WxH)" the size of the primary screen's virtual desktop.

#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TWindowStateStorage;

enum class TPropKind { Integer, Boolean, Enumeration, String };

// One kept property, "Component.Property" (the key is "Component_Property").
struct TStoredProp {
    QString Name; // e.g. "Panel1.Width"
    TPropKind Kind;
    QStringList Identifiers;                  // enumeration identifiers in ordinal order
    std::function<QVariant()> Get;            // int, bool, int ordinal or QString
    std::function<void(const QVariant&)> Set; // may raise; the property then keeps its value
};

// Builders for the common getter/setter pairs. The setter gets a value that
// has already been converted and, for enumerations, range-checked.
TStoredProp IntegerProp(const QString& name, std::function<int()> get,
                        std::function<void(int)> set);
TStoredProp BooleanProp(const QString& name, std::function<bool()> get,
                        std::function<void(bool)> set);
TStoredProp EnumerationProp(const QString& name, const QStringList& identifiers,
                            std::function<int()> get, std::function<void(int)> set);
TStoredProp StringProp(const QString& name, std::function<QString()> get,
                       std::function<void(const QString&)> set);

// Where a window goes at its first showing when no stored placement applies.
enum class TFirstShowRule { PlatformDefault, CentreOnMainWindow, CentreOnDesktop };

// The window as its storage sees it, and the screens around it. Rectangles
// are in global coordinates.
class IStateWindow {
public:
    virtual ~IStateWindow() = default;
    virtual QRect Geometry() const = 0; // the client rectangle
    // The client rectangle when neither maximized nor minimized; invalid when unknown.
    virtual QRect NormalGeometry() const = 0;
    virtual QRect FrameGeometry() const = 0;
    virtual Qt::WindowStates WindowState() const = 0;
    virtual void SetGeometry(const QRect& client) = 0;
    virtual void MoveFrame(const QPoint& topLeft) = 0; // the frame's top-left corner
    virtual void SetWindowState(Qt::WindowStates state) = 0;
    virtual void Repaint() = 0;

    // The logical pixels per inch of the window's screen, rounded.
    virtual int PixelsPerInch() const = 0;
    // The size of the primary screen's virtual desktop.
    virtual QSize VirtualDesktopSize() const = 0;
    virtual bool PointOnMonitor(const QPoint& point) const = 0;
    // The primary screen's available area; invalid without a screen.
    virtual QRect DesktopArea() const = 0;
    // The frame of the visible main window that CentreOnMainWindow centres on,
    // and the available area of its screen (may be invalid); false when there
    // is no such window.
    virtual bool MainWindowArea(QRect& frame, QRect& bounds) const = 0;

    // The storage that keeps this window's state is made (and gone: nullptr).
    // A window that drives its storage by its own events starts here.
    virtual void Attach(TWindowStateStorage* storage) { (void)storage; }
};

class TWindowStateStorage {
public:
    // `section` is the window's name (frmMain, frmOptions, frmPlayer).
    TWindowStateStorage(std::unique_ptr<IStateWindow> window, const QString& section,
                        bool isMainWindow, TFirstShowRule firstShowRule);
    // A watched window copies its state first; then WriteStateFile. A failure
    // is reported, never raised. While the session ends, what cannot be
    // written goes to a recovery file instead (platform/Recovery.h).
    ~TWindowStateStorage();
    TWindowStateStorage(const TWindowStateStorage&) = delete;
    TWindowStateStorage& operator=(const TWindowStateStorage&) = delete;

    QString FileName() const;
    // Takes the name and loads the file; raises when the file exists but
    // cannot be read, or is no plain file (EOSError "Cannot open file ...").
    // The same name again does nothing. A file that could not be read is not
    // written over at exit.
    void SetFileName(const QString& Value);

    // The in-memory document from a file's bytes, as SetFileName reads them,
    // and the bytes WriteStateFile writes (the encoding read is kept).
    void LoadDocument(const QByteArray& bytes);
    QByteArray DocumentBytes() const;

    void SetStoredProps(const QList<TStoredProp>& props);

    bool Restored() const;
    bool Saved() const;
    // The file had no write permission when it was named: the document never
    // changes and the file is not written.
    bool ReadOnly() const;

    // Raises EConvertError "'%s' is not a valid integer value", followed by a
    // line naming the file when the storage has one.
    void RestoreState();
    void SaveState();      // copies into the in-memory document only
    void WriteStateFile(); // writes the document whole or not at all; raises EWriteError

    // The in-memory document's text, as it would be written (for tests).
    QString DocumentText() const;

    // The desktop suffix of a virtual desktop's size, e.g. "(1920x1080)".
    static QString DesktopSuffix(QSize virtualDesktop);

private:
    struct TImpl;
    std::unique_ptr<TImpl> d;
};
