#pragma once
// The frame around the editor's image view in the client area. GUI thread only.
#include <QWidget>

namespace lumivant {

class EditorImageView;

class PreviewPanel : public QWidget {
    Q_OBJECT
public:
    explicit PreviewPanel(QWidget* parent = nullptr);

    EditorImageView* imageView() const { return imageView_; }

private:
    EditorImageView* imageView_;
};

} // namespace lumivant
