// The time-frame dialog's decisions on a view without a toolkit: what it lists
// and shows from the document, and the closing test.
#include "form/t_plantillas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fake_views_helpers.h"
#include "support/time_frame_doc.h"

namespace tvs {
namespace {

using testing::FakeTPlantillasView;
using Lines = std::vector<std::string>;

using Doc = testing::TimeFrameDoc;

// The dialog reads the items by position: the intervals here carry no names.
Doc ThreeFrames() {
  // With unnamed items the intervals are read by position, which is how the dialog reads them.
  Doc d = testing::ThreeTimeFrames();
  d.named_items = false;
  return d;
}

class TPlantillasTest : public ::testing::Test {
 protected:
  // The folder name joins the random seed and the test name, so tests do not share files.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tvs_plantillas_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Write(const Doc& doc) {
    const std::string path = (dir_ / "sauce.xml").string();
    // Written in binary so the XML bytes reach the file exactly as built.
    std::ofstream(path, std::ios::binary) << doc.Xml();
    return path;
  }

  // A dialog over `doc`, activated.
  TPlantillas& Activate(const Doc& doc) {
    // A new dialog replaces any earlier one held by the fixture.
    form_ = std::make_unique<TPlantillas>(view_, Write(doc));
    form_->FormActivate();
    return *form_;
  }

