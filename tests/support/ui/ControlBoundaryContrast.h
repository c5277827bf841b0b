#pragma once

// How well each control of a window stands out from what it sits on, measured on the window as it is painted: the
// contrast between the pixels of the control's boundary and the ground just outside it. Header-only, for the tests of
// every layer that has windows.
#include "ui/VeltoColor.h"

#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractSpinBox>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStyleOption>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace velto::testing {

struct MeasuredBoundary {
    std::string control; ///< its class and text, to say which one fails
    double contrast = 1;
};

namespace boundaryMeasure {

/// How far from the control's edge, inwards, its boundary may lie (a field drawn inset, a rounded corner's run).
constexpr int boundaryDepth = 3;
/// How far outside the edge the ground is read: clear of the boundary's antialiasing.
constexpr int groundDistance = 2;

/// The part of the control that has the boundary: a check box's or radio button's indicator, else the whole control.
inline QRect boundedArea(QWidget &control) {
    QStyle::SubElement indicator = QStyle::SE_CustomBase;
    if (qobject_cast<QCheckBox *>(&control) != nullptr) {
        indicator = QStyle::SE_CheckBoxIndicator;
    } else if (qobject_cast<QRadioButton *>(&control) != nullptr) {
        indicator = QStyle::SE_RadioButtonIndicator;
    }
    if (indicator == QStyle::SE_CustomBase) {
        return control.rect();
    }
    QStyleOptionButton option;
    option.initFrom(&control);
    return control.style()->subElementRect(indicator, &option, &control);
}

/// The strongest contrast met walking from the ground `step` by `step` into the control through its boundary.
inline double sideContrast(const QImage &image, QPoint edge, QPoint inwards) {
    const QPoint groundPoint = edge - inwards * groundDistance;
    if (!image.rect().contains(groundPoint)) {
        return 21; // the window's own edge: nothing to stand out from
    }
    const QColor ground = QColor(image.pixel(groundPoint));
    double strongest = 1;
    for (int depth = 0; depth < boundaryDepth; ++depth) {
        const QPoint point = edge + inwards * depth;
        if (image.rect().contains(point)) {
            strongest = std::max(strongest, contrastRatio(QColor(image.pixel(point)), ground));
        }
    }
    return strongest;
}

inline std::string described(QWidget &control) {
    std::string text = control.metaObject()->className();
    if (auto *button = qobject_cast<QAbstractButton *>(&control)) {
        text += " “" + button->text().toStdString() + "”";
    } else if (!control.accessibleName().isEmpty()) {
        text += " “" + control.accessibleName().toStdString() + "”";
    }
    return text;
}

/// Whether the widget is a control whose boundary tells it apart: titled buttons, fields, lists, spin fields.
inline bool isBoundedControl(QWidget &widget) {
    if (auto *button = qobject_cast<QPushButton *>(&widget)) {
        return !button->isFlat() && !button->text().isEmpty(); // a symbol's button is told by its symbol
    }
    if (auto *field = qobject_cast<QLineEdit *>(&widget)) {
        // A spin field's or a drop-down list's own text field lies inside the control's boundary.
        return field->hasFrame() && qobject_cast<QAbstractSpinBox *>(field->parentWidget()) == nullptr &&
               qobject_cast<QComboBox *>(field->parentWidget()) == nullptr;
    }
    return qobject_cast<QCheckBox *>(&widget) != nullptr || qobject_cast<QRadioButton *>(&widget) != nullptr ||
           qobject_cast<QComboBox *>(&widget) != nullptr || qobject_cast<QAbstractSpinBox *>(&widget) != nullptr;
}

} // namespace boundaryMeasure

/// A control its layer draws itself, and the part of it, in its own coordinates, that has the boundary.
struct DrawnControl {
    QWidget *widget = nullptr;
    QRect area;
};

/// The boundary contrast of every shown control of `window`, and of the `others` its layer draws itself, on the
/// window as painted now. A control's contrast is the weaker of its top and left sides (its right and bottom may hold
/// an arrow or a scroll bar); a side that faces another control (the segments of a segmented control) is not
/// measured.
inline std::vector<MeasuredBoundary> measureControlBoundaries(QWidget &window,
                                                              const std::vector<DrawnControl> &others = {}) {
    using namespace boundaryMeasure;
    const QImage image = window.grab().toImage();
    std::vector<QWidget *> controls;
    std::vector<QRect> areas;
    auto add = [&](QWidget *control, QRect area) {
        controls.push_back(control);
        areas.push_back(QRect(control->mapTo(&window, area.topLeft()), area.size()));
    };
    for (const DrawnControl &other : others) {
        if (other.widget->isVisibleTo(&window)) {
            add(other.widget, other.area);
        }
    }
    for (QWidget *widget : window.findChildren<QWidget *>()) {
        if (widget->isVisibleTo(&window) && isBoundedControl(*widget)) {
            add(widget, boundedArea(*widget));
        }
    }
    auto facesAnotherControl = [&areas](QPoint ground, std::size_t self) {
        for (std::size_t other = 0; other < areas.size(); ++other) {
            if (other != self && areas[other].contains(ground)) {
                return true;
            }
        }
        return false;
    };
    std::vector<MeasuredBoundary> measured;
    for (std::size_t index = 0; index < controls.size(); ++index) {
        const QRect area = areas[index];
        const QPoint top(area.center().x(), area.top());
        const QPoint left(area.left(), area.center().y());
        std::optional<double> weakest;
        for (auto [edge, inwards] : {std::pair{top, QPoint(0, 1)}, std::pair{left, QPoint(1, 0)}}) {
            if (facesAnotherControl(edge - inwards * groundDistance, index)) {
                continue;
            }
            const double contrast = sideContrast(image, edge, inwards);
            weakest = weakest ? std::min(*weakest, contrast) : contrast;
        }
        if (weakest) {
            measured.push_back({described(*controls[index]), *weakest});
        }
    }
    return measured;
}

} // namespace velto::testing
