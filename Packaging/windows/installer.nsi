; The Windows installer of KVQ-T5 Updater (NSIS 3, Modern UI 2).
;
; Per machine: the program goes into Program Files (64-bit) for every user,
; with a Start-menu shortcut and an entry in Settings > Apps, and its
; uninstaller removes all of it again.  An upgrade stays in the installed
; folder.  Neither installs nor removes anything while the program runs from
; the folder.  With /S it asks nothing.  Its pages speak the user's Windows
; display language where it is one of the program's twelve, else English.
;
; cmake/WindowsPackages.cmake compiles it (makensis -INPUTCHARSET UTF8) with
; these defines:
;   PRODUCT_NAME PUBLISHER         as in the program's version resource
;   PROGRAM_VERSION                the program's version, four numbers
;   DISPLAY_VERSION                the version Settings > Apps shows: the
;                                  program's, with "+fw<firmware>" when the
;                                  installer carries an update file
;   PROGRAM_EXE COMMAND_LINE_EXE   the files to install: the program, the
;   README LICENSE                 command-line program, the documents
;   ICON WELCOME_PICTURE           the program's icon; the welcome and finish
;                                  pages' picture
;   UPDATE_FILE                    (optional) the checked update file
;   SIGN_COMMAND                   (optional) signs the file it is given
;   OUTFILE                        the installer to write

Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS Win10
ManifestDPIAware true

; A signed release signs the uninstaller too: NSIS writes it out at compile
; time, lets it be signed, and packs the signed one.
!ifdef SIGN_COMMAND
!uninstfinalize '"${SIGN_COMMAND}" "%1"'
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define PROGRAM_FILE "KVQUpdateProgram.exe"
!define COMMAND_LINE_FILE "kvq-t5-update.exe"
!define UPDATE_FILE_NAME "KVQ-T5_UP.upd"
!define UNINSTALLER "Uninstall.exe"
!define SHORTCUT "$SMPROGRAMS\${PRODUCT_NAME}.lnk"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\kvq-t5-updater"

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT_NAME}"
; A new version goes where the last one went (.onInit holds it there).
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

; 1 when this installs over an installation of the program.
Var Upgrading
BrandingText "${PRODUCT_NAME} ${DISPLAY_VERSION}"

VIProductVersion "${PROGRAM_VERSION}"
VIFileVersion "${PROGRAM_VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT_NAME}"
VIAddVersionKey /LANG=0 "ProductVersion" "${DISPLAY_VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT_NAME} Setup"
VIAddVersionKey /LANG=0 "FileVersion" "${PROGRAM_VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright 2026 ${PUBLISHER}"

; ---- pages --------------------------------------------------------------------
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WELCOME_PICTURE}"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipDirectoryOnUpgrade
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The program's twelve languages.  English comes first: it is the one for
; every other display language.  Of Portuguese, Brazil's: the program's
; Portuguese texts are Brazilian.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "French"
!insertmacro MUI_LANGUAGE "German"
!insertmacro MUI_LANGUAGE "Spanish"
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "Dutch"
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "PortugueseBR"
!insertmacro MUI_LANGUAGE "SimpChinese"
!insertmacro MUI_LANGUAGE "TradChinese"
!insertmacro MUI_LANGUAGE "Korean"
!insertmacro MUI_LANGUAGE "Japanese"

!include "${__FILEDIR__}/installer-texts.nsh"

; ---- language and rights ------------------------------------------------------
; NSIS takes the language whose identifier matches the user's display
; language, else the first of the same primary language: for Chinese that
; would be Simplified Chinese for Hong Kong and Macau too.  The program
; gives them the traditional script, and so does the installer.
!macro CHOOSE_CHINESE_SCRIPT
    System::Call "kernel32::GetUserDefaultUILanguage() i .r0"
    ${If} $0 = 0x0C04     ; zh-HK
    ${OrIf} $0 = 0x1404   ; zh-MO
    ${OrIf} $0 = 0x7C04   ; zh-Hant
        StrCpy $LANGUAGE ${LANG_TRADCHINESE}
    ${EndIf}
!macroend

; Program Files, the machine's Start menu and HKLM need an administrator.
; Windows asks for one (RequestExecutionLevel); where it does not, as with
; User Account Control switched off, a standard user is told so here
; rather than by a failed file copy.
!macro REQUIRE_ADMINISTRATOR message
    UserInfo::GetAccountType
    Pop $0
    ${If} $0 != "admin"
        MessageBox MB_OK|MB_ICONSTOP "${message}" /SD IDOK
        SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
        Quit
    ${EndIf}
!macroend

; ---- a program running from the folder ---------------------------------------
; Windows lets no one write the file of a running program, and the program
; lets no one write its update file while it sends it to the controller.
; Replacing or deleting the folder's files under either would leave a
; half-installed program or a half-written controller: so a file that
; cannot be opened for writing, because another program holds it, stops
; the installer and the uninstaller until the user has closed the program.
; Every program of the folder counts but the uninstaller, which may be the
; one running this.

; $R3: 1 when the file is there and another program keeps it from being
; written (ERROR_SHARING_VIOLATION, ERROR_LOCK_VIOLATION), else 0.
!macro IS_HELD_OPEN path
    System::Call 'kernel32::CreateFileW(w "${path}", i 0x40000000, i 7, p 0, i 3, i 0x80, p 0) p .R4 ?e'
    Pop $R5
    StrCpy $R3 0
    ${If} $R4 == -1
        ${If} $R5 = 32
        ${OrIf} $R5 = 33
            StrCpy $R3 1
        ${EndIf}
    ${Else}
        System::Call 'kernel32::CloseHandle(p R4)'
    ${EndIf}
