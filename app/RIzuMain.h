// The main window: tool bar, experiment tabs, table and diagram area, status
// bar; the application's keys, its first idle moment and closing.
#pragma once

#include <functional>
#include <memory>

#include "Buttons.h"
#include "DdeConv.h"
#include "ChannelLists.h"
#include "Channels.h"
#include "ComCtrls.h"
#include "DXTimer.h"
#include "Dialogs.h"
#include "ExtCtrls.h"
#include "Forms.h"
#include "Intl.h"
#include "Menus.h"
#include "RIzu2Serial.h"
#include "RIzuSerial.h"
#include "StdCtrls.h"
#include "StringRessource.h"
#include "XRayDocument.h"
#include "BorderLines.h"
#include "Diagrams.h"
#include "Scales.h"
#include "Tabulars.h"

class TPrinter;
class QTimer;

class TMainForm : public TForm {
  RIZU_CLASS(TMainForm)
public:
  explicit TMainForm(TComponent *owner);
  ~TMainForm() override;

  // Components of the form resource.
  TPanel *SpeedPanel = nullptr;
  TSpeedButton *FileNewButton = nullptr;
  TSpeedButton *FileOpenButton = nullptr;
  TSpeedButton *FileSaveButton = nullptr;
  TSpeedButton *PrintButton = nullptr;
  TSpeedButton *StartButton = nullptr;
  TSpeedButton *ToolButton = nullptr;
  TSpeedButton *LargeDisplayButton = nullptr;
  TSpeedButton *StatusButton = nullptr;
  TSpeedButton *HelpButton = nullptr;
  TSpeedButton *AboutButton = nullptr;
  TLabel *RemainingTimeLabel = nullptr;
  TTabControl *RIzuControl = nullptr;
  TPanel *TabularPanel = nullptr;   // holds the table
  TPanel *DiagramPanel = nullptr;   // holds the diagram with its scales
  TTabular *Tabular = nullptr;      // the channel table in TabularPanel
  TBorderLine *BorderLine2 = nullptr;  // the splitter between table and diagram
  TScale *yScale = nullptr;         // left axis of the diagram
  TScale *xScale = nullptr;         // bottom axis of the diagram
  TDiagram *Diagram = nullptr;      // the curves of the current tab
  TStatusBar *StatusBar = nullptr;
  TOpenDialog *OpenDialog = nullptr;
  TSaveDialog *SaveDialog = nullptr;
  TPrintDialog *PrintDialog = nullptr;
  TPopupMenu *DiagramPopupMenu = nullptr;
  TPopupMenu *PrintPopupMenu = nullptr;
  TMenuItem *PrintDiagram = nullptr;
  TMenuItem *PrintTabular = nullptr;
  // Items of DiagramPopupMenu.
  TMenuItem *PropertyColumn = nullptr;
  TMenuItem *DeleteColumn = nullptr;
  TMenuItem *TabularText = nullptr;
  TMenuItem *TabularSmallText = nullptr;
  TMenuItem *TabularMediumText = nullptr;
  TMenuItem *TabularBigText = nullptr;
  TMenuItem *ShowCoordinates = nullptr;
  TMenuItem *SelectLineWidth = nullptr;
  TMenuItem *ThinLines = nullptr;
  TMenuItem *MediumLines = nullptr;
  TMenuItem *ThickLines = nullptr;
  TMenuItem *DisplayValues = nullptr;
  TMenuItem *DisplayLines = nullptr;
  TMenuItem *SelectRulers = nullptr;
  TMenuItem *RulersOff = nullptr;
  TMenuItem *RulersLeftTop = nullptr;
  TMenuItem *RulersLeftBottom = nullptr;
  TMenuItem *ShowGrid = nullptr;
  TMenuItem *LogDisplay = nullptr;
  TMenuItem *Zoom = nullptr;
  TMenuItem *ZoomOff = nullptr;
  TMenuItem *SetMark = nullptr;  // submenu of the marks
  TMenuItem *TextMark = nullptr;
  TMenuItem *VertMark = nullptr;
  TMenuItem *HorzMark = nullptr;
  TMenuItem *DistMark = nullptr;
  TMenuItem *pMeanValue = nullptr;
  TMenuItem *xMeanValue = nullptr;
  TMenuItem *LineFit = nullptr;
  TMenuItem *LineFitOrigin = nullptr;
  TMenuItem *pIntegral = nullptr;
  TMenuItem *DeleteLastEvaluation = nullptr;
  TMenuItem *DeleteAllEvaluations = nullptr;
  TMenuItem *CopyTabular = nullptr;
  TMenuItem *CopyDiagram = nullptr;  // submenu: bitmap or metafile
  TMenuItem *CopyDiagramBitmap = nullptr;
  TMenuItem *CopyDiagramMetaFile = nullptr;
  TMenuItem *CopyWindow = nullptr;
  TStringRessource *XRMessages = nullptr;  // the program's numbered messages
  TIntlMainManager *IntlMainManager1 = nullptr;
  TTimer *AboutTimer = nullptr;
  // The document's fixed channels, components of this form.
  TChannel *ThetaChannel = nullptr;
  TChannel *LambdaChannel = nullptr;
  TChannel *EnergyChannel = nullptr;
  TChannel *RateTemplateChannel = nullptr;
  TChannel *TransTemplateChannel = nullptr;
  TChannel *UChannel = nullptr;
  TChannel *U1Channel = nullptr;
  TChannel *LambdaMinChannel = nullptr;
  TChannel *ZChannel = nullptr;
  TChannel *LambdaKChannel = nullptr;
  TChannel *Z1Channel = nullptr;
  TChannel *LambdaK1Channel = nullptr;
  TChannel *DummyChannel = nullptr;
  TXRaySerial *RIzu1Serial = nullptr;
  TXRay2Serial *RIzu2Serial = nullptr;
  // The topic "RIzu" of the program's service (other programs hand it
  // files to open) and the conversation with the help launcher.
  TDdeServerConv *RIzu = nullptr;
  TDdeServerItem *DdeServerItem = nullptr;
  TDdeClientConv *ROdaVidi = nullptr;

