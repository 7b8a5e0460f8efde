// The system's dialogs as the program shows them: the message box captioned
// with the application's title whose one button reads "Aceptar" whatever the
// language of Windows, the file-open dialog OpenDialogXML, and the HTML Help
// viewer.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace tvs::win32 {

// The plain message box (or, with `error`, the error box): caption
// "TransVelmarSauce", one button "Aceptar". Returns when it is dismissed.
void ShowMessageBox(HWND owner, const std::wstring& text, bool error);

// The question box: caption "TransVelmarSauce", the question icon, the
// buttons "Sí" (the default) and "No" whatever the language of Windows. True
// for "Sí".
bool AskYesNoBox(HWND owner, const std::wstring& text);

// OpenDialogXML: title "Archivo XML", one filter "*.xml", default extension
// "xml", opening in `initial_folder` (the system's choice when ""); a typed
// name of a file that does not exist is accepted. The full path confirmed, or
// nothing when cancelled.
std::optional<std::wstring> ChooseXmlFile(HWND owner, const std::wstring& initial_folder);

// The compiled help: HtmlHelpW of hhctrl.ocx, loaded on first use. False when
// the viewer is missing (the caller reports it).
bool ShowHelpContents(HWND owner, const std::wstring& chm_path);
bool ShowHelpContext(HWND owner, const std::wstring& chm_path, int context);

}  // namespace tvs::win32
