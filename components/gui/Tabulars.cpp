#include "Tabulars.h"

#include "Clipbrd.h"
#include "ComCtrls.h"
#include "Forms.h"
#include "MathTextGui.h"
#include "Utility.h"
#include "UtilityGui.h"

#include <QLocale>

#include <algorithm>
#include <cstdlib>

namespace {

// Pixels between a header's text and its column's right edge.
constexpr int HeaderIndent = 5;

}  // namespace

char DesktopDecimalSeparator() {
  // The first of these that is set and not empty names the locale that
  // decides how numbers are written, as for every program of the desktop.
  QString name;
  for (const char *var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const QByteArray v = qgetenv(var);
    if (!v.isEmpty()) {
      name = QString::fromLocal8Bit(v);
      break;
    }
  }
  if (name.isEmpty() || name == "C" || name.startsWith("C.") || name == "POSIX") return '.';
  const QString point = QLocale(name).decimalPoint();
  // A separator outside ASCII cannot stand in the cp1252 text: keep '.'.
  if (point.size() != 1 || point[0].unicode() >= 0x80) return '.';
  return static_cast<char>(point[0].unicode());
}

RIZU_DEFINE_CLASS(TTabular,
                  TClassBuilder<TTabular>("TTabular", &TCustomGrid::StaticClassInfo())
                      .Event("OnEdit", &TTabular::OnEdit)
                      .Event("OnChannelClick", &TTabular::OnChannelClick, "TChannelClickEvent")
                      .Prop("ChannelColor", TypeInfoBoolean(), &TTabular::ChannelColor, &TTabular::SetChannelColor, 0)
                      .Prop("AutoScroll", TypeInfoBoolean(), &TTabular::AutoScroll, &TTabular::SetAutoScroll, 0)
                      .Prop("AllowDragValue", TypeInfoBoolean(), &TTabular::AllowDragValue,
                            &TTabular::SetAllowDragValue, 1)
                      .Prop("AllowDropValue", TypeInfoBoolean(), &TTabular::AllowDropValue,
                            &TTabular::SetAllowDropValue, 1)
                      .Prop("AllowDragYChannel", TypeInfoBoolean(), &TTabular::AllowDragYChannel,
                            &TTabular::SetAllowDragYChannel, 0)
                      .Prop("DefaultColWidth", TypeInfoInteger(), &TTabular::DefaultColWidth,
                            &TTabular::SetDefaultColWidth, 64)
                      .Prop("DefaultRowHeight", TypeInfoInteger(), &TTabular::DefaultRowHeight,
                            &TTabular::SetDefaultRowHeight, 24)
                      .Prop("EditorMode", TypeInfoBoolean(), &TTabular::EditorMode, &TTabular::SetEditorMode)
                      .Prop("FixedColor", TypeInfoTColor(), &TTabular::FixedColor, &TTabular::SetFixedColor)
                      .Prop("GridLineWidth", TypeInfoInteger(), &TTabular::GridLineWidth, &TTabular::SetGridLineWidth, 1)
                      .Prop("BorderStyle", TypeInfoTBorderStyle(), &TTabular::BorderStyle, &TTabular::SetBorderStyle)
                      .Build())

TTabular::TTabular(TComponent *AOwner) : TCustomGrid(AOwner), FChannels(new TChannels(false)) {
  FPainting = false;  // the grid's set-up repaints once at the end
  SetColCount(1);
  SetFixedCols(0);
  FSavedFixedCols = FixedCols();
  FSavedFixedRows = FixedRows();
  SetRowCount(FSavedFixedRows + 2);
  FChannels->OnChange.Bind<&TTabular::ChannelsChanged>(this);
  SetBorderStyle(bsNone);
  SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goColSizing, goEditing, goTabs, goThumbTracking});
  SetDefaultRowHeight(0);
  SetDefaultColWidth(5 * std::abs(Font()->Height()));
  FSavedFontEvent = Font()->OnChange;
  Font()->OnChange.Bind<&TTabular::FontChangedEvent>(this);
  FPainting = true;
  Invalidate();
}

TTabular::~TTabular() {
  Font()->OnChange = FSavedFontEvent;
  FChannels->OnChange = TChangedEvent();
}

TChannel *TTabular::ChannelOf(int C) const {
  if (C < 0 || C >= FChannels->Count()) return nullptr;
  return FChannels->Items(C);
}

void TTabular::FontChanged(TObject *Sender) {
  if (dynamic_cast<TFont *>(Sender) && FSavedFontEvent) FSavedFontEvent(Sender);
  Invalidate();
}

void TTabular::Invalidate() {
  if (!FPainting) return;
  int h = std::abs(Font()->Height()) * 5 / 4 + 2;
  if (DefaultRowHeight() != h) {
    FPainting = false;
    SetDefaultRowHeight(h);
    FPainting = true;
  }
  TCustomGrid::RepaintAll();
  for (int i = 0; i < FChannels->Count(); ++i)
    if (TChannel *c = FChannels->Items(i)) c->SetTableCount(c->Count());
}

