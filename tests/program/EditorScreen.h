#pragma once
// Where the program's window shows what a row looks at, on a 1280 × 800 screen with the window in
// its first-start place (the screen inset by 50 px): the browser's grid cells, the editor's canvas,
// histogram and toolbar buttons, the crop tool's button. One place to change when the layout
// changes; each spot was taken from a screenshot of the program.
#include <QPoint>
#include <QRect>

namespace lumivant::program::screen {

inline constexpr const char* kSize = "1280x800x24";

// Browser grid: four cells a row, named in the folder's name order.
inline QPoint cell(int i) { return {410 + 204 * (i % 4), 236 + 266 * (i / 4)}; }
inline QRect cellThumbnail(int i) { return {318 + 204 * (i % 4), 175 + 266 * (i / 4), 188, 123}; }
inline QRect cellStars(int i) { return {318 + 204 * (i % 4), 383 + 266 * (i / 4), 64, 14}; }
// The left column of a cell holds its name and stars; a selected cell is drawn lighter.
inline QRect cellFrame(int i) { return {314 + 204 * (i % 4), 139 + 266 * (i / 4), 196, 30}; }

// The row under the grid where a question about the folder stands (the grid keeps the rest): the
// bottom line of the question's white box lies across this band, and its two answers.
inline const QRect kQuestionBottom{312, 696, 932, 24};
inline const QPoint kCarryThemHere{704, 675};
inline const QPoint kLeaveThem{867, 675};

// The browser's folder tree, below its "All Folders" and "Favorites" switch.
inline const QRect kFolderTree{58, 640, 246, 106};
// The browser's rating filter: "No Rating" and the five star rows, each with its count.
inline const QRect kRatingFilters{76, 320, 220, 172};
// The top of the browser's grid, above the cells' pictures: a notification's box begins there.
inline const QRect kGridTop{312, 140, 676, 34};

// Editor.
inline const QRect kCanvas{312, 137, 676, 453};
inline const QRect kHistogram{316, 628, 668, 86};
inline const QPoint kHistogramTitle{600, 611};
inline const QRect kUndo{880, 90, 22, 22};
inline const QRect kRedo{925, 90, 22, 22};
inline const QRect kCloseButton{1008, 86, 108, 30};
inline const QPoint kCropButton{1124, 157};
// Its face, drawn lit while crop mode is on.
inline const QRect kCropButtonFace{1114, 147, 20, 20};
// The crop tool's ratio list and proportion fields of a raster image; the fields, x and y.
inline const QRect kCropProportions{1015, 225, 210, 62};
inline const QPoint kProportionX{1043, 272};
inline const QPoint kProportionY{1123, 272};
// The crop tool's button of a raw image: below the Raw Settings tool.
inline const QPoint kRawCropButton{1124, 539};
inline const QRect kStatusLine{312, 722, 640, 22};
// Source tool of a raster image: the handle of the "Exposure Comp." slider at 0.
inline const QPoint kExposureHandle{1119, 565};
// Its "Color Profile" box, which names the profile the source is read in.
inline const QRect kSourceProfile{1019, 496, 200, 21};
// Its row: the caption, the number and the bar with the handle.
inline const QRect kExposureRow{1010, 540, 215, 33};
// Raw Settings tool of a raw image (first in the panel): the handle of its "Exposure" slider at 0.
inline const QPoint kRawExposureHandle{1119, 365};

// The left panel: its tabs, its title ("Presets", "Snapshots") and the list below it, two cells a
// row (presets sorted by name, snapshots newest first).
inline const QPoint kPresetsTab{125, 101};
inline const QPoint kSnapshotsTab{240, 101};
inline const QRect kLeftPanelTitle{58, 145, 120, 25};
inline const QRect kLeftPanel{56, 137, 250, 610};
inline QPoint presetCell(int i) { return {117 + 127 * (i % 2), 385 + 156 * (i / 2)}; }
inline QPoint snapshotCell(int i) { return {117 + 127 * (i % 2), 243 + 150 * (i / 2)}; }
// The snapshots title's add button, beside its delete button at the right end.
inline const QPoint kAddSnapshotButton{265, 157};
// The filmstrip beside the histogram when several images are open.
inline QPoint filmstripCell(int i) { return {697 + 84 * i, 669}; }
// In crop mode, where the histogram is not shown, the filmstrip begins at the left.
inline QPoint filmstripCellInCropMode(int i) { return {356 + 84 * i, 669}; }
// A notification ("Edits copied") shows over the top of the canvas.
inline const QRect kNotification{560, 145, 180, 55};
// A notification too long for one line is as wide as the window less 20 px each side: the top line
// of its white frame lies across this band.
inline const QRect kWideNotificationTop{70, 140, 1140, 24};

// The "Film Profiles Update" question: "Update now" from its top-left corner.
inline const QPoint kUpdateNowOffset{377, 159};

} // namespace lumivant::program::screen
