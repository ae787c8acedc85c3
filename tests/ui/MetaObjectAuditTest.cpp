// Every class with a meta-object, against one table: the class names the style sheet and casts
// match, the bases, and the signals and slots in index order with the signatures that string
// connections and command bindings name; the argument types queued connections carry.
#include "app/LumivantApp.h"
#include "app/UpdateCheckService.h"
#include "catalog/DirTreeEntry.h"
#include "catalog/DirTreeLabels.h"
#include "catalog/DirTreeView.h"
#include "commands/Command.h"
#include "commands/CommandManager.h"
#include "commands/Menu.h"
#include "ui/BaseStatusBar.h"
#include "ui/BaseToolbar.h"
#include "ui/BatchProgressDialog.h"
#include "ui/BatchSettingsDialog.h"
#include "ui/BrowserImagePreview.h"
#include "ui/BrowserStatusBar.h"
#include "ui/EditorStatusBar.h"
#include "ui/Filmstrip25.h"
#include "ui/GpuCompileDialog.h"
#include "ui/Histogram25.h"
#include "ui/HotkeyListWidget.h"
#include "ui/MainWindow.h"
#include "ui/MessageDialog.h"
#include "ui/MetadataDialog.h"
#include "ui/Notification.h"
#include "ui/PresetInfoDialog.h"
#include "ui/ProjectCreationDialog.h"
#include "ui/SettingsDialog.h"
#include "ui/SettingsPages.h"
#include "ui/SettingsSection.h"
#include "ui/StringEditDialog.h"
#include "ui/Tool.h"
#include "ui/Tool25.h"
#include "ui/ToolHeader.h"
#include "ui/crop/CropEditor.h"
#include "ui/crop/CropWrapper.h"
#include "ui/lists/BaseListItem.h"
#include "ui/lists/BaseListView.h"
#include "ui/lists/BrowserImageList.h"
#include "ui/lists/BrowserItem.h"
#include "ui/lists/FavDirItem.h"
#include "ui/lists/FavDirListView.h"
#include "ui/lists/FilmStrip.h"
#include "ui/lists/FilmStripItem.h"
#include "ui/lists/PresetItem.h"
#include "ui/lists/PresetList.h"
#include "ui/lists/ProjectItem.h"
#include "ui/lists/ProjectListView.h"
#include "ui/lists/SnapshotItem.h"
#include "ui/lists/SnapshotList.h"
#include "ui/organiser/DirBrowserPanel.h"
#include "ui/organiser/FiltersTool.h"
#include "ui/organiser/FolderListTool.h"
#include "ui/organiser/FunctionPanel_Browser.h"
#include "ui/organiser/PresetsTool.h"
#include "ui/organiser/ProjectPanel.h"
#include "ui/organiser/ProjectTool.h"
#include "ui/organiser/SnapshotsTool.h"
#include "ui/organiser/SortingTool.h"
#include "ui/toolbars/BrowserToolbar.h"
#include "ui/toolbars/ClientToolbar.h"
#include "ui/toolbars/EditorToolbar.h"
#include "ui/tools/BloomTool.h"
#include "ui/tools/ColorHeadTool.h"
#include "ui/tools/CropTool.h"
#include "ui/tools/ExpandTool.h"
#include "ui/tools/FilmCompressionTool.h"
#include "ui/tools/FilmDamageTool.h"
#include "ui/tools/FilmDeveloperTool.h"
#include "ui/tools/FilmGrainTool.h"
#include "ui/tools/FilmProfileTool.h"
#include "ui/tools/HalationTool.h"
#include "ui/tools/OutputTool.h"
#include "ui/tools/OverscanTool.h"
#include "ui/tools/PrintTool.h"
#include "ui/tools/RawSettingsPanels.h"
#include "ui/tools/RawSettingsTool.h"
#include "ui/tools/SourceTool.h"
#include "ui/tools/VignetteTool.h"
#include "ui/variants/VariantsItem.h"
#include "ui/variants/VariantsList.h"
#include "ui/variants/VariantsToolbar.h"
#include "ui/views/EditorImageView.h"
#include "ui/views/HistogramInspector.h"
#include "ui/views/ImageViewer.h"
#include "ui/views/VideoPlayer.h"
#include "ui/widgets/BaseDialog.h"
#include "ui/widgets/ButtonRowSwitch.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/DeferredImage.h"
#include "ui/widgets/DeferredImage_Loaded.h"
#include "ui/widgets/DeferredImage_Rendered.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/ListView.h"
#include "ui/widgets/MenuAction.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/widgets/ScrollArea.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"
#include "ui/widgets/TextEdit.h"
#include "ui/widgets/ThumbnailRatingWidget.h"
#include "ui/workspaces/BaseLayoutWorkspace.h"
#include "ui/workspaces/BrowserWorkspace.h"
#include "ui/workspaces/ClientPanel.h"
#include "ui/workspaces/EditorWorkspace.h"
#include "ui/workspaces/FunctionPanel.h"
#include "ui/workspaces/PresetsPanel.h"
#include "ui/workspaces/PreviewPanel.h"
#include "ui/workspaces/SnapshotsPanel.h"
#include "ui/workspaces/ToolsPanel.h"
#include "ui/workspaces/UtilityPanel.h"
#include "ui/workspaces/VariantsWorkspace.h"

