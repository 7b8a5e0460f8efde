// What the window program sets up once for the whole application, and the two
// message boxes every window of it uses.
#pragma once

#include <QString>

class QWidget;

namespace tvs {

// Call once, right after the QApplication is constructed: sets the title
// (kApplicationTitle of form/tm_form.h: the caption of the message boxes and
// the program's name towards the desktop), the substitutes of the Windows
// fonts the windows ask for, and Spanish for Qt's own texts whatever the
// system's language (Qt's translations and the default locale). (The help file, SAUCE.chm, is found by HelpFilePath() of
// help_viewer.h.)
void SetUpApplication();

// Installs Qt's own Spanish translations (qtbase_es). False when they are not
// installed.
bool LoadQtSpanishTranslations();

// The parent to give a dialog or message box of `owner`: `owner` itself, or
// none when owner's window sits inside another program's window (hosted
// mode). Qt refuses such a window as a dialog's transient parent ("must be a
// top level window"), so those dialogs are top-level windows of their own.
QWidget* DialogParentFor(QWidget* owner);

// The plain message box: caption the application title, no icon, one button
// "Aceptar" (also taken by Enter and Escape). Returns when it is dismissed.
// `parent` goes through DialogParentFor(); a parent not on the screen yet is
// not used, and the box opens centred on the screen.
void ShowMessage(QWidget* parent, const QString& text);

// The error box shown when a run ends by a failure: as ShowMessage, with the
// error icon.
void ShowErrorMessage(QWidget* parent, const QString& text);

// The question box: as ShowMessage, with the question icon and the buttons
// "Sí" (the default, taken by Enter) and "No" (taken by Escape and by closing
// the box). True for "Sí".
bool AskYesNo(QWidget* parent, const QString& text);

}  // namespace tvs
