#pragma once
// The strip above the picture that names the entry being played, for video
// and audio alike (the window's caption stays "Player").

#include <QWidget>

class TMediaTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int StripHeight = 24;
    explicit TMediaTitle(QWidget* parent);
    void SetTitle(const QString& title);
    QString Title() const { return fTitle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString fTitle;
};
