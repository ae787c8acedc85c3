/*
 * Fades a widget by driving the "opacity" property of a QGraphicsOpacityEffect installed on it.
 * createFadeAnimation() checks its input, finds or installs the effect and returns a configured
 * animation; fade() puts that animation in a group, starts it and lets the group delete itself.
 * The effect outlives both: it stays on the widget, and the next fade picks it up.
 */
#include "ui/widgets/Fade.h"

#include "app/Log.h"

#include <QGraphicsOpacityEffect>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

#include <algorithm>

namespace lumivant {

QPropertyAnimation* createFadeAnimation(QWidget* widget, int durationMs, QObject* parent, float start, float end) {
    if (widget == nullptr) {
        log(levels::warning, "[UI]", "createFadeAnimation: widget is nullptr.");
        return nullptr;
    }
    if (durationMs < 0) {
        log(levels::warning, "[UI]", "createFadeAnimation: duration is negative, setting to 0.");
        durationMs = 0;
    }
    start = std::clamp(start, 0.0f, 1.0f);
    end = std::clamp(end, 0.0f, 1.0f);
    // An effect left by an earlier fade is reused with whatever opacity it has.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    // The cast also gives null for an effect of another kind. A widget holds one effect, so
    // setGraphicsEffect() then deletes the old one.
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(widget);
        effect->setOpacity(1.0);
        widget->setGraphicsEffect(effect);
    }
    auto* animation = new QPropertyAnimation(effect, "opacity", parent);
    animation->setDuration(durationMs);
    animation->setStartValue(start);
    animation->setEndValue(end);
    // OutBack passes the end value before settling on it: a fade from 0 to 0.5 is briefly above
    // 0.5. The effect itself bounds the opacity to 0..1.
    animation->setEasingCurve(QEasingCurve::OutBack);
    return animation;
}

void fade(QWidget* widget, int durationMs, QObject* parent, float start, float end) {
    if (widget == nullptr) {
        log(levels::warning, "[UI]", "fade: widget is nullptr.");
        return;
    }
    QPropertyAnimation* animation = createFadeAnimation(widget, durationMs, parent, start, end);
    if (animation == nullptr) {
        log(levels::warning, "[UI]", "fade: failed to create animation.");
        return;
    }
    auto* group = new QParallelAnimationGroup(parent);
    // The group takes ownership here, so the animation is deleted with the group.
    group->addAnimation(animation);
    // The widget may be gone before the group finishes.
    QObject::connect(group, &QAbstractAnimation::finished, group, [target = QPointer<QWidget>(widget), group] {
        if (target) {
            target->update();
        }
        group->deleteLater();
    });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace lumivant