#include "MetaObjectTable.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace lumivant;
using test::MetaObjectRow;
using test::privateSlot;
using test::publicSlot;
using test::signal;

namespace {

// The slot form of the tools' value action: declared once, three methods.
constexpr const char* kValueAction = "handleValueAction(bool reallyChanged = true, bool saveForUndo = true)";

// Compares the program's Qt classes with a hand-written table, using their static meta-objects, so
// no widget has to be created. Five functions each return one part of the table and allRows()
// joins them. One test hands the joined table to the shared comparison, while others walk it to
// check inheritance and meta-types. A further test looks up single signatures to examine their
// argument types. The pointers declared here are shared: rows use them as bases, and two of them
// also serve as expected values in the tests.
const QMetaObject* const widget = &QWidget::staticMetaObject;
// Serves as the base in the tool rows, as the meta-object of Tool's own row, and as the class that
// the cast test requires every name ending in "Tool" to derive from.
const QMetaObject* const tool = &Tool::staticMetaObject;
// Besides being the base of the list items, this is the expected pointee of the item pointers that
// the argument test reads from signal and slot signatures.
const QMetaObject* const cell = &BaseListItem::staticMetaObject;
// Stands for BaseListView, not for lumivant::ListView. The latter derives from QListView and has a
// row of its own, so using this pointer as its base would be wrong.
const QMetaObject* const listView = &BaseListView::staticMetaObject;
const QMetaObject* const section = &SettingsSection::staticMetaObject;
const QMetaObject* const workspace = &BaseLayoutWorkspace::staticMetaObject;
// The loaded, rendered and rendered-preset images all name this as their direct base;
// DeferredImage_Rendered_Preset does not go through DeferredImage_Rendered.
const QMetaObject* const deferredImage = &DeferredImage::staticMetaObject;

// Start-up, session, catalog and command classes.
std::vector<MetaObjectRow> servicesRows() {
    // A row gives the meta-object, the class name with its namespace, the base class, and the
    // signals and slots the class itself declares. An empty list says that it adds none, as for
    // LumivantApp. Pointer arguments carry the namespace, as in
    // `nameClicked(lumivant::DirTreeEntry*)`, because string-based connections compare signatures
    // as text and a shorter spelling would be a different signature.
    return {
        {&LumivantApp::staticMetaObject, "lumivant::LumivantApp", &QApplication::staticMetaObject, {}},
        {&UpdateCheckService::staticMetaObject, "lumivant::UpdateCheckService", &QObject::staticMetaObject,
         {signal("updateStateChanged(bool available)"), signal("checkCompleted()")}},
        {&BatchProgressDialog::staticMetaObject, "lumivant::BatchProgressDialog", &QDialog::staticMetaObject, {}},
        {&BatchSettingsDialog::staticMetaObject, "lumivant::BatchSettingsDialog", &QDialog::staticMetaObject, {}},
        {&GpuCompileDialog::staticMetaObject, "lumivant::GpuCompileDialog", &QDialog::staticMetaObject, {}},
        {&DirTreeView::staticMetaObject, "lumivant::DirTreeView", widget, {}},
        {&DirTreeEntry::staticMetaObject, "lumivant::DirTreeEntry", widget,
         {signal("openClicked(lumivant::DirTreeEntry*)"), signal("nameClicked(lumivant::DirTreeEntry*)"),
          signal("nameDoubleClicked(lumivant::DirTreeEntry*)")}},
        {&OpenLabel::staticMetaObject, "lumivant::OpenLabel", &QLabel::staticMetaObject, {signal("clicked()")}},
        {&NameLabel::staticMetaObject, "lumivant::NameLabel", &QLabel::staticMetaObject,
         {signal("clicked()"), signal("doubleClicked()")}},
        {&commands::Command::staticMetaObject, "lumivant::commands::Command", &QObject::staticMetaObject,
         {signal("act()")}},
        {&CommandManager::staticMetaObject, "lumivant::CommandManager",
         &QObject::staticMetaObject, {}},
        {&Menu::staticMetaObject, "lumivant::Menu", &QMenu::staticMetaObject, {}},
    };
}

// Widgets, lists and deferred images.
std::vector<MetaObjectRow> widgetRows() {
    // moc numbers a class's signals before its slots, so signals lead in each list.
    // SliderTextInput, for example, has valueAction at its own index 0 and handleSliderMoved at 1.
    // BaseListItem and BaseListView both have an itemClicked signal, but the first carries the
    // item pointer and the second an int, so the two signatures are not interchangeable. The key
    // slots stand on the lists that declare them, not on BaseListView: FilmStrip has only left and
    // right, PresetList only up and down.
    return {
        {&ButtonRowSwitch::staticMetaObject, "lumivant::ButtonRowSwitch", widget, {signal("valueChanged()")}},
        {&ListView::staticMetaObject, "lumivant::ListView", &QListView::staticMetaObject, {}},
        {&ComboBox::staticMetaObject, "lumivant::ComboBox", &QComboBox::staticMetaObject,
         {privateSlot("adjustPopupSize()")}},
        {&NamedComboBox::staticMetaObject, "lumivant::NamedComboBox", widget, {}},
        {&IconButton::staticMetaObject, "lumivant::IconButton", &QPushButton::staticMetaObject, {}},
        {&ElidedLabel::staticMetaObject, "lumivant::ElidedLabel", &QLabel::staticMetaObject, {}},
        {&IconWidget::staticMetaObject, "lumivant::IconWidget", widget, {}},
        {&MenuAction::staticMetaObject, "lumivant::MenuAction", &QAction::staticMetaObject, {}},
        {&ScrollArea::staticMetaObject, "lumivant::ScrollArea", &QScrollArea::staticMetaObject, {}},
        {&Slider::staticMetaObject, "lumivant::Slider", widget,
         {signal("sliderMoved()"), signal("sliderReleased()"), signal("valueChanged()")}},
        {&SliderTextInput::staticMetaObject, "lumivant::SliderTextInput", widget,
         {signal("valueAction(bool changed, bool saveForUndo)"), privateSlot("handleSliderMoved()"),
          privateSlot("handleSliderReleased()"), privateSlot("handleSliderChange()"),
          privateSlot("handleEditChange()")}},
        {&TextEdit::staticMetaObject, "lumivant::TextEdit", &QLineEdit::staticMetaObject,
         {signal("textEditedByArrowKeys()"), signal("textEditedByEnterKey()"),
          publicSlot("handle_RemoveFocus_Command()")}},
        {&BaseDialog::staticMetaObject, "lumivant::BaseDialog", &QDialog::staticMetaObject, {}},
        {&ThumbnailRatingWidget::staticMetaObject, "lumivant::ThumbnailRatingWidget", widget,
         {signal("ratingChanged(int newRating)"), privateSlot("stopBlink()")}},
        {cell, "lumivant::BaseListItem", widget,
         {signal("itemClicked(lumivant::BaseListItem*)"), signal("itemDoubleClicked(lumivant::BaseListItem*)")}},
        {listView, "lumivant::BaseListView", widget,
         {signal("itemClicked(int)"), signal("itemDoubleClicked(int)"),
          publicSlot("handleItemClicked(lumivant::BaseListItem* item)"),
          publicSlot("handleItemDoubleClicked(lumivant::BaseListItem* item)"),
          publicSlot("handle_setViewEnabled(bool enable)")}},
        {&BrowserImageList::staticMetaObject, "lumivant::BrowserImageList", listView,
         {publicSlot("fullscreenPreview()"), publicSlot("key_Up()"), publicSlot("key_Down()"),
          publicSlot("key_Left()"), publicSlot("key_Right()"), publicSlot("key_Return()")}},
        {&BrowserItem::staticMetaObject, "lumivant::BrowserItem", cell, {}},
        {deferredImage, "lumivant::DeferredImage", widget, {signal("ready()")}},
        {&DeferredImage_Loaded::staticMetaObject, "lumivant::DeferredImage_Loaded", deferredImage, {}},
        {&DeferredImage_Rendered::staticMetaObject, "lumivant::DeferredImage_Rendered", deferredImage, {}},
        {&DeferredImage_Rendered_Preset::staticMetaObject, "lumivant::DeferredImage_Rendered_Preset",
         deferredImage, {}},
        {&FavDirItem::staticMetaObject, "lumivant::FavDirItem", cell, {}},
        {&FavDirListView::staticMetaObject, "lumivant::FavDirListView", listView, {}},
        {&FilmStrip::staticMetaObject, "lumivant::FilmStrip", listView,
         {publicSlot("key_Left()"), publicSlot("key_Right()")}},
        {&FilmStripItem::staticMetaObject, "lumivant::FilmStripItem", cell, {}},
        {&PresetItem::staticMetaObject, "lumivant::PresetItem", cell, {}},
        {&PresetList::staticMetaObject, "lumivant::PresetList", listView,
         {publicSlot("key_Up()"), publicSlot("key_Down()")}},
        {&ProjectItem::staticMetaObject, "lumivant::ProjectItem", cell, {}},
        {&ProjectListView::staticMetaObject, "lumivant::ProjectListView", listView, {}},
        {&SnapshotItem::staticMetaObject, "lumivant::SnapshotItem", cell, {}},
    };
}

// The main window, dialogs, bars, panels, views, frames and workspaces.
std::vector<MetaObjectRow> windowRows() {
    // Only some dialogs use this base. MessageDialog does, while BrowserImagePreview and
    // SettingsDialog derive from QDialog directly, so their rows must name QDialog.
    const QMetaObject* baseDialog = &BaseDialog::staticMetaObject;
    const QMetaObject* statusBar = &BaseStatusBar::staticMetaObject;
    const QMetaObject* toolbar = &BaseToolbar::staticMetaObject;
    // Tool25 is a separate base from Tool and derives straight from QWidget. Filmstrip25 and
    // Histogram25 therefore do not cast to Tool, and the cast test passes over them because their
    // names do not end in "Tool".
    const QMetaObject* frame = &Tool25::staticMetaObject;
    // The local pointers double as the meta-objects of their own rows, as with BaseStatusBar,
    // BaseToolbar and Tool25. The argument of CropEditor's signal is written as plain
    // `CropSettings` without a namespace, and the argument test looks it up and compares its type
    // name in that same form. FiltersTool has one slot per rating from 0 to 5, each taking its own
    // place in the index order.
    return {
        {&MainWindow::staticMetaObject, "lumivant::MainWindow", &QMainWindow::staticMetaObject,
         {publicSlot("timer_CloseWindowRequest()"), publicSlot("timer_CommandLineAccept()"),
          privateSlot("onApplicationStateChanged(Qt::ApplicationState state)")}},
        {&MessageDialog::staticMetaObject, "lumivant::MessageDialog", baseDialog, {}},
        {&BrowserImagePreview::staticMetaObject, "lumivant::BrowserImagePreview", &QDialog::staticMetaObject,
         {publicSlot("key_Up()"), publicSlot("key_Down()"), publicSlot("key_Left()"), publicSlot("key_Right()")}},
        {&SettingsDialog::staticMetaObject, "lumivant::SettingsDialog", &QDialog::staticMetaObject, {}},
        {section, "lumivant::SettingsSection", widget, {}},
        {&Section_GPU::staticMetaObject, "lumivant::Section_GPU", section, {}},
        {&Section_Maintenance::staticMetaObject, "lumivant::Section_Maintenance", section, {}},
        {&Section_FilmProfiles::staticMetaObject, "lumivant::Section_FilmProfiles", section, {}},
        {&Section_Hotkeys::staticMetaObject, "lumivant::Section_Hotkeys", section, {}},
        {&Section_SoftwareUpdate::staticMetaObject, "lumivant::Section_SoftwareUpdate", section, {}},
        {&Section_Experimental::staticMetaObject, "lumivant::Section_Experimental", section, {}},
        {&HistogramInspector::staticMetaObject, "lumivant::HistogramInspector", widget, {}},
        {&Notification::staticMetaObject, "lumivant::Notification", widget,
         {privateSlot("fadeOut()"), privateSlot("updatePosition()")}},
        {statusBar, "lumivant::BaseStatusBar", widget, {}},
        {&BrowserStatusBar::staticMetaObject, "lumivant::BrowserStatusBar", statusBar, {}},
        {&EditorStatusBar::staticMetaObject, "lumivant::EditorStatusBar", statusBar, {}},
        {toolbar, "lumivant::BaseToolbar", widget, {}},
        {&BrowserToolbar::staticMetaObject, "lumivant::BrowserToolbar", toolbar, {}},
        {&ClientToolbar::staticMetaObject, "lumivant::ClientToolbar", toolbar, {}},
        {&EditorToolbar::staticMetaObject, "lumivant::EditorToolbar", toolbar, {}},
        {&VariantsToolbar::staticMetaObject, "lumivant::VariantsToolbar", toolbar, {}},
        {&HotkeyListWidget::staticMetaObject, "lumivant::HotkeyListWidget", widget, {}},
        {&DirBrowserPanel::staticMetaObject, "lumivant::DirBrowserPanel", widget, {}},
        {&FunctionPanel_Browser::staticMetaObject, "lumivant::FunctionPanel_Browser", widget, {}},
        {&ProjectPanel::staticMetaObject, "lumivant::ProjectPanel", widget, {}},
        {&ClientPanel::staticMetaObject, "lumivant::ClientPanel", widget, {}},
        {&FunctionPanel::staticMetaObject, "lumivant::FunctionPanel", widget, {}},
        {&PresetsPanel::staticMetaObject, "lumivant::PresetsPanel", widget, {}},
        {&PreviewPanel::staticMetaObject, "lumivant::PreviewPanel", widget, {}},
        {&SnapshotsPanel::staticMetaObject, "lumivant::SnapshotsPanel", widget, {}},
        {&ToolsPanel::staticMetaObject, "lumivant::ToolsPanel", widget, {}},
        {&UtilityPanel::staticMetaObject, "lumivant::UtilityPanel", widget, {}},
        {&VideoPlayer::staticMetaObject, "lumivant::VideoPlayer", widget, {privateSlot("handleSliderChange()")}},
        {&CropEditor::staticMetaObject, "lumivant::CropEditor", widget,
         {signal("settingsChanged(CropSettings settings)")}},
        {&CropWrapper::staticMetaObject, "lumivant::CropWrapper", widget, {}},
        {&EditorImageView::staticMetaObject, "lumivant::EditorImageView", widget, {}},
        {&ImageViewer::staticMetaObject, "lumivant::ImageViewer", widget,
         {signal("scaleChanged(int percent)"), signal("scaleSetToFit()"), signal("scaleSetTo100()"),
          signal("geometryChanged()")}},
        {&SnapshotList::staticMetaObject, "lumivant::SnapshotList", listView, {}},
        {&VariantsItem::staticMetaObject, "lumivant::VariantsItem", cell, {}},
        {&VariantsList::staticMetaObject, "lumivant::VariantsList", listView, {}},
        {frame, "lumivant::Tool25", widget, {}},
        {&Tool25Header::staticMetaObject, "lumivant::Tool25Header", widget, {}},
        {&Tool25Body::staticMetaObject, "lumivant::Tool25Body", widget, {}},
        {&Filmstrip25::staticMetaObject, "lumivant::Filmstrip25", frame, {}},
        {&Histogram25::staticMetaObject, "lumivant::Histogram25", frame, {}},
        {tool, "lumivant::Tool", widget, {privateSlot("handleHeaderClicked()")}},
        {&ToolHeader::staticMetaObject, "lumivant::ToolHeader", widget, {signal("clicked()")}},
        {&FiltersTool::staticMetaObject, "lumivant::FiltersTool", tool,
         {privateSlot("handleFileType_Images()"), privateSlot("handleFileType_Raw()"),
          privateSlot("handleRatingFilter0()"), privateSlot("handleRatingFilter1()"),
          privateSlot("handleRatingFilter2()"), privateSlot("handleRatingFilter3()"),
          privateSlot("handleRatingFilter4()"), privateSlot("handleRatingFilter5()"),
          privateSlot("handleSortModeChange(int i)")}},
        {&FolderListTool::staticMetaObject, "lumivant::FolderListTool", tool,
         {privateSlot("handleAddRemoveFavorite()"), privateSlot("handle_Favorites()"),
          privateSlot("handle_AllFolder()")}},
        {&ProjectTool::staticMetaObject, "lumivant::ProjectTool", tool, {}},
        {&SnapshotsTool::staticMetaObject, "lumivant::SnapshotsTool", tool, {}},
        {&PresetsTool::staticMetaObject, "lumivant::PresetsTool", tool,
         {privateSlot("handle_CategoryCombo_Selected(int i)"), privateSlot("handle_PresetsCombo_Selected(int i)"),
          privateSlot("handle_SortCombo_Selected(int i)")}},
        {workspace, "lumivant::BaseLayoutWorkspace", widget, {}},
        {&BrowserWorkspace::staticMetaObject, "lumivant::BrowserWorkspace", workspace, {}},
        {&EditorWorkspace::staticMetaObject, "lumivant::EditorWorkspace", workspace, {}},
        {&VariantsWorkspace::staticMetaObject, "lumivant::VariantsWorkspace", workspace, {}},
    };
}

// The editor's adjustment tools.
std::vector<MetaObjectRow> adjustmentToolRows() {
    // Shared text for the reset slot only; the access is chosen in each row. CropTool and
    // RawSettingsTool declare it public, the other tools in this function private.
    constexpr const char* reset = "handleReset()";
    // A slot with two default arguments takes three consecutive indices: with both arguments, with
    // one, and with none. BloomTool thus has five methods: reset at 0, the profile slot at 1 and
    // the value action at 2 to 4. FilmGrainTool has the same three slots in another order, so its
    // value action is at 1 to 3 and the profile slot at 4. In RawSettingsTool the four value
    // actions fill 0 to 11 and reset follows at 12. Reordering declarations in a tool's header
    // means reordering its row.
    return {
        {&CropTool::staticMetaObject, "lumivant::CropTool", tool,
         {publicSlot(reset), publicSlot("handleRotate90()"), publicSlot("handleCrop()"),
          publicSlot("handleCropValueAction(bool reallyChanged = true, bool saveForUndo = true)"),
          publicSlot("handlePersp()"), publicSlot("handleEnable()"), publicSlot("handleProportionsChanged(int index)"),
          publicSlot("handleSwap()"), publicSlot("handleProportionEditFinished()")}},
        {&RawSettingsTool::staticMetaObject, "lumivant::RawSettingsTool", tool,
         {publicSlot("handleAppleRawValueAction(bool reallyChanged = true, bool saveForUndo = true)"),
          publicSlot("handleAppleToneValueAction(bool reallyChanged = true, bool saveForUndo = true)"),
          publicSlot("handleLumRawValueAction(bool reallyChanged = true, bool saveForUndo = true)"),
          publicSlot("handleLumToneValueAction(bool reallyChanged = true, bool saveForUndo = true)"),
          publicSlot(reset), publicSlot("handleAppleCombo_white_balance(int i)"),
          publicSlot("handleLumCombo_white_balance(int i)")}},
        {&AppleRawPanel::staticMetaObject, "lumivant::AppleRawPanel", widget, {}},
        {&LumRawPanel::staticMetaObject, "lumivant::LumRawPanel", widget, {}},
        {&BloomTool::staticMetaObject, "lumivant::BloomTool", tool,
         {privateSlot(reset), privateSlot("handleProfileChanged(int)"), privateSlot(kValueAction)}},
        {&ColorHeadTool::staticMetaObject, "lumivant::ColorHeadTool", tool,
         {privateSlot("handleYellowBlue(bool changed, bool undo)"),
          privateSlot("handleMagentaGreen(bool changed, bool undo)"),
          privateSlot("handleCyanRed(bool changed, bool undo)"), privateSlot(reset), privateSlot(kValueAction)}},
        {&ExpandTool::staticMetaObject, "lumivant::ExpandTool", tool,
         {privateSlot(reset), privateSlot("handleColorModeChange(int i)"), privateSlot(kValueAction)}},
        {&FilmCompressionTool::staticMetaObject, "lumivant::FilmCompressionTool", tool,
         {privateSlot(reset), privateSlot(kValueAction)}},
        {&FilmDamageTool::staticMetaObject, "lumivant::FilmDamageTool", tool,
         {privateSlot(reset), privateSlot(kValueAction), privateSlot("handleLock()"),
          privateSlot("handleProfileChanged(int)")}},
        {&FilmDeveloperTool::staticMetaObject, "lumivant::FilmDeveloperTool", tool,
         {privateSlot(reset), privateSlot(kValueAction)}},
        {&FilmGrainTool::staticMetaObject, "lumivant::FilmGrainTool", tool,
         {privateSlot(reset), privateSlot(kValueAction), privateSlot("handleProfileChanged(int)")}},
        {&FilmProfileTool::staticMetaObject, "lumivant::FilmProfileTool", tool,
         {privateSlot("handleFilmTypeChange(int i)"), privateSlot("handleFilmProfileChange(int i)"),
          privateSlot(reset), privateSlot(kValueAction)}},
        {&HalationTool::staticMetaObject, "lumivant::HalationTool", tool,
         {privateSlot(reset), privateSlot(kValueAction), privateSlot("handleProfileChanged(int)")}},
        {&OutputTool::staticMetaObject, "lumivant::OutputTool", tool, {privateSlot(reset), privateSlot(kValueAction)}},
        {&OverscanTool::staticMetaObject, "lumivant::OverscanTool", tool,
         {privateSlot(reset), privateSlot("handleGateTypeChanged(int)"), privateSlot("handleGateShapeChanged(int)"),
          privateSlot("handlePerforationModeChanged(int)"), privateSlot("handleFilmOrientationChanged(int)"),
          privateSlot(kValueAction), privateSlot("handleLock()")}},
        {&PrintTool::staticMetaObject, "lumivant::PrintTool", tool,
         {privateSlot(reset), privateSlot("initProfilesList_Internal()"), privateSlot("handleProfileChange(int i)"),
          privateSlot("enableControls()"), privateSlot(kValueAction)}},
        {&SourceTool::staticMetaObject, "lumivant::SourceTool", tool,
         {privateSlot(reset), privateSlot("handleLock()"), privateSlot("handleIccProfileChanged(int index)"),
          privateSlot(kValueAction)}},
        {&VignetteTool::staticMetaObject, "lumivant::VignetteTool", tool,
         {privateSlot(reset), privateSlot(kValueAction)}},
    };
}

// Classes of this program that the tables above do not name: further dialogs and the browser's
// sorting tool.
std::vector<MetaObjectRow> furtherRows() {
    const QMetaObject* baseDialog = &BaseDialog::staticMetaObject;
    // ProjectCreationDialog is two steps below BaseDialog: its row names StringEditDialog, the
    // direct base, and not the shared pointer. SortingTool ends in "Tool", so the cast test counts
    // it along with the tools of the other parts.
    return {
        {&MetadataDialog::staticMetaObject, "lumivant::MetadataDialog", baseDialog, {}},
        {&PresetInfoDialog::staticMetaObject, "lumivant::PresetInfoDialog", baseDialog, {}},
        {&StringEditDialog::staticMetaObject, "lumivant::StringEditDialog", baseDialog, {}},
        {&ProjectCreationDialog::staticMetaObject, "lumivant::ProjectCreationDialog",
         &StringEditDialog::staticMetaObject, {}},
        {&SortingTool::staticMetaObject, "lumivant::SortingTool", tool,
         {privateSlot("handleAscending()"), privateSlot("handleSortModeChange(int)")}},
    };
}

// Builds the table anew on each call, so the tests share no mutable state. Rows refer to static
// meta-objects, which stay valid after the vector is gone.
std::vector<MetaObjectRow> allRows() {
    std::vector<MetaObjectRow> rows;
    // The braced list holds plain function pointers, which works because all the parts have the
    // same signature. A new part must be added here, or none of the tests that walk the table will
    // see its rows.
    for (auto part : {servicesRows, widgetRows, windowRows, adjustmentToolRows, furtherRows}) {
        // Kept in a variable because begin() and end() must come from the same vector; calling
        // part() twice would give iterators into two different ones.
        std::vector<MetaObjectRow> some = part();
        rows.insert(rows.end(), some.begin(), some.end());
    }
    return rows;
}

// inherits() is also true for a class and itself, so the comparison in front makes this strict:
// derivesFrom(tool, tool) is false. Indirect bases count, because inherits() walks the whole chain
// upwards; ProjectCreationDialog derives from BaseDialog through StringEditDialog.
bool derivesFrom(const QMetaObject* meta, const QMetaObject* base) {
    return meta != base && meta->inherits(base);
}

} // namespace

