#pragma once
// Driving adjustment tools as a user would (QTest, offscreen) over the real editing session, and
// the session fixture that opens images with a stored edit for them.
#include "app/Settings.h"
#include "catalog/CatalogRepository.h"
#include "ui/Tool.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/SliderTextInput.h"
#include "ui/widgets/StyleSheet.h"
#include "ui/widgets/TextEdit.h"

#include "session/SessionTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <cmath>

#include <string>
#include <utility>
#include <vector>

namespace lumivant::test {

// Tools stacked in a 250 px column as the tools panel stands them, until that panel exists.
struct ToolColumnWindow {
    ToolColumnWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->setAlignment(Qt::AlignTop);
    }
    template <class T, class... Args>
    T* add(StylingCode styling, Args&&... args) {
        auto* tool = new T(styling, std::forward<Args>(args)...);
        tool->init();
        window.layout()->addWidget(tool);
        tools.push_back(tool);
        return tool;
    }
    void show() {
        window.setFixedWidth(250);
        window.show();
        QApplication::processEvents();
    }

    QWidget window;
    std::vector<Tool*> tools;
};

inline SliderTextInput* sliderOf(const Tool& tool, const QString& caption) {
    for (auto* input : tool.findChildren<SliderTextInput*>())
        if (input->captionLabel()->text() == caption) return input;
    ADD_FAILURE() << "no slider " << caption.toStdString();
    return nullptr;
}

inline std::vector<float> valuesOf(const Tool& tool) {
    std::vector<float> values;
    for (auto* input : tool.body()->findChildren<SliderTextInput*>()) values.push_back(input->value());
    return values;
}

inline void send(QWidget& widget, QEvent::Type type, int x) {
    const QPointF at(x, widget.height() / 2.0);
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// A press at the first x, a move to each further one and a release there, as a hand drags.
inline void drag(SliderTextInput& input, const std::vector<int>& xs) {
    Slider& slider = *input.slider();
    send(slider, QEvent::MouseButtonPress, xs.front());
    for (std::size_t i = 1; i < xs.size(); ++i) send(slider, QEvent::MouseMove, xs[i]);
    send(slider, QEvent::MouseButtonRelease, xs.back());
    // The next press must not count as the second of a double press.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
}

// A press and release at a fraction of the slider's width.
inline void moveTo(SliderTextInput& input, double fraction) {
    drag(input, {static_cast<int>(input.slider()->width() * fraction)});
}

// A number typed into the control's numeric field (opened for editing, as a double click does)
// and confirmed with Enter.
inline void typeValue(SliderTextInput& input, float value) {
    TextEdit& field = *input.numericField();
    field.setReadOnly(false);
    field.setText(QString::number(value));
    QTest::keyClick(&field, Qt::Key_Return);
}

// A combo entry chosen as the popup does for a user's choice.
inline void activate(QComboBox& box, int index) {
    box.setCurrentIndex(index);
    emit box.activated(index);
}

// The entry with this text chosen as the popup does.
inline void chooseText(QComboBox& box, const QString& text) {
    const int index = box.findText(text);
    ASSERT_GE(index, 0) << text.toStdString();
    activate(box, index);
}

inline QStringList itemTexts(const QComboBox& box) {
    QStringList texts;
    for (int i = 0; i < box.count(); ++i) texts << box.itemText(i);
    return texts;
}

inline double bodyOpacity(const Tool& tool) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(tool.body()->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

// Waits until the tools below `root` have ended their fades: none runs, and each body shows its
// switch (full when on, dimmed when off). False when that did not come.
inline bool waitForFadesToEnd(const QWidget& root) {
    return QTest::qWaitFor(
        [&] {
            for (const auto* animation : root.findChildren<QPropertyAnimation*>()) {
                if (animation->state() == QAbstractAnimation::Running) return false;
            }
            for (const Tool* tool : root.findChildren<Tool*>()) {
                if (std::abs(bodyOpacity(*tool) - (tool->body()->isEnabled() ? 1.0 : 0.4)) > 1e-6) return false;
            }
            return true;
        },
        20000);
}

class AdjustmentToolSessionTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        static const bool styled = [] {
            loadAppStyleSheet();
            qApp->setStyleSheet(appStyleSheet());
            return true;
        }();
        (void)styled;
        Settings::instance().ui.editor.tools.open.clear();
    }

    // Opens one JPEG whose catalog entry holds the edit; the tools show it.
    void openWithEdit(const std::string& name, const EditSettings& edit) {
        const std::string path = writeTestJpeg(folder(), name);
        const CatalogRepository& catalog = CatalogRepository::instance();
        ASSERT_TRUE(catalog.saveEntryEdit(catalog.insertEntry(path), edit));
        session().clearDocuments();
        session().openImages({path}, "");
        settle();
        published.clear();
    }
    void openPlain(const std::string& name = "plain.jpg") {
        session().clearDocuments();
        session().openImages({writeTestJpeg(folder(), name)}, "");
        settle();
        published.clear();
    }
    static State stored() { return current().editSettings.state; }
};

} // namespace lumivant::test
