/*
 * Builds a form's Qt widgets from the layout table. CreateLayoutWidgets first sets the window's
 * name, caption, font and help context. It then creates one TDraw3D gradient panel per table
 * panel. Last it creates each control through MakeControl, which picks a maker by the control's
 * kind, on the panel it finds by object name. Panels must therefore exist before any control is
 * made. Colours pass through LayoutColour and fonts through LayoutFont, and help contexts are
 * stored as a widget property that the F1 handling reads.
 */
#include "app/layout_widgets.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/gradient_panel.h"

namespace tvs {
namespace {

QRect Rect(const layout::Bounds& b) { return QRect(b.left, b.top, b.width, b.height); }

QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

// A context of 0 sets no property, so the F1 lookup goes on to the nearest parent that has one.
void SetHelpContext(QWidget* w, int context) {
  if (context != 0) w->setProperty(kHelpContextProperty, context);
}

QWidget* MakeLabel(const layout::Control& c, QWidget* panel) {
  auto* label = new QLabel(Text(c.text), panel);
  label->setFixedSize(Rect(c.bounds).size());
  label->setWordWrap(c.word_wrap);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setAutoFillBackground(false);  // the panel's gradient shows through
  // kNone means the table gives its own RGB colour; a system colour leaves the label with the
  // palette's text colour.
  if (c.colour.system == layout::SystemColour::kNone) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, LayoutColour(c.colour));
    label->setPalette(palette);
  }  // else the palette's own text colour
  return label;
}

QWidget* MakeButton(const layout::Control& c, QWidget* panel, QStyle* style) {
  QIcon icon;
  if (c.kind == layout::Kind::kOkButton) icon = style->standardIcon(QStyle::SP_DialogOkButton);
  if (c.kind == layout::Kind::kCloseButton) icon = style->standardIcon(QStyle::SP_DialogCloseButton);
  auto* button = new QPushButton(icon, Text(c.text), panel);
  if (c.default_button) {
    button->setDefault(true);
  } else {
    button->setAutoDefault(false);  // Enter presses the default button only
  }
  return button;
}

QWidget* MakeList(const layout::Control& c, QWidget* panel) {
  auto* list = new QListWidget(panel);
  list->setSelectionMode(c.kind == layout::Kind::kListExtended
                             ? QAbstractItemView::ExtendedSelection
                             : QAbstractItemView::SingleSelection);
  return list;
}

QWidget* MakeHiddenCombo(const layout::Control& c, QWidget* panel) {
  auto* combo = new QComboBox(panel);
  QPalette palette = combo->palette();
  palette.setColor(QPalette::Base, LayoutColour(c.colour));
  palette.setColor(QPalette::Button, LayoutColour(c.colour));
  combo->setPalette(palette);
  combo->setVisible(false);
  return combo;
}

// Buttons of all three kinds share one maker, which adds a standard icon only for the OK and Close
// kinds.
QWidget* MakeControl(const layout::Control& c, QWidget* panel, QStyle* style) {
  switch (c.kind) {
    case layout::Kind::kLabel:
      return MakeLabel(c, panel);
    case layout::Kind::kOkButton:
    case layout::Kind::kCloseButton:
    case layout::Kind::kPlainButton:
      return MakeButton(c, panel, style);
    case layout::Kind::kListExtended:
    case layout::Kind::kListSingle:
      return MakeList(c, panel);
    case layout::Kind::kComboHidden:
      return MakeHiddenCombo(c, panel);
  }
  return nullptr;
}

}  // namespace

QFont LayoutFont(const layout::Font& f) {
  QFont font{QString::fromLatin1(f.family)};
  // `points` picks the unit of `size`: with points set, size 8 gives an 8 pt font; otherwise it is
  // a height of 8 pixels.
  if (f.points) {
    font.setPointSize(f.size);
  } else {
    font.setPixelSize(f.size);
  }
  font.setBold(f.bold);
  font.setItalic(f.italic);
  font.setUnderline(f.underline);
  return font;
}

QColor LayoutColour(const layout::Colour& colour) {
  const QPalette palette = QApplication::palette();
  switch (colour.system) {
    case layout::SystemColour::kWindowText:
      return palette.color(QPalette::WindowText);
    case layout::SystemColour::kButtonFace:
      return palette.color(QPalette::Button);
    case layout::SystemColour::kNone:
    // Both cases fall through to the table's RGB value, because Qt's palette has no inactive
    // caption text role.
    case layout::SystemColour::kInactiveCaptionText:
      break;
  }
  return QColor(colour.rgb.red, colour.rgb.green, colour.rgb.blue);
}

void CreateLayoutWidgets(const layout::Form& form, QWidget* window) {
  window->setObjectName(QString::fromLatin1(form.name));
  window->setWindowTitle(Text(form.caption));
  window->setFont(LayoutFont(form.font));
  SetHelpContext(window, form.help_context);

  for (const layout::Panel& p : form.panels) {
    auto* panel = new TDraw3D(window);
    panel->setObjectName(QString::fromLatin1(p.name));
    panel->setGeometry(Rect(p.bounds));
    panel->SetColors(LayoutColour(p.start), LayoutColour(p.middle), LayoutColour(p.end));
    SetHelpContext(panel, p.help_context);
  }

  // The controls that take the focus are created first, in tab order: Qt's
  // focus chain follows the order of creation.
  std::vector<const layout::Control*> controls;
  for (const layout::Control& c : form.controls) controls.push_back(&c);
  const auto tab_rank = [](const layout::Control* c) {
    // A negative tab index ranks as the largest int, so the stable sort puts those controls after
    // every focusable one and keeps their table order: indexes 2, -1, 0 sort to 0, 2, -1.
    return c->tab_index < 0 ? static_cast<int>(~0u >> 1) : c->tab_index;
  };
  std::stable_sort(controls.begin(), controls.end(),
                   [&](const layout::Control* a, const layout::Control* b) {
                     return tab_rank(a) < tab_rank(b);
                   });
  QWidget* previous_in_tab_order = nullptr;
  for (const layout::Control* c : controls) {
    // The panel is found by the object name set in the panel loop above, which is why the panels
    // are created first.
    auto* panel = window->findChild<QWidget*>(QString::fromLatin1(c->panel));
    QWidget* w = MakeControl(*c, panel, window->style());
    w->setObjectName(QString::fromLatin1(c->name));
    w->setGeometry(Rect(c->bounds));
    w->setFont(LayoutFont(c->font));
    SetHelpContext(w, c->help_context);
    // Only controls with a tab index of 0 or more join the chain, each linked after the previous
    // one in the sorted order.
    if (c->tab_index >= 0) {
      if (previous_in_tab_order) QWidget::setTabOrder(previous_in_tab_order, w);
      previous_in_tab_order = w;
    }
  }
}

}  // namespace tvs
