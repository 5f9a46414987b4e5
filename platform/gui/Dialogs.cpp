#include "Dialogs.h"

#include "Printers.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QPrintDialog>
#include <QPrinter>

const TTypeInfo &TypeInfoTOpenOptions() {
  static const TTypeInfo e = MakeEnumType(
      "TOpenOption", {"ofReadOnly", "ofOverwritePrompt", "ofHideReadOnly", "ofNoChangeDir", "ofShowHelp",
                      "ofNoValidate", "ofAllowMultiSelect", "ofExtensionDifferent", "ofPathMustExist",
                      "ofFileMustExist", "ofCreatePrompt", "ofShareAware", "ofNoReadOnlyReturn", "ofNoTestFileCreate",
                      "ofNoNetworkButton", "ofNoLongNames", "ofOldStyleDialog", "ofNoDereferenceLinks",
                      "ofEnableIncludeNotify", "ofEnableSizing"});
  static const TTypeInfo t = MakeSetType("TOpenOptions", e);
  return t;
}

namespace {
TOpenDialog::TFileDialogHook &FileHook() {
  static TOpenDialog::TFileDialogHook h;
  return h;
}
TPrintDialog::TPrintDialogHook &PrintHook() {
  static TPrintDialog::TPrintDialogHook h;
  return h;
}
QWidget *DialogParent() {
  if (QWidget *w = QApplication::activeWindow()) return w;
  if (Application && Application->MainForm()) return Application->MainForm()->Widget();
  return nullptr;
}
}  // namespace

RIZU_DEFINE_CLASS(TCommonDialog, TClassBuilder<TCommonDialog>("TCommonDialog", &TComponent::StaticClassInfo())
                                     .Prop("HelpContext", TypeInfoTHelpContext(), &TCommonDialog::HelpContext, &TCommonDialog::SetHelpContext, 0)
                                     .Event("OnShow", &TCommonDialog::OnShow)
                                     .Event("OnClose", &TCommonDialog::OnClose)
                                     .NoFactory()
                                     .Build())

TCommonDialog::TCommonDialog(TComponent *owner) : TComponent(owner) {}

struct TOpenDialogProps {
  static TClassInfo Build() {
    return TClassBuilder<TOpenDialog>("TOpenDialog", &TCommonDialog::StaticClassInfo())
        .Prop("DefaultExt", TypeInfoAnsiString(), &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt)
        .Prop("FileName", TypeInfoAnsiString(), &TOpenDialog::FileName, &TOpenDialog::SetFileName)
        .Prop("Filter", TypeInfoAnsiString(), &TOpenDialog::Filter, &TOpenDialog::SetFilter)
        .Prop("FilterIndex", TypeInfoInteger(), &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex, 1)
        .Prop("InitialDir", TypeInfoAnsiString(), &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir)
        .Custom("Options", TypeInfoTOpenOptions(),
                [](const TOpenDialog &d) -> TPropValue { return static_cast<int64_t>(d.Options().ToInt()); },
                [](TOpenDialog &d, const TPropValue &v) {
                  d.SetOptions(TOpenOptions::FromInt(static_cast<uint32_t>(std::get<int64_t>(v))));
                })
        .Prop("Title", TypeInfoAnsiString(), &TOpenDialog::Title, &TOpenDialog::SetTitle)
        .Build();
  }
};
RIZU_DEFINE_CLASS(TOpenDialog, TOpenDialogProps::Build())

TOpenDialog::TOpenDialog(TComponent *owner) : TOpenDialog(owner, false) {}
TOpenDialog::TOpenDialog(TComponent *owner, bool save) : TCommonDialog(owner), FSave(save), FFiles(new TStringList) {}
TOpenDialog::~TOpenDialog() = default;

void TOpenDialog::SetFileDialogHook(TFileDialogHook hook) { FileHook() = std::move(hook); }