  // The apparatus link in use (RIzu1Serial or RIzu2Serial, not owned), the
  // 100 ms poll, the next scan point to fetch and the last status record.
  TXRaySerial *FSerial = nullptr;
  TDXTimer *FTimer = nullptr;
  int FValueIndex = 0;
  // Whether the apparatus was seen scanning or replaying since the start
  // button last changed (the end of that run drains the remaining points).
  bool FRunSeen = false;
  TXRayStatus FStatus;
  // While a firmware download holds the link, the poll sends nothing.
  int FLinkHeld = 0;

  // The document: channels, series and their angle grid.
  TXRayDocument *Document() const { return FDocument.get(); }
  // The document's lists: the twelve fixed channels; the rate and
  // transmission series (owning); the Planck and Moseley tables.
  TChannels *FChannels = nullptr, *FRates = nullptr, *FTransmissions = nullptr, *FPlanck = nullptr,
            *FMoseley = nullptr;

  // Document state shared by the main window's commands.
  bool IsModified() const;
  void SetModified(bool modified);
  void BeginUpdateChannels();
  void EndUpdateChannels(TChangedFlag flag);

  // Shows entry Index of the message list with '#' replaced by Arg,
  // captioned with the application title; returns the button pressed.
  int ShowXRMessage(int index, const AnsiString &arg, int flags);

  // The save question before work is cleared or the program closes: False
  // when the user cancelled (or chose to save and the file was not written).
  bool AskToSaveWork();

  // The status text drawn in panel 0 (the diagram's status line).
  AnsiString StatusText() const { return FStatusText; }
  void SetStatusText(const AnsiString &text);
  AnsiString VersionText() const;

  bool Started() const { return FStarted; }
  bool KeysEnabled() const { return FWindowEnabled; }

  // --- handlers (published) ---
  void FormCreate(TObject *sender);
  void FormShow(TObject *sender);
  void FormCloseQuery(TObject *sender, bool &canClose);
  void FormClose(TObject *sender, TCloseAction &action);
  void FormDestroy(TObject *sender);
  void FormResize(TObject *sender);
  void AppMessage(TMsg &msg, bool &handled);
  void AppIdle(TObject *sender, bool &done);
  void AppMinimize(TObject *sender);
  void AppRestore(TObject *sender);
  void AboutTimerTimer(TObject *sender);
  // An execute request on the topic "RIzu": "[OPEN(<file>)]" names a file
  // to load; anything else is ignored.
  void RIzuExecuteMacro(TObject *sender, TStrings *macro);
  // Every help request: the help launcher shows the current help file at
  // the context Data.
  void AppHelp(Word command, intptr_t data, bool &callHelp, bool &result);
  void StatusBarDrawPanel(TStatusBar *bar, TStatusPanel *panel, const TRect &rect);
  void StatusBarMouseMove(TObject *sender, TShiftState shift, int x, int y);
  void StatusBarMouseDown(TObject *sender, TMouseButton button, TShiftState shift, int x, int y);
  void StatusBarDragOver(TObject *sender, TObject *source, int x, int y, TDragState state, bool &accept);
  // The table's editor closes before another tab is shown.
  void RIzuControlChanging(TObject *sender, bool &allowChange);
  // Binds the current tab: the table's columns, the axes' channels and the
  // tab's zoom, then the curves. Also after every start of a measurement,
  // after loading and at first showing; it does not mark the work modified.
  void RIzuControlChange(TObject *sender);
  // The series' colours and the diagram's fixed curve layout (see
  // Experiments.h), each curve visible on its own tab.
  void BindCurves();
  void SeriesListChanged(TObject *sender, TChangedFlag flag);
  // The zoom window of each experiment tab; the diagram shows that of
  // FZoomTab.
  TZoomRect FZoom[4];
  int FZoomTab = -1;
  // The diagram's zoom state at creation: the full range.
  TZoomRect FDefaultZoom;

