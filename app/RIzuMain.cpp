#include "RIzuMain.h"

#include "About.h"
#include "Clipbrd.h"
#include "BraggParams.h"
#include "ColumnDeletion.h"
#include "Experiments.h"
#include "LargeDisplay.h"
#include "MathTextGui.h"
#include "MinMax.h"
#include "Printers.h"
#include "Settings.h"
#include "Status.h"
#include "Utility.h"
#include "UtilityGui.h"
#include "MainLanguages.h"
#include "XRMessages.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

TMainForm *MainForm = nullptr;

RIZU_DEFINE_CLASS(TMainForm,
                  TClassBuilder<TMainForm>("TMainForm", &TForm::StaticClassInfo())
                      .Method<&TMainForm::FormCreate, TObject *>("FormCreate")
                      .Method<&TMainForm::FormShow, TObject *>("FormShow")
                      .Method<&TMainForm::FormCloseQuery, TObject *, bool &>("FormCloseQuery")
                      .Method<&TMainForm::FormClose, TObject *, TCloseAction &>("FormClose")
                      .Method<&TMainForm::FormDestroy, TObject *>("FormDestroy")
                      .Method<&TMainForm::FormResize, TObject *>("FormResize")
                      .Method<&TMainForm::AboutTimerTimer, TObject *>("AboutTimerTimer")
                      .Method<&TMainForm::RIzuExecuteMacro, TObject *, TStrings *>("RIzuExecuteMacro")
                      .Method<&TMainForm::StatusBarDrawPanel, TStatusBar *, TStatusPanel *,
                              const TRect &>("StatusBarDrawPanel")
                      .Method<&TMainForm::StatusBarMouseMove, TObject *, TShiftState, int, int>(
                          "StatusBarMouseMove")
                      .Method<&TMainForm::StatusBarMouseDown, TObject *, TMouseButton, TShiftState, int, int>(
                          "StatusBarMouseDown")
                      .Method<&TMainForm::StatusBarDragOver, TObject *, TObject *, int, int, TDragState, bool &>(
                          "StatusBarDragOver")
                      .Method<&TMainForm::RIzuControlChange, TObject *>("RIzuControlChange")
                      .Method<&TMainForm::StartButtonClick, TObject *>("StartButtonClick")
                      .Method<&TMainForm::FileNewButtonClick, TObject *>("FileNewButtonClick")
                      .Method<&TMainForm::FileOpenButtonClick, TObject *>("FileOpenButtonClick")
                      .Method<&TMainForm::FileSaveButtonClick, TObject *>("FileSaveButtonClick")
                      .Method<&TMainForm::PrintButtonClick, TObject *>("PrintButtonClick")
                      .Method<&TMainForm::ToolButtonClick, TObject *>("ToolButtonClick")
                      .Method<&TMainForm::LargeDisplayButtonClick, TObject *>("LargeDisplayButtonClick")
                      .Method<&TMainForm::StatusButtonClick, TObject *>("StatusButtonClick")
                      .Method<&TMainForm::HelpButtonClick, TObject *>("HelpButtonClick")
                      .Method<&TMainForm::AboutButtonClick, TObject *>("AboutButtonClick")
                      .Method<&TMainForm::PollApparatus, TObject *>("PollApparatus")
                      .Method<&TMainForm::RateOutOfRange, TObject *, double, double>("RateOutOfRange")
                      .Method<&TMainForm::TransOutOfRange, TObject *, double, double>("TransOutOfRange")
                      .Method<&TMainForm::xScaleMouseDown, TObject *, TMouseButton, TShiftState, int, int>(
                          "xScaleMouseDown")
                      .Method<&TMainForm::yScaleMouseDown, TObject *, TMouseButton, TShiftState, int, int>(
                          "yScaleMouseDown")
                      .Method<&TMainForm::yScaleDragged, TObject *>("yScaleDragged")
                      .Build())

namespace {
constexpr int kSpeedButtonSize = 28;
// The splash asks the apparatus for its identification once per poll
// interval (ms), handling events in between.
constexpr int kIdentificationInterval = 100;
}  // namespace

static void InitResources() { Q_INIT_RESOURCE(icons); }

TMainForm::TMainForm(TComponent *owner) : TForm(owner) {}

TMainForm::~TMainForm() {
  // The series lists go with the document: nobody listens any more.
  if (FRates) FRates->OnChange.Clear();
  if (FTransmissions) FTransmissions->OnChange.Clear();
  if (Diagram) Diagram->Curves()->Clear();
  // The table hears its channels go while the form's components are freed:
  // by then this is no main window any more to tell.
  if (Tabular) Tabular->OnChannelClick.Clear();
  delete FTimer;
}

// ---------------------------------------------------------------------------
// Design state
// ---------------------------------------------------------------------------

