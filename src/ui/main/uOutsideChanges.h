#pragma once
// The shown table's file replaced by another program (a sync tool) while the
// table is shown: when the table holds no changes of this run it is read
// again, so the rows the user sees are the file's. A table with changes keeps
// them; its next save puts them beside the other program's file (FileIdentity).
// The file is watched, and looked at again whenever the window is activated
// (a network folder sends no notifications).

#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;
class TfrmMain;

class TOutsideChanges : public QObject {
    Q_OBJECT
public:
    explicit TOutsideChanges(TfrmMain& main);

    // A collection has just been shown: its file is the one watched.
    void TableShown(const QString& fileName);
    // Looks at the shown table's file now; true when it was read again.
    bool CheckNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TfrmMain& fMain;
    QFileSystemWatcher* fWatcher;
    QTimer* fDelay; // a sync tool writes in several steps: look once they are done
    QString fFileName;
};
