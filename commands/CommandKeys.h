/*
 * Expands a single macro list twice at compile time: the first pass defines a character array for
 * each row, the second collects views of those arrays into allKeys. The list takes the names of
 * two row macros as parameters, one for two-part keys and one for three-part keys, so each pass
 * only has to supply a different pair. The second pass names the constants made by the first and
 * must therefore follow it. The helper macros are undefined at the end, which leaves includers
 * with the constants and the array but no way to expand the list themselves. Everything is inline
 * constexpr, so the including sources share one definition.
 */
#pragma once
// Every command key: "ck." + area (+ "." + group) + "." + action. Shared by the command tables, the
// handlers, the menus and every widget that binds a control to a command.
//
// Each key is declared once, as one line of LUMIVANT_COMMAND_KEYS: the line's names give the constant
// (ck::area::action or ck::area::group::action), the key string spelled from the same names, and its
// place in allKeys. A new command is one line here and its row in a command table. The strings are
// the commands' identities (hotkeys and menus find commands by them): a line's names never change.
#include <array>
#include <string_view>

// KEY(area, action) or GROUP_KEY(area, group, action), one a key, in the order of allKeys.
#define LUMIVANT_COMMAND_KEYS(KEY, GROUP_KEY)                                                                          \
    KEY(global, RemoveEditFocus)                                                                                       \
    KEY(global, ReinitReloadedProfiles)                                                                                \
    KEY(global, ShowSettings)                                                                                          \
    KEY(global, ShowUpdateProfiles)                                                                                    \
    KEY(global, CheckForUpdates)                                                                                       \
    KEY(global, ShowMetadata)                                                                                          \
    KEY(browser, BatchExport_BrowserSelection_OrContext)                                                               \
    GROUP_KEY(browser, BatchExport, Tree_Directory)                                                                    \
    GROUP_KEY(browser, BatchExport, Project_Contextual)                                                                \
    GROUP_KEY(browser, view, FunctionPanel)                                                                            \
    GROUP_KEY(browser, view, ShowFoldersPanel)                                                                         \
    GROUP_KEY(browser, view, ShowProjectsPanel)                                                                        \
    GROUP_KEY(browser, view, HideFoldersPanel)                                                                         \
    GROUP_KEY(browser, view, HideProjectsPanel)                                                                        \
    GROUP_KEY(browser, view, SwitchMaximizeClient)                                                                     \
    GROUP_KEY(browser, view, ShowStatusBar)                                                                            \
    GROUP_KEY(browser, view, HideStatusBar)                                                                            \
    GROUP_KEY(browser, view, SwitchStatusBar)                                                                          \
    GROUP_KEY(browser, tools, AddDirToFavorites)                                                                       \
    GROUP_KEY(browser, tools, RemoveDirFromFavorites)                                                                  \
    GROUP_KEY(browser, tools, EditProject)                                                                             \
    GROUP_KEY(browser, tools, SwitchShowHiddenFolders)                                                                 \
    GROUP_KEY(browser, catalog, AddProject)                                                                            \
    GROUP_KEY(browser, catalog, DeleteProject_Selected)                                                                \
    GROUP_KEY(browser, catalog, DeleteProject_Contextual)                                                              \
    GROUP_KEY(browser, catalog, RenameProject_Contextual)                                                              \
    GROUP_KEY(browser, catalog, DuplicateProject_Contextual)                                                           \
    GROUP_KEY(browser, catalog, Add_SelectedFiles_To_ContextProject)                                                   \
    GROUP_KEY(browser, catalog, Add_SelectedFiles_To_NewProject)                                                       \
    GROUP_KEY(browser, catalog, Add_ContextFile_To_ContextProject)                                                     \
    GROUP_KEY(browser, catalog, Add_ContextFile_To_NewProject)                                                         \
    GROUP_KEY(browser, catalog, Remove_SelectedFiles_FromProject)                                                      \
    GROUP_KEY(browser, catalog, Remove_ContextFiles_FromProject)                                                       \
    GROUP_KEY(browser, catalog, Relink_ContextFile)                                                                    \
    GROUP_KEY(browser, clip, Copy)                                                                                     \
    GROUP_KEY(browser, clip, Copy_Contextual)                                                                          \
    GROUP_KEY(browser, clip, Paste)                                                                                    \
    GROUP_KEY(browser, clip, Paste_Contextual)                                                                         \
    GROUP_KEY(browser, grid, Edit)                                                                                     \
    GROUP_KEY(browser, grid, Edit_Contextual)                                                                          \
    GROUP_KEY(browser, grid, Variants_Contextual)                                                                      \
    GROUP_KEY(browser, grid, SelectAll)                                                                                \
    GROUP_KEY(browser, grid, InvertSelection)                                                                          \
    GROUP_KEY(browser, grid, RefreshBrowserImages)                                                                     \
    GROUP_KEY(browser, grid, ShowEditHistory)                                                                          \
    GROUP_KEY(browser, grid, ClearEditHistory)                                                                         \
    GROUP_KEY(browser, grid, ClearEditHistory_Ctx)                                                                     \
    GROUP_KEY(browser, grid, SetRating_1)                                                                              \
    GROUP_KEY(browser, grid, SetRating_2)                                                                              \
    GROUP_KEY(browser, grid, SetRating_3)                                                                              \
    GROUP_KEY(browser, grid, SetRating_4)                                                                              \
    GROUP_KEY(browser, grid, SetRating_5)                                                                              \
    GROUP_KEY(browser, grid, ResetRating)                                                                              \
    GROUP_KEY(browser, grid, FilterRating_1)                                                                           \
    GROUP_KEY(browser, grid, FilterRating_2)                                                                           \
    GROUP_KEY(browser, grid, FilterRating_3)                                                                           \
    GROUP_KEY(browser, grid, FilterRating_4)                                                                           \
    GROUP_KEY(browser, grid, FilterRating_5)                                                                           \
    GROUP_KEY(browser, grid, FilterRatingReset)                                                                        \
    GROUP_KEY(browser, grid, PreviewImage)                                                                             \
    GROUP_KEY(browser, grid, ArrowUp)                                                                                  \
    GROUP_KEY(browser, grid, ArrowDown)                                                                                \
    GROUP_KEY(browser, grid, ArrowLeft)                                                                                \
    GROUP_KEY(browser, grid, ArrowRight)                                                                               \
    GROUP_KEY(browser, grid, Key_ArrowUpCmd)                                                                           \
    GROUP_KEY(browser, grid, Key_ArrowDownCmd)                                                                         \
    GROUP_KEY(browser, grid, Key_ArrowLeftCmd)                                                                         \
    GROUP_KEY(browser, grid, Key_ArrowRightCmd)                                                                        \
    GROUP_KEY(browser, grid, Key_Return)                                                                               \
    GROUP_KEY(browser, grid, SetSquareGrid)                                                                            \
    GROUP_KEY(browser, grid, SetProportionalGrid)                                                                      \
    GROUP_KEY(browser, grid, ShowDescription)                                                                          \
    KEY(fs_preview, ArrowUp)                                                                                           \
    KEY(fs_preview, ArrowDown)                                                                                         \
    KEY(fs_preview, ArrowLeft)                                                                                         \
    KEY(fs_preview, ArrowRight)                                                                                        \
    KEY(editor, CloseEditor_Apply)                                                                                     \
    KEY(editor, CloseEditor_Cancel)                                                                                    \
    KEY(editor, DeactivateCrop_Apply)                                                                                  \
    KEY(editor, DeactivateCrop_Cancel)                                                                                 \
    KEY(editor, BatchExport_CurrentEditorContext)                                                                      \
    KEY(editor, BatchExport_AllEditorContexts)                                                                         \
    GROUP_KEY(editor, edit, ResetAll)                                                                                  \
    GROUP_KEY(editor, edit, Undo)                                                                                      \
    GROUP_KEY(editor, edit, Redo)                                                                                      \
    GROUP_KEY(editor, edit, RestoreLastSession)                                                                        \
    GROUP_KEY(editor, tools, AddNewPreset)                                                                             \
    GROUP_KEY(editor, tools, DeletePreset)                                                                             \
    GROUP_KEY(editor, tools, ImportPreset)                                                                             \
    GROUP_KEY(editor, tools, ExportPreset)                                                                             \
    GROUP_KEY(editor, tools, RenamePreset)                                                                             \
    GROUP_KEY(editor, tools, RewritePreset)                                                                            \
    GROUP_KEY(editor, tools, AddSnapshot)                                                                              \
    GROUP_KEY(editor, tools, ApplySnapshot)                                                                            \
    GROUP_KEY(editor, tools, DeleteSnapshot_Selected)                                                                  \
    GROUP_KEY(editor, tools, DeleteSnapshot_Contextual)                                                                \
    GROUP_KEY(editor, tools, SaveEditsToSnapshot_Contextual)                                                           \
    GROUP_KEY(editor, tools, SwitchLargeThumbnails)                                                                    \
    GROUP_KEY(editor, tools, ApplyPresetToFilmstrip)                                                                   \
    GROUP_KEY(editor, tools, ApplySnapshotToFilmstrip)                                                                 \
    GROUP_KEY(editor, tools, ToggleLikePreset)                                                                         \
    GROUP_KEY(editor, tools, ArrowUp)                                                                                  \
    GROUP_KEY(editor, tools, ArrowDown)                                                                                \
    GROUP_KEY(editor, tools, ArrowLeft)                                                                                \
    GROUP_KEY(editor, tools, ArrowRight)                                                                               \
    GROUP_KEY(editor, view, FixedZoom)                                                                                 \
    GROUP_KEY(editor, view, ShowPreview)                                                                               \
    GROUP_KEY(editor, view, FunctionPanel)                                                                             \
    GROUP_KEY(editor, view, ToolsPanel)                                                                                \
    GROUP_KEY(editor, view, ShowPresetsPanel)                                                                          \
    GROUP_KEY(editor, view, HidePresetsPanel)                                                                          \
    GROUP_KEY(editor, view, ShowShowSnapshotsPanel)                                                                    \
    GROUP_KEY(editor, view, HideShowSnapshotsPanel)                                                                    \
    GROUP_KEY(editor, view, SwitchMaximizeClient)                                                                      \
    GROUP_KEY(editor, view, ActivatePreviewOriginalPanel)                                                              \
    GROUP_KEY(editor, view, DeactivatePreviewOriginalPanel)                                                            \
    GROUP_KEY(editor, view, SwitchHistogram)                                                                           \
    GROUP_KEY(editor, view, SwitchClipping)                                                                            \
    GROUP_KEY(editor, view, SwitchCrop)                                                                                \
    GROUP_KEY(editor, view, HideHistogram)                                                                             \
    GROUP_KEY(editor, view, HideFilmstrip)                                                                             \
    GROUP_KEY(editor, view, SwitchUtilityPanel)                                                                        \
    GROUP_KEY(editor, view, ShowStatusBar)                                                                             \
    GROUP_KEY(editor, view, HideStatusBar)                                                                             \
    GROUP_KEY(editor, clip, CopyCurrentEdits)                                                                          \
    GROUP_KEY(editor, clip, PasteToCurrentEdits)                                                                       \
    GROUP_KEY(editor, clip, ApplyCurrentToFilmstrip)                                                                   \
    GROUP_KEY(editor, strip, CopyEdits)                                                                                \
    GROUP_KEY(editor, strip, PasteEdits)                                                                               \
    GROUP_KEY(editor, strip, ApplyEditsToFilmstrip)                                                                    \
    GROUP_KEY(editor, strip, AddSnapshot)                                                                              \
    GROUP_KEY(editor, strip, Export)                                                                                   \
    KEY(variants, Cancel)