void TTabular::ChannelsChanged(TObject *, TChangedFlag Flag) {
  if (Flag != chgFormat && Flag != chgSymbol && Flag != chgValues && Flag != chgAppend) return;
  struct Restore {
    bool &p;
    ~Restore() { p = true; }
  } restore{FPainting};
  if (Flag == chgFormat || Flag == chgSymbol) {
    SetColCount(std::max(1, FChannels->Count()));
    AutoColWidths();
  }
  if (Flag == chgAppend) FPainting = false;
  try {
    SetFixedCols(FSavedFixedCols);
  } catch (...) {
  }
  int N = FChannels->MaxCount();
  SetRowCount(N + FSavedFixedRows + 2);
  try {
    SetFixedRows(FSavedFixedRows);
  } catch (...) {
  }
  if (FAutoScroll) {
    int T = N - ClientHeight() / (DefaultRowHeight() + 1) + 2;
    if (T == TopRow() + 1) SetTopRow(T);
  }
  FPainting = true;
  if (Flag == chgAppend) {
    bool click = false;
    for (int i = 0; i < FChannels->Count(); ++i) {
      TChannel *c = FChannels->Items(i);
      if (!c) continue;
      for (int v = std::max(0, c->TableCount()); v < c->Count(); ++v) {
        int r = v + FixedRows();
        InvalidateCell(i, r);
        if (r == Row() && (i == 0 || i == Col())) click = true;
      }
      c->SetTableCount(c->Count());
    }
    if (click) ChannelClick();
  } else {
    Invalidate();
  }
  if (Flag == chgFormat || Flag == chgSymbol || Flag == chgValues) ChannelClick();
}

void TTabular::AutoColWidths() {
  Canvas()->SetFont(Font());
  for (int i = 0; i < ColCount(); ++i) {
    TChannel *c = ChannelOf(i);
    if (!c) continue;
    // The header stands HeaderIndent from the right edge (DrawCell): the
    // margin is kept free on its left.
    int w = MathTextWidth(Canvas(), c->SymbolUnit()) + HeaderIndent + DefaultColWidth() / 10;
    if (ColWidths(i) < w) SetColWidths(i, w);
  }
}

void TTabular::ChannelClick() {
  if (!OnChannelClick) return;
  TChannel *c = ChannelOf(Col());
  if (!c) return;
  try {
    OnChannelClick(c, Row() - FixedRows());
  } catch (...) {
  }
}

void TTabular::SelectChannel(TChannel *Channel, int Row) {
  try {
    if (CanFocus() && Widget() && Widget()->isVisible()) SetFocus();
    int col = 0;
    if (Channel) {
      int k = FChannels->IndexOf(Channel);
      if (k >= 0) col = k;
    }
    FocusCell(col, Row + FixedRows());
  } catch (...) {
  }
}

void TTabular::DrawCell(int C, int R, const TRect &Rect, TGridDrawState State) {
  TCanvas *cv = Canvas();
  cv->SetFont(Font());
  bool fixed = State.Contains(gdFixed);
  cv->Brush()->SetStyle(bsSolid);
  cv->Brush()->SetColor(fixed ? FixedColor() : Color());
  cv->FillRect(Rect);
  cv->SetTextAlign(TA_RIGHT | TA_TOP);
  try {
    if (TChannel *c = ChannelOf(C)) {
      if (R < FixedRows()) {
        if (FChannelColor) cv->Font()->SetColor(c->Pen()->Color());
        DrawMathText(cv, Rect.Right - HeaderIndent, Rect.Top + 2, 0, c->SymbolUnit());
      } else {
        cv->Brush()->SetStyle(bsClear);
        cv->TextOut(Rect.Right - 5, Rect.Top + 2, c->CellText(R - FixedRows()));
      }
    }
  } catch (...) {
  }
  cv->SetTextAlign(TA_LEFT | TA_TOP);
  if (State.Contains(gdFocused)) cv->DrawFocusRect(Rect);
}

AnsiString TTabular::GetEditText(int C, int R) {
  try {
    TChannel *c = ChannelOf(C);
    if (!c) {
      SetEditorMode(false);
      return AnsiString();
    }
    AnsiString s = c->CellText(R - FixedRows());
    SetEditorMode(c->TabularEdit());
    return s;
  } catch (...) {
    return AnsiString();
  }
}

void TTabular::SetEditText(int C, int R, const AnsiString &Value) {
  if (!EditorMode()) return;
  TChannel *c = ChannelOf(C);
  if (!c) return;
  int index = R - FixedRows();
  if (index < 0) return;
  try {
    double v = c->GetStringValue(Value);
    c->SetValues(index, v);
  } catch (...) {
    try {
      c->SetValid(index, false);
    } catch (...) {
    }
  }
  ChannelClick();
  if (OnEdit) OnEdit(this);
}