void TMainForm::CreateDesign() {
  InitResources();
  SetName("MainForm");
  SetCaption(A("Röntgengerät"));
  SetKeyPreview(false);

  SpeedPanel = new TPanel(this);
  SpeedPanel->SetName("SpeedPanel");
  SpeedPanel->SetParent(this);
  SpeedPanel->SetAlign(alTop);
  SpeedPanel->SetHeight(kSpeedButtonSize + 6);
  SpeedPanel->SetBevelOuter(bvNone);
  SpeedPanel->SetCaption("");

  int x = 4;
  auto button = [&](TSpeedButton *&b, const char *name, const char *hint, const char *glyph,
                    int group, bool gapAfter) {
    b = new TSpeedButton(this);
    b->SetName(name);
    b->SetParent(SpeedPanel);
    b->SetBounds(x, 3, kSpeedButtonSize, kSpeedButtonSize);
    b->SetHint(A(hint));
    b->SetShowHint(true);
    b->SetFlat(true);
    b->SetGlyphName(AnsiString(":/rizu/") + glyph + ".svg");
    if (group) {
      b->SetGroupIndex(group);
      b->SetAllowAllUp(true);
    }
    x += kSpeedButtonSize + (gapAfter ? 10 : 0);
  };
  button(FileNewButton, "FileNewButton", "F4 Messung oder Einstellungen löschen", "new", 0, false);
  button(FileOpenButton, "FileOpenButton", "F3 Messung laden", "open", 0, false);
  button(FileSaveButton, "FileSaveButton", "F2 Messung speichern unter ...", "save", 0, false);
  button(PrintButton, "PrintButton", "Diagramm oder Tabelle drucken", "print", 0, true);
  button(StartButton, "StartButton", "F9 Messung starten/stoppen", "start", 1, true);
  button(ToolButton, "ToolButton", "F5 Einstellungen", "settings", 0, false);
  button(LargeDisplayButton, "LargeDisplayButton", "F6 Großanzeige Statuszeile", "largedisplay", 2,
         false);
  button(StatusButton, "StatusButton", "Status- und Winkelanzeige", "status", 3, true);
  button(HelpButton, "HelpButton", "F1 Hilfe", "help", 0, false);
  button(AboutButton, "AboutButton", "Informationen ...", "about", 0, false);

  FileNewButton->OnClick.Bind<&TMainForm::FileNewButtonClick>(this);
  FileOpenButton->OnClick.Bind<&TMainForm::FileOpenButtonClick>(this);
  FileSaveButton->OnClick.Bind<&TMainForm::FileSaveButtonClick>(this);
  PrintButton->OnClick.Bind<&TMainForm::PrintButtonClick>(this);
  StartButton->OnClick.Bind<&TMainForm::StartButtonClick>(this);
  ToolButton->OnClick.Bind<&TMainForm::ToolButtonClick>(this);
  LargeDisplayButton->OnClick.Bind<&TMainForm::LargeDisplayButtonClick>(this);
  StatusButton->OnClick.Bind<&TMainForm::StatusButtonClick>(this);
  HelpButton->OnClick.Bind<&TMainForm::HelpButtonClick>(this);
  AboutButton->OnClick.Bind<&TMainForm::AboutButtonClick>(this);

  RemainingTimeLabel = new TLabel(this);
  RemainingTimeLabel->SetName("RemainingTimeLabel");
  RemainingTimeLabel->SetParent(SpeedPanel);
  RemainingTimeLabel->SetAlign(alRight);
  RemainingTimeLabel->SetAlignment(taRightJustify);
  RemainingTimeLabel->SetLayout(tlCenter);
  RemainingTimeLabel->Font()->SetName("MS Sans Serif");
  RemainingTimeLabel->Font()->SetHeight(-19);
  RemainingTimeLabel->SetCaption("");

  StatusBar = new TStatusBar(this);
  StatusBar->SetName("StatusBar");
  StatusBar->SetParent(this);
  StatusBar->SetAlign(alBottom);
  TStatusPanel *p0 = StatusBar->Panels()->Add();
  p0->SetStyle(psOwnerDraw);
  p0->SetWidth(400);
  TStatusPanel *p1 = StatusBar->Panels()->Add();
  p1->SetStyle(psOwnerDraw);
  p1->SetAlignment(taRightJustify);
  p1->SetWidth(120);
  StatusBar->OnDrawPanel.Bind<&TMainForm::StatusBarDrawPanel>(this);
  StatusBar->OnMouseMove.Bind<&TMainForm::StatusBarMouseMove>(this);
  StatusBar->OnMouseDown.Bind<&TMainForm::StatusBarMouseDown>(this);
  StatusBar->OnDragOver.Bind<&TMainForm::StatusBarDragOver>(this);

  RIzuControl = new TTabControl(this);
  RIzuControl->SetName("RIzuControl");
  RIzuControl->SetParent(this);
  RIzuControl->SetAlign(alClient);
  RIzuControl->Tabs()->Add("Bragg");
  RIzuControl->Tabs()->Add("Planck");
  RIzuControl->Tabs()->Add("Transmission");
  RIzuControl->Tabs()->Add("Moseley");
  RIzuControl->SetTabIndex(0);
  RIzuControl->OnChanging.Bind<&TMainForm::RIzuControlChanging>(this);
  RIzuControl->OnChange.Bind<&TMainForm::RIzuControlChange>(this);

  // The table (left) and the diagram with its scales (the rest).
  TabularPanel = new TPanel(this);
  TabularPanel->SetName("TabularPanel");
  TabularPanel->SetParent(RIzuControl);
  TabularPanel->SetAlign(alLeft);
  TabularPanel->SetWidth(180);
  TabularPanel->SetBevelOuter(bvLowered);
  TabularPanel->SetColor(clWindow);
  TabularPanel->SetCaption("");

  DiagramPanel = new TPanel(this);
  DiagramPanel->SetName("DiagramPanel");
  DiagramPanel->SetParent(RIzuControl);
  DiagramPanel->SetAlign(alClient);
  DiagramPanel->SetBevelOuter(bvLowered);
  DiagramPanel->SetColor(clWindow);
  DiagramPanel->SetCaption("");

  Tabular = new TTabular(this);
  Tabular->SetName("Tabular");
  Tabular->SetParent(TabularPanel);
  Tabular->SetAlign(alClient);
  Tabular->SetAutoScroll(true);  // follows a running scan

  // Between the table panel (left) and the diagram panel (the rest).
  BorderLine2 = new TBorderLine(this);
  BorderLine2->SetName("BorderLine2");
  BorderLine2->SetParent(RIzuControl);
  BorderLine2->SetLeft(TabularPanel->Left() + TabularPanel->Width());
  BorderLine2->SetAlign(alLeft);
  // Laid out only once the form is complete: place the diagram panel after
  // the bar already, so that the bar finds it as its neighbour when loaded.
  DiagramPanel->SetLeft(BorderLine2->Left() + BorderLine2->Width());

  yScale = new TScale(this);
  yScale->SetName("yScale");
  yScale->SetParent(DiagramPanel);
  yScale->SetKind(sclLeft);
  yScale->SetAlign(alLeft);
  yScale->SetWidth(64);
  yScale->SetColor(clWindow);
  yScale->SetAutoMargin(true);
  yScale->SetSymbolUnit(true);
  yScale->OnMouseDown.Bind<&TMainForm::yScaleMouseDown>(this);
  yScale->OnDragged.Bind<&TMainForm::yScaleDragged>(this);

  xScale = new TScale(this);
  xScale->SetName("xScale");
  xScale->SetParent(DiagramPanel);
  xScale->SetKind(sclBottom);
  xScale->SetAlign(alBottom);
  xScale->SetHeight(44);
  xScale->SetColor(clWindow);
  xScale->SetAutoMargin(true);
  xScale->SetSymbolUnit(true);
  xScale->OnMouseDown.Bind<&TMainForm::xScaleMouseDown>(this);

  Diagram = new TDiagram(this);
  Diagram->SetName("Diagram");
  Diagram->SetParent(DiagramPanel);
  Diagram->SetAlign(alClient);
  Diagram->SetXScale(xScale);
  Diagram->SetYScale(yScale);
  Diagram->SetGrid(true);  // as "Raster einblenden" starts checked

  OpenDialog = new TOpenDialog(this);
  OpenDialog->SetName("OpenDialog");
  OpenDialog->SetDefaultExt("xry");
  OpenDialog->SetFilter(A("Röntgengerät (*.xry)|*.xry|Alle Dateien (*.*)|*.*"));
  OpenDialog->SetTitle(A("Öffnen"));
  OpenDialog->SetOptions(TOpenOptions(OpenDialog->Options()) << ofFileMustExist);

  SaveDialog = new TSaveDialog(this);
  SaveDialog->SetName("SaveDialog");
  SaveDialog->SetDefaultExt("xry");
  SaveDialog->SetFilter(A("Röntgengerät (*.xry)|*.xry|Alle Dateien (*.*)|*.*"));
  SaveDialog->SetTitle("Speichern unter");
  SaveDialog->SetOptions(TOpenOptions(SaveDialog->Options()) << ofOverwritePrompt);

  PrintDialog = new TPrintDialog(this);
  PrintDialog->SetName("PrintDialog");

  DiagramPopupMenu = new TPopupMenu(this);
  DiagramPopupMenu->SetName("DiagramPopupMenu");
  DiagramPopupMenu->OnPopup.Bind<&TMainForm::DiagramPopupMenuPopup>(this);
  // The table opens the menu itself on a right click (TabularMouseDown),
  // after naming the column under the mouse.
  Diagram->SetPopupMenu(DiagramPopupMenu);
  auto subItem = [this](TMenuItem *parent, TMenuItem *&item, const char *name, const char *caption,
                        TShortCut shortCut, TNotifyEvent onClick) {
    item = new TMenuItem(this);
    item->SetName(name);
    item->SetCaption(A(caption));
    item->SetShortCut(shortCut);
    item->OnClick = onClick;
    parent->Add(item);
  };
  auto popupItem = [this, subItem](TMenuItem *&item, const char *name, const char *caption, TShortCut shortCut,
                                   TNotifyEvent onClick) {
    subItem(DiagramPopupMenu->Items(), item, name, caption, shortCut, onClick);
  };
  // Radio items of one submenu: the handler checks the chosen one.
  auto radioItem = [subItem](TMenuItem *parent, TMenuItem *&item, const char *name, const char *caption,
                             TNotifyEvent onClick, bool checked) {
    subItem(parent, item, name, caption, scNone, onClick);
    item->SetRadioItem(true);
    item->SetGroupIndex(1);
    item->SetChecked(checked);
  };
  auto popupLine = [this] { DiagramPopupMenu->Items()->Add(NewLine(this)); };
  popupItem(PropertyColumn, "PropertyColumn", "Eigenschaften", scNone,
            TNotifyEvent::Of<&TMainForm::PropertyColumnClick>(this));
  popupItem(DeleteColumn, "DeleteColumn", "Spalte löschen", scNone,
            TNotifyEvent::Of<&TMainForm::DeleteColumnClick>(this));
  popupItem(TabularText, "TabularText", "Schriftgröße wählen", scNone, TNotifyEvent());
  radioItem(TabularText, TabularSmallText, "TabularSmallText", "&Kleine Schrift",
            TNotifyEvent::Of<&TMainForm::TabularSmallTextClick>(this), true);
  radioItem(TabularText, TabularMediumText, "TabularMediumText", "&Mittlere Schrift",
            TNotifyEvent::Of<&TMainForm::TabularMediumTextClick>(this), false);
  radioItem(TabularText, TabularBigText, "TabularBigText", "&Große Schrift",
            TNotifyEvent::Of<&TMainForm::TabularBigTextClick>(this), false);
  popupLine();
  popupItem(ShowCoordinates, "ShowCoordinates", "&Koordinaten anzeigen", TShortCut(scAlt | 'K'),
            TNotifyEvent::Of<&TMainForm::ShowCoordinatesClick>(this));
  popupItem(SelectLineWidth, "SelectLineWidth", "Linien&breite wählen", scNone, TNotifyEvent());
  radioItem(SelectLineWidth, ThinLines, "ThinLines", "&Schmale Linien", TNotifyEvent::Of<&TMainForm::ThinLinesClick>(this),
            true);
  radioItem(SelectLineWidth, MediumLines, "MediumLines", "&Mittelbreite Linien",
            TNotifyEvent::Of<&TMainForm::MediumLinesClick>(this), false);
  radioItem(SelectLineWidth, ThickLines, "ThickLines", "&Dicke Linien", TNotifyEvent::Of<&TMainForm::ThickLinesClick>(this),
            false);
  popupItem(DisplayValues, "DisplayValues", "&Werte einblenden", scNone,
            TNotifyEvent::Of<&TMainForm::DisplayValuesClick>(this));
  popupItem(DisplayLines, "DisplayLines", "&Verbindungslinien einblenden", scNone,
            TNotifyEvent::Of<&TMainForm::DisplayLinesClick>(this));
  DisplayLines->SetChecked(true);
  popupItem(SelectRulers, "SelectRulers", "&Skalierung wählen", scNone, TNotifyEvent());
  radioItem(SelectRulers, RulersOff, "RulersOff", "Skalierung &aus", TNotifyEvent::Of<&TMainForm::RulersOffClick>(this),
            false);
  radioItem(SelectRulers, RulersLeftTop, "RulersLeftTop", "Skalierung links-&oben",
            TNotifyEvent::Of<&TMainForm::RulersLeftTopClick>(this), false);
  radioItem(SelectRulers, RulersLeftBottom, "RulersLeftBottom", "Skalierung links-&unten",
            TNotifyEvent::Of<&TMainForm::RulersLeftBottomClick>(this), true);
  popupItem(ShowGrid, "ShowGrid", "&Raster einblenden", scNone, TNotifyEvent::Of<&TMainForm::ShowGridClick>(this));
  ShowGrid->SetChecked(true);
  popupItem(LogDisplay, "LogDisplay", "Logarithmierte &Darstellung", scNone,
            TNotifyEvent::Of<&TMainForm::LogDisplayClick>(this));
  popupItem(Zoom, "Zoom", "&Zoomen", TShortCut(scAlt | 'Z'), TNotifyEvent::Of<&TMainForm::ZoomClick>(this));
  popupItem(ZoomOff, "ZoomOff", "Z&oom ausschalten", TShortCut(scAlt | 'A'),
            TNotifyEvent::Of<&TMainForm::ZoomOffClick>(this));
  popupLine();
  popupItem(SetMark, "SetMark", "&Markierung setzen", scNone, TNotifyEvent());
  auto markItem = [this](TMenuItem *&item, const char *name, const char *caption, char key, TNotifyEvent onClick) {
    item = new TMenuItem(this);
    item->SetName(name);
    item->SetCaption(A(caption));
    item->SetShortCut(TShortCut(scAlt | key));
    item->OnClick = onClick;
    SetMark->Add(item);
  };
  markItem(TextMark, "TextMark", "&Text", 'T', TNotifyEvent::Of<&TMainForm::TextMarkClick>(this));
  markItem(VertMark, "VertMark", "&Senkrechte Linie", 'S', TNotifyEvent::Of<&TMainForm::VertMarkClick>(this));
  markItem(HorzMark, "HorzMark", "&Waagerechte Linie", 'W', TNotifyEvent::Of<&TMainForm::HorzMarkClick>(this));
  markItem(DistMark, "DistMark", "&Differenz messen", 'D', TNotifyEvent::Of<&TMainForm::DistMarkClick>(this));
  popupItem(pMeanValue, "pMeanValue", "&Peakschwerpunkt berechnen", scNone,
            TNotifyEvent::Of<&TMainForm::pMeanValueClick>(this));
  popupItem(xMeanValue, "xMeanValue", "K-Kan&te einzeichnen", scNone,
            TNotifyEvent::Of<&TMainForm::xMeanValueClick>(this));
  popupItem(LineFit, "LineFit", "Ausgleichs&gerade berechnen", scNone, TNotifyEvent::Of<&TMainForm::LineFitClick>(this));
  popupItem(LineFitOrigin, "LineFitOrigin", "&Ursprungsgerade berechnen", scNone,
            TNotifyEvent::Of<&TMainForm::LineFitOriginClick>(this));
  popupItem(pIntegral, "pIntegral", "&Integral berechnen", scNone, TNotifyEvent::Of<&TMainForm::pIntegralClick>(this));
  popupLine();
  popupItem(DeleteLastEvaluation, "DeleteLastEvaluation", "&Letzte Auswertung löschen",
            TShortCut(scAlt | VK_BACK), TNotifyEvent::Of<&TMainForm::DeleteLastEvaluationClick>(this));
  popupItem(DeleteAllEvaluations, "DeleteAllEvaluations", "&Alle Auswertungen löschen", scNone,
            TNotifyEvent::Of<&TMainForm::DeleteAllEvaluationsClick>(this));
  popupLine();
  popupItem(CopyTabular, "CopyTabular", "Tabelle kopieren", scNone, TNotifyEvent::Of<&TMainForm::CopyTabularClick>(this));
  popupItem(CopyDiagram, "CopyDiagram", "Diagramm kopieren", scNone, TNotifyEvent());
  subItem(CopyDiagram, CopyDiagramBitmap, "CopyDiagramBitmap", "Bitmap", scNone,
          TNotifyEvent::Of<&TMainForm::CopyDiagramBitmapClick>(this));
  subItem(CopyDiagram, CopyDiagramMetaFile, "CopyDiagramMetaFile", "Metafile", scNone,
          TNotifyEvent::Of<&TMainForm::CopyDiagramMetaFileClick>(this));
  popupItem(CopyWindow, "CopyWindow", "Fenster kopieren", scNone, TNotifyEvent::Of<&TMainForm::CopyWindowClick>(this));
  Tabular->OnMouseDown.Bind<&TMainForm::TabularMouseDown>(this);
  Tabular->OnChannelClick.Bind<&TMainForm::TabularChannelClick>(this);
  Tabular->OnEdit.Bind<&TMainForm::TabularEdit>(this);
  Diagram->OnZoom.Bind<&TMainForm::DiagramZoom>(this);
  Diagram->OnCurveClick.Bind<&TMainForm::DiagramCurveClick>(this);
  Diagram->OnEvaluationAdded().Bind<&TMainForm::DiagramEvaluationAdded>(this);
  Diagram->OnEvaluationRemoved().Bind<&TMainForm::DiagramEvaluationRemoved>(this);
  Diagram->GetZoom(FDefaultZoom);
  for (TZoomRect &z : FZoom) z = FDefaultZoom;

  PrintPopupMenu = new TPopupMenu(this);
  PrintPopupMenu->SetName("PrintPopupMenu");
  PrintDiagram = new TMenuItem(this);
  PrintDiagram->SetName("PrintDiagram");
  PrintDiagram->SetCaption("&Diagramm drucken");
  PrintDiagram->OnClick.Bind<&TMainForm::PrintDiagramClick>(this);
  PrintPopupMenu->Items()->Add(PrintDiagram);
  PrintTabular = new TMenuItem(this);
  PrintTabular->SetName("PrintTabular");
  PrintTabular->SetCaption("&Tabelle drucken");
  PrintTabular->OnClick.Bind<&TMainForm::PrintTabularClick>(this);
  PrintPopupMenu->Items()->Add(PrintTabular);

  // The message list, German until a language is chosen.
  XRMessages = new TStringRessource(this);
  XRMessages->SetName("XRMessages");
  FillXRMessages(XRMessages);

  // The language manager and the languages it streams.
  IntlMainManager1 = new TIntlMainManager(this);
  IntlMainManager1->SetName("IntlMainManager1");
  DesignMainLanguages(IntlMainManager1->GetLanguages());

  AboutTimer = new TTimer(this);
  AboutTimer->SetName("AboutTimer");
  AboutTimer->SetEnabled(false);
  AboutTimer->SetInterval(3000);
  AboutTimer->OnTimer.Bind<&TMainForm::AboutTimerTimer>(this);

  // The document's channels are components of this form, so that the
  // language resources find them by name.
  FDocument = std::make_unique<TXRayDocument>(this);
  ThetaChannel = FDocument->ThetaChannel;
  LambdaChannel = FDocument->LambdaChannel;
  EnergyChannel = FDocument->EnergyChannel;
  RateTemplateChannel = FDocument->RateTemplateChannel;
  TransTemplateChannel = FDocument->TransTemplateChannel;
  UChannel = FDocument->UChannel;
  U1Channel = FDocument->U1Channel;
  LambdaMinChannel = FDocument->LambdaMinChannel;
  ZChannel = FDocument->ZChannel;
  LambdaKChannel = FDocument->LambdaKChannel;
  Z1Channel = FDocument->Z1Channel;
  LambdaK1Channel = FDocument->LambdaK1Channel;
  DummyChannel = FDocument->DummyChannel;
  FChannels = FDocument->Channels();
  FRates = FDocument->Rates();
  FTransmissions = FDocument->Transmissions();
  FPlanck = FDocument->Planck();
  FMoseley = FDocument->Moseley();
  FRates->OnChange.Bind<&TMainForm::SeriesListChanged>(this);
  FTransmissions->OnChange.Bind<&TMainForm::SeriesListChanged>(this);

  RIzu1Serial = new TXRaySerial(this);
  RIzu1Serial->SetName("RIzu1Serial");
  RIzu1Serial->SetAutoPort(false);
  RIzu1Serial->SetCommPort("COM2");
  RIzu1Serial->SetUSB(false);
  RIzu1Serial->SetSmartTimeout(true);
  RIzu2Serial = new TXRay2Serial(this);
  RIzu2Serial->SetName("RIzu2Serial");
  RIzu2Serial->SetCommPort("USB");
  RIzu2Serial->SetUSB(true);
  RIzu1Serial->OnDevNodesChanged.Bind<&TMainForm::SerialDevNodesChanged>(this);
  RIzu2Serial->OnDevNodesChanged.Bind<&TMainForm::SerialDevNodesChanged>(this);
  RIzu2Serial->SetSmartTimeout(true);

  RIzu = new TDdeServerConv(this);
  RIzu->SetName("RIzu");
  RIzu->OnExecuteMacro.Bind<&TMainForm::RIzuExecuteMacro>(this);
  DdeServerItem = new TDdeServerItem(this);
  DdeServerItem->SetName("DdeServerItem");
  DdeServerItem->SetServerConv(RIzu);
  ROdaVidi = new TDdeClientConv(this);
  ROdaVidi->SetName("ROdaVidi");
  ROdaVidi->SetConnectMode(ddeManual);
  ROdaVidi->SetServiceApplication("ROdaVidi");
  ROdaVidi->SetDdeService("ROdaVidi");
  ROdaVidi->SetDdeTopic("ROdaVidi");
  // The launcher answers at once; one that does not (stopped, stuck) must
  // not hold the window up for long.
  ROdaVidi->SetTimeout(1000);

  OnCreate.Bind<&TMainForm::FormCreate>(this);
  OnShow.Bind<&TMainForm::FormShow>(this);
  OnCloseQuery.Bind<&TMainForm::FormCloseQuery>(this);
  OnClose.Bind<&TMainForm::FormClose>(this);
  OnDestroy.Bind<&TMainForm::FormDestroy>(this);
  OnResize.Bind<&TMainForm::FormResize>(this);
}

