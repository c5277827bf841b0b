#pragma once

#include <QtGui/QColor>
#include <QtGui/QPalette>

namespace velto {

/// The contrast a control's boundary keeps against what it sits on, so that the control can be seen as one: the
/// web's accessibility guidelines ask 3:1 of the parts of a control; a little more survives rounding to 8 bits.
inline constexpr double controlBoundaryContrast = 3.1;

/// The colour of a control's boundary in `palette`: the shade the palette frames controls with (its Dark role),
/// made darker (light palettes) or lighter (dark ones) only as far as the boundary needs to stand out from the
/// window, a card and a field alike.
QColor controlBoundary(const QPalette &palette);

} // namespace velto
