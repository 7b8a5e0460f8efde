// Both Qt forms against the layout table (form/layout.h) the Win32 forms are
// checked against too: every panel and control with its parent, bounds, kind,
// text, font, colour and help context, and the tab order.
#include "form/layout.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "app/qt_main_window.h"
#include "app/qt_plantillas_dialog.h"
#include "app/gradient_panel.h"
#include "app_test_helpers.h"

namespace tvs {
namespace {

// Turns a table bound into a QRect from left, top, width and height, so {8, 16, 100, 20} becomes a
// rect at (8,16) whose right edge is 107.
QRect Rect(const layout::Bounds& b) { return QRect(b.left, b.top, b.width, b.height); }

// Builds an opaque QColor from the table's explicit RGB triple only; the colour's system field is
// not read here, so each caller decides when the triple applies.
QColor Rgb(const layout::Colour& c) { return QColor(c.rgb.red, c.rgb.green, c.rgb.blue); }

// The table's points flag picks which Qt size is compared: a font set in pixels reports
// pointSize() as -1 and one set in points reports pixelSize() as -1, so comparing the other one
// would always fail.
void ExpectFont(const QFont& font, const layout::Font& want) {
  EXPECT_EQ(font.family(), QString::fromLatin1(want.family));
  if (want.points) {
    EXPECT_EQ(font.pointSize(), want.size);
  } else {
    EXPECT_EQ(font.pixelSize(), want.size);
  }
  EXPECT_EQ(font.bold(), want.bold);
  EXPECT_EQ(font.italic(), want.italic);
  EXPECT_EQ(font.underline(), want.underline);
}

// A context of 0 means the widget must carry no helpContext property at all, so even an explicit
// property of 0 fails; any other context is compared after converting the property to int.
void ExpectHelpContext(const QWidget* w, int context) {
  const QVariant value = w->property("helpContext");
  if (context == 0) {
    EXPECT_FALSE(value.isValid()) << "a help context of its own";
  } else {
    EXPECT_EQ(value.toInt(), context);
  }
}

// Icons are compared by the 16×16 image they draw, so two icons with the same glyph match even
// when they are different objects.
QImage Glyph(const QIcon& icon) { return icon.pixmap(16, 16).toImage(); }

// Finds the control by name anywhere under the window, checks it against the table's parent panel,
// bounds, font and help context, then runs the checks for its kind; a failed ASSERT returns only
// from this helper, so the caller goes on with the next control.
void ExpectControl(QWidget* window, const layout::Control& c) {
  auto* w = window->findChild<QWidget*>(QString::fromLatin1(c.name));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(w->parentWidget(), nullptr);
  // The parent is compared by object name, so the named panel has to be the control's immediate
  // parent; a deeper nesting fails even if that panel is an ancestor.
  EXPECT_EQ(w->parentWidget()->objectName(), QString::fromLatin1(c.panel));
  // geometry() is relative to the parent, so the table's bounds are panel coordinates, not window
  // coordinates.
  EXPECT_EQ(w->geometry(), Rect(c.bounds));
  ExpectFont(w->font(), c.font);
  ExpectHelpContext(w, c.help_context);
  const QString text = QString::fromUtf8(c.text);
  QStyle* style = window->style();
  switch (c.kind) {
    case layout::Kind::kLabel: {
      auto* label = qobject_cast<QLabel*>(w);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->text(), text);
      EXPECT_EQ(label->wordWrap(), c.word_wrap);
      // A label whose table colour is the system window-text colour must show what the application
      // palette gives a QLabel; only other labels are held to the table's RGB triple.
      const QColor want = c.colour.system == layout::SystemColour::kWindowText
                              ? QApplication::palette(label).color(QPalette::WindowText)
                              : Rgb(c.colour);
      EXPECT_EQ(label->palette().color(QPalette::WindowText), want);
      break;
    }
    case layout::Kind::kOkButton:
    case layout::Kind::kCloseButton:
    case layout::Kind::kPlainButton: {
      auto* button = qobject_cast<QPushButton*>(w);
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->text(), text);
      EXPECT_EQ(button->isDefault(), c.default_button);
      // Plain buttons must carry no icon; OK and Close buttons must draw the style's stock OK or
      // Close glyph, compared as rendered images.
      if (c.kind == layout::Kind::kPlainButton) {
        EXPECT_TRUE(button->icon().isNull());
      } else {
        const auto glyph = c.kind == layout::Kind::kOkButton ? QStyle::SP_DialogOkButton
                                                             : QStyle::SP_DialogCloseButton;
        EXPECT_EQ(Glyph(button->icon()), Glyph(style->standardIcon(glyph)));
      }
      break;
    }
    case layout::Kind::kListExtended:
    case layout::Kind::kListSingle: {
      auto* list = qobject_cast<QListWidget*>(w);
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->selectionMode(), c.kind == layout::Kind::kListExtended
                                           ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::SingleSelection);
      break;
    }
    // For hidden combo boxes only the hidden state and the base (field) colour are checked; their
    // text and font size play no further part.
    case layout::Kind::kComboHidden: {
      auto* combo = qobject_cast<QComboBox*>(w);
      ASSERT_NE(combo, nullptr);
      EXPECT_TRUE(combo->isHidden());
      EXPECT_EQ(combo->palette().color(QPalette::Base), Rgb(c.colour));
      break;
    }
  }
}

