#pragma once
// The grid's column header: a click sorts (the grid listens to its clicks),
// a drag moves a column, and a column dropped outside the header row is hidden.

#include <QHeaderView>

#include <vector>

class TItemGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit TItemGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int fPressed = -1;
    QPoint fPressPos;
    std::vector<int> fSizesAtPress;
};