  // --- the diagram and its popup menu ---
  void DiagramPopupMenuPopup(TObject *sender);
  void PropertyColumnClick(TObject *sender);
  void TabularSmallTextClick(TObject *sender);
  void TabularMediumTextClick(TObject *sender);
  void TabularBigTextClick(TObject *sender);
  void ShowCoordinatesClick(TObject *sender);
  void ThinLinesClick(TObject *sender);
  void MediumLinesClick(TObject *sender);
  void ThickLinesClick(TObject *sender);
  void DisplayValuesClick(TObject *sender);
  void DisplayLinesClick(TObject *sender);
  void RulersOffClick(TObject *sender);
  void RulersLeftTopClick(TObject *sender);
  void RulersLeftBottomClick(TObject *sender);
  void ShowGridClick(TObject *sender);
  void LogDisplayClick(TObject *sender);
  // The display options as one bit set (the registry value "Display" and
  // the measurement file keep it); setting runs the options' handlers.
  int GetDisplayFlags() const;
  void SetDisplayFlags(int flags);
  void ZoomClick(TObject *sender);
  void ZoomOffClick(TObject *sender);
  // The evaluation commands: each starts a mouse mode of the diagram.
  void TextMarkClick(TObject *sender);
  void VertMarkClick(TObject *sender);
  void HorzMarkClick(TObject *sender);
  void DistMarkClick(TObject *sender);
  void pIntegralClick(TObject *sender);
  void pMeanValueClick(TObject *sender);
  void xMeanValueClick(TObject *sender);
  void LineFitClick(TObject *sender);
  void LineFitOriginClick(TObject *sender);
  void DeleteLastEvaluationClick(TObject *sender);
  void DeleteAllEvaluationsClick(TObject *sender);
  // A right click into the table names the column (and the series) under
  // the mouse for the popup menu while it is open.
  void TabularMouseDown(TObject *sender, TMouseButton button, TShiftState shift, int x, int y);
  int PopupSeries() const { return FPopupColumn; }
  int PopupTabularColumn() const { return FPopupTabularColumn; }
  void DeleteColumnClick(TObject *sender);
  void TabularChannelClick(TChannel *channel, int index);
  void TabularEdit(TObject *sender);
  void CopyTabularClick(TObject *sender);
  void CopyDiagramBitmapClick(TObject *sender);
  void CopyDiagramMetaFileClick(TObject *sender);
  void CopyWindowClick(TObject *sender);
  void PrintDiagramClick(TObject *sender);
  void PrintTabularClick(TObject *sender);
  // The table's pages: rows per page for the line height and the page
  // height (at least one), and the pages for the table rows.
  static int TabularRowsPerPage(int pageHeight, int lineHeight);
  static int TabularPageCount(int rows, int rowsPerPage);
  // Status panel 0 shows the diagram's status line.
  void DiagramStatusChange(TObject *sender);
  // The zoom state of the current tab follows the diagram's.
  void DiagramZoom(TObject *sender);
  // The table selects the row of a point clicked in the diagram.
  void DiagramCurveClick(TObject *sender, TCurve *curve, int index);
  // The results of new evaluations for the Planck and Moseley tables and
  // the status line; a removed one empties the status line.
  void DiagramEvaluationAdded(TPersistent *item);
  void DiagramEvaluationRemoved(TPersistent *item);
  void ToolButtonClick(TObject *sender);
  void AboutButtonClick(TObject *sender);
  void StatusButtonClick(TObject *sender);
  void LargeDisplayButtonClick(TObject *sender);
  void PrintButtonClick(TObject *sender);
  // A press on an axis opens the range popup for its channel unless that
  // channel ranges itself; after the y axis was panned the series follow
  // the template's new range.
  void xScaleMouseDown(TObject *sender, TMouseButton button, TShiftState shift, int x, int y);
  void yScaleMouseDown(TObject *sender, TMouseButton button, TShiftState shift, int x, int y);
  void yScaleDragged(TObject *sender);

