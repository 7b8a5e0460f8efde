// The export run on arbitrary XML bytes, into a scratch working folder that
// holds the tables of the example document before every run. A document the
// run refuses must leave that folder byte for byte as it was, with a message;
// one it accepts must leave exactly the eight tables, each readable, with the
// row counts the run reported, and nothing else (no staging file, no
// journal) but the folder's lock file, which stays, empty, between runs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "export/export_run.h"
#include "export/sauce_lists.h"
#include "fuzz_support.h"
#include "formats/dbf.h"
#include "platform/error.h"
#include "export/sauce_document.h"
#include "working/copies.h"
#include "working/working_set.h"
#include "working/working_tables.h"

using tvs::fuzz::Broken;

namespace {

// The time-frame dialog with its first frame selected: the frame's code as
// the dialog hands it back, 10 characters.
class FirstFrameChooser : public tvs::FrameChooser {
 public:
  std::string ChooseFrames(const tvs::SauceDocument& doc, const std::string&) override {
    const tvs::EntryList frames = tvs::SelectEntries(doc, "JORNADAS");
    for (size_t i = 0; i < frames.Count(); ++i) {
      const tvs::Entry frame(frames.Item(i));
      if (frame.Count() == 0) continue;
      std::string code = frame.Value(0);
      code.resize(10, ' ');
      return code;
    }
    throw tvs::Error(tvs::ErrorKind::kBadInput, "Ningún marco horario tiene código");
  }
};

struct Scratch {
  std::string folder;
  std::map<std::string, std::string> initial;  // the example's tables
};

void Restore(const Scratch& s) {
  tvs::fuzz::RemoveAll(s.folder);
  // The copies of the sets earlier inputs replaced.
  tvs::fuzz::RemoveFolder(s.folder + "/" + tvs::kCopiesFolderName);
  for (const auto& [name, bytes] : s.initial) tvs::fuzz::WriteAll(s.folder + "/" + name, bytes);
}

// The files of `after` that a finished export must not leave: everything but
// the tables it reports, the working folder's lock file (empty: the lock is
// the operating system's, not the file's content) and the record of the
// export (the copies of replaced sets are in a folder, not among the files).
std::set<std::string> Leftovers(const std::map<std::string, std::string>& after,
                                const tvs::ExportResult& result) {
  std::set<std::string> allowed{tvs::kLockFileName, tvs::kExportRecordName};
  for (const auto& [name, rows] : result.tables) allowed.insert(tvs::TableFileName(name));
  std::set<std::string> left;
  for (const auto& [name, bytes] : after) {
    if (allowed.count(name) == 0 || (name == tvs::kLockFileName && !bytes.empty())) left.insert(name);
  }
  return left;
}

std::string Listed(const std::set<std::string>& names) {
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
  return list;
}

void CheckCommitted(const Scratch& s, const tvs::ExportResult& result) {
  const auto after = tvs::fuzz::Snapshot(s.folder);
  if (result.tables.size() != tvs::WorkingTableNames().size())
    Broken("a finished export reported " + std::to_string(result.tables.size()) + " tables");
  const std::set<std::string> left = Leftovers(after, result);
  if (!left.empty()) Broken("a finished export left files of its own: " + Listed(left));
  for (const auto& [name, rows] : result.tables) {
    auto it = after.find(tvs::TableFileName(name));
    if (it == after.end()) Broken("a finished export did not write " + name);
    try {
      if (tvs::ParseDbf(it->second, name).RecordCount() != rows) Broken("row count of " + name + " differs");
    } catch (const tvs::Error& e) {
      Broken("a written table does not read back: " + std::string(e.what()));
    }
  }
}

// The leftover check must be able to fail: on the example's own export, the
// folder as it is passes, and the same folder with a staging file, a journal
// or a lock file with content in it does not.
void CheckTheLeftoverCheck(const std::map<std::string, std::string>& folder,
                           const tvs::ExportResult& result) {
  if (!Leftovers(folder, result).empty()) Broken("the example's export left " + Listed(Leftovers(folder, result)));
  const std::string table = tvs::TableFileName(result.tables.front().first);
  for (const std::string& extra :
       {table + tvs::kStagingSuffix, std::string(tvs::kJournalName), table + ".BAK"}) {
    auto spoilt = folder;
    spoilt[extra] = "x";
    if (Leftovers(spoilt, result) != std::set<std::string>{extra}) Broken("the leftover check misses " + extra);
  }
  auto spoilt = folder;
  spoilt[tvs::kLockFileName] = "x";
  if (Leftovers(spoilt, result).empty()) Broken("the leftover check misses a lock file with content");
}

Scratch& State() {
  static Scratch* state = [] {
    auto* s = new Scratch;
    s->folder = tvs::fuzz::NewScratchFolder("export");
    std::atexit([] { tvs::fuzz::RemoveFolder(State().folder); });
    FirstFrameChooser chooser;
    try {
      const tvs::ExportResult example =
          tvs::ExportRun(TVS_SOURCE_DIR "/examples/sauce-export.xml", s->folder, chooser);
      s->initial = tvs::fuzz::Snapshot(s->folder);
      CheckTheLeftoverCheck(s->initial, example);
    } catch (const tvs::Error& e) {
      Broken(std::string("the example does not export: ") + e.what());
    }
    return s;
  }();
  return *state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Scratch& s = State();
  tvs::SauceDocument doc;
  doc.LoadFromMemory(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.xml");
  if (!doc.WellFormed()) {
    if (doc.ParseError().empty()) Broken("a refused document without a reason");
    tvs::fuzz::CheckMessage(doc.ParseError().c_str());
    return 0;
  }
  FirstFrameChooser chooser;
  try {
    const tvs::ExportResult result = tvs::ExportDocument(doc, "fuzz.xml", s.folder, chooser);
    CheckCommitted(s, result);
    Restore(s);
  } catch (const tvs::Error& e) {
    tvs::fuzz::CheckMessage(e.what());
    if (tvs::fuzz::Snapshot(s.folder) != s.initial) Broken("a failed export changed the working folder");
  }
  return 0;
}
