// The main of the widget tests, and the shared helpers of app_test_helpers.h.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include "app/application.h"
#include "app_test_helpers.h"

namespace tvs::testing {
namespace {

// A null `seen` records nothing, so a step that needs no record still drives the dialog.
void RecordFileDialog(QFileDialog* dialog, SeenFileDialog* seen) {
  if (!seen) return;
  seen->shown = true;
  seen->title = dialog->windowTitle();
  seen->name_filters = dialog->nameFilters();
  seen->default_suffix = dialog->defaultSuffix();
  seen->file_mode = dialog->fileMode();
  seen->non_native = dialog->testOption(QFileDialog::DontUseNativeDialog);
  seen->directory = dialog->directory().absolutePath();
}

// Looks up the dialog's child box by Qt's object name "buttonBox"; null when the box or that
// button is absent, which the callers report as a failure.
QPushButton* DialogButton(QFileDialog* dialog, QDialogButtonBox::StandardButton which) {
  auto* box = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
  return box ? box->button(which) : nullptr;
}

// Closes a window no step was meant for.
void Dismiss(QWidget* w) {
  // A message box is answered with its first button so its exec() returns; other dialogs are
  // rejected and plain windows closed, so a nested event loop always ends.
  if (auto* box = qobject_cast<QMessageBox*>(w); box && !box->buttons().isEmpty()) {
    box->buttons().first()->click();
  } else if (auto* dialog = qobject_cast<QDialog*>(w)) {
    dialog->reject();
  } else {
    w->close();
  }
}

}  // namespace

QString Describe(QWidget* w) {
  if (!w) return QStringLiteral("(none)");
  QString text = QString::fromLatin1(w->metaObject()->className()) + " '" + w->objectName() +
                 "' title '" + w->windowTitle() + "'";
  if (auto* box = qobject_cast<QMessageBox*>(w)) text += " text '" + box->text() + "'";
  return text;
}

// Every 10 ms the timer fires from whatever event loop is running, including the nested loop of a
// modal window's exec(), which is how steps act on a window while the test's own call is still
// blocked in it.
ModalScript::ModalScript() : timer_(new QTimer) {
  timer_->setInterval(10);
  QObject::connect(timer_, &QTimer::timeout, [this] { Poll(); });
  timer_->start();
}

// The timer is stopped first so no Poll runs during the checks; leftover steps and unexpected
// windows become non-fatal failures.
ModalScript::~ModalScript() {
  timer_->stop();
  delete timer_;
  EXPECT_EQ(StepsLeft(), 0) << "modal windows the test waited for never came up";
  EXPECT_TRUE(unexpected_.isEmpty()) << "unexpected modal windows: "
                                     << unexpected_.join(QStringLiteral("; ")).toStdString();
}

ModalScript& ModalScript::Then(std::function<void(QWidget*)> step) {
  steps_.push_back(std::move(step));
  return *this;
}

// An empty button name makes the other overload close the box through Dismiss, that is, with its
// first button.
ModalScript& ModalScript::AnswerMessageBox(SeenMessageBox* seen) { return AnswerMessageBox(seen, QString()); }

ModalScript& ModalScript::AnswerMessageBox(SeenMessageBox* seen, const QString& button) {
  return Then([seen, button](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    if (!box) {
      ADD_FAILURE() << "expected a message box, got " << Describe(w).toStdString();
      Dismiss(w);
      return;
    }
    if (seen) {
      seen->shown = true;
      seen->title = box->windowTitle();
      seen->text = box->text();
      seen->icon = box->icon();
      // True when no override cursor is active at the moment the box is seen, that is, a busy
      // cursor was released before the box came up.
      seen->cursor_restored = QApplication::overrideCursor() == nullptr;
      seen->geometry = box->frameGeometry();
      if (const QScreen* screen = box->screen()) seen->screen_area = screen->availableGeometry();
      for (QAbstractButton* b : box->buttons()) seen->buttons << b->text();
    }
    // When no button has that text, the failure is reported and the code falls through to Dismiss,
    // so the box still closes.
    if (!button.isEmpty()) {
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == button) {
          b->click();
          return;
        }
      }
      ADD_FAILURE() << "no button " << button.toStdString() << " in " << Describe(box).toStdString();
    }
    Dismiss(box);
  });
}

