#pragma once
// The popup list of the application's combo boxes: a list view with a dark background of its own.
#include <QListView>

namespace lumivant {

class ListView : public QListView {
    Q_OBJECT
public:
    explicit ListView(QWidget* parent = nullptr);
};

} // namespace lumivant
