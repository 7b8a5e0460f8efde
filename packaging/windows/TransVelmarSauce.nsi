; The Windows installer of TransVelmarSauce, in Spanish (makensis 3, MUI2).
;
; Built by scripts/package-windows, which passes:
;   -DVERSION=1.2.3        the project's version (CMakeLists.txt)
;   -DSTAGE=<folder>       the folder holding the four files to install
;   -DOUTFILE=<file>       the installer to write
;   -DLICENCIA=<file>      optional: the licence text, shown on its own page
;
; It installs for the current user only and never asks for administrator
; rights: the default folder is %LOCALAPPDATA%\Programs\TransVelmarSauce, which
; the user can write, as the window program must (it writes Tavoleno.ini beside
; itself for Tavoleno to read). Any folder the user can write will do.
;
; Silent use, for whoever sets up many machines:
;   TransVelmarSauce-<v>-setup.exe /S [/D=C:\Otra carpeta\TVS]
;   Desinstalar.exe /S [/BORRAR_INI] [_?=<carpeta de instalación>]
; /D= comes last and unquoted, even with blanks in the folder's name. The
; uninstaller asks before it removes Tavoleno.ini; when silent it keeps the file
; unless /BORRAR_INI is given.
;
; An NSIS uninstaller started without _?= copies itself to the temporary folder,
; starts the copy and ends at once with status 0. With _?=<folder> (last and
; unquoted, as /D=) it runs where it is started, returns when it has finished,
; and its status is the uninstall's. Run so from the program's folder it
; cannot remove its own file (the next install replaces it); a copy of it run
; from elsewhere with _?=<folder> removes everything.
;
; Exit statuses (both programs): 0 done; 1 cancelled by the user; 2 a file
; could not be written or removed; 3 TransVelmarSauce.exe or transvelmar.exe of
; the folder was running and the user (or a silent run) did not wait for it.
; A failed install adds no uninstall entry and no shortcut; a failed uninstall
; keeps them, so that it can be run again.
;
; The working folder C:\VTEMP (with C:\VTEMP\sauce) is created when missing and
; is never emptied or removed: it holds Tavoleno's tables. Folders the installer
; created above the program's folder (C:\Horarios in C:\Horarios\TVS when
; neither existed) are noted in the registry and removed by the uninstaller
; when they are left empty; folders that were there before are never removed.