TEST(MetaObjectAudit, EveryClassNameBaseAndMethodInIndexOrder) {
    // The order within a row matters as much as its content. A slot moved within its class keeps
    // its signature but gets another index, so the row has to move with it.
    test::expectMetaObjects(allRows());
}

// qobject_cast asks exactly this of an object's meta-object.
TEST(MetaObjectAudit, EveryToolCastsToToolAndEveryCellToBaseListItem) {
    // The counters guard against a loop that matches nothing. Without them, a change in how the
    // names are spelled could leave the test passing with no class checked.
    int tools = 0;
    int cells = 0;
    for (const MetaObjectRow& row : allRows()) {
        const std::string name = row.name;
        // Classes are chosen by the end of their name, so BloomTool is taken while Tool25,
        // ToolHeader and ToolsPanel are not. Tool itself ends the same way and must be left out,
        // as derivesFrom() is false for a class and itself.
        if (name.ends_with("Tool") && name != "lumivant::Tool") {
            EXPECT_TRUE(derivesFrom(row.meta, tool)) << name;
            ++tools;
        }
        // The same choice for list cells: names such as PresetItem or VariantsItem are taken, and
        // BaseListItem is left out as the base. A new class whose name ends in "Item" must derive
        // from BaseListItem, or this test fails.
        if (name.ends_with("Item") && name != "lumivant::BaseListItem") {
            EXPECT_TRUE(derivesFrom(row.meta, cell)) << name;
            ++cells;
        }
    }
    // Lower bounds, not exact counts. The table now gives 22 tools and 7 cells, so new classes
    // need no change here, but losing two tools or two cells from the table fails the test.
    EXPECT_GE(tools, 21);
    EXPECT_GE(cells, 6);
}

