// The export run: a Sauce export document in, the eight working tables out.
//
// The run loads the document (a file that is not well-formed XML, or whose
// root element is not SERVICIO, fails before any table is touched), calls the
// eight builders in their fixed order, each building its tables in memory,
// and only when all have succeeded replaces the working set in the folder:
// every table or none. A failure anywhere leaves every working table as it
// was and no staging file behind; it raises Error, whose message says what
// failed and where.
//
// The run never touches a widget: the choice of time frames, when the document
// holds two or more, is asked of a FrameChooser the caller provides (the
// window program shows the time-frame dialog, the command-line tool takes
// --marcos).
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/replacements.h"
#include "export/sauce_document.h"
#include "working/copies.h"
#include "working/notices.h"

namespace tvs {

class FrameChooser {
 public:
  virtual ~FrameChooser() = default;
  // Asked only when the document holds two or more time frames. Returns the
  // chosen frames as the time-frame dialog hands them back: the code of each
  // chosen frame as exactly 10 characters (blank-filled, or cut), in the order
  // of the frame list; one or two frames. `xml_path` names the file `doc` was
  // loaded from. May throw Error to end the run.
  virtual std::string ChooseFrames(const SauceDocument& doc, const std::string& xml_path) = 0;
};

struct ExportResult {
  // Each table written, in build order, with its number of rows.
  std::vector<std::pair<std::string, size_t>> tables;
  // The chosen frames (one code, or two codes of 10 characters each).
  std::string marcos_elegidos;
  // The document's values whose characters the tables could not hold exactly
  // (stored by best fit or as '?'), each once, in the order read.
  std::vector<ReplacedValue> replaced;
  // The copy of the set the run replaced (copias/AAAAMMDD-HHMMSS in the
  // working folder); "" when the folder held no set.
  std::string copia;
  // What the run renamed, cut, replaced or passed over, in the order met,
  // then what it blanked of Tavoleno's work (kDatoDeTavoleno).
  // The tables are written the same with or without anyone reading these.
  Notices notices;
};

// The question an export asks before it blanks Tavoleno's work: `blanked`
// is what the set it would replace holds in Tavoleno's fields and the new
// tables leave blank, field by field (CountBlankedTavolenoData). True: carry
// it over, as `conservar` does. May throw Error to end the run.
using ConservarQuestion = std::function<bool(const std::vector<BlankedField>& blanked)>;

struct ExportOptions {
  // Carry Tavoleno's work over (export/conservation.h): every entry of the
  // replaced set keeps its short code, new entries get codes none of the
  // old ones has, and the fields Tavoleno fills pass to the matched rows.
  // False: the tables are what the document alone gives.
  bool conservar = false;
  // Without `conservar`: asked once the tables are built in memory (after
  // the choice of time frames) and before anything changes, under the lock
  // the commit then holds, when the set in the folder holds values that the
  // new tables blank; not asked otherwise. A yes builds the tables again
  // from the document, with the same frames, carrying over as `conservar`
  // does, from the set the question was about.
  ConservarQuestion ask_conservar = nullptr;
};

// REQUIRES: `xml_path` names an existing file (the callers report a missing
// one themselves). Creates `working_folder` when it does not exist.
ExportResult ExportRun(const std::string& xml_path, const std::string& working_folder,
                       FrameChooser& chooser, const ExportOptions& options = {});

// The same run on a document already read (it must be well formed).
ExportResult ExportDocument(const SauceDocument& doc, const std::string& xml_path,
                            const std::string& working_folder, FrameChooser& chooser,
                            const ExportOptions& options = {});

}  // namespace tvs