!macroend

!macro DEFINE_HELD_FILE_CHECK prefix
; $R0: the name of the folder's first file that a running program holds,
; "" when none.
Function ${prefix}FindHeldFile
    StrCpy $R0 ""
    FindFirst $R1 $R2 "$INSTDIR\*.exe"
    ${DoWhile} $R2 != ""
        ${If} $R2 != "${UNINSTALLER}"
            !insertmacro IS_HELD_OPEN "$INSTDIR\$R2"
            ${If} $R3 = 1
                StrCpy $R0 $R2
                ${Break}
            ${EndIf}
        ${EndIf}
        FindNext $R1 $R2
    ${Loop}
    FindClose $R1
    ${If} $R0 == ""
        !insertmacro IS_HELD_OPEN "$INSTDIR\${UPDATE_FILE_NAME}"
        ${If} $R3 = 1
            StrCpy $R0 "${UPDATE_FILE_NAME}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Returns once nothing of the folder is held; asks the user to close the
; program meanwhile (above the program's window, which stays on top).
; Cancelled, and always when silent, the installer ends at once with
; ERROR_SHARING_VIOLATION, having changed nothing.
Function ${prefix}WaitUntilTheProgramIsClosed
    ${Do}
        Call ${prefix}FindHeldFile
        ${If} $R0 == ""
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_TOPMOST|MB_SETFOREGROUND "$(PROGRAM_IS_RUNNING)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel 32
        Quit
      retry:
    ${Loop}
FunctionEnd
!macroend
!insertmacro DEFINE_HELD_FILE_CHECK ""
!insertmacro DEFINE_HELD_FILE_CHECK "un."

Function .onInit
    !insertmacro CHOOSE_CHINESE_SCRIPT
    !insertmacro REQUIRE_ADMINISTRATOR "$(ADMINISTRATOR_NEEDED_TO_INSTALL)"
    SetShellVarContext all
    SetRegView 64
    ; An upgrade goes into the installed folder, whatever /D or the
    ; directory page would say: a copy in another folder would leave the old
    ; one behind, which Settings > Apps, pointing to the new one, could no
    ; longer remove.  Moving the installation (uninstalling the old one from
    ; here) would run an uninstaller of another version and take away an
    ; update file that the user put beside the program.
    StrCpy $Upgrading 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\${UNINSTALLER}"
        StrCpy $INSTDIR $0
        StrCpy $Upgrading 1
    ${EndIf}
FunctionEnd

Function SkipDirectoryOnUpgrade
    ${If} $Upgrading = 1
        Abort
    ${EndIf}
FunctionEnd

Function un.onInit
    !insertmacro CHOOSE_CHINESE_SCRIPT
    !insertmacro REQUIRE_ADMINISTRATOR "$(ADMINISTRATOR_NEEDED_TO_UNINSTALL)"
    SetShellVarContext all
    SetRegView 64
FunctionEnd

; ---- installation -------------------------------------------------------------
Section
    Call WaitUntilTheProgramIsClosed
    SetOutPath "$INSTDIR"
    File "/oname=${PROGRAM_FILE}" "${PROGRAM_EXE}"
    File "/oname=${COMMAND_LINE_FILE}" "${COMMAND_LINE_EXE}"
!ifdef UPDATE_FILE
    File "/oname=${UPDATE_FILE_NAME}" "${UPDATE_FILE}"
!else
    ; Over an installation whose installer brought an update file, that file
    ; goes: the program would offer the old firmware of a package no longer
    ; installed.  One that the user put there stays.
    ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "ShipsUpdateFile"
    ${If} $0 == 1
        Delete "$INSTDIR\${UPDATE_FILE_NAME}"
    ${EndIf}
!endif
    File "/oname=README.txt" "${README}"
    File "/oname=LICENSE.txt" "${LICENSE}"
    WriteUninstaller "$INSTDIR\${UNINSTALLER}"

    CreateShortcut "${SHORTCUT}" "$INSTDIR\${PROGRAM_FILE}" "" "$INSTDIR\${PROGRAM_FILE}" 0 \
        SW_SHOWNORMAL "" "$(SHORTCUT_DESCRIPTION)"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT_NAME}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${DISPLAY_VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM_FILE},0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
!ifdef UPDATE_FILE
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "ShipsUpdateFile" 1
!else
    DeleteRegValue HKLM "${UNINSTALL_KEY}" "ShipsUpdateFile"
!endif
    ; In KiB, as the installed files take it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; ---- removal ------------------------------------------------------------------
; Only what the installer put there, and an update file copied beside the
; program: the folder goes when nothing else is in it.  Not while the
; program runs; one started after that check goes at the next restart.
Section Uninstall
    Call un.WaitUntilTheProgramIsClosed
    Delete "${SHORTCUT}"
    Delete /REBOOTOK "$INSTDIR\${PROGRAM_FILE}"
    Delete /REBOOTOK "$INSTDIR\${COMMAND_LINE_FILE}"
    Delete /REBOOTOK "$INSTDIR\${UPDATE_FILE_NAME}"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir /REBOOTOK "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
