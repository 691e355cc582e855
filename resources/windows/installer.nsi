; Vessik's installer, built by scripts/windows.sh with Debian's makensis:
;   makensis -DVERSION=1.0.0 -DSTAGE=DIR -DFILES=UNINSTALL.nsh -DICON=ICO -DOUTFILE=EXE installer.nsi
; STAGE holds what is installed; FILES deletes exactly those files again, so an uninstall never
; takes anything else from the folder. The user's list in %APPDATA%\Vessik is never touched.
; For one user, without administrator rights: everything under %LOCALAPPDATA% and HKCU.
; Silent use: /S; /AUTOSTART or /NOAUTOSTART to have the panel start at sign-in or not, which
; an upgrade otherwise keeps as the earlier install left it.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
ManifestDPIAware true
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vessik"
!define PUBLISHER "The Vessik developers"
; Sign-in start: a per-user Run value, the launcher, so the panel starts in %APPDATA%\Vessik.
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_COMMAND '"$INSTDIR\vessik-launch.exe"'

Var SignIn   ; 1: the panel starts when the user signs in
Var Reopen   ; 1: a running panel was closed to install, so a silent install starts it again

Name "Vessik"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vessik"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Vessik ${VERSION}"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Vessik"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "Vessik ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}. MIT licence."

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEPAGE_TEXT "$(WelcomeText)"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vessik-launch.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(StartText)"
; The second box of the finish page, shown as the earlier install or the default left it.
!define MUI_FINISHPAGE_SHOWREADME
!define MUI_FINISHPAGE_SHOWREADME_TEXT "$(SignInText)"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION SignInOn
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowSignIn
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE LeaveSignIn
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The first is the one for users of any other language; NSIS picks the user's own where it is here.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "SimpChinese"

LangString WelcomeText ${LANG_ENGLISH} "Setup installs Vessik ${VERSION} for you alone, in \
  $LOCALAPPDATA\Programs\Vessik, and adds it to the Start menu. It needs no administrator rights.$\r$\n$\r$\n\
  Vessik keeps its list in $APPDATA\Vessik; setup and uninstall leave that list as it is."
LangString WelcomeText ${LANG_SIMPCHINESE} "安装程序将只为你一人安装 Vessik ${VERSION}，装到 \
  $LOCALAPPDATA\Programs\Vessik，并把它添加到“开始”菜单。安装不需要管理员权限。$\r$\n$\r$\n\
  Vessik 的列表保存在 $APPDATA\Vessik；安装和卸载都不会改动这个列表。"
LangString StartText ${LANG_ENGLISH} "Start Vessik"
LangString StartText ${LANG_SIMPCHINESE} "启动 Vessik"
LangString SignInText ${LANG_ENGLISH} "Start Vessik when I sign in"
LangString SignInText ${LANG_SIMPCHINESE} "登录 Windows 时启动 Vessik"
LangString ShortcutText ${LANG_ENGLISH} "Vessik launcher panel"
LangString ShortcutText ${LANG_SIMPCHINESE} "Vessik 快速启动面板"
LangString RunningText ${LANG_ENGLISH} "Vessik is running. It will be closed to go on; your list is kept."
LangString RunningText ${LANG_SIMPCHINESE} "Vessik 正在运行，需要先关闭它才能继续。你的列表会保留。"
LangString StillRunningText ${LANG_ENGLISH} "Vessik is still running."
LangString StillRunningText ${LANG_SIMPCHINESE} "Vessik 仍在运行。"
LangString NotClosedText ${LANG_ENGLISH} "Vessik could not be closed. Close it, then try again."
LangString NotClosedText ${LANG_SIMPCHINESE} "无法关闭 Vessik。请先关闭它，然后重试。"