std::vector<QString> TOpenDialog::QtNameFilters() const {
  std::vector<QString> out;
  std::vector<AnsiString> parts;
  AnsiString cur;
  for (char c : FFilter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  for (size_t i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (const QString &p : ToQString(parts[i + 1]).split(';', Qt::SkipEmptyParts)) {
      QString t = p.trimmed();
      // "*.*" means every file here, also those without an extension.
      patterns << (t == "*.*" ? QString("*") : t);
    }
    out.push_back(ToQString(parts[i]) + " (" + patterns.join(' ') + ")");
  }
  return out;
}

bool TOpenDialog::Execute() {
  TModalScope scope(nullptr);
  if (OnShow) OnShow(this);
  bool ok = false;
  FFiles->Clear();
  if (FileHook()) {
    ok = FileHook()(*this);
    if (ok) FFiles->Add(FFileName);
  } else {
    QFileDialog dlg(DialogParent(), ToQString(FTitle), ToQString(FInitialDir));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setOption(QFileDialog::HideNameFilterDetails, true);
    dlg.setAcceptMode(FSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (FSave)
      dlg.setFileMode(QFileDialog::AnyFile);
    else if (FOptions.Contains(ofAllowMultiSelect))
      dlg.setFileMode(QFileDialog::ExistingFiles);
    else if (FOptions.Contains(ofFileMustExist))
      dlg.setFileMode(QFileDialog::ExistingFile);
    else
      dlg.setFileMode(QFileDialog::AnyFile);
    if (FSave && !FOptions.Contains(ofOverwritePrompt)) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!FDefaultExt.empty()) dlg.setDefaultSuffix(ToQString(FDefaultExt));
    std::vector<QString> filters = QtNameFilters();
    if (!filters.empty()) {
      dlg.setNameFilters(QStringList(filters.begin(), filters.end()));
      int fi = FFilterIndex >= 1 && FFilterIndex <= static_cast<int>(filters.size()) ? FFilterIndex - 1 : 0;
      dlg.selectNameFilter(filters[static_cast<size_t>(fi)]);
    }
    if (!FFileName.empty()) {
      QFileInfo fi(ToQString(FFileName));
      if (fi.isAbsolute()) dlg.setDirectory(fi.absolutePath());
      dlg.selectFile(fi.fileName());
    }
    ok = dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty();
    if (ok) {
      QStringList sel = dlg.selectedFiles();
      FFileName = FromQString(sel.first());
      for (const QString &s : sel) FFiles->Add(FromQString(s));
      for (size_t i = 0; i < filters.size(); ++i)
        if (filters[i] == dlg.selectedNameFilter()) FFilterIndex = static_cast<int>(i) + 1;
    }
  }
  if (ok && !FDefaultExt.empty() && ExtractFileExt(ExtractFileName(FFileName)).empty()) {
    FFileName += "." + FDefaultExt;
    if (FFiles->Count() == 1) FFiles->Put(0, FFileName);
  }
  if (OnClose) OnClose(this);
  return ok;
}

RIZU_DEFINE_CLASS(TSaveDialog, TClassBuilder<TSaveDialog>("TSaveDialog", &TOpenDialog::StaticClassInfo()).Build())

TSaveDialog::TSaveDialog(TComponent *owner) : TOpenDialog(owner, true) {}

RIZU_DEFINE_CLASS(TPrintDialog, TClassBuilder<TPrintDialog>("TPrintDialog", &TCommonDialog::StaticClassInfo())
                                    .Prop("Copies", TypeInfoInteger(), &TPrintDialog::Copies, &TPrintDialog::SetCopies, 1)
                                    .Build())

TPrintDialog::TPrintDialog(TComponent *owner) : TCommonDialog(owner) {}

void TPrintDialog::SetPrintDialogHook(TPrintDialogHook hook) { PrintHook() = std::move(hook); }

bool TPrintDialog::Execute() {
  TModalScope scope(nullptr);
  if (OnShow) OnShow(this);
  bool ok;
  if (PrintHook()) {
    ok = PrintHook()(*this);
  } else {
    QPrinter *printer = Printer()->QtPrinter();
    printer->setCopyCount(FCopies);
    QPrintDialog dlg(printer, DialogParent());
    ok = dlg.exec() == QDialog::Accepted;
    if (ok) {
      FCopies = printer->copyCount();
      FPrintRange = dlg.printRange() == QAbstractPrintDialog::Selection ? prSelection
                    : dlg.printRange() == QAbstractPrintDialog::PageRange ? prPageNums
                                                                          : prAllPages;
    }
  }
  if (OnClose) OnClose(this);
  return ok;
}

int MessageDlgFlags(TMsgDlgType type, TMsgDlgButtons b) {
  int flags = MB_OK;
  if (b.Contains(mbYes) && b.Contains(mbNo) && b.Contains(mbCancel))
    flags = MB_YESNOCANCEL;
  else if (b.Contains(mbYes) && b.Contains(mbNo))
    flags = MB_YESNO;
  else if (b.Contains(mbAbort) && b.Contains(mbRetry) && b.Contains(mbIgnore))
    flags = MB_ABORTRETRYIGNORE;
  else if (b.Contains(mbRetry) && b.Contains(mbCancel))
    flags = MB_RETRYCANCEL;
  else if (b.Contains(mbOK) && b.Contains(mbCancel))
    flags = MB_OKCANCEL;
  switch (type) {
    case mtWarning: flags |= MB_ICONWARNING; break;
    case mtError: flags |= MB_ICONSTOP; break;
    case mtInformation: flags |= MB_ICONINFORMATION; break;
    case mtConfirmation: flags |= MB_ICONQUESTION; break;
    default: break;
  }
  return flags;
}

int MessageDlg(const AnsiString &msg, TMsgDlgType type, TMsgDlgButtons buttons, THelpContext) {
  static const char *const captions[] = {"Warning", "Error", "Information", "Confirm"};
  AnsiString caption = type == mtCustom ? (Application ? Application->Title() : AnsiString()) : AnsiString(captions[type]);
  // The answers are the modal results of the same number.
  return Application->MessageBox(msg, caption, MessageDlgFlags(type, buttons));
}

void ShowMessage(const AnsiString &msg) { Application->MessageBox(msg, Application->Title(), MB_OK); }
