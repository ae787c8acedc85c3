#pragma once
// The simpler frame of the editor's utility strip: a 30 px header with a title and a close button
// over a body with 4 px margins. The concrete frames add their content to the body's layout.
// GUI thread only.
#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace lumivant {

class IconButton;

class Tool25Header : public QWidget {
    Q_OBJECT
public:
    explicit Tool25Header(QWidget* parent = nullptr);

    QLabel* titleLabel;
    IconButton* closeButton;
};

class Tool25Body : public QWidget {
    Q_OBJECT
public:
    explicit Tool25Body(QWidget* parent = nullptr);

    QHBoxLayout* contentLayout() const { return layout_; }

private:
    QHBoxLayout* layout_;
};

class Tool25 : public QWidget {
    Q_OBJECT
public:
    explicit Tool25(QWidget* parent = nullptr);

    Tool25Header* header() const { return header_; }
    Tool25Body* body() const { return body_; }

protected:
    // The concrete frame's part: the title, the content in the body (marked "tool25Body" for the
    // style sheet) and the close button bound to the command.
    void fillFrame(const QString& title, QWidget* content, const char* closeCommand);

private:
    Tool25Header* header_;
    Tool25Body* body_;
};

} // namespace lumivant
