#include "ui/ControlBoundary.h"

#include "ui/VeltoColor.h"

namespace velto {

QColor controlBoundary(const QPalette &palette) {
    const QColor window = palette.color(QPalette::Window);
    const QColor towards = window.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
    QColor boundary = palette.color(QPalette::Dark);
    // Moving towards black (or white) raises the contrast with every light (or dark) ground at once, so each ground
    // in turn only takes it further where it is still too faint.
    for (QPalette::ColorRole ground : {QPalette::Window, QPalette::AlternateBase, QPalette::Base, QPalette::Button}) {
        boundary = withContrast(boundary, palette.color(ground), controlBoundaryContrast, towards);
    }
    return boundary;
}

} // namespace velto
