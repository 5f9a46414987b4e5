// Common dialogs (open, save, print) and message dialogs. Every dialog
// tells the other forms that their windows are disabled while it is open,
// and goes through a hook that tests replace.
#pragma once

#include "Forms.h"

#include <functional>

enum TOpenOption {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
  ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt,
  ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames,
  ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing
};
using TOpenOptions = TSet<TOpenOption>;
const TTypeInfo &TypeInfoTOpenOptions();

class TCommonDialog : public TComponent {
  RIZU_CLASS(TCommonDialog)
public:
  explicit TCommonDialog(TComponent *owner);
  THelpContext HelpContext() const { return FHelpContext; }
  void SetHelpContext(THelpContext h) { FHelpContext = h; }
  virtual bool Execute() = 0;
  TNotifyEvent OnShow;
  TNotifyEvent OnClose;

private:
  THelpContext FHelpContext = 0;
};

class TOpenDialog : public TCommonDialog {
  RIZU_CLASS(TOpenDialog)
public:
  explicit TOpenDialog(TComponent *owner);
  ~TOpenDialog() override;

  AnsiString DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const AnsiString &e) { FDefaultExt = e; }
  // "Description|*.x|All files|*.*"
  AnsiString Filter() const { return FFilter; }
  void SetFilter(const AnsiString &f) { FFilter = f; }
  // 1-based: the first filter is 1.
  int FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(int i) { FFilterIndex = i; }
  AnsiString FileName() const { return FFileName; }
  void SetFileName(const AnsiString &f) { FFileName = f; }
  TStrings *Files() const { return FFiles.get(); }
  AnsiString InitialDir() const { return FInitialDir; }
  void SetInitialDir(const AnsiString &d) { FInitialDir = d; }
  AnsiString Title() const { return FTitle; }
  void SetTitle(const AnsiString &t) { FTitle = t; }
  TOpenOptions Options() const { return FOptions; }
  void SetOptions(TOpenOptions o) { FOptions = o; }
  bool IsSaveDialog() const { return FSave; }

  // Shows the dialog; True when the user chose a file (FileName, Files and
  // FilterIndex are set then). The default extension is appended to a name
  // without one.
  bool Execute() override;

  // The filter as Qt name filters ("Description (*.x)").
  std::vector<QString> QtNameFilters() const;

  // Tests answer file dialogs: return False for cancel, or set FileName
  // (and FilterIndex) and return True. nullptr restores the real dialog.
  using TFileDialogHook = std::function<bool(TOpenDialog &dialog)>;
  static void SetFileDialogHook(TFileDialogHook hook);

protected:
  TOpenDialog(TComponent *owner, bool save);

private:
  bool FSave = false;
  AnsiString FDefaultExt;
  AnsiString FFilter;
  int FFilterIndex = 1;
  AnsiString FFileName;
  std::unique_ptr<TStringList> FFiles;
  AnsiString FInitialDir;
  AnsiString FTitle;
  TOpenOptions FOptions{ofHideReadOnly, ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
  RIZU_CLASS(TSaveDialog)
public:
  explicit TSaveDialog(TComponent *owner);
};

enum TPrintRange { prAllPages, prSelection, prPageNums };
enum TPrintDialogOption { poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile };
using TPrintDialogOptions = TSet<TPrintDialogOption>;

// Chooses the printer of Printer(). Without a real printer the output is
// a PDF file (asked for in the dialog).
class TPrintDialog : public TCommonDialog {
  RIZU_CLASS(TPrintDialog)
public:
  explicit TPrintDialog(TComponent *owner);
  int Copies() const { return FCopies; }
  void SetCopies(int c) { FCopies = c; }
  TPrintDialogOptions Options() const { return FOptions; }
  void SetOptions(TPrintDialogOptions o) { FOptions = o; }
  TPrintRange PrintRange() const { return FPrintRange; }
  bool Execute() override;

  // Tests answer print dialogs (nullptr restores the real one).
  using TPrintDialogHook = std::function<bool(TPrintDialog &dialog)>;
  static void SetPrintDialogHook(TPrintDialogHook hook);

private:
  int FCopies = 1;
  TPrintDialogOptions FOptions;
  TPrintRange FPrintRange = prAllPages;
};

// ===========================================================================
// Message dialogs (through the application's message boxes)
// ===========================================================================
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp };
using TMsgDlgButtons = TSet<TMsgDlgBtn>;
const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// Captioned "Warning", "Error", "Information", "Confirm" (the application
// title for mtCustom). Returns mrOk, mrYes, ...
int MessageDlg(const AnsiString &msg, TMsgDlgType type, TMsgDlgButtons buttons, THelpContext helpCtx);
void ShowMessage(const AnsiString &msg);
// The message-box flags that stand for a type and button set.
int MessageDlgFlags(TMsgDlgType type, TMsgDlgButtons buttons);