// Queued connections carry these by value or as object pointers.
TEST(MetaObjectAudit, ArgumentTypesAreKnownMetaTypes) {
    // Looks up a method and returns the type of its first parameter. The signature must be in Qt's
    // normalized form, without parameter names or spare spaces: `settingsChanged(CropSettings)`,
    // not `settingsChanged(CropSettings settings)` as the table writes it.
    const auto parameterType = [](const QMetaObject& meta, const char* signature) {
        const int index = meta.indexOfMethod(signature);
        // EXPECT is used because a fatal ASSERT returns without a value, which a lambda returning
        // QMetaType cannot do. An unknown signature therefore yields an invalid type, and method()
        // is not called with -1.
        EXPECT_GE(index, 0) << signature;
        return index < 0 ? QMetaType() : meta.method(index).parameterMetaType(0);
    };
    // Each entry holds the class to search, the normalized signature and the class its argument
    // should point to. All three tuples must deduce to the same type, since they share one
    // initializer list. DirTreeEntry appears twice in its entry because its signal passes a
    // pointer to its own class.
    for (const auto& [meta, signature, pointee] :
         {std::tuple{&BaseListItem::staticMetaObject, "itemClicked(lumivant::BaseListItem*)", cell},
          std::tuple{&BaseListView::staticMetaObject, "handleItemDoubleClicked(lumivant::BaseListItem*)", cell},
          std::tuple{&DirTreeEntry::staticMetaObject, "nameDoubleClicked(lumivant::DirTreeEntry*)",
                     &DirTreeEntry::staticMetaObject}}) {
        const QMetaType type = parameterType(*meta, signature);
        // Fatal, because the checks below would say nothing useful about an invalid type. It ends
        // the whole test, so later entries and the CropSettings checks are then not reached.
        ASSERT_TRUE(type.isValid()) << signature;
        // The flag shows that Qt recognised the argument as a pointer to a QObject class and not
        // as a plain pointer. The next check then pins down which class that is.
        EXPECT_TRUE(type.flags() & QMetaType::PointerToQObject) << signature;
        EXPECT_EQ(type.metaObject(), pointee) << signature;
        // A round trip through the name: looking up the type's own name must give the same type,
        // which code that finds argument types by text depends on.
        EXPECT_EQ(QMetaType::fromName(type.name()), type) << signature;
    }

    const QMetaType crop = parameterType(CropEditor::staticMetaObject, "settingsChanged(CropSettings)");
    ASSERT_TRUE(crop.isValid());
    // Ties the type recorded in the signal's signature to the C++ type, so both sides of a
    // connection mean the same CropSettings. The name check after it fixes the spelling without a
    // namespace.
    EXPECT_EQ(crop, QMetaType::fromType<CropSettings>());
    EXPECT_STREQ(crop.name(), "CropSettings");
    // The interface is Qt's internal record of what can be done with a type, and a null entry
    // means that no such function is recorded. As it belongs to QtPrivate, its members may differ
    // between Qt versions, so an update of Qt can break these lines without any change to
    // CropSettings.
    const QtPrivate::QMetaTypeInterface* offered = crop.iface();
    EXPECT_NE(offered->defaultCtr, nullptr);
    EXPECT_NE(offered->copyCtr, nullptr);
    EXPECT_NE(offered->moveCtr, nullptr);
    EXPECT_NE(offered->dtor, nullptr);
    // With no equality function, two QVariants holding the same settings do not compare equal, so
    // code must compare the fields itself. Giving CropSettings an operator== that its meta-type
    // can see would make this line fail.
    EXPECT_EQ(offered->equals, nullptr) << "no equality";
    EXPECT_EQ(offered->lessThan, nullptr) << "no ordering";
    EXPECT_EQ(offered->debugStream, nullptr) << "no debug output";
    EXPECT_EQ(offered->dataStreamIn, nullptr) << "no stream operators";
    EXPECT_EQ(offered->dataStreamOut, nullptr) << "no stream operators";
    // A default value travels whole through a variant, as through a queued connection.
    CropSettings turned;
    turned.rotation = 5;
    // One field of the struct itself and one of its nested crop are changed, so the check covers
    // both levels. Both 5 and 0.5 are exact in binary floating point, which allows comparison
    // without a tolerance.
    turned.crop.w = 0.5;
    // The settings are copied into the variant and out again. value() returns a
    // default-constructed object if the types do not match, so the comparisons can reveal a failed
    // trip as long as the numbers set above differ from the defaults.
    const CropSettings carried = QVariant::fromValue(turned).value<CropSettings>();
    EXPECT_EQ(carried.rotation, 5.0);
    EXPECT_EQ(carried.crop.w, 0.5);

    // The slot is private, yet it can be looked up, as the meta-object lists methods of every
    // access level. If it were not found, the lambda would return an invalid type without this
    // flag, so this check would fail too and needs no separate validity test.
    EXPECT_TRUE(parameterType(MainWindow::staticMetaObject, "onApplicationStateChanged(Qt::ApplicationState)")
                    .flags() &
                QMetaType::IsEnumeration);
}

// Every class is its own meta-type too.
TEST(MetaObjectAudit, EveryClassIsItsOwnMetaType) {
    for (const MetaObjectRow& row : allRows()) {
        // This is the meta-type of the class itself, not of a pointer to it, unlike the item
        // pointers examined in the previous test.
        const QMetaType type = row.meta->metaType();
        // Fatal, so the first class without a meta-type ends the test and later rows are not
        // checked in that run.
        ASSERT_TRUE(type.isValid()) << row.name;
        // The name must match the table in full, namespace included: "lumivant::Slider", not
        // "Slider". Renaming a class or moving it to another namespace therefore means changing
        // its row.
        EXPECT_STREQ(type.name(), row.name);
    }
}
