// What the time-frame selection dialog TPlantillas ("Planillas, Marcos o
// Jornadas Horarias") decides, apart from any window toolkit. The export run
// shows it when the document holds two or more time frames, so that the user
// picks the one or two the timetable will use.
//
// The dialog reads the document by itself: when it is activated it loads the
// file it was given and lists the frame codes of JORNADAS (ListBox2, and the
// hidden ComboBoxPlantilla whose current item is the frame shown). The frame
// clicked last (the focused item of ListBox2, whether the click selected it or
// took it out of the selection) is shown with its name, a further text and its
// intervals from INTERVALOS. Texts are used as the document gives them (not
// trimmed), in the Windows-1252 code page; the view gets them back in UTF-8.
//
// There is no cancel. Every way of closing runs the closing test (FormClose):
// fewer than one or more than two selected frames give a message and
// SeleccionValida() false; the dialog closes all the same.
//
// Elements with fewer `salida` children than the dialog reads (a frame without
// a code, a frame without name and further text, an interval with fewer than
// six items) are passed over; Sauce always writes them complete.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tvs {

class SauceDocument;

inline constexpr char kPlantillasCaption[] = "Planillas, Marcos o Jornadas Horarias";
// The messages of the closing test.
inline constexpr char kMessageTooManyFrames[] =
    "Demasiados Marcos Horarios seleccionados.\r\n"
    "Como máximo puede seleccionar 2 Marcos Horarios";
inline constexpr char kMessageNoFrame[] = "Debe al menos seleccionar 1 Marco Horario.";

// The window toolkit's side of the dialog. Texts are UTF-8.
class TPlantillasView {
 public:
  virtual ~TPlantillasView() = default;
  // Replaces the items of ListBox2 and of ComboBoxPlantilla (the same list);
  // ListBox2's selection is then empty.
  virtual void SetFrameCodes(const std::vector<std::string>& codes) = 0;
  // The current item of ComboBoxPlantilla; -1 for none.
  virtual void SetCurrentFrame(int index) = 0;
  // The captions of LabelNombre (the current frame's name), LabelPlanFec1
  // (its further text, salida 2) and LabelPlanFec2 (always "-").
  virtual void SetFrameDetails(const std::string& name, const std::string& extra_text,
                               const std::string& dash) = 0;
  // Replaces the lines of ListBox1.
  virtual void SetIntervalLines(const std::vector<std::string>& lines) = 0;
  // ListBox2's focused item (the one clicked last); -1 for none.
  virtual int FocusedFrame() const = 0;
  // The indexes of ListBox2's selected items.
  virtual std::vector<int> SelectedFrames() const = 0;
  // The plain message box, modal over the dialog.
  virtual void ShowMessage(const std::string& text) = 0;
};

class TPlantillas {
 public:
  // `archivo_xml`: the file the export run loaded (the main window's
  // ArchivoXML), as a path of the file system.
  TPlantillas(TPlantillasView& view, std::string archivo_xml);
  ~TPlantillas();
  TPlantillas(const TPlantillas&) = delete;
  TPlantillas& operator=(const TPlantillas&) = delete;

  // The dialog's events.
  void FormActivate();            // when it is shown: load and list
  void ListBox2Click();           // a click or a change of selection in ListBox2
  void ComboBoxPlantillaChange(); // show the current frame
  void FormClose();               // the closing test, whatever the way of closing

  // Set by FormClose: true with one or two frames selected.
  bool SeleccionValida() const { return seleccion_valida_; }
  // Set by FormClose: the code of each selected frame as exactly 10
  // Windows-1252 characters (blank-filled, or cut), upper item first. Filled
  // even when the selection is not valid.
  const std::string& MarcosSeleccionados() const { return marcos_seleccionados_; }

  // The frame codes listed (Windows-1252) and the current one (-1: none).
  const std::vector<std::string>& FrameCodes() const { return codes_; }
  int CurrentFrame() const { return current_; }

 private:
  TPlantillasView& view_;
  const std::string archivo_xml_;
  std::unique_ptr<SauceDocument> XMLDocPlantillas;
  std::vector<std::string> codes_;  // the items of ListBox2 and ComboBoxPlantilla
  int current_ = -1;                // ComboBoxPlantilla's current item
  std::string marcos_seleccionados_;
  bool seleccion_valida_ = false;
};

}  // namespace tvs