// ---------------------------------------------------------------------------
// Creation, showing, first idle moment
// ---------------------------------------------------------------------------

void TMainForm::FormCreate(TObject *) {
  FOpenFileName.clear();
  FStarted = false;
  FWindowEnabled = true;
  Application->OnMessage.Bind<&TMainForm::AppMessage>(this);
  Application->OnMinimize.Bind<&TMainForm::AppMinimize>(this);
  Application->OnRestore.Bind<&TMainForm::AppRestore>(this);
  SetBounds(0, 0, 640, 480);
  SetWindowState(wsMaximized);
  FPopupColumn = -1;
  FPopupTabularColumn = -1;
  // "Kleine Schrift" (checked at design) gives the table back the font it
  // starts with, so that choosing it, or loading a file that has it, does
  // not change the size the user first saw.
  FSmallTabularFontName = Tabular->Font()->Name();
  FSmallTabularFontSize = Tabular->Font()->Size();
  FSmallTabularColWidth = Tabular->DefaultColWidth();
  // The document made its lists with its channels (the rate and
  // transmission series empty).
  FDocument->SetRangeSync(true);

  FTimer = new TDXTimer(nullptr);
  FTimer->SetInterval(100);
  Application->OnHelp.Bind<&TMainForm::AppHelp>(this);
  ChooseSerial();
}