; A 64-bit installer for 64-bit programs (it also runs under a 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user
; A file that cannot be written asks Retry/Cancel (no Ignore); a silent
; install cancels.
AllowSkipFiles off

!ifndef VERSION
  !error "Falta -DVERSION=x.y.z"
!endif
!ifndef STAGE
  !error "Falta -DSTAGE=<carpeta con los archivos que se instalan>"
!endif
!ifndef OUTFILE
  !define OUTFILE "TransVelmarSauce-${VERSION}-setup.exe"
!endif

!define PRODUCT "TransVelmarSauce"
!define UNINSTALLER "Desinstalar.exe"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define PRODUCT_KEY "Software\${PRODUCT}"
!define STARTMENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
!define VTEMP "C:\VTEMP"

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
; A new version goes into the folder of the previous one.
InstallDirRegKey HKCU "${PRODUCT_KEY}" "InstallDir"
ShowInstDetails show
ShowUninstDetails show

BrandingText "${PRODUCT} ${VERSION}"

!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TITLE_3LINES
!define MUI_FINISHPAGE_TITLE_3LINES
; The program's own icon (src/win32, drawn by make_icon.py) on both; makensis
; reads paths from the script's own folder.
!define MUI_ICON "../../src/win32/TransVelmarSauce.ico"
!define MUI_UNICON "../../src/win32/TransVelmarSauce.ico"

; --- Installer pages ---------------------------------------------------------

!insertmacro MUI_PAGE_WELCOME

; The licence page. The project has no licence text yet; once it has one,
; scripts/package-windows passes its path as -DLICENCIA and the page appears
; here, before the folder is chosen:
;   !insertmacro MUI_PAGE_LICENSE "${LICENCIA}"
!ifdef LICENCIA
  !insertmacro MUI_PAGE_LICENSE "${LICENCIA}"
!endif

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_TEXT "${PRODUCT} ${VERSION} se ha instalado en la carpeta:$\r$\n$\r$\n$INSTDIR$\r$\n$\r$\nPulse Terminar para cerrar este asistente."
!define MUI_FINISHPAGE_RUN "$INSTDIR\TransVelmarSauce.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\LEAME.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!insertmacro MUI_PAGE_FINISH

; --- Uninstaller pages -------------------------------------------------------

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Spanish"

; --- Version information of the installer itself -----------------------------

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_SPANISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "FileDescription" "Instalador de ${PRODUCT} ${VERSION}"
VIAddVersionKey /LANG=${LANG_SPANISH} "LegalCopyright" "Equipo de ${PRODUCT}"

; --- Checks shared by the installer and the uninstaller ----------------------

; Waits until neither program of $INSTDIR is running: a running program's file
; cannot be opened for writing. Asks Retry/Cancel; a silent run, or Cancel,
; ends with status 3 and changes nothing.
!macro CHECK_NOT_RUNNING UN
; $R9: the program's file name.
Function ${UN}CheckProgramClosed
  check_again:
  ${If} ${FileExists} "$INSTDIR\$R9"
    ClearErrors
    FileOpen $R8 "$INSTDIR\$R9" a
    ${If} ${Errors}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "$R9 está abierto ($INSTDIR\$R9).$\r$\n$\r$\nCiérrelo y pulse Reintentar, o pulse Cancelar para dejarlo todo como está." \
        /SD IDCANCEL IDRETRY check_again
      SetErrorLevel 3
      Abort "$R9 está abierto: no se ha cambiado nada."
    ${EndIf}
    FileClose $R8
  ${EndIf}
FunctionEnd

Function ${UN}CheckNotRunning
  StrCpy $R9 "TransVelmarSauce.exe"
  Call ${UN}CheckProgramClosed
  StrCpy $R9 "transvelmar.exe"
  Call ${UN}CheckProgramClosed
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

; Ends a run that could not write or remove the file $R9: a message, status 2.
!macro FILE_FAILED UN VERB
Function ${UN}FileFailed
  MessageBox MB_OK|MB_ICONSTOP \
    "No se pudo ${VERB} $R9.$\r$\n$\r$\nCompruebe que la carpeta existe, que puede escribir en ella y que queda espacio en el disco." \
    /SD IDOK
  SetErrorLevel 2
  Abort "No se pudo ${VERB} $R9."
FunctionEnd
!macroend
!insertmacro FILE_FAILED "" "escribir"
!insertmacro FILE_FAILED "un." "borrar"

; Installs one file of the staging folder into $INSTDIR and checks it is there.
!macro INSTALL_FILE NAME
  ClearErrors
  File "${STAGE}\${NAME}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\${NAME}"
    StrCpy $R9 "$INSTDIR\${NAME}"
    Call FileFailed
  ${EndIf}
!macroend

; $R0: the outermost folder of $INSTDIR ($INSTDIR included) that does not
; exist yet; "" when $INSTDIR exists.
Function FindMissingFolder
  StrCpy $R0 ""
  StrCpy $R1 "$INSTDIR"
  ${DoUntil} ${FileExists} "$R1\*.*"
    StrCpy $R0 "$R1"
    ${GetParent} "$R1" $R2
    ${If} $R2 == ""
    ${OrIf} $R2 == $R1
      ${ExitDo}
    ${EndIf}
    StrCpy $R1 "$R2"
  ${Loop}
FunctionEnd

; --- Installing --------------------------------------------------------------

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current

  Call CheckNotRunning

  ; The folders this install creates: the outermost one is noted, so that the
  ; uninstaller can remove them when empty. A reinstall into the folder of the
  ; previous install keeps the previous note.
  Call FindMissingFolder
  ReadRegStr $R3 HKCU "${PRODUCT_KEY}" "InstallDir"
  ReadRegStr $R4 HKCU "${PRODUCT_KEY}" "CreatedFolder"
  ${If} $R0 != ""
    StrCpy $R4 "$R0"
  ${ElseIf} $R3 != $INSTDIR
    StrCpy $R4 ""
  ${EndIf}

  ClearErrors
  SetOutPath "$INSTDIR"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R9 "la carpeta $INSTDIR"
    Call FileFailed
  ${EndIf}
  !insertmacro INSTALL_FILE "TransVelmarSauce.exe"
  !insertmacro INSTALL_FILE "transvelmar.exe"
  !insertmacro INSTALL_FILE "SAUCE.chm"
  !insertmacro INSTALL_FILE "LEAME.txt"
  ClearErrors
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"
  ${If} ${Errors}
  ${OrIfNot} ${FileExists} "$INSTDIR\${UNINSTALLER}"
    StrCpy $R9 "$INSTDIR\${UNINSTALLER}"
    Call FileFailed
  ${EndIf}

  ; The working folder: created when missing, its contents left alone.
  CreateDirectory "${VTEMP}\sauce"
  ${IfNot} ${FileExists} "${VTEMP}\sauce\*.*"
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "No se pudo crear la carpeta de trabajo ${VTEMP}\sauce.$\r$\nCréela a mano antes de usar ${PRODUCT} con Tavoleno." \
      /SD IDOK
  ${EndIf}

  CreateDirectory "${STARTMENU_FOLDER}"
  CreateShortcut "${STARTMENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\TransVelmarSauce.exe" \
    "" "$INSTDIR\TransVelmarSauce.exe" 0 SW_SHOWNORMAL "" "Convertir datos entre Sauce y Tavoleno"
  CreateShortcut "${STARTMENU_FOLDER}\Ayuda de ${PRODUCT}.lnk" "$INSTDIR\SAUCE.chm"
  CreateShortcut "${STARTMENU_FOLDER}\Desinstalar ${PRODUCT}.lnk" "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKCU "${PRODUCT_KEY}" "InstallDir" "$INSTDIR"
  WriteRegStr HKCU "${PRODUCT_KEY}" "CreatedFolder" "$R4"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Equipo de ${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\TransVelmarSauce.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; --- Uninstalling ------------------------------------------------------------
;
; Removes the files this installer put in place, by name, and the folder only
; when nothing else is left in it: no wildcard and no recursive removal, so
; whatever else the user keeps there survives, and the working folder is never
; touched. A program file that cannot be removed stops the uninstall before
; the shortcuts and the uninstall entry go.

Section "Uninstall"
  SetShellVarContext current

  Call un.CheckNotRunning

  ${ForEach} $R8 0 3 + 1
    ${Select} $R8
      ${Case} 0
        StrCpy $R9 "$INSTDIR\TransVelmarSauce.exe"
      ${Case} 1
        StrCpy $R9 "$INSTDIR\transvelmar.exe"
      ${Case} 2
        StrCpy $R9 "$INSTDIR\SAUCE.chm"
      ${Case} 3
        StrCpy $R9 "$INSTDIR\LEAME.txt"
    ${EndSelect}
    Delete "$R9"
    ${If} ${FileExists} "$R9"
      Call un.FileFailed
    ${EndIf}
  ${Next}

  ${If} ${FileExists} "$INSTDIR\Tavoleno.ini"
    ${un.GetParameters} $R0
    ClearErrors
    ${un.GetOptions} $R0 "/BORRAR_INI" $R1
    ${IfNot} ${Errors}
      Delete "$INSTDIR\Tavoleno.ini"
    ${Else}
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
        "¿Borrar también $INSTDIR\Tavoleno.ini?$\r$\n$\r$\n\
Guarda el resultado de la última transformación para Tavoleno." \
        /SD IDNO IDNO keep_ini
      Delete "$INSTDIR\Tavoleno.ini"
      keep_ini:
    ${EndIf}
  ${EndIf}

  ; Started from the folder with _?=, this program cannot remove its own
  ; file (nor, then, the folder): the next install replaces it.
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  ; The empty folders the installer created above the program's folder.
  ReadRegStr $R4 HKCU "${PRODUCT_KEY}" "CreatedFolder"
  StrLen $R5 "$R4"
  StrCpy $R6 "$INSTDIR" $R5
  StrCpy $R7 "$INSTDIR" 1 $R5
  ${If} $R4 != ""
  ${AndIf} $R6 == $R4
  ${AndIf} $R7 == "\"
  ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
    StrCpy $R1 "$INSTDIR"
    ${Do}
      ${un.GetParent} "$R1" $R1
      ${If} $R1 == ""
        ${ExitDo}
      ${EndIf}
      RMDir "$R1"
      ${If} ${FileExists} "$R1\*.*"
      ${OrIf} $R1 == $R4
        ${ExitDo}
      ${EndIf}
    ${Loop}
  ${EndIf}

  Delete "${STARTMENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${STARTMENU_FOLDER}\Ayuda de ${PRODUCT}.lnk"
  Delete "${STARTMENU_FOLDER}\Desinstalar ${PRODUCT}.lnk"
  RMDir "${STARTMENU_FOLDER}"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; While the folder stays (Tavoleno.ini or files of the user's), the next
  ; install goes there by default and keeps the note of the folders created.
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    DeleteRegKey HKCU "${PRODUCT_KEY}"
  ${EndIf}
SectionEnd
