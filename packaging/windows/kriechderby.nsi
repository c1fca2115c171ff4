; The game's installer for Windows, made by makensis (Debian's nsis) from the
; game's folder; packaging/windows/release.py hands in the file lists and
; cmake/windows/Release.cmake the values below:
;   VERSION, GAME_FILES, OUTFILE, ICON, LICENCE, PUBLISHER, DESCRIPTION
; It installs for the player alone, into their own programs folder, with no
; administrator rights, so that nothing of it reaches another account.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include MUI2.nsh
!include "${GAME_FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kriechderby"

Name "Kriechderby"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kriechderby"
; A second install goes where the first one went, as an upgrade.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kriechderby ${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\kriechderby.exe"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "Kriechderby"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Kriechderby ${VERSION} installieren"
VIAddVersionKey /LANG=${LANG_GERMAN} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "${COPYRIGHT}"

Section
    SetShellVarContext current
    ; What an earlier version installed goes first, by that version's own
    ; uninstaller, run in place: a file this version no longer ships must not
    ; stay behind where no uninstaller knows it.
    IfFileExists "$INSTDIR\uninstall.exe" 0 +2
        ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'

    !insertmacro InstallGameFiles
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Kriechderby.lnk" "$INSTDIR\kriechderby.exe" "" "$INSTDIR\kriechderby.exe" 0

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kriechderby"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Comments" "${DESCRIPTION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kriechderby.exe,0"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" ${GAME_SIZE_KB}
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section Uninstall
    SetShellVarContext current
    Delete "$SMPROGRAMS\Kriechderby.lnk"
    !insertmacro RemoveGameFiles
    Delete "$INSTDIR\uninstall.exe"
    ; Only what is empty goes: a folder the player chose may hold more.
    RMDir "$INSTDIR"
    ; On a fresh account the user's programs folder is made by the first
    ; program installed there, and Windows makes it again whenever one asks
    ; for it: empty, it serves no one.
    RMDir "$LOCALAPPDATA\Programs"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; The uninstaller runs from a copy of itself in a temporary folder, so
    ; that it can remove the original; the copy goes when Windows next
    ; starts. NSIS asks for the folder before the copy in it, which leaves
    ; the folder behind, so it is asked for here in the order that works.
    ; Not when run in place (an upgrade runs the old one so): that folder is
    ; the game's.
    StrCmp "$EXEDIR" "$INSTDIR" +3
        Delete /REBOOTOK "$EXEPATH"
        RMDir /REBOOTOK "$EXEDIR"
SectionEnd