  // --- poll and series ---
  // The timer's tick: status record, then the next scan point(s).
  void PollApparatus(TObject *sender);
  // The tick on a COM link: every status line that arrived since the last.
  void PollStatusLines();
  // One record, a status (Counts < 0) or a scan point.
  void ProcessStatus(const TXRayStatus &status);
  void SetMeasuring(bool measuring);
  void StopMeasurement();
  // The document's angle grid and common ranges (see TXRayDocument).
  bool AdjustThetaChannel(double deltaBeta, double betaMax, double betaMin);
  void RateOutOfRange(TObject *sender, double min, double max);
  void TransOutOfRange(TObject *sender, double min, double max);
  void AutoScaleRates();
  // Chooses FSerial: the first USB model, else the second, else the COM port.
  void ChooseSerial();

  // Commands that other parts of the program fill in; virtual so that the
  // window's own tests can watch them.
  virtual void StartButtonClick(TObject *sender);
  virtual void FileNewButtonClick(TObject *sender);
  virtual void FileOpenButtonClick(TObject *sender);
  virtual void FileSaveButtonClick(TObject *sender);
  virtual void HelpButtonClick(TObject *sender);
  virtual bool SaveMeasurementAs();
  // Reads a measurement file: into an empty window it replaces the work,
  // into one with rate series it appends the file's series. A DDE load
  // keeps the "Directory" value and leaves the save dialog without a name.
  void LoadMeasurement(const AnsiString &fileName, bool fromDDE);
  // The save question, then everything cleared; False when cancelled.
  bool ClearMeasurement();
  // The caption with the name of the save dialog's file.
  void UpdateCaption();
  // A file that a DDE open named, loaded at the next idle moment.
  void SetOpenFileName(const AnsiString &fileName) { FOpenFileName = fileName; }
  AnsiString OpenFileName() const { return FOpenFileName; }
  // The apparatus's identification text (empty while no apparatus link exists).
  virtual AnsiString QueryIdentification();
  // Sends a key (a flag value, such as xsScan or xsReplay) to the apparatus;
  // raises when the apparatus does not take it.
  virtual void SendApparatusKey(int key);
  // The check of link and firmware after the splash.
  virtual void CheckApparatus();
  // A USB device arrived or left: chooses the apparatus link again.
  void SerialDevNodesChanged(TObject *sender);
  // Whether an open that arrived waits for a dialog or an operation to end.
  bool OpenQueued() const { return FOpenQueued; }
  // Handles a waiting open once nothing holds it up any more.
  void HandleQueuedOpen();

  void WindowEnabledChanged(bool enabled) override;
  // The glass sizes of the desktop (none here), handed to the axis-range popup.
  void UpdateGlassFrame();

protected:
  void CreateDesign() override;

private:
  void CloseMinMaxForm();
  void ShowMinMaxForm(TScale *scale);
  void SelectTab(int index);
  void ToggleButton(TSpeedButton *button);
  void SwitchLanguage(int language);
  void ShowToolWindow(TSpeedButton *button, TForm *form);
  void ToolWindowShown(TObject *sender);
  void ToolWindowHidden(TObject *sender);
  bool IsUSBLink() const;
  bool CalibrationVisible() const;
  void UpdateRemainingTime(const TXRayStatus &status);
  void SetTabularFont(TMenuItem *item, const AnsiString &fontName, int size, int colWidth);
  void CheckLineWidth(TMenuItem *item, int width);
  void ApplyCurveStyle();
  void SetLogDisplay(bool fromMenu);
  void StoreDirectory(const AnsiString &fileName);
  void CopyDiagramMetaFileTo();
  void PrintDiagramTo();
  // The print dialog, then one print job in Arial, titled with the file name
  // or else the caption; Pages draws it. A failure aborts the job and puts
  // the printer's font and title back.
  void RunPrintJob(const std::function<void(TPrinter *)> &pages);

  std::unique_ptr<TXRayDocument> FDocument;

  bool FWindowEnabled = true;
  bool FStarted = false;
  AnsiString FOpenFileName;
  AnsiString FStatusText;
  int FPopupColumn = -1;
  int FPopupTabularColumn = -1;
  bool FModified = false;  // the diagram's own part of the document state
  // The splash's identification loop runs: a close asked for meanwhile is
  // held back until the loop has ended.
  bool FIdentifying = false;
  bool FCloseHeldBack = false;
  // A device change that arrives while the link is being chosen again is
  // handled once that is done, not inside it.
  bool FChoosingLink = false;
  bool FDevNodesPending = false;
  // The table's font and column width at start-up: the small table font.
  AnsiString FSmallTabularFontName;
  int FSmallTabularFontSize = 8;
  int FSmallTabularColWidth = 64;
  // An open that arrived while a dialog was shown or an operation ran.
  bool FOpenQueued = false;
  std::unique_ptr<QTimer> FOpenRetry;
  bool OpenCanRunNow() const;
  void StartOpen();
};

extern TMainForm *MainForm;
