// The main window's measurement file commands (F2 save, F3 load or append,
// F4 clear), its caption with the file's name, and the display options of
// the popup menu with their bit set, which the file and the settings store
// keep. The file's reader and writer are the document core's
// (MeasurementFile.h); this side gives them the window's parts and shows
// the dialogs and messages.
#include "RIzuMain.h"

#include "BraggParams.h"
#include "Evaluations.h"
#include "MeasurementFile.h"
#include "Properties.h"
#include "Settings.h"
#include "Utility.h"

#include <algorithm>

namespace {
// The display flags' bits.
constexpr int kFlagCoordinates = 0x20;
constexpr int kFlagThinLines = 0x40, kFlagMediumLines = 0x80, kFlagThickLines = 0x100;
constexpr int kFlagValues = 0x200, kFlagLines = 0x400;
constexpr int kFlagRulersOff = 0x800, kFlagRulersLeftTop = 0x1000, kFlagRulersLeftBottom = 0x2000;
constexpr int kFlagGrid = 0x4000, kFlagLog = 0x8000;
constexpr int kFlagSmallText = 0x10000, kFlagMediumText = 0x20000, kFlagBigText = 0x40000;

// The hourglass while a file is read or written.
class THourGlass {
public:
  THourGlass() { Screen->SetCursor(crHourGlass); }
  ~THourGlass() { Screen->SetCursor(crDefault); }
  THourGlass(const THourGlass &) = delete;
  THourGlass &operator=(const THourGlass &) = delete;
};

// The folder of a file without its trailing separator.
AnsiString FolderOf(const AnsiString &fileName) {
  AnsiString dir = ExtractFilePath(fileName);
  if (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  return dir;
}
}  // namespace

// ---------------------------------------------------------------------------
// Measurement files
// ---------------------------------------------------------------------------

void TMainForm::UpdateCaption() { SetCaption(CaptionWithFileName(Caption(), SaveDialog->FileName())); }

void TMainForm::StoreDirectory(const AnsiString &fileName) {
  const AnsiString dir = FolderOf(fileName);
  OpenDialog->SetInitialDir(dir);
  SaveDialog->SetInitialDir(dir);
  try {
    WriteRegString("Directory", dir);
  } catch (const Exception &) {
    // The next start opens the dialogs in the program's folder.
  }
}

bool TMainForm::SaveMeasurementAs() {
  if (!SaveDialog->Execute()) return false;
  Repaint();
  StopMeasurement();
  const AnsiString fileName = SaveDialog->FileName();
  bool saved = false;
  {
    THourGlass hourGlass;
    try {
      // The current tab's zoom is the diagram's.
      if (FZoomTab >= 0 && FZoomTab < 4) Diagram->GetZoom(FZoom[FZoomTab]);
      TMeasurementExtras extras;
      if (SettingsForm) extras.Crystal.Write = [](TTextFile &F) { SettingsForm->WriteToFile(F); };
      extras.Evaluations.Write = [this](TTextFile &F) { Diagram->Evaluations()->SaveToFile(F, FChannels); };
      std::copy(std::begin(FZoom), std::end(FZoom), std::begin(extras.Zoom));
      extras.TabIndex = RIzuControl->TabIndex();
      extras.DisplayFlags = GetDisplayFlags();
      extras.StatusLine = Diagram->StatusLine();
      ::SaveMeasurement(fileName, *FDocument, extras);
      saved = true;
    } catch (const Exception &) {
      ShowXRMessage(10, fileName, MB_OK | MB_ICONERROR);
    }
    if (saved) {
      StoreDirectory(fileName);
      OpenDialog->SetFileName("");
      SetModified(false);
    }
  }
  UpdateCaption();
  return saved;
}

void TMainForm::LoadMeasurement(const AnsiString &fileName, bool fromDDE) {
  const AnsiString previousName = SaveDialog->FileName();
  SaveDialog->SetFileName(fileName);
  const bool appending = FRates->Count() > 0;
  // The crystal line and the evaluations are taken from the file as text
  // and become the window's only once the whole file has read well.
  AnsiString crystalLine, evaluationText;
  bool crystalRead = false;
  TMeasurementExtras extras;
  extras.Crystal.Read = [&](TTextFile &F) {
    crystalLine = F.ReadLine();
    crystalRead = true;
  };
  if (SettingsForm)
    extras.Crystal.Apply = [&] {
      if (!crystalRead) return;
      TTextFile line(crystalLine + "\r\n");
      SettingsForm->ReadFromFile(line);
    };
  // Every row the file's series reach, appended ones included, gets its
  // n·lambda and energy from the crystal the window then has.
  extras.ConvertRow = [this](int row) { FDocument->ConvertRow(row); };
  extras.Evaluations.Read = [&](TTextFile &F) {
    evaluationText = F.Text().substr(F.Position());
    F.SetPosition(F.Text().size());
    if (evaluationText.empty()) return;  // a file without evaluations
    TTextFile check(evaluationText);
    int count;
    if (!TryStrToInt(Trim(check.ReadLine()), count) || count < 0)
      throw EMeasurementFileError("The evaluations have no count line.");
  };
  bool loaded = false;
  TMeasurementLoad how = TMeasurementLoad::Replaced;
  {
    THourGlass hourGlass;
    BeginUpdateChannels();
    try {
      how = ::LoadMeasurement(fileName, *FDocument, extras);
      loaded = true;
    } catch (const Exception &) {
    }
    if (loaded && how == TMeasurementLoad::Replaced) {
      std::copy(std::begin(extras.Zoom), std::end(extras.Zoom), std::begin(FZoom));
      FZoomTab = -1;  // the diagram takes the loaded zoom of the tab
      RIzuControl->SetTabIndex(extras.TabIndex);
      SetDisplayFlags(extras.DisplayFlags);
      RIzuControlChange(this);
      Diagram->SetStatusLine(extras.StatusLine);
      Diagram->Evaluations()->Clear();
      if (!evaluationText.empty()) {
        TTextFile evaluations(evaluationText);
        try {
          Diagram->Evaluations()->LoadFromFile(evaluations, FChannels);
        } catch (const Exception &) {
          // Lines that cannot be read are left out.
        }
      }
    } else if (loaded) {
      RIzuControlChange(this);
    }
    EndUpdateChannels(chgFormat);
    if (loaded && how == TMeasurementLoad::Replaced && FZoomTab >= 0 && FZoomTab < 4) {
      // The axes took their ranges at the end of the update: the zoom
      // window is given again over them.
      Diagram->SetZoom(FZoom[FZoomTab]);
    }
    if (loaded && !fromDDE) StoreDirectory(fileName);
  }
  if (loaded) {
    // Appended series stand in no file: the document keeps them marked.
    if (how == TMeasurementLoad::Replaced) SetModified(false);
    Diagram->SetModified(false);
  } else if (appending) {
    // The reader took back what it had appended: the window's own work
    // stays, and it is still to be saved.
    SaveDialog->SetFileName(previousName);
    SetModified(true);
    ShowXRMessage(9, fileName, MB_OK | MB_ICONERROR);
  } else {
    SetModified(false);
    FileNewButtonClick(this);
    ShowXRMessage(9, fileName, MB_OK | MB_ICONERROR);
  }
  UpdateCaption();
  if (fromDDE) SaveDialog->SetFileName("");
}

bool TMainForm::ClearMeasurement() {
  if (!AskToSaveWork()) return false;
  StopMeasurement();
  Diagram->SetStatusLine("");
  Diagram->Evaluations()->Clear();
  Diagram->Curves()->Clear();
  Diagram->SetZoom(FDefaultZoom);
  for (TZoomRect &z : FZoom) z = FDefaultZoom;
  BeginUpdateChannels();
  FChannels->ClearValues();
  FRates->Clear();
  FTransmissions->Clear();
  FDocument->ResetRateTemplateRange();
  TransTemplateChannel->SetMin(-0.0001);
  TransTemplateChannel->SetMax(100);
  ThetaChannel->SetMin(0);
  ThetaChannel->SetMax(61.5);
  EndUpdateChannels(chgFormat);
  OpenDialog->SetFileName("");
  SaveDialog->SetFileName("");
  RIzuControlChange(this);
  SetModified(false);
  Diagram->SetModified(false);
  UpdateCaption();
  return true;
}

void TMainForm::FileNewButtonClick(TObject *) {
  Tabular->SetEditorMode(false);
  if (FChannels->MaxCount() > 0) {
    ClearMeasurement();
    return;
  }
  // Nothing measured: F4 clears the settings as well.
  if (!ClearMeasurement()) return;
  if (SettingsForm) SettingsForm->ClearCrystal();
  SelectTab(0);
  SetModified(false);
}

void TMainForm::FileOpenButtonClick(TObject *) {
  Tabular->SetEditorMode(false);
  if (FRates->MaxCount() > 0) {
    if (ShowXRMessage(11, "", MB_YESNO | MB_ICONQUESTION) == IDYES)
      OpenDialog->SetFileName("");  // the file's series are appended
    else if (!ClearMeasurement())
      return;
  } else if (!ClearMeasurement()) {
    return;
  }
  if (!OpenDialog->Execute()) return;
  Repaint();
  StopMeasurement();
  LoadMeasurement(OpenDialog->FileName(), false);
}

void TMainForm::FileSaveButtonClick(TObject *) {
  Tabular->SetEditorMode(false);
  SaveMeasurementAs();
}

// ---------------------------------------------------------------------------
// Display options
// ---------------------------------------------------------------------------

int TMainForm::GetDisplayFlags() const {
  int flags = 0;
  auto bit = [&flags](bool on, int b) {
    if (on) flags |= b;
  };
  bit(Diagram->Coordinates(), kFlagCoordinates);
  bit(ThinLines->Checked(), kFlagThinLines);
  bit(MediumLines->Checked(), kFlagMediumLines);
  bit(ThickLines->Checked(), kFlagThickLines);
  bit(DisplayValues->Checked(), kFlagValues);
  bit(DisplayLines->Checked(), kFlagLines);
  bit(RulersOff->Checked(), kFlagRulersOff);
  bit(RulersLeftTop->Checked(), kFlagRulersLeftTop);
  bit(RulersLeftBottom->Checked(), kFlagRulersLeftBottom);
  bit(ShowGrid->Checked(), kFlagGrid);
  bit(LogDisplay->Checked(), kFlagLog);
  bit(TabularSmallText->Checked(), kFlagSmallText);
  bit(TabularMediumText->Checked(), kFlagMediumText);
  bit(TabularBigText->Checked(), kFlagBigText);
  return flags;
}

void TMainForm::SetDisplayFlags(int flags) {
  Diagram->SetCoordinates((flags & kFlagCoordinates) != 0);
  if (flags & kFlagThinLines) ThinLinesClick(ThinLines);
  if (flags & kFlagMediumLines) MediumLinesClick(MediumLines);
  if (flags & kFlagThickLines) ThickLinesClick(ThickLines);
  if (flags & kFlagRulersOff) RulersOffClick(RulersOff);
  if (flags & kFlagRulersLeftTop) RulersLeftTopClick(RulersLeftTop);
  if (flags & kFlagRulersLeftBottom) RulersLeftBottomClick(RulersLeftBottom);
  if (flags & kFlagSmallText) TabularSmallTextClick(TabularSmallText);
  if (flags & kFlagMediumText) TabularMediumTextClick(TabularMediumText);
  if (flags & kFlagBigText) TabularBigTextClick(TabularBigText);
  // The toggles are set against their bit; their handlers turn them over.
  DisplayValues->SetChecked((flags & kFlagValues) == 0);
  DisplayValuesClick(this);
  DisplayLines->SetChecked((flags & kFlagLines) == 0);
  DisplayLinesClick(this);
  ShowGrid->SetChecked((flags & kFlagGrid) == 0);
  ShowGridClick(this);
  LogDisplay->SetChecked((flags & kFlagLog) != 0);
  SetLogDisplay(false);
}

void TMainForm::SetTabularFont(TMenuItem *item, const AnsiString &fontName, int size, int colWidth) {
  item->SetChecked(true);
  Tabular->Font()->SetName(fontName);
  Tabular->Font()->SetSize(size);
  Tabular->SetDefaultColWidth(colWidth);
}

void TMainForm::TabularSmallTextClick(TObject *) {
  SetTabularFont(TabularSmallText, FSmallTabularFontName, FSmallTabularFontSize, FSmallTabularColWidth);
}
void TMainForm::TabularMediumTextClick(TObject *) { SetTabularFont(TabularMediumText, "Arial", 24, 155); }
void TMainForm::TabularBigTextClick(TObject *) { SetTabularFont(TabularBigText, "Arial", 48, 310); }

void TMainForm::CheckLineWidth(TMenuItem *item, int width) {
  item->SetChecked(true);
  Diagram->SetLineWidth(width);
}

void TMainForm::ThinLinesClick(TObject *) { CheckLineWidth(ThinLines, 1); }
void TMainForm::MediumLinesClick(TObject *) { CheckLineWidth(MediumLines, 2); }
void TMainForm::ThickLinesClick(TObject *) { CheckLineWidth(ThickLines, 4); }

void TMainForm::ApplyCurveStyle() {
  TCurveStyle style = Diagram->Style() & ~(cstAutoMarks | cstLines);
  if (DisplayValues->Checked()) style |= cstAutoMarks;
  if (DisplayLines->Checked()) style |= cstLines;
  Diagram->SetStyle(style);
}

// Values and lines toggle; one of them always stays shown.
void TMainForm::DisplayValuesClick(TObject *) {
  DisplayValues->SetChecked(!DisplayValues->Checked());
  if (!DisplayValues->Checked() && !DisplayLines->Checked()) DisplayLines->SetChecked(true);
  ApplyCurveStyle();
}

void TMainForm::DisplayLinesClick(TObject *) {
  DisplayLines->SetChecked(!DisplayLines->Checked());
  if (!DisplayLines->Checked() && !DisplayValues->Checked()) DisplayValues->SetChecked(true);
  ApplyCurveStyle();
}

void TMainForm::RulersOffClick(TObject *) {
  RulersOff->SetChecked(true);
  Diagram->ScalesOff();
}

void TMainForm::RulersLeftTopClick(TObject *) {
  RulersLeftTop->SetChecked(true);
  Diagram->ScalesLeftTop();
}

void TMainForm::RulersLeftBottomClick(TObject *) {
  RulersLeftBottom->SetChecked(true);
  Diagram->ScalesLeftBottom();
}

void TMainForm::ShowGridClick(TObject *) {
  ShowGrid->SetChecked(!ShowGrid->Checked());
  Diagram->SetGrid(ShowGrid->Checked());
}

void TMainForm::LogDisplayClick(TObject *) {
  LogDisplay->SetChecked(!LogDisplay->Checked());
  SetLogDisplay(true);
}

// The rates on a log scale as LogDisplay says. From the menu, the Bragg
// tab's zoom loses its y part: the old one means nothing on the new scale.
void TMainForm::SetLogDisplay(bool fromMenu) {
  const bool log = LogDisplay->Checked();
  if (fromMenu) {
    if (FZoomTab == 0) Diagram->GetZoom(FZoom[0]);
    FZoom[0].YMin = 0;
    FZoom[0].YMax = 1;
    if (FZoomTab == 0) {
      Diagram->SetZoom(FZoom[0]);
      DiagramZoom(Diagram);
    }
  }
  BeginUpdateChannels();
  RateTemplateChannel->SetLogScale(log);
  for (int i = 0; i < FRates->Count(); ++i)
    if (TChannel *r = FRates->Items(i)) r->SetLogScale(log);
  AutoScaleRates();
  EndUpdateChannels(chgFormat);
  RIzuControlChange(this);
}

void TMainForm::PropertyColumnClick(TObject *) {
  if (!BraggProperties || FPopupColumn < 0 || FPopupColumn >= FRates->Count()) return;
  TChannel *series = FRates->Items(FPopupColumn);
  auto *params = series ? dynamic_cast<TBraggParams *>(series->Data()) : nullptr;
  if (!params) return;
  TPoint p = ClientToScreen(TPoint(100, 100));
  BraggProperties->SetLeft(p.X);
  BraggProperties->SetTop(p.Y);
  BraggProperties->ShowParams(series->Symbol(), params);
}
