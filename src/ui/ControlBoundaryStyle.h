#pragma once

#include <QtWidgets/QProxyStyle>

namespace velto {

/// The application's style, with the boundary of every check box, radio button, push button, text field, drop-down
/// list and spin field drawn in the palette's control boundary: the style outlines them in a shade of the window
/// colour that a dark window hides almost entirely. Everything else is the style's own.
class ControlBoundaryStyle : public QProxyStyle {
public:
    /// Over the style the application uses now.
    ControlBoundaryStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option, QPainter *painter,
                            const QWidget *widget = nullptr) const override;

private:
    /// Draws the boundary along the outermost pixels of `rect`, where the style drew its outline.
    static void drawBoundary(QPainter *painter, const QStyleOption &option, double radius);
};

} // namespace velto
