#include "ui/ControlBoundaryStyle.h"

#include "ui/ControlBoundary.h"
#include "ui/VeltoColor.h"

#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>

namespace velto {

namespace {

/// The rounding of the style's own outlines of buttons and fields.
constexpr double controlRadius = 2;

/// Whether the style marks the control with the accent (a keyboard focus, the default button): its boundary keeps
/// the accent's hue.
bool showsAccentOutline(const QStyleOption &option) {
    bool accented = (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
    if (const auto *button = qstyleoption_cast<const QStyleOptionButton *>(&option)) {
        accented = accented || (button->features & QStyleOptionButton::DefaultButton);
    }
    return accented;
}

/// The control's boundary: the palette's, or the accent made as strong as the palette's boundary has to be.
QColor boundaryColor(const QStyleOption &option) {
    if (!showsAccentOutline(option)) {
        return controlBoundary(option.palette);
    }
    const QColor window = option.palette.color(QPalette::Window);
    return withContrast(option.palette.color(QPalette::Highlight), window, controlBoundaryContrast,
                        window.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black));
}

} // namespace

ControlBoundaryStyle::ControlBoundaryStyle()
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

void ControlBoundaryStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                         const QWidget *widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (option == nullptr) {
        return;
    }
    switch (element) {
    case PE_IndicatorCheckBox:
        drawBoundary(painter, *option, 0);
        break;
    case PE_IndicatorRadioButton:
        drawBoundary(painter, *option, option->rect.width() / 2.0);
        break;
    case PE_PanelButtonCommand:
    case PE_FrameLineEdit:
        drawBoundary(painter, *option, controlRadius);
        break;
    default:
        break;
    }
}

void ControlBoundaryStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                              QPainter *painter, const QWidget *widget) const {
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (option == nullptr) {
        return;
    }
    // A frameless field (a list's cell editor) has no boundary to draw.
    if (control == CC_SpinBox) {
        const auto *spinBox = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
        if (spinBox != nullptr && spinBox->frame) {
            drawBoundary(painter, *option, controlRadius);
        }
    } else if (control == CC_ComboBox) {
        const auto *comboBox = qstyleoption_cast<const QStyleOptionComboBox *>(option);
        if (comboBox != nullptr && comboBox->frame) {
            drawBoundary(painter, *option, controlRadius);
        }
    }
}

void ControlBoundaryStyle::drawBoundary(QPainter *painter, const QStyleOption &option, double radius) {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(boundaryColor(option), 1));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter->restore();
}

} // namespace velto