  std::filesystem::path dir_;
  FakeTPlantillasView view_;
  std::unique_ptr<TPlantillas> form_;
};

// Only the intervals whose frame code is M are shown. Each line is cut to 20 characters, so
// "3-Tercera hora-10:30" loses the end hour.
TEST_F(TPlantillasTest, ListsTheFramesAndShowsTheFirst) {
  TPlantillas& form = Activate(ThreeFrames());
  EXPECT_EQ(view_.frame_codes, (Lines{"M", "T", "N"}));
  EXPECT_EQ(view_.current, 0);
  EXPECT_EQ(view_.nombre, "Mañana");
  EXPECT_EQ(view_.fec1, "Lunes a viernes");
  EXPECT_EQ(view_.fec2, "-");
  // ORDEN-NOMBRE-INICIO-FIN, cut to 20 characters.
  EXPECT_EQ(view_.interval_lines, (Lines{"1-Primera-8:00-8:55", "3-Tercera hora-10:30"}));
  EXPECT_EQ(form.FrameCodes(), (Lines{"M", "T", "N"}));
}

// The details follow FocusedFrame even when the focused item is not selected.
TEST_F(TPlantillasTest, TheFocusedFrameIsShownSelectedOrNot) {
  TPlantillas& form = Activate(ThreeFrames());
  view_.focused = 1;
  view_.selected = {1};
  form.ListBox2Click();
  EXPECT_EQ(view_.current, 1);
  EXPECT_EQ(view_.nombre, "Tarde");
  EXPECT_EQ(view_.interval_lines, (Lines{"1-Tarde 1-15:00-15:5", "2-Recreo-16:00-16:30"}));
  // Ctrl-click takes it out of the selection: still the focused one.
  view_.selected = {};
  form.ListBox2Click();
  EXPECT_EQ(view_.nombre, "Tarde");
  view_.focused = 2;
  form.ListBox2Click();
  EXPECT_EQ(view_.nombre, "Noche");
  EXPECT_EQ(view_.fec1, "Martes");
  EXPECT_EQ(view_.interval_lines, (Lines{"1-Noche-20:00-21:00"}));
}

TEST_F(TPlantillasTest, TextsAsTheDocumentGivesThemThroughTheCodePage) {
  Doc d = ThreeFrames();
  // The frame code keeps its blanks. The name goes through Windows-1252, where Ł best-fits to L, Ж
  // becomes '?', and a tab is kept.
  d.frames[0] = {" M ", " Mañana Ł Ж ", "Lunes\ta viernes"};
  // The interval's frame code must equal the frame's exactly, blanks included, so only this
  // interval stays under frame " M ".
  d.intervals[0][5] = " M ";
  TPlantillas& form = Activate(d);
  EXPECT_EQ(view_.frame_codes[0], " M ");
  EXPECT_EQ(view_.nombre, " Mañana L ? ");  // Windows' best fit, or '?'
  EXPECT_EQ(view_.fec1, "Lunes\ta viernes");
  EXPECT_EQ(view_.interval_lines, (Lines{"1-Primera-8:00-8:55"}));
  view_.selected = {0};
  form.FormClose();
  // The selected code is padded to ten characters, with its blanks kept.
  EXPECT_EQ(form.MarcosSeleccionados(), " M        ");
}

// Frame codes compare with letter case, so "m" matches no frame. The interval list is still set
// once, empty.
TEST_F(TPlantillasTest, IntervalLinesNeedTheFrameCodeInTheSameCase) {
  Doc d = ThreeFrames();
  for (auto& i : d.intervals) i[5] = "m";
  Activate(d);
  EXPECT_EQ(view_.nombre, "Mañana");
  EXPECT_TRUE(view_.interval_lines.empty());
  EXPECT_EQ(view_.interval_sets, 1);
}

// With a single interval, SetIntervalLines is never called.
TEST_F(TPlantillasTest, IntervalListOfOneElementLeavesTheHoursAsTheyWere) {
  Doc d = ThreeFrames();
  d.intervals.resize(1);
  Activate(d);
  EXPECT_EQ(view_.interval_sets, 0);
  EXPECT_EQ(view_.nombre, "Mañana");
}

// A document with one frame lists no codes. Closing then reports that no frame is selected and
// leaves the selection invalid.
TEST_F(TPlantillasTest, SingleFrameDocumentListsNothing) {
  Doc d = ThreeFrames();
  d.frames.resize(1);
  TPlantillas& form = Activate(d);
  EXPECT_EQ(view_.frame_code_sets, 0);
  EXPECT_EQ(view_.current, -1);
  EXPECT_EQ(view_.nombre, "-");
  EXPECT_TRUE(view_.interval_lines.empty());  // no interval has an empty frame code
  form.FormClose();
  EXPECT_EQ(view_.messages, (Lines{kMessageNoFrame}));
  EXPECT_FALSE(form.SeleccionValida());
}

// An unreadable file leaves the view at its "-" placeholders and sets no codes.
TEST_F(TPlantillasTest, FileThatCannotBeReadGivesEmptyLists) {
  form_ = std::make_unique<TPlantillas>(view_, (dir_ / "no-such.xml").string());
  form_->FormActivate();
  EXPECT_EQ(view_.frame_code_sets, 0);
  EXPECT_EQ(view_.current, -1);
  EXPECT_EQ(view_.nombre, "-");
  EXPECT_EQ(view_.fec1, "-");
  EXPECT_EQ(view_.fec2, "-");
}

// A frame with no code is not listed. A frame that has only a code is listed but shows "-". The
// five-item interval is dropped, leaving M's two lines.
TEST_F(TPlantillasTest, IncompleteElementsArePassedOver) {
  Doc d = ThreeFrames();
  d.frames.insert(d.frames.begin() + 1, Lines{});              // no code: not listed
  d.frames.push_back({"X"});                                    // listed, nothing to show
  d.intervals.push_back({"103", "Corta", "9:00", "9:30", "2"}); // five items
  TPlantillas& form = Activate(d);
  EXPECT_EQ(view_.frame_codes, (Lines{"M", "T", "N", "X"}));
  EXPECT_EQ(view_.interval_lines.size(), 2u);
  view_.focused = 3;
  form.ListBox2Click();
  EXPECT_EQ(view_.nombre, "-");
  EXPECT_EQ(view_.fec1, "-");
}

// The selection is sorted ascending, and each code is cut or padded to ten characters, so
// "CODIGOLARGO12" becomes "CODIGOLARG". Three frames are refused with a message, though the codes
// are still built.
TEST_F(TPlantillasTest, ClosingTestTable) {
  struct Case {
    std::vector<int> selected;  // as the list gives them, in any order
    bool valid;
    const char* message;  // "" for none
    std::string marcos;
  };
  const Case cases[] = {
      {{}, false, kMessageNoFrame, ""},
      {{0}, true, "", "M         "},
      {{2}, true, "", "CODIGOLARG"},
      // The upper item first, whatever the order of the clicks.
      {{2, 0}, true, "", "M         CODIGOLARG"},
      {{1, 0}, true, "", "M         TARD      "},
      {{0, 1, 2}, false, kMessageTooManyFrames, "M         TARD      CODIGOLARG"},
  };
  Doc d = ThreeFrames();
  d.frames[1][0] = "TARD";
  d.frames[2][0] = "CODIGOLARGO12";
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.selected));
    // The view is reset each case, so the messages come only from that case's close.
    view_ = FakeTPlantillasView();
    TPlantillas& form = Activate(d);
    view_.selected = c.selected;
    form.FormClose();
    EXPECT_EQ(form.SeleccionValida(), c.valid);
    EXPECT_EQ(form.MarcosSeleccionados(), c.marcos);
    EXPECT_EQ(view_.messages, *c.message ? Lines{c.message} : Lines{});
  }
}

// The two lines of the message are separated by CRLF.
TEST_F(TPlantillasTest, TooManyFramesMessageHasTwoLines) {
  EXPECT_EQ(std::string(kMessageTooManyFrames),
            "Demasiados Marcos Horarios seleccionados.\r\nComo máximo puede seleccionar 2 "
            "Marcos Horarios");
}

}  // namespace
}  // namespace tvs