void TMainForm::FormShow(TObject *) {
  AnsiString programFolder = ExtractFilePath(Application->ExeName());
  OpenDialog->SetInitialDir(programFolder);
  SaveDialog->SetInitialDir(programFolder);

  int language = 1;
  try {
    AnsiString s;
    ReadRegString("Language", s);
    language = StrToIntDef(s, 1);
  } catch (const Exception &) {
  }
  SwitchLanguage(language);

  try {
    AnsiString dir;
    ReadRegString("Directory", dir);
    OpenDialog->SetInitialDir(dir);
    SaveDialog->SetInitialDir(dir);
  } catch (const Exception &) {
  }

  SetHelpContext(10);
  PrintDiagram->SetHelpContext(10);
  PrintTabular->SetHelpContext(10);
  PropertyColumn->SetHelpContext(100);
  for (TMenuItem *m : {TabularText, TabularSmallText, TabularMediumText, TabularBigText}) m->SetHelpContext(102);
  ShowCoordinates->SetHelpContext(111);
  for (TMenuItem *m : {SelectLineWidth, ThinLines, MediumLines, ThickLines}) m->SetHelpContext(112);
  DisplayValues->SetHelpContext(113);
  DisplayLines->SetHelpContext(114);
  for (TMenuItem *m : {SelectRulers, RulersOff, RulersLeftTop, RulersLeftBottom}) m->SetHelpContext(115);
  ShowGrid->SetHelpContext(116);
  LogDisplay->SetHelpContext(117);
  Zoom->SetHelpContext(118);
  ZoomOff->SetHelpContext(119);
  SetMark->SetHelpContext(120);
  TextMark->SetHelpContext(121);
  VertMark->SetHelpContext(122);
  HorzMark->SetHelpContext(123);
  DistMark->SetHelpContext(124);
  pMeanValue->SetHelpContext(131);
  xMeanValue->SetHelpContext(132);
  LineFit->SetHelpContext(133);
  LineFitOrigin->SetHelpContext(134);
  pIntegral->SetHelpContext(140);
  DeleteLastEvaluation->SetHelpContext(150);
  DeleteAllEvaluations->SetHelpContext(151);
  DeleteColumn->SetHelpContext(101);
  for (TMenuItem *m : {CopyTabular, CopyDiagram, CopyDiagramBitmap, CopyDiagramMetaFile, CopyWindow}) m->SetHelpContext(160);

  SetModified(false);
  FileNewButtonClick(this);
  RIzuControlChange(this);
  UpdateGlassFrame();
  Application->OnIdle.Bind<&TMainForm::AppIdle>(this);
}

