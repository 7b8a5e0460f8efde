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
;   Desinstalar.exe /S [/BORRAR_INI]
; /D= comes last and unquoted, even with blanks in the folder's name. The
; uninstaller asks before it removes Tavoleno.ini; when silent it keeps the file
; unless /BORRAR_INI is given.
;
; The working folder C:\VTEMP (with C:\VTEMP\sauce) is created when missing and
; is never emptied or removed: it holds Tavoleno's tables.

; A 64-bit installer for 64-bit programs (it also runs under a 64-bit-only Wine).
Target amd64-unicode
ManifestDPIAware true
SetCompressor /SOLID lzma
RequestExecutionLevel user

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
!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"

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

; --- Installing --------------------------------------------------------------

Section "${PRODUCT}" SecProgram
  SectionIn RO
  SetShellVarContext current

  SetOutPath "$INSTDIR"
  File "${STAGE}\TransVelmarSauce.exe"
  File "${STAGE}\transvelmar.exe"
  File "${STAGE}\SAUCE.chm"
  File "${STAGE}\LEAME.txt"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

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
; touched.

Section "Uninstall"
  SetShellVarContext current

  Delete "$INSTDIR\TransVelmarSauce.exe"
  Delete "$INSTDIR\transvelmar.exe"
  Delete "$INSTDIR\SAUCE.chm"
  Delete "$INSTDIR\LEAME.txt"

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

  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"

  Delete "${STARTMENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${STARTMENU_FOLDER}\Ayuda de ${PRODUCT}.lnk"
  Delete "${STARTMENU_FOLDER}\Desinstalar ${PRODUCT}.lnk"
  RMDir "${STARTMENU_FOLDER}"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${PRODUCT_KEY}"
SectionEnd