namespace lumivant::ck {

// The # operator turns a name into a literal and neighbouring literals join, so KEY(global,
// ShowSettings) defines ck::global::ShowSettings as "ck.global.ShowSettings", 22 characters and a
// terminating zero. Each row reopens its area's namespace, so rows of an area need not stand
// together. Both names must be valid identifiers and no keywords. An action may not share its name
// with a group of the same area: browser::BatchExport is already a namespace, so KEY(browser,
// BatchExport) would not compile. The constants are arrays: comparing two with == compares
// addresses, so compare them as std::string_view or std::string.
#define LUMIVANT_CK_CONSTANT(area, action)                                                                             \
    namespace area {                                                                                                   \
    inline constexpr char action[] = "ck." #area "." #action;                                                          \
    }
// The three-part form needs its own macro for the extra namespace level and the extra dot:
// GROUP_KEY(editor, edit, Undo) defines ck::editor::edit::Undo as "ck.editor.edit.Undo". The same
// action name can recur under another area or group, as ShowStatusBar does in browser::view and
// editor::view, with "ck.browser.view.ShowStatusBar" and "ck.editor.view.ShowStatusBar" as
// separate keys. An underscore is simply part of the name and makes no further level:
// Tree_Directory stays one last part in "ck.browser.BatchExport.Tree_Directory".
#define LUMIVANT_CK_GROUP_CONSTANT(area, group, action)                                                                \
    namespace area::group {                                                                                            \
    inline constexpr char action[] = "ck." #area "." #group "." #action;                                               \
    }
// No semicolon follows, because every row expands to a complete namespace block. A repeated row
// would define its constant twice and stop the build, and since names cannot contain dots,
// different rows give different strings; so the keys are unique. In the second pass, below, each
// row ends in a comma, the last one being allowed in a braced list, and std::to_array counts the
// elements, so no size needs updating. Inserting a row shifts the index of those after it, so
// identify a key by its text, not its position. Nothing here checks that a key has a command;
// CommandContainer::get() reports that at run time.
LUMIVANT_COMMAND_KEYS(LUMIVANT_CK_CONSTANT, LUMIVANT_CK_GROUP_CONSTANT)

// Every key above, once.
#define LUMIVANT_CK_LISTED(area, action) area::action,
#define LUMIVANT_CK_GROUP_LISTED(area, group, action) area::group::action,
inline constexpr auto allKeys =
    std::to_array<std::string_view>({LUMIVANT_COMMAND_KEYS(LUMIVANT_CK_LISTED, LUMIVANT_CK_GROUP_LISTED)});

#undef LUMIVANT_CK_CONSTANT
#undef LUMIVANT_CK_GROUP_CONSTANT
#undef LUMIVANT_CK_LISTED
#undef LUMIVANT_CK_GROUP_LISTED

} // namespace lumivant::ck

#undef LUMIVANT_COMMAND_KEYS