void TMainForm::SwitchLanguage(int language) {
  // The settings dialog switches the texts; the application title always
  // becomes the main window's caption.
  if (SettingsForm) SettingsForm->SetLanguage(language);
  Application->SetTitle(Caption());
}

void TMainForm::UpdateGlassFrame() {
  // No desktop composition here: the glass sizes stay 0.
  GlassCaptionHeight = 0;
  GlassBorderWidth = 0;
  if (MinMaxForm) MinMaxForm->SetGlassFrame();
}

void TMainForm::AppIdle(TObject *, bool &done) {
  if (FTimer) FTimer->SetOnTimer(nullptr);
  Application->OnIdle.Clear();
  FStarted = true;
  Diagram->OnStatusChange.Bind<&TMainForm::DiagramStatusChange>(this);

  if (!FOpenFileName.empty()) {
    if (AboutBox && AboutBox->Visible()) AboutBox->Close();
    Tabular->SetEditorMode(false);
    const AnsiString fileName = FOpenFileName;
    FOpenFileName.clear();
    LoadMeasurement(fileName, true);
    if (FTimer) FTimer->SetOnTimer(TNotifyEvent::Of<&TMainForm::PollApparatus>(this));
    return;
  }

  try {
    SetDisplayFlags(ReadRegInteger("Display"));
    SetModified(false);
  } catch (const Exception &) {
  }

  AboutTimer->SetEnabled(true);
  AboutBox->Show();
  // Ask for the identification until the splash closes (or a file to load
  // arrived, which arms the idle handler again). One request per interval:
  // the apparatus answers at once, and asking back to back would keep a
  // core busy for nothing while the splash is up. Events (the splash's
  // timer and button, a file to load) are handled while waiting.
  QEventLoop wait;
  QTimer pace;
  pace.setSingleShot(true);
  pace.setInterval(kIdentificationInterval);
  QObject::connect(&pace, &QTimer::timeout, &wait, &QEventLoop::quit);
  // Events handled inside the loop must not run into it: a close of the
  // main window is held back until the loop has ended (FormCloseQuery).
  FIdentifying = true;
  FCloseHeldBack = false;
  bool identified = false;
  while (!Application->Terminated() && !FCloseHeldBack) {
    Application->ProcessMessages();
    if (!AboutBox->Visible() || Application->OnIdle || FCloseHeldBack) break;
    pace.start();
    AnsiString id = QueryIdentification();
    if (SettingsForm) SettingsForm->SetIDString(id);
    if (!identified && StartsStr("RIzu", id)) {
      // The splash stays its full time from the identification on.
      identified = true;
      AboutTimer->SetEnabled(false);
      AboutTimer->SetEnabled(true);
    }
    if (!AboutBox->Visible() || Application->OnIdle || FCloseHeldBack) break;
    // The interval counts from the request; a reply that took longer
    // gives no pause.
    if (pace.isActive()) wait.exec();
  }
  FIdentifying = false;
  if (FCloseHeldBack) {
    FCloseHeldBack = false;
    AboutTimer->SetEnabled(false);
    if (AboutBox->Visible()) AboutBox->Close();
    done = true;
    Close();
    return;
  }
  if (!Application->OnIdle) CheckApparatus();
  if (FTimer) FTimer->SetOnTimer(TNotifyEvent::Of<&TMainForm::PollApparatus>(this));
  done = true;
}

void TMainForm::AboutTimerTimer(TObject *) {
  AboutTimer->SetEnabled(false);
  if (!AboutBox || !AboutBox->Visible()) return;
  AnsiString id = SettingsForm ? SettingsForm->GetIDString() : AnsiString();
  if (StartsStr("RIzu", id))
    AboutBox->Close();
  else
    AboutTimer->SetEnabled(true);
}

// ---------------------------------------------------------------------------
// Document state
// ---------------------------------------------------------------------------

bool TMainForm::IsModified() const {
  return FModified || (Diagram && Diagram->Modified()) || (FDocument && FDocument->IsModified());
}

void TMainForm::SetModified(bool modified) {
  FModified = modified;
  if (Diagram) Diagram->SetModified(modified);
  if (FDocument) FDocument->SetModified(modified);
}

void TMainForm::BeginUpdateChannels() { FDocument->BeginUpdateChannels(); }

void TMainForm::EndUpdateChannels(TChangedFlag flag) { FDocument->EndUpdateChannels(flag); }

int TMainForm::ShowXRMessage(int index, const AnsiString &arg, int flags) {
  return Application->MessageBox(XRMessageText(XRMessages, index, arg), Application->Title(), flags);
}

bool TMainForm::AskToSaveWork() {
  if (!IsModified()) return true;
  int answer = ShowXRMessage(8, "", MB_YESNOCANCEL | MB_ICONQUESTION);
  if (answer == IDCANCEL) return false;
  if (answer == IDYES) return SaveMeasurementAs();
  return true;
}


// ---------------------------------------------------------------------------
// Keys
// ---------------------------------------------------------------------------

void TMainForm::WindowEnabledChanged(bool enabled) {
  TForm::WindowEnabledChanged(enabled);
  FWindowEnabled = enabled;
}

void TMainForm::CloseMinMaxForm() {
  if (MinMaxForm && MinMaxForm->Visible()) MinMaxForm->Hide();
}

