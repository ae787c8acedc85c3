#pragma once
// A caption above a combo box; enabling or disabling it enables or disables both.
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace lumivant {

class ComboBox;

class NamedComboBox : public QWidget {
    Q_OBJECT
public:
    explicit NamedComboBox(const QString& caption, QWidget* parent = nullptr);

    QLabel* captionLabel() const { return caption_; }
    ComboBox* comboBox() const { return comboBox_; }

private:
    QLabel* caption_ = nullptr;
    ComboBox* comboBox_ = nullptr;
    QVBoxLayout* layout_ = nullptr;
};

} // namespace lumivant
