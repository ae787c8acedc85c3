/*
 * Edits the crop settings of the current image: proportions, quarter turns, perspective and the
 * on/off flag. The tool keeps no copy of them; a typical handler enters crop mode, reads the
 * document's settings, changes them, switches the crop on and commits. Its commits are suppressed,
 * so the handler also updates the affected controls itself. In the other direction, subscriptions
 * refresh the controls from published edits, fill in the source's size once it is known, and
 * mirror crop mode in the header. shownProportions_ remembers the field texts, so that typing can
 * be told from text the tool wrote.
 */
#include "ui/tools/CropTool.h"

#include "app/Handover.h"
#include "app/UIStateStore.h"
#include "session/EditorSession.h"
#include "session/Renderer.h"
#include "state/EditSettings.h"
#include "ui/ToolHeader.h"
#include "ui/tools/CropRatioChoice.h"
#include "ui/tools/ProportionFieldPair.h"
#include "ui/widgets/ComboBox.h"
#include "ui/widgets/IconButton.h"
#include "ui/widgets/NamedComboBox.h"
#include "ui/widgets/SliderTextInput.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointF>
#include <QVBoxLayout>

#include <cmath>

namespace lumivant {

namespace {

using crop_ratio::kOriginalIndex;
using crop_ratio::kRatios;

// With suppressRefresh set and fromEditor clear, onEditSettings skips these commits, so a commit
// doesn't rewrite the controls the user is working with.
constexpr CropSetFlags kToolCommit{.fromEditor = false, .suppressRefresh = true, .markModified = true};

// The decoded source's size; 0 x 0 before it is known.
cv::Size sourceSize() {
    EditorSession& session = EditorSession::instance();
    if (!session.hasDocument()) return {};
    return session.currentDocument()->renderer->sourceSize();
}

crop_ratio::Shown shownRatio(const CropSettings& s) {
    const cv::Size size = sourceSize();
    return crop_ratio::shownRatio(s, QSize(size.width, size.height));
}

} // namespace

CropTool::CropTool(StylingCode styling) : Tool(styling, true) {
    header()->titleLabel->setText(QStringLiteral("Crop"));
    header()->cropButton->show();
    header()->rotateButton->show();
}

// The subscriptions capture this and write to the controls, so they end here, before the base
// class is destroyed.
CropTool::~CropTool() { disposables.dispose(); }

std::string CropTool::toolName() const { return "CropTool"; }

// Nothing is left to do here: addContents gives the perspective sliders their range, and
// refreshControls fills in the rest.
void CropTool::setupControls() {}

void CropTool::addContents() {
    ToolHeader* h = header();
    connect(h->resetButton, SIGNAL(clicked()), this, SLOT(handleReset()));
    connect(h->rotateButton, SIGNAL(clicked()), this, SLOT(handleRotate90()));
    connect(h->cropButton, SIGNAL(clicked()), this, SLOT(handleCrop()));
    connect(h->onOffSwitch, SIGNAL(clicked()), this, SLOT(handleEnable()));

    ratioCombo_ = new NamedComboBox(QStringLiteral("Ratio"));
    // Items are added in the order of kRatios, so a combo index is also an index into that table;
    // the comparisons with kOriginalIndex and the use of shown.index rely on this. The item data
    // carries the pair that handleProportionsChanged stores.
    for (const crop_ratio::Ratio& item : kRatios)
        ratioCombo_->comboBox()->addItem(QString::fromLatin1(item.label), QPointF(item.x, item.y));
    connect(ratioCombo_->comboBox(), SIGNAL(activated(int)), this, SLOT(handleProportionsChanged(int)));
    bodyLayout()->addWidget(ratioCombo_);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto makeField = [this] {
        auto* field = new QLineEdit;
        field->setFixedWidth(50);
        field->setAlignment(Qt::AlignCenter);
        return field;
    };
    proportionXEdit_ = makeField();
    swapProportionsButton_ = new IconButton("iconButton22", "swapButton");
    swapProportionsButton_->setToolTip(QStringLiteral("Swap proportions"));
    connect(swapProportionsButton_, &IconButton::clicked, this, &CropTool::handleSwap);
    proportionYEdit_ = makeField();
    row->addWidget(proportionXEdit_);
    row->addWidget(swapProportionsButton_);
    row->addWidget(proportionYEdit_);
    row->addStretch();
    bodyLayout()->addLayout(row);
    // Taken once the typing leaves the two fields, not when it goes from one to the other.
    auto* pair = new ProportionFieldPair(proportionXEdit_, proportionYEdit_);
    connect(pair, &ProportionFieldPair::left, this, &CropTool::handleProportionEditFinished);
    addSpacing(12);

    perspectiveHSlider_ = new SliderTextInput(QStringLiteral("Perspective H"));
    perspectiveVSlider_ = new SliderTextInput(QStringLiteral("Perspective V"));
    for (SliderTextInput* slider : {perspectiveHSlider_, perspectiveVSlider_}) {
        slider->setup(-100, 100, 0, 0);
        slider->setValue(0);
        connect(slider, SIGNAL(valueAction(bool, bool)), this, SLOT(handlePersp()));
        bodyLayout()->addWidget(slider);
    }

    // Subscribed last, when the controls that the callbacks write to exist.
    EditorSession& session = EditorSession::instance();
    disposables += session.editSettingsSubject().subscribe([this](const EditSettings& e) { onEditSettings(e); });
    disposables += session.sourcePreparedSubject().subscribe([this](int) { onSourcePrepared(); });
    disposables += session.cropSettingsSubject().subscribe([this](const CropSettings& c) { onCropSettings(c); });
    disposables += UIStateStore::instance().uiStateSubject().subscribe([this](const UIState& s) { onUiState(s); });
}

// Returns a copy, so changes take effect only through a commit. Without a document it is a default
// CropSettings.
CropSettings CropTool::currentCropSettings() const {
    const EditorSession& session = EditorSession::instance();
    const Document* document = session.currentDocument();
    return document ? document->editSettings.crop : CropSettings{};
}

void CropTool::commit(const CropSettings& settings) { EditorSession::instance().setCropSettings(settings, kToolCommit); }

void CropTool::enterCropMode() { UIStateStore::instance().setCropEditing(true, true); }

void CropTool::checkSwitch() { header()->onOffSwitch->setChecked(true); }

// Whole numbers show without decimals and others with two: 16 gives "16", 4.5 gives "4.50" and
// 1.4142 gives "1.41". The text can therefore be less exact than the stored value, which is why an
// untouched field must never be parsed back. QString::number writes a decimal point in any locale,
// matching the parser of the typed text.
QString CropTool::formatProportion(float value) {
    if (std::floor(value) == value) return QString::number(static_cast<long long>(value));
    return QString::number(value, 'f', 2);
}

void CropTool::showProportions(float x, float y) {
    if (x != 0.0f || y != 0.0f) {
        proportionXEdit_->setText(formatProportion(x));
        proportionYEdit_->setText(formatProportion(y));
    } else {
        proportionXEdit_->clear();
        proportionYEdit_->clear();
    }
    // Must follow every write to the fields; otherwise handleProportionEditFinished would take the
    // tool's own text for typing.
    shownProportions_ = {proportionXEdit_->text(), proportionYEdit_->text()};
}

// Reads the stored settings, so it has to run after the commit. A pair of 3 and 2 enables the
// button; 1 and 1, or 0 and 0, has nothing to swap.
void CropTool::updateSwapButton() {
    const CropSettings s = currentCropSettings();
    const bool bothZero = s.proportion_x == 0.0f && s.proportion_y == 0.0f;
    swapProportionsButton_->setEnabled(!bothZero && s.proportion_x != s.proportion_y);
}

void CropTool::handleProportionsChanged(int index) {
    enterCropMode();
    const QPointF d = ratioCombo_->comboBox()->itemData(index).toPointF();
    CropSettings s = currentCropSettings();
    // (-1, -1) marks "Original", which stores the source's size itself: 6000 and 4000 for a 6000 x
    // 4000 image, not 3 and 2. While the size is unknown the stored proportions stay as they are.
    // "Freeform" stores 0 and 0, which empties the fields.
    if (d != QPointF(-1, -1)) {
        s.proportion_x = static_cast<float>(d.x());
        s.proportion_y = static_cast<float>(d.y());
    } else if (const cv::Size size = sourceSize(); size.width > 0 && size.height > 0) {
        s.proportion_x = static_cast<float>(size.width);
        s.proportion_y = static_cast<float>(size.height);
    }
    s.enabled = true;
    checkSwitch();
    commit(s);
    showProportions(s.proportion_x, s.proportion_y);
    updateSwapButton();
}

void CropTool::handleSwap() {
    enterCropMode();
    CropSettings s = currentCropSettings();
    const bool bothZero = s.proportion_x == 0.0f && s.proportion_y == 0.0f;
    // Returns before the commit, so a swap that would change nothing leaves the settings alone.
    if (bothZero || s.proportion_x == s.proportion_y) return;
    std::swap(s.proportion_x, s.proportion_y);
    s.enabled = true;
    checkSwitch();
    commit(s);
    showProportions(s.proportion_x, s.proportion_y);
    updateSwapButton();
}

// Decides what the typing asks for before touching crop mode, so that leaving the fields unchanged
// has no side effect. With 1.4142 and 1 stored and "2" typed in the second field, the first still
// reads "1.41" and keeps 1.4142, so 1.4142 and 2 are stored.
void CropTool::handleProportionEditFinished() {
    using namespace crop_proportions;
    const FieldTexts typed{proportionXEdit_->text(), proportionYEdit_->text()};
    CropSettings s = currentCropSettings();
    const Entry entry = entryOf(typed, shownProportions_, {s.proportion_x, s.proportion_y});
    if (entry.kind == EntryKind::Unchanged) {
        // Puts back the former text where a field was emptied or its number was written
        // differently.
        proportionXEdit_->setText(shownProportions_.x);
        proportionYEdit_->setText(shownProportions_.y);
        return;
    }
    enterCropMode();
    // Read again, so that a change made to the crop while crop mode was being entered is not
    // overwritten by the earlier copy.
    s = currentCropSettings();
    // Text such as "abc", "0" or "20000" is refused. So is a single number typed while 0 and 0 are
    // stored, because the other proportion would remain 0.
    if (entry.kind == EntryKind::Refuse) {
        showProportions(s.proportion_x, s.proportion_y);
        return;
    }
    s.proportion_x = entry.proportions.x;
    s.proportion_y = entry.proportions.y;
    s.enabled = true;
    checkSwitch();
    commit(s);
    // The fields keep the typed text, which now stands for the stored proportions.
    shownProportions_ = typed;
    updateSwapButton();
}

void CropTool::handleRotate90() {
    enterCropMode();
    CropSettings s = currentCropSettings();
    // Each click turns by -90 and the result is wrapped into -180 to 180: from 0 it goes to -90,
    // then -180, and then -270 becomes 90.
    s.rotation -= 90.0;
    while (s.rotation > 180.0) s.rotation -= 360.0;
    while (s.rotation < -180.0) s.rotation += 360.0;
    s.enabled = true;
    checkSwitch();
    commit(s);
}

// At the ends of the range the corners move in by a tenth of the image.
void CropTool::handlePersp() {
    enterCropMode();
    const float h = perspectiveHSlider_->value();
    const float v = perspectiveVSlider_->value();
    CropSettings s = currentCropSettings();
    auto& p = s.perspective.points;
    // Starts from the full unit square each time, so the corners depend only on the two sliders
    // and repeated moves don't add up.
    p = {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; // top-left, top-right, bottom-right, bottom-left
    // A slider at 50 moves its corners by 0.05, one at 100 by 0.1. From here to the end of the
    // function the local cv hides the namespace of that name.
    const double ch = std::abs(h) / 1000.0, cv = std::abs(v) / 1000.0;
    // A positive H narrows the top edge and a negative one the bottom edge; in the same way, a
    // positive V shortens the left edge and a negative one the right.
    if (h > 0) {
        p[0].x = ch;
        p[1].x = 1 - ch;
    } else if (h < 0) {
        p[2].x = 1 - ch;
        p[3].x = ch;
    }
    if (v > 0) {
        p[0].y = cv;
        p[3].y = 1 - cv;
    } else if (v < 0) {
        p[1].y = cv;
        p[2].y = 1 - cv;
    }
    s.perspective.enabled = h != 0 || v != 0;
    s.enabled = true;
    checkSwitch();
    commit(s);
}

// The button has already toggled when clicked arrives, so isChecked is the state asked for. If
// "Original" is shown but no proportions are stored, the source's size is committed first, so crop
// mode opens with it in place.
void CropTool::handleCrop() {
    const bool checked = header()->cropButton->isChecked();
    if (checked) {
        CropSettings s = currentCropSettings();
        const cv::Size size = sourceSize();
        if (ratioCombo_->comboBox()->currentIndex() == kOriginalIndex && s.proportion_x == 0.0f &&
            s.proportion_y == 0.0f && size.width > 0 && size.height > 0) {
            s.proportion_x = static_cast<float>(size.width);
            s.proportion_y = static_cast<float>(size.height);
            commit(s);
            showProportions(s.proportion_x, s.proportion_y);
            updateSwapButton();
        }
    }
    UIStateStore::instance().setCropEditing(checked, true);
}

// Changes only the flag: the rectangle, rotation and proportions survive switching the crop off
// and on.
void CropTool::handleEnable() {
    CropSettings s = currentCropSettings();
    s.enabled = header()->onOffSwitch->isChecked();
    commit(s);
}

void CropTool::handleReset() {
    UIStateStore::instance().setCropEditing(false, true);
    commit(CropSettings{});
    // Called directly because the suppressed commit doesn't bring the controls up to date.
    refreshControls();
}

void CropTool::handleCropValueAction(bool reallyChanged, bool) {
    if (!reallyChanged) return;
    enterCropMode();
    commit(currentCropSettings());
}

void CropTool::refreshControls() {
    CropSettings s = currentCropSettings();
    header()->onOffSwitch->setChecked(s.enabled);
    // Zeroed first, so the sliders rest at 0 if the settings don't hold exactly four corners.
    perspectiveHSlider_->setValue(0);
    perspectiveVSlider_->setValue(0);
    if (const auto& p = s.perspective.points; p.size() == 4) {
        // Reverses handlePersp: a top-left x of 0.05 gives 50, while a bottom-left x of 0.05 gives
        // -50. V is read from the y of the top-left and top-right corners.
        const double h = p[0].x > 0 ? 1000 * p[0].x : p[3].x > 0 ? -1000 * p[3].x : 0;
        const double v = p[0].y > 0 ? 1000 * p[0].y : p[1].y > 0 ? -1000 * p[1].y : 0;
        perspectiveHSlider_->setValue(static_cast<float>(h));
        perspectiveVSlider_->setValue(static_cast<float>(v));
    }

    const crop_ratio::Shown shown = shownRatio(s);
    if (shown.store) {
        // Opening an image is no edit: stored without marking the document and without an undo step.
        s.proportion_x = static_cast<float>(shown.store->width());
        s.proportion_y = static_cast<float>(shown.store->height());
        // Suppressed so that storing from within a refresh cannot start another refresh through
        // onEditSettings.
        EditorSession::instance().setCropSettings(
            s, CropSetFlags{.fromEditor = false, .suppressRefresh = true, .markModified = false, .record = false});
    }
    ratioCombo_->comboBox()->setCurrentIndex(shown.index);
    showProportions(s.proportion_x, s.proportion_y);
    updateSwapButton();
}

// The tool's own commits are skipped; the crop editor's always refresh it.
void CropTool::onEditSettings(const EditSettings& edit) {
    if (!edit.suppress_refresh || edit.crop.from_editor) refreshControls();
}

// Once the image's size is known: fills in the "Original" proportions, or shows "Original" for
// stored proportions that turn out to be the image's own (the refresh on opening came before the
// decode and could not tell).
void CropTool::onSourcePrepared() {
    // The settings and the size are read inside the lambda, so it works on the document that is
    // current when it runs.
    postTo(this, [this] {
        const CropSettings s = currentCropSettings();
        if (s.proportion_x == 0.0f && s.proportion_y == 0.0f) {
            // With no proportions stored, "Freeform" means a freely drawn crop, which must not
            // receive the source's proportions.
            if (ratioCombo_->comboBox()->currentIndex() == kOriginalIndex) refreshControls();
            return;
        }
        // Only the combo can change here: a stored 6000 and 4000 shows "Freeform" until the source
        // proves to be 6000 x 4000, then "Original". A stored 3 and 2 stays "3:2".
        ratioCombo_->comboBox()->setCurrentIndex(shownRatio(s).index);
    });
}

void CropTool::onCropSettings(const CropSettings& crop) { header()->onOffSwitch->setChecked(crop.enabled); }

// Setting the checked state emits no clicked signal, so handleCrop doesn't write the UI state
// back. The on/off switch is locked while crop mode is open.
void CropTool::onUiState(const UIState& state) {
    header()->cropButton->setChecked(state.editor.cropEditing);
    header()->onOffSwitch->setEnabled(!state.editor.cropEditing);
}

} // namespace lumivant
