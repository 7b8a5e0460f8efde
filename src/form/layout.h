// The two forms as laid out: every panel and control with its bounds, kind,
// text, font and colour. Both window programs build their forms from these
// tables, and the tests of both check the real windows against them.
//
// Bounds are in pixels (left, top, width, height); a control's are relative to
// its panel, a panel's to the form's client area. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tvs::layout {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  constexpr bool operator==(const Rgb&) const = default;
};

struct Bounds {
  int left = 0, top = 0, width = 0, height = 0;
  constexpr bool operator==(const Bounds&) const = default;
};

// A colour that is either given or the system's (Windows) colour of a role.
enum class SystemColour { kNone, kWindowText, kButtonFace, kInactiveCaptionText };
struct Colour {
  Rgb rgb;
  SystemColour system = SystemColour::kNone;  // when not kNone, rgb is the usual value
};

struct Font {
  const char* family;
  int size;          // in points when `points`, otherwise the character height in pixels
  bool points;
  bool bold = false;
  bool italic = false;
  bool underline = false;
};

enum class Kind {
  kLabel,
  kOkButton,      // the OK glyph; the default button when `default_button`
  kCloseButton,   // the close glyph; closes the window
  kPlainButton,
  kListExtended,  // list box, extended multiple selection
  kListSingle,    // list box, single selection
  kComboHidden,   // drop-down combo box, never visible
};

struct Panel {
  const char* name;
  Bounds bounds;
  Colour start, middle, end;  // the gradient, top to bottom
  int help_context;
};

struct Control {
  const char* name;
  const char* panel;
  int id;  // the Windows control identifier
  Kind kind;
  Bounds bounds;
  const char* text;
  Font font;
  Colour colour;  // text colour (labels); background (the combo box)
  int tab_index;  // position in the tab order, -1 for none (labels)
  int help_context;
  bool word_wrap = false;
  bool default_button = false;
};

struct Form {
  const char* name;
  const char* caption;
  // The client area of the main form; the outer size (border and caption
  // included) of the time-frame dialog.
  Bounds bounds;
  bool outer_size;
  bool centred;
  Font font;
  Colour colour;  // the form's own background
  int help_context;
  std::span<const Panel> panels;
  std::span<const Control> controls;
};

// TMForm, the main window.
const Form& MainWindow();
// TPlantillas, the time-frame selection dialog.
const Form& FrameDialog();

// The control named `name` of `form`; null when it has none.
const Control* FindControl(const Form& form, std::string_view name);
const Panel* FindPanel(const Form& form, std::string_view name);
// The control that comes first in `form`'s tab order, the one a form of this
// kind focuses as it comes up. Every form has one.
const Control* FirstInTabOrder(const Form& form);

// Control identifiers the tests and Tavoleno-like hosts address.
inline constexpr int kIdBExportar = 101;
inline constexpr int kIdBImportar = 102;
inline constexpr int kIdBClose = 103;
inline constexpr int kIdButton1 = 104;
inline constexpr int kIdBitBtnContinuar = 201;
inline constexpr int kIdListBox2 = 202;
inline constexpr int kIdListBox1 = 203;
inline constexpr int kIdComboBoxPlantilla = 204;
inline constexpr int kIdLabelNombre = 205;
inline constexpr int kIdLabelPlanFec1 = 206;
inline constexpr int kIdLabelPlanFec2 = 207;

}  // namespace tvs::layout
