#pragma once
// The two labels of a folder-tree row: the opener arrow and the folder name. Neither accepts a
// mouse press, so a press also reaches the row beneath.
#include <QLabel>

namespace lumivant {

// The arrow; the style sheet draws it from its "isOpen" property (open, closed, no_dirs) and
// "pressed" (the left button is held on it).
class OpenLabel : public QLabel {
    Q_OBJECT
public:
    explicit OpenLabel(QWidget* parent = nullptr);
    ~OpenLabel() override;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class NameLabel : public QLabel {
    Q_OBJECT
public:
    explicit NameLabel(QWidget* parent = nullptr);
    ~NameLabel() override;

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

} // namespace lumivant