ModalScript& ModalScript::TypeFileName(const QString& name, SeenFileDialog* seen) {
  return Then([name, seen](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) {
      ADD_FAILURE() << "expected a file dialog, got " << Describe(w).toStdString();
      Dismiss(w);
      return;
    }
    RecordFileDialog(dialog, seen);
    // Qt's own widget dialog names its name box "fileNameEdit"; a dialog without it is rejected
    // rather than left open.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QPushButton* accept = DialogButton(dialog, QDialogButtonBox::Open);
    if (!edit || !accept) {
      ADD_FAILURE() << "file dialog without its name box or accept button";
      dialog->reject();
      return;
    }
    // Cleared first so a name the dialog prefilled does not join the typed one; keyClicks sends
    // each key, so the dialog reacts as to a user's typing.
    edit->clear();
    QTest::keyClicks(edit, name);
    if (!accept->isEnabled()) {
      ADD_FAILURE() << "accept button disabled after typing " << name.toStdString();
      dialog->reject();
      return;
    }
    accept->click();
    // A dialog that refused the name stays open; do not leave it hanging.
    if (dialog->isVisible()) {
      ADD_FAILURE() << "file dialog refused " << name.toStdString();
      dialog->reject();
    }
  });
}

ModalScript& ModalScript::CancelFileDialog(SeenFileDialog* seen) {
  return Then([seen](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    if (!dialog) {
      ADD_FAILURE() << "expected a file dialog, got " << Describe(w).toStdString();
      Dismiss(w);
      return;
    }
    RecordFileDialog(dialog, seen);
    QPushButton* cancel = DialogButton(dialog, QDialogButtonBox::Cancel);
    if (cancel) {
      cancel->click();
    } else {
      ADD_FAILURE() << "file dialog without a cancel button";
      dialog->reject();
    }
  });
}

// Each tick prunes handled windows now gone or hidden, then gives the active modal window, if new,
// to the next step or records and dismisses it.
void ModalScript::Poll() {
  // A window handled before and closed since may come up again (the same
  // file dialog serves every run).
  handled_.removeIf([](const QPointer<QWidget>& h) { return !h || !h->isVisible(); });
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  for (const QPointer<QWidget>& h : handled_) {
    if (h == modal) return;  // still closing
  }
  // Recorded before the step runs, so later ticks while it is still closing neither reuse it nor
  // count it as unexpected.
  handled_.append(modal);
  if (steps_.empty()) {
    unexpected_ << Describe(modal);
    Dismiss(modal);
    return;
  }
  // Popped before the call because a step may spin a nested event loop in which Poll runs again;
  // the next window then takes the following step.
  auto step = std::move(steps_.front());
  steps_.pop_front();
  step(modal);
}

}  // namespace tvs::testing

namespace {

// The offscreen platform warns of every window feature it lacks ("This plugin
// does not support raise()"); those say nothing about the code under test.
QtMessageHandler previous_handler = nullptr;

// Drops only warnings starting with that text; every other message goes to the handler that was
// installed before, or, when there was none, to stderr in Qt's format.
void QuietMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
  if (type == QtWarningMsg && msg.startsWith(QLatin1String("This plugin does not support"))) return;
  if (previous_handler) {
    previous_handler(type, context, msg);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, msg)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Offscreen only when the variable is unset or empty; it must be set before QApplication, which
  // picks its platform when constructed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tvs::SetUpApplication();
  // Installed after setup, keeping the previous handler so that other messages still reach it.
  previous_handler = qInstallMessageHandler(QuietMessageHandler);
  return RUN_ALL_TESTS();
}
