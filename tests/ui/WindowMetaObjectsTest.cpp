// The meta-objects of the main window, its workspaces, the bars' bases, the image viewer and the
// full-screen preview: the class names the style sheet and casts match, and the signals and slots
// that timers, commands and viewers reach by name, in their order.
#include "ui/BaseStatusBar.h"
#include "ui/BaseToolbar.h"
#include "ui/BrowserImagePreview.h"
#include "ui/MainWindow.h"
#include "ui/views/ImageViewer.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/EditorWorkspace.h"

#include "MetaObjectTable.h"

#include <gtest/gtest.h>

using namespace lumivant;

// Hands test::expectMetaObjects() a table with one row for each class: its name, its direct base
// and its own signals and slots with their access. Two parameter names are then read from the
// meta-objects directly, because the table's signatures hold only types. Renaming a method or
// changing its access calls for the same change in its row.
TEST(MetaObjects, MainWindowWorkspacesBarsViewerAndPreview) {
    // Serves twice: as the subject of its own row and as the expected base of both concrete
    // workspaces.
    const QMetaObject* workspace = &BaseLayoutWorkspace::staticMetaObject;
    test::expectMetaObjects({
        {&MainWindow::staticMetaObject,
         "lumivant::MainWindow",
         &QMainWindow::staticMetaObject,
         {{"timer_CloseWindowRequest()", QMetaMethod::Slot, QMetaMethod::Public},
          {"timer_CommandLineAccept()", QMetaMethod::Slot, QMetaMethod::Public},
          {"onApplicationStateChanged(Qt::ApplicationState)", QMetaMethod::Slot, QMetaMethod::Private}}},
        {&BrowserImagePreview::staticMetaObject,
         "lumivant::BrowserImagePreview",
         &QDialog::staticMetaObject,
         {{"key_Up()", QMetaMethod::Slot, QMetaMethod::Public},
          {"key_Down()", QMetaMethod::Slot, QMetaMethod::Public},
          {"key_Left()", QMetaMethod::Slot, QMetaMethod::Public},
          {"key_Right()", QMetaMethod::Slot, QMetaMethod::Public}}},
        {&ImageViewer::staticMetaObject,
         "lumivant::ImageViewer",
         &QWidget::staticMetaObject,
         {{"scaleChanged(int)", QMetaMethod::Signal, QMetaMethod::Public},
          {"scaleSetToFit()", QMetaMethod::Signal, QMetaMethod::Public},
          {"scaleSetTo100()", QMetaMethod::Signal, QMetaMethod::Public},
          {"geometryChanged()", QMetaMethod::Signal, QMetaMethod::Public}}},
        {&BaseToolbar::staticMetaObject, "lumivant::BaseToolbar", &QWidget::staticMetaObject, {}},
        {&BaseStatusBar::staticMetaObject, "lumivant::BaseStatusBar", &QWidget::staticMetaObject, {}},
        {workspace, "lumivant::BaseLayoutWorkspace", &QWidget::staticMetaObject, {}},
        {&BrowserWorkspace::staticMetaObject, "lumivant::BrowserWorkspace", workspace, {}},
        {&EditorWorkspace::staticMetaObject, "lumivant::EditorWorkspace", workspace, {}},
    });
    // methodOffset() is the index of the first method a class declares itself, after the inherited
    // ones. Adding 2 reaches the third in the row above, onApplicationStateChanged(), so a method
    // added before it shifts this index.
    const QMetaObject& window = MainWindow::staticMetaObject;
    EXPECT_EQ(window.method(window.methodOffset() + 2).parameterNames(), QList<QByteArray>{"state"});
    // The offset alone is the viewer's first own method, the signal scaleChanged(int).
    const QMetaObject& viewer = ImageViewer::staticMetaObject;
    EXPECT_EQ(viewer.method(viewer.methodOffset()).parameterNames(), QList<QByteArray>{"percent"});
}
