// The Qt widgets of a form as the layout table (form/layout.h) lays it out:
// its gradient panels, and on them its labels, buttons, list boxes and the
// hidden combo box, each with the table's bounds, text, font and colour, and
// named as the table names it (the object name). The window itself (its
// frame, size and placing) is left to the form that owns it.
#pragma once

#include <QColor>
#include <QFont>

#include "form/layout.h"

QT_BEGIN_NAMESPACE
class QWidget;
QT_END_NAMESPACE

namespace tvs {

// The property of each widget that has a help context: its number. F1 opens
// the context of the focused widget, or of the nearest parent that has one.
inline constexpr char kHelpContextProperty[] = "helpContext";

// A font of the table: points or a character height in pixels.
QFont LayoutFont(const layout::Font& font);
// A colour of the table: given, or the application palette's colour of the
// same role (Qt has no inactive caption text: that one is the standard
// Windows theme's value the table gives).
QColor LayoutColour(const layout::Colour& colour);

// Creates the panels of `form` on `window` and every control on its panel,
// and gives the controls that take the focus the table's tab order (which
// also makes the first of them the one focused when the window comes up).
// `window` gets the form's object name, caption, font and help context.
void CreateLayoutWidgets(const layout::Form& form, QWidget* window);

}  // namespace tvs