void TTabular::Click() {
  TCustomGrid::Click();
  ChannelClick();
}

void TTabular::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomGrid::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  try {
    int col = ColumnAt(X), rowAt = RowAt(Y);
    TChannel *c = ChannelOf(col);
    if (FAllowDragValue && c && rowAt >= 0) {
      int row = rowAt - FixedRows();
      if (row >= 0 && row < RowCount() && c->Valid(row)) {
        SetDragCursor(crValueDrag);
        DraggedValue = c->Values(row);
        DraggedText = c->GetValueUnitString(DraggedValue);
        BeginDrag(false);
        return;
      }
    }
    if (FAllowDragYChannel && GridState() == gsNormal && rowAt >= 0 && rowAt < FixedRows() && col > 0 && c) {
      SetDragCursor(crColumnDrag);
      DraggedValue = col;
      DraggedText.clear();
      BeginDrag(false);
    }
  } catch (...) {
  }
}

// Sources that hand over values: another table, the status bar and a
// meter's digital part. What they drag is a value (not a column) exactly
// while its text is not empty.
bool TTabular::IsValueSource(TObject *Source) const {
  if (dynamic_cast<TTabular *>(Source) || dynamic_cast<TStatusBar *>(Source)) return true;
  if (auto *p = dynamic_cast<TPanel *>(Source))
    return p->Parent() && p->Parent()->ClassName() == "TInstrument";
  return false;
}

void TTabular::DragOver(TObject *Source, int X, int Y, TDragState State, bool &Accept) {
  if (FAllowDropValue && IsValueSource(Source)) {
    TChannel *c = ChannelOf(ColumnAt(X));
    int row = RowAt(Y) - FixedRows();
    Accept = !DraggedText.empty() && c && row >= 0 && row < RowCount() && c->TabularEdit();
    return;
  }
  TCustomGrid::DragOver(Source, X, Y, State, Accept);
}

void TTabular::DragDrop(TObject *Source, int X, int Y) {
  if (FAllowDropValue && IsValueSource(Source)) {
    if (DraggedText.empty()) return;
    try {
      TChannel *c = ChannelOf(ColumnAt(X));
      int row = RowAt(Y) - FixedRows();
      if (c && row >= 0 && c->TabularEdit()) c->SetValues(row, DraggedValue);
    } catch (...) {
    }
    return;
  }
  TCustomGrid::DragDrop(Source, X, Y);
}

AnsiString TTabular::ClipboardText() const {
  AnsiString text;
  int N = FChannels->MaxCount();
  for (int r = -1; r < N; ++r) {
    for (int i = 0; i < FChannels->Count(); ++i) {
      if (i > 0) text += '\t';
      try {
        if (TChannel *c = FChannels->Items(i)) text += r < 0 ? c->SymbolUnit() : c->CellText(r);
      } catch (...) {
      }
    }
    text += "\r\n";
  }
  const char ui = FormatSettings().DecimalSeparator, desktop = DesktopDecimalSeparator();
  if (desktop != ui) std::replace(text.begin(), text.end(), ui, desktop);
  return text;
}

void TTabular::CopyToClipboard() {
  if (Screen) Screen->SetCursor(crHourGlass);
  try {
    Clipboard()->SetAsText(ClipboardText());
  } catch (...) {
    if (Screen) Screen->SetCursor(crDefault);
    throw;
  }
  if (Screen) Screen->SetCursor(crDefault);
}

void TTabular::PrintPage(TCanvas *Canvas, int FirstRow, int RowCount, int LineHeight, const AnsiString &Title,
                         int PageNo, int PageNoX) {
  Canvas->Brush()->SetStyle(bsClear);
  Canvas->SetTextAlign(TA_LEFT | TA_TOP);
  Canvas->TextOut(0, 0, Title);
  if (PageNo > 0) {
    Canvas->SetTextAlign(TA_RIGHT | TA_TOP);
    Canvas->TextOut(PageNoX, 0, AnsiString(std::to_string(PageNo)));
  }
  int W = Canvas->TextWidth("MMM.MMMMMMM");
  Canvas->SetTextAlign(TA_RIGHT | TA_TOP);
  for (int i = 0; i < FChannels->Count(); ++i)
    if (TChannel *c = FChannels->Items(i)) DrawMathText(Canvas, (i + 1) * W, LineHeight * 3 / 2, 0, c->SymbolUnit());
  for (int row = FirstRow; row < FirstRow + RowCount; ++row)
    for (int e = 0; e < FChannels->Count(); ++e)
      if (TChannel *c = FChannels->Items(e))
        Canvas->TextOut((e + 1) * W, (row - FirstRow) * LineHeight + 3 * LineHeight, c->CellText(row));
  Canvas->SetTextAlign(TA_LEFT | TA_TOP);
}