; A panel of this installation holds its program and DLLs open: it is closed first, with the
; user's consent where someone is there to ask. Its list is written after every change, so
; closing it loses nothing. LAUNCHER is the vessik-launch.exe to ask with.
!macro CLOSE_PANELS LAUNCHER
  ExecWait '"${LAUNCHER}" --running "$INSTDIR"' $0
  ${If} $0 == 2
    StrCpy $Reopen 1
    MessageBox MB_OKCANCEL|MB_ICONINFORMATION "$(RunningText)" \
      /SD IDOK IDOK +2
    Abort "$(StillRunningText)"
    ExecWait '"${LAUNCHER}" --close "$INSTDIR"' $0
    ${If} $0 != 0
      MessageBox MB_OK|MB_ICONSTOP "$(NotClosedText)" /SD IDOK
      Abort "$(StillRunningText)"
    ${EndIf}
  ${EndIf}
!macroend

; Our Run value goes; one named Vessik that runs anything else is someone else's and stays.
!macro REMOVE_RUN_VALUE
  ReadRegStr $0 HKCU "${RUN_KEY}" "Vessik"
  ${If} $0 == '${RUN_COMMAND}'
    DeleteRegValue HKCU "${RUN_KEY}" "Vessik"
  ${EndIf}
!macroend

Function .onInit
  SetShellVarContext current
  StrCpy $Reopen 0
  ; An upgrade keeps the earlier choice. On a first install the finish page offers sign-in start
  ; ticked (a panel is something one keeps at hand, and the box is there to untick); a silent
  ; first install adds it only when asked, as a script should do only what it says.
  ReadRegStr $0 HKCU "${RUN_KEY}" "Vessik"
  ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == '${RUN_COMMAND}'
    StrCpy $SignIn 1
  ${ElseIf} $1 != ""
  ${OrIf} $0 != ""
  ${OrIf} ${Silent}
    StrCpy $SignIn 0
  ${Else}
    StrCpy $SignIn 1
  ${EndIf}
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/AUTOSTART" $1
  ${IfNot} ${Errors}
    StrCpy $SignIn 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $0 "/NOAUTOSTART" $1
  ${IfNot} ${Errors}
    StrCpy $SignIn 0
  ${EndIf}
FunctionEnd

Function SignInOn
  WriteRegStr HKCU "${RUN_KEY}" "Vessik" '${RUN_COMMAND}'
FunctionEnd

Function ShowSignIn
  ${If} $SignIn == 1
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${EndIf}
FunctionEnd

; A ticked box is written after this by SignInOn.
Function LeaveSignIn
  SendMessage $mui.FinishPage.ShowReadme ${BM_GETCHECK} 0 0 $0
  ${If} $0 != ${BST_CHECKED}
    !insertmacro REMOVE_RUN_VALUE
  ${EndIf}
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Vessik"
  ; The launcher of this build: an older one in INSTDIR may not know the question.
  InitPluginsDir
  File "/oname=$PLUGINSDIR\vessik-launch.exe" "${STAGE}\vessik-launch.exe"
  !insertmacro CLOSE_PANELS "$PLUGINSDIR\vessik-launch.exe"

  SetOutPath "$INSTDIR"
  File /r "${STAGE}\*.*"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\Vessik.lnk" "$INSTDIR\vessik-launch.exe" "" "$INSTDIR\vessik.exe" 0 \
    SW_SHOWNORMAL "" "$(ShortcutText)"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vessik"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vessik.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0

  ; Written here as well as on the finish page, which a silent install never shows.
  ${If} $SignIn == 1
    Call SignInOn
  ${Else}
    !insertmacro REMOVE_RUN_VALUE
  ${EndIf}
  ; With pages, the finish page offers to start it.
  ${If} ${Silent}
  ${AndIf} $Reopen == 1
    Exec '"$INSTDIR\vessik-launch.exe"'
  ${EndIf}
SectionEnd

Section "Uninstall"
  ${If} ${FileExists} "$INSTDIR\vessik-launch.exe"
    !insertmacro CLOSE_PANELS "$INSTDIR\vessik-launch.exe"
  ${EndIf}
  Delete "$SMPROGRAMS\Vessik.lnk"
  !insertmacro REMOVE_RUN_VALUE
  !include "${FILES}"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