void TMainForm::ShowMinMaxForm(TScale *scale) {
  CloseMinMaxForm();
  if (!MinMaxForm || !scale->Channel()) return;
  MinMaxForm->Channel = scale->Channel();
  if (!MinMaxForm->Channel->AutoRange()) MinMaxForm->Show();
}

void TMainForm::xScaleMouseDown(TObject *, TMouseButton, TShiftState, int, int) { ShowMinMaxForm(xScale); }

void TMainForm::yScaleMouseDown(TObject *, TMouseButton, TShiftState, int, int) { ShowMinMaxForm(yScale); }

void TMainForm::yScaleDragged(TObject *) {
  // Panning moved the template's range: every series follows it.
  if (!MinMaxForm || !yScale->Channel()) return;
  MinMaxForm->Channel = yScale->Channel();
  MinMaxForm->ApplyRange();
}

void TMainForm::SelectTab(int index) {
  RIzuControl->SetTabIndex(index);
  RIzuControlChange(RIzuControl);
}

void TMainForm::ToggleButton(TSpeedButton *button) {
  button->SetDown(!button->Down());
  button->OnClick(button);
}

void TMainForm::AppMessage(TMsg &msg, bool &handled) {
  if (msg.message != WM_KEYDOWN || !FWindowEnabled) return;
  const bool ctrl = GetKeyState(VK_CONTROL) < 0;
  const bool shift = GetKeyState(VK_SHIFT) < 0;
  const int tabs = RIzuControl->Tabs()->Count();
  handled = true;
  switch (msg.wParam) {
  case VK_TAB:
    if (!ctrl) {
      handled = false;
      return;
    }
    if (shift)
      SelectTab((RIzuControl->TabIndex() + tabs - 1) % tabs);
    else
      SelectTab((RIzuControl->TabIndex() + 1) % tabs);
    break;
  case VK_F1:
    CloseMinMaxForm();
    HelpButtonClick(this);
    break;
  case VK_F2:
    CloseMinMaxForm();
    FileSaveButtonClick(this);
    break;
  case VK_F3:
    CloseMinMaxForm();
    FileOpenButtonClick(this);
    break;
  case VK_F4:
    CloseMinMaxForm();
    FileNewButtonClick(this);
    break;
  case VK_F5:
    CloseMinMaxForm();
    ToolButtonClick(this);
    break;
  case VK_F6:
    CloseMinMaxForm();
    ToggleButton(LargeDisplayButton);
    break;
  case VK_F7:
    CloseMinMaxForm();
    ToggleButton(StatusButton);
    break;
  case VK_F9:
    if (StartButton->Enabled()) {
      CloseMinMaxForm();
      ToggleButton(StartButton);
    }
    break;
  default:
    handled = false;
  }
}

// ---------------------------------------------------------------------------
// Tool bar and tool windows
// ---------------------------------------------------------------------------

void TMainForm::HelpButtonClick(TObject *) {
  Tabular->SetEditorMode(false);
  Application->HelpContext(10);
}
void TMainForm::RIzuControlChanging(TObject *, bool &allowChange) {
  Tabular->SetEditorMode(false);
  allowChange = true;
}

void TMainForm::RIzuControlChange(TObject *) {
  if (!Tabular || !xScale || !yScale || !Diagram || !FDocument) return;
  // Showing another experiment is no change of the work.
  const bool wasModified = IsModified();
  int tab = RIzuControl ? RIzuControl->TabIndex() : expBragg;
  if (tab < 0 || tab >= kExperimentCount) tab = expBragg;
  // The zoom set here is the tab's own: nothing to store meanwhile.
  FZoomTab = -1;

  // Over the energy the rows run from high to low: a rise of the energy is
  // the jump to the next order, drawn as a gap.
  const TCurveStyle style = FDocument->XChannel() == EnergyChannel ? Diagram->Style() | cstPGaps
                                                                   : Diagram->Style() & ~cstPGaps;
  if (style != Diagram->Style()) Diagram->SetStyle(style);

  const TExperimentView view = ExperimentView(*FDocument, tab);
  TChannels *cols = Tabular->Channels();
  cols->BeginUpdate();
  cols->Clear();
  for (TChannel *c : view.Columns) cols->Add(c);
  cols->EndUpdate(chgFormat);

  if (Diagram->XScale() != xScale) Diagram->SetXScale(xScale);
  if (Diagram->YScale() != yScale) Diagram->SetYScale(yScale);
  xScale->SetChannel(view.X);
  yScale->SetChannel(view.Y);
  Diagram->SetZoom(FZoom[tab]);
  // An axis can be panned only while its channel does not follow its values.
  xScale->SetDragMode(view.X && !view.X->AutoRange() ? dmAutomatic : dmManual);
  yScale->SetDragMode(view.Y && !view.Y->AutoRange() ? dmAutomatic : dmManual);

  BindCurves();
  FZoomTab = tab;
  SetModified(wasModified);
}

void TMainForm::SeriesListChanged(TObject *, TChangedFlag flag) {
  // Members come and go: a series was added or removed.
  if (flag == chgFormat || flag == chgDestroy) BindCurves();
}

void TMainForm::BindCurves() {
  if (!Diagram || !FDocument) return;
  const bool wasModified = IsModified();
  int tab = RIzuControl ? RIzuControl->TabIndex() : expBragg;
  if (tab < 0 || tab >= kExperimentCount) tab = expBragg;
  FDocument->SetSeriesColors();
  ArrangeCurves(Diagram->Curves(), Diagram, CurveLayout(*FDocument), tab);
  SetModified(wasModified);
}

// --- the diagram and its popup menu ---------------------------------------------------

void TMainForm::DiagramPopupMenuPopup(TObject *) {
  Tabular->SetEditorMode(false);
  PropertyColumn->SetEnabled(FPopupColumn >= 0);
  DeleteColumn->SetEnabled(FPopupTabularColumn >= 0);
  ShowCoordinates->SetChecked(Diagram->Coordinates());
  LogDisplay->SetEnabled(RIzuControl->TabIndex() == 0);
  ZoomOff->SetEnabled(!(Diagram->GetZoomWidth() >= 1 && Diagram->GetZoomHeight() >= 1));
  // A K edge is marked over the wavelength of a transmission series.
  xMeanValue->SetEnabled(RIzuControl->TabIndex() == 2 && FDocument->CrystalTwoD() > 0 && FDocument->Anode() <= 0);
  const bool deletable = Diagram->Evaluations()->DeletableCount() > 0;
  DeleteLastEvaluation->SetEnabled(deletable);
  DeleteAllEvaluations->SetEnabled(deletable);
}

void TMainForm::ShowCoordinatesClick(TObject *) { Diagram->SetCoordinates(!Diagram->Coordinates()); }

void TMainForm::ZoomClick(TObject *) { Diagram->StartZoom(); }

void TMainForm::ZoomOffClick(TObject *) {
  Diagram->SetZoom(FDefaultZoom);
  DiagramZoom(Diagram);
}

void TMainForm::TextMarkClick(TObject *) { Diagram->StartTextMark(); }

void TMainForm::VertMarkClick(TObject *) { Diagram->StartVertMark(); }

void TMainForm::HorzMarkClick(TObject *) { Diagram->StartHorzMark(); }

void TMainForm::DistMarkClick(TObject *) { Diagram->StartDistMark(); }

void TMainForm::pIntegralClick(TObject *) { Diagram->StartPeakSum(); }

void TMainForm::pMeanValueClick(TObject *) { Diagram->StartPeakMeanValue(); }

void TMainForm::xMeanValueClick(TObject *) { Diagram->StartXMeanValue(); }

