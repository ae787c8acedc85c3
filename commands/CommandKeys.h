#pragma once
// Every command key: "ck." + area + (group +) action. Shared by the command tables, the handlers,
// the menus and every widget that binds a control to a command.
#include <array>
#include <string_view>

namespace lumivant::ck {

namespace global {
inline constexpr char RemoveEditFocus[] = "ck.global.RemoveEditFocus";
inline constexpr char ReinitReloadedProfiles[] = "ck.global.ReinitReloadedProfiles";
inline constexpr char ShowSettings[] = "ck.global.ShowSettings";
inline constexpr char ShowUpdateProfiles[] = "ck.global.ShowUpdateProfiles";
inline constexpr char CheckForUpdates[] = "ck.global.CheckForUpdates";
inline constexpr char ShowMetadata[] = "ck.global.ShowMetadata";
} // namespace global

namespace browser {
inline constexpr char BatchExport_BrowserSelection_OrContext[] = "ck.browser.BatchExport_BrowserSelection_OrContext";
namespace BatchExport {
inline constexpr char Tree_Directory[] = "ck.browser.BatchExport.Tree_Directory";
inline constexpr char Project_Contextual[] = "ck.browser.BatchExport.Project_Contextual";
} // namespace BatchExport
namespace view {
inline constexpr char FunctionPanel[] = "ck.browser.view.FunctionPanel";
inline constexpr char ShowFoldersPanel[] = "ck.browser.view.ShowFoldersPanel";
inline constexpr char ShowProjectsPanel[] = "ck.browser.view.ShowProjectsPanel";
inline constexpr char HideFoldersPanel[] = "ck.browser.view.HideFoldersPanel";
inline constexpr char HideProjectsPanel[] = "ck.browser.view.HideProjectsPanel";
inline constexpr char SwitchMaximizeClient[] = "ck.browser.view.SwitchMaximizeClient";
inline constexpr char ShowStatusBar[] = "ck.browser.view.ShowStatusBar";
inline constexpr char HideStatusBar[] = "ck.browser.view.HideStatusBar";
inline constexpr char SwitchStatusBar[] = "ck.browser.view.SwitchStatusBar";
} // namespace view
namespace tools {
inline constexpr char AddDirToFavorites[] = "ck.browser.tools.AddDirToFavorites";
inline constexpr char RemoveDirFromFavorites[] = "ck.browser.tools.RemoveDirFromFavorites";
inline constexpr char EditProject[] = "ck.browser.tools.EditProject";
inline constexpr char SwitchShowHiddenFolders[] = "ck.browser.tools.SwitchShowHiddenFolders";
} // namespace tools
namespace catalog {
inline constexpr char AddProject[] = "ck.browser.catalog.AddProject";
inline constexpr char DeleteProject_Selected[] = "ck.browser.catalog.DeleteProject_Selected";
inline constexpr char DeleteProject_Contextual[] = "ck.browser.catalog.DeleteProject_Contextual";
inline constexpr char RenameProject_Contextual[] = "ck.browser.catalog.RenameProject_Contextual";
inline constexpr char DuplicateProject_Contextual[] = "ck.browser.catalog.DuplicateProject_Contextual";
inline constexpr char Add_SelectedFiles_To_ContextProject[] = "ck.browser.catalog.Add_SelectedFiles_To_ContextProject";
inline constexpr char Add_SelectedFiles_To_NewProject[] = "ck.browser.catalog.Add_SelectedFiles_To_NewProject";
inline constexpr char Add_ContextFile_To_ContextProject[] = "ck.browser.catalog.Add_ContextFile_To_ContextProject";
inline constexpr char Add_ContextFile_To_NewProject[] = "ck.browser.catalog.Add_ContextFile_To_NewProject";
inline constexpr char Remove_SelectedFiles_FromProject[] = "ck.browser.catalog.Remove_SelectedFiles_FromProject";
inline constexpr char Remove_ContextFiles_FromProject[] = "ck.browser.catalog.Remove_ContextFiles_FromProject";
inline constexpr char Relink_ContextFile[] = "ck.browser.catalog.Relink_ContextFile";
} // namespace catalog
namespace clip {
inline constexpr char Copy[] = "ck.browser.clip.Copy";
inline constexpr char Copy_Contextual[] = "ck.browser.clip.Copy_Contextual";
inline constexpr char Paste[] = "ck.browser.clip.Paste";
inline constexpr char Paste_Contextual[] = "ck.browser.clip.Paste_Contextual";
} // namespace clip
namespace grid {
inline constexpr char Edit[] = "ck.browser.grid.Edit";
inline constexpr char Edit_Contextual[] = "ck.browser.grid.Edit_Contextual";
inline constexpr char Variants_Contextual[] = "ck.browser.grid.Variants_Contextual";
inline constexpr char SelectAll[] = "ck.browser.grid.SelectAll";
inline constexpr char InvertSelection[] = "ck.browser.grid.InvertSelection";
inline constexpr char RefreshBrowserImages[] = "ck.browser.grid.RefreshBrowserImages";
inline constexpr char ShowEditHistory[] = "ck.browser.grid.ShowEditHistory";
inline constexpr char ClearEditHistory[] = "ck.browser.grid.ClearEditHistory";
inline constexpr char ClearEditHistory_Ctx[] = "ck.browser.grid.ClearEditHistory_Ctx";
inline constexpr char SetRating_1[] = "ck.browser.grid.SetRating_1";
inline constexpr char SetRating_2[] = "ck.browser.grid.SetRating_2";
inline constexpr char SetRating_3[] = "ck.browser.grid.SetRating_3";
inline constexpr char SetRating_4[] = "ck.browser.grid.SetRating_4";
inline constexpr char SetRating_5[] = "ck.browser.grid.SetRating_5";
inline constexpr char ResetRating[] = "ck.browser.grid.ResetRating";
inline constexpr char FilterRating_1[] = "ck.browser.grid.FilterRating_1";
inline constexpr char FilterRating_2[] = "ck.browser.grid.FilterRating_2";
inline constexpr char FilterRating_3[] = "ck.browser.grid.FilterRating_3";
inline constexpr char FilterRating_4[] = "ck.browser.grid.FilterRating_4";
inline constexpr char FilterRating_5[] = "ck.browser.grid.FilterRating_5";
inline constexpr char FilterRatingReset[] = "ck.browser.grid.FilterRatingReset";
inline constexpr char PreviewImage[] = "ck.browser.grid.PreviewImage";
inline constexpr char ArrowUp[] = "ck.browser.grid.ArrowUp";
inline constexpr char ArrowDown[] = "ck.browser.grid.ArrowDown";
inline constexpr char ArrowLeft[] = "ck.browser.grid.ArrowLeft";
inline constexpr char ArrowRight[] = "ck.browser.grid.ArrowRight";
inline constexpr char Key_ArrowUpCmd[] = "ck.browser.grid.Key_ArrowUpCmd";
inline constexpr char Key_ArrowDownCmd[] = "ck.browser.grid.Key_ArrowDownCmd";
inline constexpr char Key_ArrowLeftCmd[] = "ck.browser.grid.Key_ArrowLeftCmd";
inline constexpr char Key_ArrowRightCmd[] = "ck.browser.grid.Key_ArrowRightCmd";
inline constexpr char Key_Return[] = "ck.browser.grid.Key_Return";
inline constexpr char SetSquareGrid[] = "ck.browser.grid.SetSquareGrid";
inline constexpr char SetProportionalGrid[] = "ck.browser.grid.SetProportionalGrid";
inline constexpr char ShowDescription[] = "ck.browser.grid.ShowDescription";
} // namespace grid
} // namespace browser

namespace fs_preview {
inline constexpr char ArrowUp[] = "ck.fs_preview.ArrowUp";
inline constexpr char ArrowDown[] = "ck.fs_preview.ArrowDown";
inline constexpr char ArrowLeft[] = "ck.fs_preview.ArrowLeft";
inline constexpr char ArrowRight[] = "ck.fs_preview.ArrowRight";
} // namespace fs_preview

namespace editor {
inline constexpr char CloseEditor_Apply[] = "ck.editor.CloseEditor_Apply";
inline constexpr char CloseEditor_Cancel[] = "ck.editor.CloseEditor_Cancel";
inline constexpr char DeactivateCrop_Apply[] = "ck.editor.DeactivateCrop_Apply";
inline constexpr char DeactivateCrop_Cancel[] = "ck.editor.DeactivateCrop_Cancel";
inline constexpr char BatchExport_CurrentEditorContext[] = "ck.editor.BatchExport_CurrentEditorContext";
inline constexpr char BatchExport_AllEditorContexts[] = "ck.editor.BatchExport_AllEditorContexts";
namespace edit {
inline constexpr char ResetAll[] = "ck.editor.edit.ResetAll";
inline constexpr char Undo[] = "ck.editor.edit.Undo";
inline constexpr char Redo[] = "ck.editor.edit.Redo";
inline constexpr char RestoreLastSession[] = "ck.editor.edit.RestoreLastSession";
} // namespace edit
namespace tools {
inline constexpr char AddNewPreset[] = "ck.editor.tools.AddNewPreset";
inline constexpr char DeletePreset[] = "ck.editor.tools.DeletePreset";
inline constexpr char ImportPreset[] = "ck.editor.tools.ImportPreset";
inline constexpr char ExportPreset[] = "ck.editor.tools.ExportPreset";
inline constexpr char RenamePreset[] = "ck.editor.tools.RenamePreset";
inline constexpr char RewritePreset[] = "ck.editor.tools.RewritePreset";
inline constexpr char AddSnapshot[] = "ck.editor.tools.AddSnapshot";
inline constexpr char ApplySnapshot[] = "ck.editor.tools.ApplySnapshot";
inline constexpr char DeleteSnapshot_Selected[] = "ck.editor.tools.DeleteSnapshot_Selected";
inline constexpr char DeleteSnapshot_Contextual[] = "ck.editor.tools.DeleteSnapshot_Contextual";
inline constexpr char SaveEditsToSnapshot_Contextual[] = "ck.editor.tools.SaveEditsToSnapshot_Contextual";
inline constexpr char SwitchLargeThumbnails[] = "ck.editor.tools.SwitchLargeThumbnails";
inline constexpr char ApplyPresetToFilmstrip[] = "ck.editor.tools.ApplyPresetToFilmstrip";
inline constexpr char ApplySnapshotToFilmstrip[] = "ck.editor.tools.ApplySnapshotToFilmstrip";
inline constexpr char ToggleLikePreset[] = "ck.editor.tools.ToggleLikePreset";
inline constexpr char ArrowUp[] = "ck.editor.tools.ArrowUp";
inline constexpr char ArrowDown[] = "ck.editor.tools.ArrowDown";
inline constexpr char ArrowLeft[] = "ck.editor.tools.ArrowLeft";
inline constexpr char ArrowRight[] = "ck.editor.tools.ArrowRight";
} // namespace tools
namespace view {
inline constexpr char FixedZoom[] = "ck.editor.view.FixedZoom";
inline constexpr char ShowPreview[] = "ck.editor.view.ShowPreview";
inline constexpr char FunctionPanel[] = "ck.editor.view.FunctionPanel";
inline constexpr char ToolsPanel[] = "ck.editor.view.ToolsPanel";
inline constexpr char ShowPresetsPanel[] = "ck.editor.view.ShowPresetsPanel";
inline constexpr char HidePresetsPanel[] = "ck.editor.view.HidePresetsPanel";
inline constexpr char ShowShowSnapshotsPanel[] = "ck.editor.view.ShowShowSnapshotsPanel";
inline constexpr char HideShowSnapshotsPanel[] = "ck.editor.view.HideShowSnapshotsPanel";
inline constexpr char SwitchMaximizeClient[] = "ck.editor.view.SwitchMaximizeClient";
inline constexpr char ActivatePreviewOriginalPanel[] = "ck.editor.view.ActivatePreviewOriginalPanel";
inline constexpr char DeactivatePreviewOriginalPanel[] = "ck.editor.view.DeactivatePreviewOriginalPanel";
inline constexpr char SwitchHistogram[] = "ck.editor.view.SwitchHistogram";
inline constexpr char SwitchClipping[] = "ck.editor.view.SwitchClipping";
inline constexpr char SwitchCrop[] = "ck.editor.view.SwitchCrop";
inline constexpr char HideHistogram[] = "ck.editor.view.HideHistogram";
inline constexpr char HideFilmstrip[] = "ck.editor.view.HideFilmstrip";
inline constexpr char SwitchUtilityPanel[] = "ck.editor.view.SwitchUtilityPanel";
inline constexpr char ShowStatusBar[] = "ck.editor.view.ShowStatusBar";
inline constexpr char HideStatusBar[] = "ck.editor.view.HideStatusBar";
} // namespace view
namespace clip {
inline constexpr char CopyCurrentEdits[] = "ck.editor.clip.CopyCurrentEdits";
inline constexpr char PasteToCurrentEdits[] = "ck.editor.clip.PasteToCurrentEdits";
inline constexpr char ApplyCurrentToFilmstrip[] = "ck.editor.clip.ApplyCurrentToFilmstrip";
} // namespace clip
namespace strip {
inline constexpr char CopyEdits[] = "ck.editor.strip.CopyEdits";
inline constexpr char PasteEdits[] = "ck.editor.strip.PasteEdits";
inline constexpr char ApplyEditsToFilmstrip[] = "ck.editor.strip.ApplyEditsToFilmstrip";
inline constexpr char AddSnapshot[] = "ck.editor.strip.AddSnapshot";
inline constexpr char Export[] = "ck.editor.strip.Export";
} // namespace strip
} // namespace editor

namespace variants {
inline constexpr char Cancel[] = "ck.variants.Cancel";
} // namespace variants

// Every key above, once.
inline constexpr std::array<std::string_view, 133> allKeys{
    global::RemoveEditFocus,
    global::ReinitReloadedProfiles,
    global::ShowSettings,
    global::ShowUpdateProfiles,
    global::CheckForUpdates,
    global::ShowMetadata,
    browser::BatchExport_BrowserSelection_OrContext,
    browser::BatchExport::Tree_Directory,
    browser::BatchExport::Project_Contextual,
    browser::view::FunctionPanel,
    browser::view::ShowFoldersPanel,
    browser::view::ShowProjectsPanel,
    browser::view::HideFoldersPanel,
    browser::view::HideProjectsPanel,
    browser::view::SwitchMaximizeClient,
    browser::view::ShowStatusBar,
    browser::view::HideStatusBar,
    browser::view::SwitchStatusBar,
    browser::tools::AddDirToFavorites,
    browser::tools::RemoveDirFromFavorites,
    browser::tools::EditProject,
    browser::tools::SwitchShowHiddenFolders,
    browser::catalog::AddProject,
    browser::catalog::DeleteProject_Selected,
    browser::catalog::DeleteProject_Contextual,
    browser::catalog::RenameProject_Contextual,
    browser::catalog::DuplicateProject_Contextual,
    browser::catalog::Add_SelectedFiles_To_ContextProject,
    browser::catalog::Add_SelectedFiles_To_NewProject,
    browser::catalog::Add_ContextFile_To_ContextProject,
    browser::catalog::Add_ContextFile_To_NewProject,
    browser::catalog::Remove_SelectedFiles_FromProject,
    browser::catalog::Remove_ContextFiles_FromProject,
    browser::catalog::Relink_ContextFile,
    browser::clip::Copy,
    browser::clip::Copy_Contextual,
    browser::clip::Paste,
    browser::clip::Paste_Contextual,
    browser::grid::Edit,
    browser::grid::Edit_Contextual,
    browser::grid::Variants_Contextual,
    browser::grid::SelectAll,
    browser::grid::InvertSelection,
    browser::grid::RefreshBrowserImages,
    browser::grid::ShowEditHistory,
    browser::grid::ClearEditHistory,
    browser::grid::ClearEditHistory_Ctx,
    browser::grid::SetRating_1,
    browser::grid::SetRating_2,
    browser::grid::SetRating_3,
    browser::grid::SetRating_4,
    browser::grid::SetRating_5,
    browser::grid::ResetRating,
    browser::grid::FilterRating_1,
    browser::grid::FilterRating_2,
    browser::grid::FilterRating_3,
    browser::grid::FilterRating_4,
    browser::grid::FilterRating_5,
    browser::grid::FilterRatingReset,
    browser::grid::PreviewImage,
    browser::grid::ArrowUp,
    browser::grid::ArrowDown,
    browser::grid::ArrowLeft,
    browser::grid::ArrowRight,
    browser::grid::Key_ArrowUpCmd,
    browser::grid::Key_ArrowDownCmd,
    browser::grid::Key_ArrowLeftCmd,
    browser::grid::Key_ArrowRightCmd,
    browser::grid::Key_Return,
    browser::grid::SetSquareGrid,
    browser::grid::SetProportionalGrid,
    browser::grid::ShowDescription,
    fs_preview::ArrowUp,
    fs_preview::ArrowDown,
    fs_preview::ArrowLeft,
    fs_preview::ArrowRight,
    editor::CloseEditor_Apply,
    editor::CloseEditor_Cancel,
    editor::DeactivateCrop_Apply,
    editor::DeactivateCrop_Cancel,
    editor::BatchExport_CurrentEditorContext,
    editor::BatchExport_AllEditorContexts,
    editor::edit::ResetAll,
    editor::edit::Undo,
    editor::edit::Redo,
    editor::edit::RestoreLastSession,
    editor::tools::AddNewPreset,
    editor::tools::DeletePreset,
    editor::tools::ImportPreset,
    editor::tools::ExportPreset,
    editor::tools::RenamePreset,
    editor::tools::RewritePreset,
    editor::tools::AddSnapshot,
    editor::tools::ApplySnapshot,
    editor::tools::DeleteSnapshot_Selected,
    editor::tools::DeleteSnapshot_Contextual,
    editor::tools::SaveEditsToSnapshot_Contextual,
    editor::tools::SwitchLargeThumbnails,
    editor::tools::ApplyPresetToFilmstrip,
    editor::tools::ApplySnapshotToFilmstrip,
    editor::tools::ToggleLikePreset,
    editor::tools::ArrowUp,
    editor::tools::ArrowDown,
    editor::tools::ArrowLeft,
    editor::tools::ArrowRight,
    editor::view::FixedZoom,
    editor::view::ShowPreview,
    editor::view::FunctionPanel,
    editor::view::ToolsPanel,
    editor::view::ShowPresetsPanel,
    editor::view::HidePresetsPanel,
    editor::view::ShowShowSnapshotsPanel,
    editor::view::HideShowSnapshotsPanel,
    editor::view::SwitchMaximizeClient,
    editor::view::ActivatePreviewOriginalPanel,
    editor::view::DeactivatePreviewOriginalPanel,
    editor::view::SwitchHistogram,
    editor::view::SwitchClipping,
    editor::view::SwitchCrop,
    editor::view::HideHistogram,
    editor::view::HideFilmstrip,
    editor::view::SwitchUtilityPanel,
    editor::view::ShowStatusBar,
    editor::view::HideStatusBar,
    editor::clip::CopyCurrentEdits,
    editor::clip::PasteToCurrentEdits,
    editor::clip::ApplyCurrentToFilmstrip,
    editor::strip::CopyEdits,
    editor::strip::PasteEdits,
    editor::strip::ApplyEditsToFilmstrip,
    editor::strip::AddSnapshot,
    editor::strip::Export,
    variants::Cancel,
};

} // namespace lumivant::ck
