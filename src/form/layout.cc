/*
 * Holds the two forms as constant tables with static storage: colours and fonts first, then each
 * form's panels and controls, then the two Form values whose spans point into those arrays.
 * MainWindow and FrameDialog hand out references that stay valid for the whole program. The three
 * lookups search a form's spans one by one, so a control's panel is found by passing its `panel`
 * text to FindPanel.
 */
#include "form/layout.h"

#include <array>

namespace tvs::layout {
namespace {

constexpr Colour kWhite{{255, 255, 255}};
constexpr Colour kSand{{249, 211, 125}};
constexpr Colour kCream{{255, 238, 221}};
constexpr Colour kRed{{255, 0, 0}};
constexpr Colour kMaroon{{128, 0, 0}};
constexpr Colour kYellow{{255, 255, 0}};
constexpr Colour kSkyBlue{{166, 202, 240}};
// These three carry a system role besides their RGB value; the seven above are fixed colours with
// no role.
constexpr Colour kWindowText{{0, 0, 0}, SystemColour::kWindowText};
constexpr Colour kButtonFace{{240, 240, 240}, SystemColour::kButtonFace};
constexpr Colour kInactiveCaptionText{{67, 78, 84}, SystemColour::kInactiveCaptionText};

// Font fields go by position: family, size, points, bold, italic, underline. kSansSerif8 is 8
// points; kArial16pxBoldUnderlined, {"Arial", 16, false, true, false, true}, is 16 pixels high,
// bold, not italic and underlined.
constexpr Font kSansSerif8{"MS Sans Serif", 8, true};
constexpr Font kSansSerif8Bold{"MS Sans Serif", 8, true, true};
constexpr Font kArial12Bold{"Arial", 12, true, true};
constexpr Font kSansSerif11px{"MS Sans Serif", 11, false};
constexpr Font kSansSerif11pxBold{"MS Sans Serif", 11, false, true};
constexpr Font kArial13pxBold{"Arial", 13, false, true};
constexpr Font kArial13pxBoldItalic{"Arial", 13, false, true, true};
constexpr Font kArial16pxBold{"Arial", 16, false, true};
constexpr Font kArial16pxBoldUnderlined{"Arial", 16, false, true, false, true};

// The help context of the main form, of every panel and of every button; labels, list boxes, the
// combo box and the dialog form carry 0.
constexpr int kHelp = 3;

// The two upper panels meet at x = 316 (1 + 315) and reach down to y = 169, one pixel past
// PanelInferior's top at 168; PanelInferior ends at 168 + 97 = 265, inside the 266-pixel client
// height.
constexpr std::array kMainPanels{
    Panel{"PanelExportar", {1, 0, 315, 169}, kSand, kWhite, kCream, kHelp},
    Panel{"PanelImportar", {316, 0, 317, 169}, kSand, kWhite, kCream, kHelp},
    Panel{"PanelInferior", {0, 168, 633, 97}, Colour{{194, 205, 254}}, Colour{{207, 242, 254}},
          Colour{{204, 216, 230}}, kHelp},
};

// Tab indexes run BClose 0, Button1 1, BExportar 2, BImportar 3, so FirstInTabOrder gives BClose;
// labels take -1, and the trailing true on the two long labels turns word_wrap on.
constexpr std::array kMainControls{
    Control{"LabelExportar", "PanelExportar", 111, Kind::kLabel, {24, 24, 265, 57},
            "Transformar datos desde Sauce hacia Tavoleno ", kArial12Bold, kWindowText, -1, 0,
            true},
    Control{"BExportar", "PanelExportar", kIdBExportar, Kind::kOkButton, {96, 120, 89, 25},
            "Aceptar", kSansSerif8, kWindowText, 2, kHelp},
    Control{"LabelImportar", "PanelImportar", 112, Kind::kLabel, {8, 24, 305, 57},
            "Transformar datos desde Tavoleno hacia Sauce", kArial12Bold, kWindowText, -1, 0,
            true},
    Control{"BImportar", "PanelImportar", kIdBImportar, Kind::kOkButton, {96, 120, 89, 25},
            "Aceptar", kSansSerif8, kWindowText, 3, kHelp},
    Control{"LabelVersion", "PanelInferior", 113, Kind::kLabel, {8, 72, 220, 13},
            "TransTavolenoSauce para VR16 V-1.0", kSansSerif8Bold, kRed, -1, 0},
    Control{"BClose", "PanelInferior", kIdBClose, Kind::kCloseButton, {256, 32, 89, 25}, "&Salir",
            kSansSerif8, kWindowText, 0, kHelp},
    Control{"Button1", "PanelInferior", kIdButton1, Kind::kPlainButton, {512, 56, 75, 25},
            "F1 Ayuda", kSansSerif8, kWindowText, 1, kHelp},
};

constexpr std::array kDialogPanels{
    Panel{"Draw3D4", {0, 0, 369, 281}, kSkyBlue, kWhite, kInactiveCaptionText, kHelp},
};

// The trailing false, true of BitBtnContinuar leave word_wrap off and make it the default button;
// with tab index 0 it comes first, and the hidden combo box still holds tab index 1.
constexpr std::array kDialogControls{
    Control{"LabelPlantillas", "Draw3D4", 211, Kind::kLabel, {16, 2, 321, 33},
            "Seleccione 1, o los 2 Marcos Horarios que quiere aplicar a su Horario en Tavoleno.",
            kArial13pxBold, kWindowText, -1, 0, true},
    Control{"LabelSelec", "Draw3D4", 212, Kind::kLabel, {16, 36, 321, 50},
            "Para seleccionar mas de un Marco Horario, mantenga (Ctrl) pulsado y seleccione cada "
            "marco con 1 click del botón izquierdo del ratón.",
            kArial13pxBoldItalic, kRed, -1, 0, true},
    Control{"LabelMarcos", "Draw3D4", 213, Kind::kLabel, {40, 86, 74, 16}, "MARCOS",
            kArial16pxBold, kMaroon, -1, 0, true},
    Control{"Label1", "Draw3D4", 214, Kind::kLabel, {215, 86, 67, 18}, "HORAS", kArial16pxBold,
            kMaroon, -1, 0, true},
    Control{"ListBox2", "Draw3D4", kIdListBox2, Kind::kListExtended, {16, 103, 127, 45}, "",
            kSansSerif11px, kWindowText, 3, 0},
    Control{"ListBox1", "Draw3D4", kIdListBox1, Kind::kListSingle, {152, 103, 193, 146}, "",
            kSansSerif11px, kWindowText, 2, 0},
    Control{"LabelNombre", "Draw3D4", kIdLabelNombre, Kind::kLabel, {9, 151, 120, 41}, "-",
            kArial16pxBoldUnderlined, kMaroon, -1, 0, true},
    Control{"LabelPlanFec1", "Draw3D4", kIdLabelPlanFec1, Kind::kLabel, {9, 196, 120, 23}, "-",
            kArial16pxBold, kMaroon, -1, 0, true},
    Control{"LabelPlanFec2", "Draw3D4", kIdLabelPlanFec2, Kind::kLabel, {9, 226, 120, 23}, "-",
            kArial16pxBold, kMaroon, -1, 0, true},
    Control{"ComboBoxPlantilla", "Draw3D4", kIdComboBoxPlantilla, Kind::kComboHidden,
            {150, 254, 81, 21}, "", kSansSerif11pxBold, kYellow, 1, 0},
    Control{"BitBtnContinuar", "Draw3D4", kIdBitBtnContinuar, Kind::kOkButton, {255, 253, 89, 25},
            "Continuar", kSansSerif11pxBold, kWindowText, 0, kHelp, false, true},
};

// Unnamed fields follow Form's order: name, caption, bounds, outer_size, centred, font, colour,
// help_context, panels, controls; so 632 by 266 is a client size and the form is centred.
constexpr Form kMainWindow{"MForm",
                           "Exportar e importar datos entre Tavoleno y Sauce ",
                           {0, 0, 632, 266},
                           false,
                           true,
                           kSansSerif8,
                           kButtonFace,
                           kHelp,
                           kMainPanels,
                           kMainControls};

// Placed at 424, 285 and not centred, with 378 by 315 as its outer size.
constexpr Form kFrameDialog{"Plantillas",
                            "Planillas, Marcos o Jornadas Horarias",
                            {424, 285, 378, 315},
                            true,
                            false,
                            kSansSerif11px,
                            kButtonFace,
                            0,
                            kDialogPanels,
                            kDialogControls};

}  // namespace

const Form& MainWindow() { return kMainWindow; }
const Form& FrameDialog() { return kFrameDialog; }

// Returns the first control whose whole name equals `name`; each name appears once in these
// tables.
const Control* FindControl(const Form& form, std::string_view name) {
  for (const Control& c : form.controls) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

const Panel* FindPanel(const Form& form, std::string_view name) {
  for (const Panel& p : form.panels) {
    if (name == p.name) return &p;
  }
  return nullptr;
}

// Keeps the lowest non-negative tab index; the strict < keeps the earlier control on a tie, and a
// form whose controls all have -1 gives null. For the dialog the pass ends on BitBtnContinuar (0).
const Control* FirstInTabOrder(const Form& form) {
  const Control* first = nullptr;
  for (const Control& c : form.controls) {
    if (c.tab_index >= 0 && (!first || c.tab_index < first->tab_index)) first = &c;
  }
  return first;
}

}  // namespace tvs::layout