void TMainForm::LineFitClick(TObject *) {
  // Over the angle or the wavelength (Bragg) and over Z (Moseley) the fit
  // gives x on y: the short-wavelength limit and the screening constant are
  // intercepts with the x axis.
  const int tab = RIzuControl->TabIndex();
  if (tab == 0 || tab == 3)
    Diagram->StartXLineFit();
  else
    Diagram->StartLineFit();
}

void TMainForm::LineFitOriginClick(TObject *) { Diagram->StartLineFitOrigin(); }

void TMainForm::DeleteLastEvaluationClick(TObject *) { Diagram->Evaluations()->DeleteLast(); }

void TMainForm::DeleteAllEvaluationsClick(TObject *) { Diagram->Evaluations()->DeleteAll(); }

void TMainForm::DiagramStatusChange(TObject *) {
  SetStatusText(Diagram->StatusLine());
  if (LargeDisplayForm) LargeDisplayForm->SetStatusLine(Diagram->StatusLine());
}

void TMainForm::DiagramZoom(TObject *) {
  if (FZoomTab >= 0 && FZoomTab < 4) Diagram->GetZoom(FZoom[FZoomTab]);
}

void TMainForm::DiagramCurveClick(TObject *, TCurve *curve, int index) {
  TChannel *y = curve ? curve->YAxis() : nullptr;
  if (y == LambdaK1Channel) y = LambdaKChannel;
  Tabular->SelectChannel(y, index);
}

void TMainForm::DiagramEvaluationAdded(TPersistent *item) {
  AnsiString status;
  if (TakeEvaluationResult(*FDocument, dynamic_cast<TEvaluation *>(item), status) != TExperimentResult::None &&
      !status.empty())
    Diagram->SetStatusLine(status);
}

void TMainForm::DiagramEvaluationRemoved(TPersistent *) { Diagram->SetStatusLine(""); }

void TMainForm::PrintButtonClick(TObject *) {
  Tabular->SetEditorMode(false);
  const QPoint at = QCursor::pos();
  PrintPopupMenu->Popup(at.x(), at.y());
}

void TMainForm::ToolButtonClick(TObject *) {
  Tabular->SetEditorMode(false);
  if (!SettingsForm) return;
  if (SettingsForm->Visible())
    SettingsForm->Hide();
  else
    SettingsForm->Show();
}

void TMainForm::AboutButtonClick(TObject *) {
  Tabular->SetEditorMode(false);
  if (AboutBox && !AboutBox->Visible()) AboutBox->ShowModal();
}

void TMainForm::ToolWindowShown(TObject *sender) {
  if (sender == StatusForm) StatusButton->SetDown(true);
  if (sender == LargeDisplayForm) LargeDisplayButton->SetDown(true);
}

void TMainForm::ToolWindowHidden(TObject *sender) {
  if (sender == StatusForm) StatusButton->SetDown(false);
  if (sender == LargeDisplayForm) LargeDisplayButton->SetDown(false);
}

void TMainForm::ShowToolWindow(TSpeedButton *button, TForm *form) {
  Tabular->SetEditorMode(false);
  if (!form) return;
  form->OnShow.Bind<&TMainForm::ToolWindowShown>(this);
  form->OnHide.Bind<&TMainForm::ToolWindowHidden>(this);
  form->SetPopupParent(this);
  if (button->Down())
    form->Show();
  else
    form->Hide();
}

void TMainForm::StatusButtonClick(TObject *) { ShowToolWindow(StatusButton, StatusForm); }

void TMainForm::LargeDisplayButtonClick(TObject *) {
  ShowToolWindow(LargeDisplayButton, LargeDisplayForm);
}

// ---------------------------------------------------------------------------
// Minimise and restore, status bar, closing
// ---------------------------------------------------------------------------

void TMainForm::AppMinimize(TObject *) { HideOwnedWindows(); }

void TMainForm::AppRestore(TObject *) { ShowOwnedWindows(); }

AnsiString TMainForm::VersionText() const {
  AnsiString v;
  GetVersionInfoString("FileVersion", v);
  return "Version " + v;
}

void TMainForm::SetStatusText(const AnsiString &text) {
  if (text == FStatusText) return;
  FStatusText = text;
  StatusBar->Invalidate();
  if (LargeDisplayForm) LargeDisplayForm->SetStatusLine(text);
}

void TMainForm::StatusBarDrawPanel(TStatusBar *bar, TStatusPanel *panel, const TRect &rect) {
  TCanvas *c = bar->Canvas();
  if (panel->Index() == 0) {
    int y = rect.Top + (rect.Height() - c->TextHeight("Xy")) / 2;
    DrawMathText(c, rect.Left + 10, y, 0, FStatusText);
  } else {
    AnsiString v = VersionText();
    int y = rect.Top + (rect.Height() - c->TextHeight(v)) / 2;
    c->TextRect(rect, rect.Right - c->TextWidth(v) - 4, y, v);
  }
}

// A number of the status line under the mouse can be dragged to the table
// or the diagram; the status bar takes nothing but its own drag.
void TMainForm::StatusBarMouseMove(TObject *, TShiftState, int x, int) {
  if (StatusBar->PanelAt(x) == 0) {
    HitTestValue(StatusBar, StatusBar->Canvas(), TA_LEFT, x - StatusBar->PanelRect(0).Left - 10, FStatusText);
  } else {
    DraggedValue = 0;
    DraggedText.clear();
    StatusBar->SetCursor(crDefault);
  }
}

void TMainForm::StatusBarMouseDown(TObject *, TMouseButton button, TShiftState, int x, int y) {
  if (button != mbLeft) return;
  StatusBarMouseMove(StatusBar, TShiftState{}, x, y);
  if (DraggedText.empty()) return;
  StatusBar->SetDragCursor(crValueDrag);
  StatusBar->BeginDrag(true);
}

void TMainForm::StatusBarDragOver(TObject *, TObject *source, int, int, TDragState, bool &accept) {
  accept = source == StatusBar;
}

void TMainForm::FormResize(TObject *) {
  if (!StatusBar || StatusBar->Panels()->Count() < 2) return;
  int versionWidth = StatusBar->Canvas()->TextWidth(VersionText());
  int w = Width() - versionWidth - static_cast<int>(1.5 * StatusBar->Height());
  StatusBar->Panels()->Items(0)->SetWidth(std::max(w, 0));
}

void TMainForm::FormCloseQuery(TObject *, bool &canClose) {
  if (FIdentifying) {
    // The splash's loop is running: the close comes once it has ended.
    FCloseHeldBack = true;
    canClose = false;
    return;
  }
  // A value still in the table's editor is stored first, so that the save
  // question knows about it.
  Tabular->CommitEditor();
  canClose = AskToSaveWork();
}

void TMainForm::FormClose(TObject *, TCloseAction &) {
  if (FTimer) FTimer->SetOnTimer(nullptr);
}

void TMainForm::FormDestroy(TObject *) {
  delete FTimer;
  FTimer = nullptr;
  // The evaluations that go with the series empty the status line; the
  // large display that shows it is freed before this window.
  Diagram->OnStatusChange.Clear();
  // The document's owning lists free their series; the fixed channels go
  // with the form.
  FChannels = FRates = FTransmissions = FPlanck = FMoseley = nullptr;
  FDocument.reset();
  if (Application->OnMessage.Method().Data == this) Application->OnMessage.Clear();
  if (Application->OnIdle.Method().Data == this) Application->OnIdle.Clear();
  if (Application->OnMinimize.Method().Data == this) Application->OnMinimize.Clear();
  if (Application->OnRestore.Method().Data == this) Application->OnRestore.Clear();
  if (Application->OnHelp.Method().Data == this) Application->OnHelp.Clear();
  FOpenRetry.reset();
}

