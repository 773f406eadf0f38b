; The suite's installer: the four programs, eseq.exe and README.txt under
; Program Files, Start-menu shortcuts for the programs, an uninstaller and
; its entry in Add or Remove Programs. install/CMakeLists.txt runs makensis
; with these defined:
;   PRODUCT_NAME, VERSION (x.y.z), COPYRIGHT  from the top CMakeLists.txt
;   STAGE    the folder holding the files to install (the portable archive's)
;   OUTFILE  the setup program to write

Unicode true
; The programs are 64-bit, and so is the installer: it then sees the real
; Program Files and registry, and runs under a 64-bit-only Wine.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\eseq-suite"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT_NAME}"

Name "${PRODUCT_NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT_NAME}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT_NAME} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${COPYRIGHT}"

!include "MUI2.nsh"
!include "FileFunc.nsh"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Every installed file, once: the install puts them in place and the
; uninstall removes exactly these, so files a user added stay.
!macro SUITE_FILES ACTION
  !insertmacro ${ACTION} "Decodora.exe"
  !insertmacro ${ACTION} "Encodora.exe"
  !insertmacro ${ACTION} "Flopdex.exe"
  !insertmacro ${ACTION} "Dynatune.exe"
  !insertmacro ${ACTION} "eseq.exe"
  !insertmacro ${ACTION} "README.txt"
!macroend

; The programs that get a Start-menu shortcut, with its comment.
!macro SUITE_SHORTCUTS ACTION
  !insertmacro ${ACTION} "Decodora" "Turns an E-SEQ song into a MIDI file"
  !insertmacro ${ACTION} "Encodora" "Turns MIDI files into E-SEQ songs"
  !insertmacro ${ACTION} "Flopdex" "Keeps a song disk's play list and files"
  !insertmacro ${ACTION} "Dynatune" "Shows and remaps a song's note velocities"
!macroend

!macro INSTALL_FILE NAME
  File "${STAGE}/${NAME}"
!macroend
!macro REMOVE_FILE NAME
  Delete "$INSTDIR\${NAME}"
!macroend
!macro MAKE_SHORTCUT PROGRAM COMMENT
  CreateShortcut "${MENU_FOLDER}\${PROGRAM}.lnk" "$INSTDIR\${PROGRAM}.exe" "" \
    "$INSTDIR\${PROGRAM}.exe" 0 SW_SHOWNORMAL "" "${COMMENT}"
!macroend
!macro REMOVE_SHORTCUT PROGRAM COMMENT
  Delete "${MENU_FOLDER}\${PROGRAM}.lnk"
!macroend

Section "Install"
  ; Shortcuts for every user of the machine, like the programs themselves.
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  !insertmacro SUITE_FILES INSTALL_FILE
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateDirectory "${MENU_FOLDER}"
  !insertmacro SUITE_SHORTCUTS MAKE_SHORTCUT

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Flopdex.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  !insertmacro SUITE_FILES REMOVE_FILE
  Delete "$INSTDIR\Uninstall.exe"
  ; Not recursive: a folder still holding files of the user's stays.
  RMDir "$INSTDIR"

  !insertmacro SUITE_SHORTCUTS REMOVE_SHORTCUT
  RMDir "${MENU_FOLDER}"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