// The controls of `window` that take the focus, in the order of its focus
// chain from its first control.
QStringList FocusChain(QWidget* window) {
  QStringList chain;
  QWidget* w = window;
  // The walk stops after 100 steps so that a focus chain that never comes back to the window still
  // ends; getting back to the window means the whole ring has been seen.
  for (int i = 0; i < 100; ++i) {
    w = w->nextInFocusChain();
    if (w == window) break;
    // Widgets of another window, widgets without Tab focus and unnamed ones are all passed over,
    // so inner children of composite controls do not show up in the list.
    if (w->window() == window && (w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty())
      chain << w->objectName();
  }
  return chain;
}

// For each form, the window, its panels and its controls are compared with the table, and then the
// focus chain is compared with the controls that have a tab index, sorted by that index.
TEST(FormLayoutTest, BothQtFormsAsTheTableLaysThemOut) {
  struct FormCase {
    const layout::Form& form;
    std::function<std::unique_ptr<QWidget>()> make;
  };
  // Each case pairs a table form with a factory that builds the matching Qt window; the frame
  // dialog gets no parent and a document path that does not exist.
  const FormCase cases[] = {
      {layout::MainWindow(), [] { return std::make_unique<QtMainWindow>(QStringList{}); }},
      {layout::FrameDialog(),
       [] { return std::make_unique<QtPlantillasDialog>(nullptr, "/no/existe.xml"); }},
  };
  for (const FormCase& f : cases) {
    SCOPED_TRACE(f.form.name);
    const std::unique_ptr<QWidget> window = f.make();
    EXPECT_EQ(window->objectName(), QString::fromLatin1(f.form.name));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8(f.form.caption));
    ExpectFont(window->font(), f.form.font);
    ExpectHelpContext(window.get(), f.form.help_context);
    // When the table gives the outer frame, its bounds are compared with the dialog's static
    // FormBounds, position included; otherwise only the window's width and height are compared.
    if (f.form.outer_size) {
      EXPECT_EQ(QtPlantillasDialog::FormBounds(), Rect(f.form.bounds));
    } else {
      EXPECT_EQ(window->size(), QSize(f.form.bounds.width, f.form.bounds.height));
    }

    for (const layout::Panel& p : f.form.panels) {
      SCOPED_TRACE(p.name);
      // Panels are looked up as TDraw3D by name and must be direct children of the window, with
      // the table's bounds and three gradient colours.
      auto* panel = window->findChild<TDraw3D*>(QString::fromLatin1(p.name));
      ASSERT_NE(panel, nullptr);
      EXPECT_EQ(panel->parentWidget(), window.get());
      EXPECT_EQ(panel->geometry(), Rect(p.bounds));
      EXPECT_EQ(panel->StartColor(), Rgb(p.start));
      EXPECT_EQ(panel->MiddleColor(), Rgb(p.middle));
      EXPECT_EQ(panel->EndColor(), Rgb(p.end));
      ExpectHelpContext(panel, p.help_context);
    }

    std::vector<const layout::Control*> tab_order;
    for (const layout::Control& c : f.form.controls) {
      SCOPED_TRACE(c.name);
      ExpectControl(window.get(), c);
      // A negative tab index keeps a control out of the tab order; the rest are sorted, so indices
      // 2, 0 and 1 give the controls in the order 0, 1, 2.
      if (c.tab_index >= 0) tab_order.push_back(&c);
    }
    std::sort(tab_order.begin(), tab_order.end(),
              [](const auto* a, const auto* b) { return a->tab_index < b->tab_index; });
    QStringList want;
    for (const layout::Control* c : tab_order) want << QString::fromLatin1(c->name);
    // The focus chain has to list exactly these names in this order, with no extra tab stops.
    EXPECT_EQ(FocusChain(window.get()), want);
  }
}

}  // namespace
}  // namespace tvs