// --- the table's popup column, column deletion, copying and printing ----------------

namespace {

// The hourglass while a command runs; the cursor comes back however it ends.
class TBusyCursor {
public:
  TBusyCursor() { Screen->SetCursor(crHourGlass); }
  ~TBusyCursor() { Screen->SetCursor(crDefault); }
  TBusyCursor(const TBusyCursor &) = delete;
  TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// A channel's symbol as a plain name: without the math-text marks.
AnsiString PlainSymbol(const AnsiString &symbol) {
  AnsiString plain;
  for (char c : symbol)
    if (c != '&' && c != '_') plain += c;
  return plain;
}

bool HoldsValues(const TChannel *c) {
  for (int i = 0; i < c->Count(); ++i)
    if (c->Valid(i)) return true;
  return false;
}

// Places what the control shows (with its children) on the clipboard as a
// bitmap.
void CopyControlImage(TControl *control) {
  QWidget *w = control ? control->Widget() : nullptr;
  if (!w) return;
  TBitmap bitmap;
  bitmap.SetImage(w->grab().toImage());
  Clipboard()->SetBitmap(&bitmap);
}

}  // namespace

void TMainForm::TabularMouseDown(TObject *, TMouseButton button, TShiftState, int x, int y) {
  if (button != mbRight) return;
  const int tab = RIzuControl->TabIndex();
  const int column = Tabular->ColumnAt(x);
  FPopupColumn = -1;
  FPopupTabularColumn = -1;
  // The x column of the Bragg and the Transmission tab is the grid itself.
  const bool xColumn = column == 0 && (tab == expBragg || tab == expTransmission);
  if (column >= 0 && column < Tabular->Channels()->Count() && !xColumn) {
    FPopupTabularColumn = column;
    if (tab == expBragg && column > 0 && column - 1 < FRates->Count()) {
      TChannel *series = FRates->Items(column - 1);
      if (series && dynamic_cast<TBraggParams *>(series->Data())) FPopupColumn = column - 1;
    }
  }
  const TPoint at = Tabular->ClientToScreen(TPoint(x, y));
  DiagramPopupMenu->SetPopupComponent(Tabular);
  try {
    DiagramPopupMenu->Popup(at.X, at.Y);
  } catch (...) {
    FPopupColumn = -1;
    FPopupTabularColumn = -1;
    throw;
  }
  FPopupColumn = -1;
  FPopupTabularColumn = -1;
}

void TMainForm::DeleteColumnClick(TObject *) {
  TChannels *columns = Tabular->Channels();
  if (FPopupTabularColumn < 0 || FPopupTabularColumn >= columns->Count()) return;
  TChannel *column = columns->Items(FPopupTabularColumn);
  if (!column) return;
  if (HoldsValues(column) && ShowXRMessage(12, PlainSymbol(column->Symbol()), MB_YESNO | MB_ICONQUESTION) != IDYES)
    return;
  TBusyCursor busy;
  BeginUpdateChannels();
  try {
    if (IsSeriesColumn(*FDocument, column)) StopMeasurement();
    // The curves of the series that go are taken out first, the last first,
    // so that no curve is left over a freed channel.
    const std::vector<TChannel *> freed = SeriesFreedByDeleting(*FDocument, column);
    TCurves *curves = Diagram->Curves();
    for (int i = curves->Count() - 1; i >= 0; --i) {
      TCurve *curve = curves->Items(i);
      if (curve && std::find(freed.begin(), freed.end(), curve->YAxis()) != freed.end()) curves->SetItems(i, nullptr);
    }
    DeleteDocumentColumn(*FDocument, column);
  } catch (...) {
    EndUpdateChannels(chgFormat);
    throw;
  }
  EndUpdateChannels(chgFormat);
  RIzuControlChange(this);
}

void TMainForm::TabularChannelClick(TChannel *channel, int index) {
  // The Moseley diagram draws lambda_K through its copy.
  Diagram->SelectPoint(channel == LambdaKChannel ? LambdaK1Channel : channel, index);
}

void TMainForm::TabularEdit(TObject *) {
  if (RIzuControl->TabIndex() == expBragg) AutoScaleRates();
}

void TMainForm::CopyTabularClick(TObject *) { Tabular->CopyToClipboard(); }

void TMainForm::CopyDiagramBitmapClick(TObject *) { CopyControlImage(DiagramPanel); }

void TMainForm::CopyDiagramMetaFileClick(TObject *) { CopyDiagramMetaFileTo(); }

void TMainForm::CopyWindowClick(TObject *) { CopyControlImage(this); }

void TMainForm::CopyDiagramMetaFileTo() {
  Diagram->CopyToClipboard(DiagramPanel->ClientWidth(), DiagramPanel->ClientHeight(), true);
}

void TMainForm::PrintDiagramClick(TObject *) { PrintDiagramTo(); }

void TMainForm::PrintDiagramTo() {
  RunPrintJob([this](TPrinter *printer) {
    // The full page width, at most ten fourteenths of it high.
    const int w = printer->PageWidth();
    const int h = std::min(w * 10 / 14, printer->PageHeight());
    Diagram->Print(printer->Canvas(), w, h, Caption());
  });
}

void TMainForm::RunPrintJob(const std::function<void(TPrinter *)> &pages) {
  Tabular->SetEditorMode(false);
  if (!PrintDialog->Execute()) return;
  Repaint();
  TBusyCursor busy;
  TPrinter *printer = Printer();
  TCanvas *canvas = printer->Canvas();
  const AnsiString savedFont = canvas->Font()->Name();
  const AnsiString savedTitle = printer->Title();
  const AnsiString fileName = ExtractFileName(SaveDialog->FileName());
  try {
    canvas->Font()->SetName("Arial");
    printer->SetTitle(fileName.empty() ? Caption() : fileName);
    printer->BeginDoc();
    try {
      pages(printer);
      printer->EndDoc();
    } catch (...) {
      printer->Abort();
      throw;
    }
  } catch (...) {
    canvas->Font()->SetName(savedFont);
    printer->SetTitle(savedTitle);
    throw;
  }
}

int TMainForm::TabularRowsPerPage(int pageHeight, int lineHeight) {
  if (lineHeight < 1) lineHeight = 1;
  return std::max(1, pageHeight / lineHeight - 4);
}

int TMainForm::TabularPageCount(int rows, int rowsPerPage) {
  if (rowsPerPage < 1) rowsPerPage = 1;
  return std::max(1, (rows + rowsPerPage - 1) / rowsPerPage);
}

void TMainForm::PrintTabularClick(TObject *) {
  RunPrintJob([this](TPrinter *printer) {
    TCanvas *canvas = printer->Canvas();
    // Measured on the printer, now that the job has its resolution.
    const int lineHeight = std::max(1, static_cast<int>(1.5 * canvas->TextHeight("x")));
    const int rowsPerPage = TabularRowsPerPage(printer->PageHeight(), lineHeight);
    const int pages = TabularPageCount(Tabular->Channels()->MaxCount(), rowsPerPage);
    for (int page = 1; page <= pages; ++page) {
      Tabular->PrintPage(canvas, (page - 1) * rowsPerPage, rowsPerPage, lineHeight, Caption(), page,
                         printer->PageWidth());
      if (page < pages) printer->NewPage();
    }
  });
}
