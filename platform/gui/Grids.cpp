#include "Grids.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace {
int BarThickness() {
  if (!qobject_cast<QApplication *>(QCoreApplication::instance())) return 16;
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

// Closes the editor with Enter (storing) or Escape (dropping the text);
// in a grid that takes tabs, Tab and Shift+Tab store the text and move on
// as they do in the grid. It belongs to the editor and goes with it.
class TEditorKeys : public QObject {
public:
  TEditorKeys(TCustomGrid *g, QObject *editor) : QObject(editor), FGrid(g) {}
  bool eventFilter(QObject *, QEvent *ev) override {
    if (ev->type() == QEvent::KeyPress) {
      auto *k = static_cast<QKeyEvent *>(ev);
      if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
        FGrid->CommitEditor();
        return true;
      }
      const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
      if (tab && FGrid->Options().Contains(goTabs) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        FGrid->CommitEditor();
        Word key = VK_TAB;
        TShiftState shift;
        if (k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier)) shift.Include(ssShift);
        FGrid->KeyDown(key, shift);
        return true;
      }
      if (k->key() == Qt::Key_Escape) {
        FGrid->HideEditor();
        return true;
      }
    } else if (ev->type() == QEvent::FocusOut) {
      if (FGrid->EditorVisible()) FGrid->CommitEditor();
    }
    return false;
  }

private:
  TCustomGrid *FGrid;
};
}  // namespace

RIZU_DEFINE_CLASS(TCustomGrid,
                  TClassBuilder<TCustomGrid>("TCustomGrid", &TCustomControl::StaticClassInfo()).NoFactory().Build())

TCustomGrid::TCustomGrid(TComponent *AOwner) : TCustomControl(AOwner) {
  SetColor(clWindow);
  SetTabStop(true);
  FColWidths.assign(static_cast<size_t>(FColCount), FDefaultColWidth);
  QWidget *w = Widget();
  FVBar = NewControlScrollBar(Qt::Vertical, w);
  FHBar = NewControlScrollBar(Qt::Horizontal, w);
  FVBar->hide();
  FHBar->hide();
  QObject::connect(FVBar.data(), &QScrollBar::valueChanged, FVBar.data(), [this](int v) {
    if (!FSyncing) SetTopRow(FFixedRows + v);
  });
  QObject::connect(FHBar.data(), &QScrollBar::valueChanged, FHBar.data(), [this](int v) {
    if (!FSyncing) SetLeftCol(FFixedCols + v);
  });
  SetBounds(0, 0, 320, 120);
}

TCustomGrid::~TCustomGrid() = default;

// --- sizes ------------------------------------------------------------------

void TCustomGrid::SetColCount(int N) {
  N = std::max(N, 0);
  if (N == FColCount) return;
  FColCount = N;
  FColWidths.resize(static_cast<size_t>(N), FDefaultColWidth);
  if (FFixedCols > N) FFixedCols = N;
  FCol = std::clamp(FCol, FFixedCols, std::max(FFixedCols, N - 1));
  ClampTopLeft();
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetRowCount(int N) {
  N = std::max(N, 0);
  if (N == FRowCount) return;
  const int old = FRowCount;
  FRowCount = N;
  for (int r = old; r < N; ++r)
    for (int c = 0; c < FColCount; ++c) InvalidateCell(c, r);
  if (FFixedRows > N) FFixedRows = N;
  FRow = std::clamp(FRow, FFixedRows, std::max(FFixedRows, N - 1));
  ClampTopLeft();
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetFixedCols(int N) {
  if (N < 0 || (N >= FColCount && N > 0)) throw Exception("Fixed column count must be less than column count");
  if (N == FFixedCols) return;
  FFixedCols = N;
  FCol = std::max(FCol, N);
  FLeftCol = std::max(FLeftCol, N);
  ClampTopLeft();
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetFixedRows(int N) {
  if (N < 0 || (N >= FRowCount && N > 0)) throw Exception("Fixed row count must be less than row count");
  if (N == FFixedRows) return;
  FFixedRows = N;
  FRow = std::max(FRow, N);
  FTopRow = std::max(FTopRow, N);
  ClampTopLeft();
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultColWidth(int W) {
  if (W < 0) W = 0;
  FDefaultColWidth = W;
  std::fill(FColWidths.begin(), FColWidths.end(), W);
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetDefaultRowHeight(int H) {
  if (H < 0) H = 0;
  if (H == FDefaultRowHeight) return;
  FDefaultRowHeight = H;
  ClampTopLeft();
  UpdateScrollBars();
  InvalidateGrid();
}

int TCustomGrid::ColWidths(int C) const {
  if (C < 0 || C >= FColCount) return FDefaultColWidth;
  return FColWidths[static_cast<size_t>(C)];
}

void TCustomGrid::SetColWidths(int C, int W) {
  if (C < 0 || C >= FColCount) return;
  W = std::max(W, 0);
  if (FColWidths[static_cast<size_t>(C)] == W) return;
  FColWidths[static_cast<size_t>(C)] = W;
  UpdateScrollBars();
  InvalidateGrid();
}

void TCustomGrid::SetGridLineWidth(int W) {
  FGridLineWidth = std::max(W, 0);
  InvalidateGrid();
}
void TCustomGrid::SetFixedColor(TColor C) {
  FFixedColor = C;
  InvalidateGrid();
}
void TCustomGrid::SetOptions(TGridOptions O) {
  FOptions = O;
  if (!O.Contains(goEditing)) HideEditor();
  InvalidateGrid();
}
void TCustomGrid::SetScrollBars(TScrollStyle S) {
  FScrollBars = S;
  UpdateScrollBars();
}
void TCustomGrid::SetBorderStyle(TBorderStyle B) {
  FBorderStyle = B;
  InvalidateGrid();
}

int TCustomGrid::ClientWidth() const {
  int w = Width();
  if (FVBar && !FVBar->isHidden()) w -= BarThickness();
  return std::max(0, w);
}

int TCustomGrid::ClientHeight() const {
  int h = Height();
  if (FHBar && !FHBar->isHidden()) h -= BarThickness();
  return std::max(0, h);
}

// --- geometry ---------------------------------------------------------------

int TCustomGrid::VisibleRowCount() const {
  int h = ClientHeight();
  for (int r = 0; r < FFixedRows; ++r) h -= FDefaultRowHeight + FGridLineWidth;
  int n = 0;
  for (int r = FTopRow; r < FRowCount && h >= FDefaultRowHeight; ++r, ++n) h -= FDefaultRowHeight + FGridLineWidth;
  return n;
}

int TCustomGrid::VisibleColCount() const {
  int w = ClientWidth();
  for (int c = 0; c < FFixedCols; ++c) w -= ColWidths(c) + FGridLineWidth;
  int n = 0;
  for (int c = FLeftCol; c < FColCount && w >= ColWidths(c); ++c, ++n) w -= ColWidths(c) + FGridLineWidth;
  return n;
}

int TCustomGrid::MaxTopRow() const {
  // The last rows fill the view from the bottom.
  int h = ClientHeight();
  for (int r = 0; r < FFixedRows; ++r) h -= FDefaultRowHeight + FGridLineWidth;
  int top = FRowCount;
  while (top > FFixedRows && h >= FDefaultRowHeight) {
    h -= FDefaultRowHeight + FGridLineWidth;
    --top;
  }
  return std::max(FFixedRows, std::min(top, FRowCount - 1));
}

int TCustomGrid::MaxLeftCol() const {
  int w = ClientWidth();
  for (int c = 0; c < FFixedCols; ++c) w -= ColWidths(c) + FGridLineWidth;
  int left = FColCount;
  while (left > FFixedCols && w >= ColWidths(left - 1)) {
    w -= ColWidths(left - 1) + FGridLineWidth;
    --left;
  }
  return std::max(FFixedCols, std::min(left, FColCount - 1));
}

void TCustomGrid::ClampTopLeft() {
  FTopRow = std::clamp(FTopRow, FFixedRows, MaxTopRow());
  FLeftCol = std::clamp(FLeftCol, FFixedCols, MaxLeftCol());
}

int TCustomGrid::ColLeft(int C) const {
  int x = 0;
  if (C < FFixedCols) {
    for (int c = 0; c < C; ++c) x += ColWidths(c) + FGridLineWidth;
    return x;
  }
  for (int c = 0; c < FFixedCols; ++c) x += ColWidths(c) + FGridLineWidth;
  if (C < FLeftCol) return -1;
  for (int c = FLeftCol; c < C; ++c) {
    x += ColWidths(c) + FGridLineWidth;
    if (x > ClientWidth()) return -1;
  }
  return x <= ClientWidth() ? x : -1;
}

int TCustomGrid::RowTop(int R) const {
  int y = 0;
  int step = FDefaultRowHeight + FGridLineWidth;
  if (R < FFixedRows) return R * step;
  y = FFixedRows * step;
  if (R < FTopRow) return -1;
  int64_t t = y + static_cast<int64_t>(R - FTopRow) * step;
  return t <= ClientHeight() ? static_cast<int>(t) : -1;
}

TRect TCustomGrid::CellRect(int C, int R) const {
  if (C < 0 || C >= FColCount || R < 0 || R >= FRowCount) return TRect();
  int x = ColLeft(C), y = RowTop(R);
  if (x < 0 || y < 0) return TRect();
  return TRect(x, y, x + ColWidths(C), y + FDefaultRowHeight);
}

int TCustomGrid::ColAtX(int X) const {
  if (X < 0 || X >= ClientWidth()) return -1;
  int x = 0;
  for (int c = 0; c < FFixedCols; ++c) {
    x += ColWidths(c) + FGridLineWidth;
    if (X < x) return c;
  }
  for (int c = FLeftCol; c < FColCount; ++c) {
    x += ColWidths(c) + FGridLineWidth;
    if (X < x) return c;
  }
  return -1;
}

int TCustomGrid::RowAtY(int Y) const {
  if (Y < 0 || Y >= ClientHeight()) return -1;
  int step = FDefaultRowHeight + FGridLineWidth;
  if (step <= 0) return -1;
  int fixed = FFixedRows * step;
  if (Y < fixed) return Y / step;
  int64_t r = FTopRow + static_cast<int64_t>(Y - fixed) / step;
  return r < FRowCount ? static_cast<int>(r) : -1;
}

// --- current cell and scrolling ---------------------------------------------

void TCustomGrid::SetTopRow(int R) {
  R = std::clamp(R, FFixedRows, MaxTopRow());
  if (R == FTopRow) return;
  FTopRow = R;
  UpdateScrollBars();
  RepaintAll();
  TopLeftChanged();
}

void TCustomGrid::SetLeftCol(int C) {
  C = std::clamp(C, FFixedCols, MaxLeftCol());
  if (C == FLeftCol) return;
  FLeftCol = C;
  UpdateScrollBars();
  RepaintAll();
  TopLeftChanged();
}

void TCustomGrid::SetCol(int C) { FocusCell(C, FRow); }
void TCustomGrid::SetRow(int R) { FocusCell(FCol, R); }

void TCustomGrid::FocusCell(int C, int R) {
  C = std::clamp(C, FFixedCols, std::max(FFixedCols, FColCount - 1));
  R = std::clamp(R, FFixedRows, std::max(FFixedRows, FRowCount - 1));
  MoveCurrent(C, R);
}

void TCustomGrid::MoveCurrent(int C, int R) {
  if (C == FCol && R == FRow) return;
  if (!SelectCell(C, R)) return;
  if (EditorVisible()) CommitEditor();
  InvalidateCell(FCol, FRow);
  FCol = C;
  FRow = R;
  InvalidateCell(FCol, FRow);
  // Into view.
  if (FRow < FTopRow) SetTopRow(FRow);
  else if (FRow >= FTopRow + std::max(1, VisibleRowCount())) SetTopRow(FRow - std::max(1, VisibleRowCount()) + 1);
  if (FCol < FLeftCol) SetLeftCol(FCol);
  else if (FCol >= FLeftCol + std::max(1, VisibleColCount())) SetLeftCol(FCol - std::max(1, VisibleColCount()) + 1);
}

void TCustomGrid::UpdateScrollBars() {
  if (!FVBar || !FHBar) return;
  FSyncing = true;
  int maxTop = MaxTopRow(), maxLeft = MaxLeftCol();
  bool v = (FScrollBars == ssVertical || FScrollBars == ssBoth) && maxTop > FFixedRows;
  bool h = (FScrollBars == ssHorizontal || FScrollBars == ssBoth) && maxLeft > FFixedCols;
  int t = BarThickness();
  FVBar->setRange(0, std::max(0, maxTop - FFixedRows));
  FVBar->setPageStep(std::max(1, VisibleRowCount()));
  FVBar->setValue(FTopRow - FFixedRows);
  FHBar->setRange(0, std::max(0, maxLeft - FFixedCols));
  FHBar->setValue(FLeftCol - FFixedCols);
  FVBar->setGeometry(Width() - t, 0, t, Height() - (h ? t : 0));
  FHBar->setGeometry(0, Height() - t, Width() - (v ? t : 0), t);
  bool changed = FVBar->isHidden() == v || FHBar->isHidden() == h;
  FVBar->setVisible(v);
  FHBar->setVisible(h);
  FSyncing = false;
  if (changed) RepaintAll();
}

void TCustomGrid::BoundsChanged() {
  TCustomControl::BoundsChanged();
  ClampTopLeft();
  UpdateScrollBars();
  RepaintAll();
}

void TCustomGrid::FontChanged() {
  TCustomControl::FontChanged();
  InvalidateGrid();
}

// --- painting ---------------------------------------------------------------

void TCustomGrid::InvalidateGrid() { RepaintAll(); }

void TCustomGrid::RepaintAll() {
  FFullPaint = true;
  FDirtyCells.clear();
  // The cells' area only: the scroll bars paint themselves when they change.
  InvalidateRect(ClientRect());
}

void TCustomGrid::InvalidateCell(int C, int R) {
  if (FFullPaint) return;
  // A cell out of view is painted when it comes into view.
  TRect r = CellRect(C, R);
  if (r.IsEmpty()) return;
  FDirtyCells.insert({C, R});
  // The cell with the grid lines at its right and bottom.
  r.Right += FGridLineWidth;
  r.Bottom += FGridLineWidth;
  InvalidateRect(r);
}

void TCustomGrid::EraseBackground(TCanvas *Canvas) {
  QSize now(ClientWidth(), ClientHeight());
  if (now != FPaintedSize) FFullPaint = true;
  if (FFullPaint) TCustomControl::EraseBackground(Canvas);
}

void TCustomGrid::PaintCell(int C, int R) {
  TRect r = CellRect(C, R);
  if (r.IsEmpty()) return;
  TCanvas *cv = Canvas();
  bool fixed = C < FFixedCols || R < FFixedRows;
  TGridDrawState st;
  if (fixed) st.Include(gdFixed);
  if (C == FCol && R == FRow && !fixed) {
    st.Include(gdSelected);
    if (Focused() || !Widget() || !Widget()->isVisible()) st.Include(gdFocused);
  }
  cv->ResetClip();
  cv->SetClipRect(r);
  DrawCell(C, R, r, st);
  cv->ResetClip();
  FLastPainted.push_back({C, R});
  // Grid lines at the right and bottom of the cell.
  if (FGridLineWidth > 0) {
    bool vert = fixed ? FOptions.Contains(goFixedVertLine) : FOptions.Contains(goVertLine);
    bool horz = fixed ? FOptions.Contains(goFixedHorzLine) : FOptions.Contains(goHorzLine);
    cv->Pen()->SetMode(pmCopy);
    cv->Pen()->SetStyle(psSolid);
    cv->Pen()->SetWidth(1);
    cv->Pen()->SetColor(fixed ? clBlack : clSilver);
    if (vert) {
      cv->MoveTo(r.Right, r.Top);
      cv->LineTo(r.Right, r.Bottom + FGridLineWidth);
    }
    if (horz) {
      cv->MoveTo(r.Left, r.Bottom);
      cv->LineTo(r.Right + FGridLineWidth, r.Bottom);
    }
  }
}

void TCustomGrid::Paint() {
  FLastPainted.clear();
  FPaintedSize = QSize(ClientWidth(), ClientHeight());
  if (FFullPaint) {
    // The fixed rows, then the scrolling ones from the top row down to the
    // first that falls below the view: the rows above the view are never
    // visited, so the cost follows the view, not the row count.
    auto paintRow = [this](int r) {
      for (int c = 0; c < std::min(FFixedCols, FColCount); ++c)
        if (ColLeft(c) >= 0) PaintCell(c, r);
      for (int c = std::max(FLeftCol, FFixedCols); c < FColCount; ++c) {
        if (ColLeft(c) < 0) break;
        PaintCell(c, r);
      }
    };
    for (int r = 0; r < std::min(FFixedRows, FRowCount); ++r)
      if (RowTop(r) >= 0) paintRow(r);
    for (int r = std::max(FTopRow, FFixedRows); r < FRowCount; ++r) {
      if (RowTop(r) < 0) break;
      paintRow(r);
    }
  } else {
    for (auto [c, r] : FDirtyCells) PaintCell(c, r);
  }
  FFullPaint = false;
  FDirtyCells.clear();
}

// --- editing ----------------------------------------------------------------

void TCustomGrid::SetEditorMode(bool B) {
  if (B == FEditorMode) return;
  FEditorMode = B;
  if (!B) HideEditor();
}

bool TCustomGrid::EditorVisible() const { return FEditor && !FEditor->isHidden(); }

AnsiString TCustomGrid::EditorText() const { return FEditor ? FromQString(FEditor->text()) : AnsiString(); }
void TCustomGrid::SetEditorText(const AnsiString &S) {
  if (FEditor) FEditor->setText(ToQString(S));
}

void TCustomGrid::ShowEditor() {
  if (!FOptions.Contains(goEditing) || FCol < FFixedCols || FRow < FFixedRows) return;
  FEditorMode = true;
  AnsiString text = GetEditText(FCol, FRow);
  if (!FEditorMode) {
    HideEditor();
    return;
  }
  if (!FEditor) {
    FEditor = new QLineEdit(Widget());
    FEditor->setFrame(false);
    FEditor->installEventFilter(new TEditorKeys(this, FEditor));
  }
  FEditor->setFont(Font()->ToQFont());
  FEditor->setAlignment(Qt::AlignRight);
  FEditor->setText(ToQString(text));
  TRect r = CellRect(FCol, FRow);
  FEditor->setGeometry(r.Left, r.Top, r.Width(), r.Height());
  FEditor->show();
  FEditor->selectAll();
  if (Widget() && Widget()->isVisible()) FEditor->setFocus();
}

void TCustomGrid::CommitEditor() {
  if (!EditorVisible()) return;
  AnsiString text = EditorText();
  FEditor->hide();
  if (FEditorMode) SetEditText(FCol, FRow, text);
  FEditorMode = false;
  InvalidateCell(FCol, FRow);
  if (Widget() && Widget()->isVisible()) Widget()->setFocus();
}

void TCustomGrid::HideEditor() {
  if (FEditor && !FEditor->isHidden()) {
    FEditor->hide();
    if (Widget() && Widget()->isVisible()) Widget()->setFocus();
  }
  FEditorMode = false;
}

// --- mouse and keys -----------------------------------------------------------

void TCustomGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (Button == mbLeft) {
    int r = RowAtY(Y);
    // Column sizing: near the right edge of a header cell.
    if (FOptions.Contains(goColSizing) && r >= 0 && r < FFixedRows) {
      for (int c = 0; c < FColCount; ++c) {
        TRect cr = CellRect(c, r);
        if (cr.IsEmpty()) continue;
        if (std::abs(X - cr.Right) <= 2) {
          FGridState = gsColSizing;
          FSizingCol = c;
          FSizingStart = X;
          FSizingWidth = ColWidths(c);
          break;
        }
      }
    }
    if (FGridState == gsNormal) {
      int c = ColAtX(X);
      if (c >= FFixedCols && r >= FFixedRows && c >= 0 && r >= 0) {
        if (EditorVisible()) CommitEditor();
        MoveCurrent(c, r);
      }
    }
    if (CanFocus() && Widget() && Widget()->isVisible()) SetFocus();
  }
  TCustomControl::MouseDown(Button, Shift, X, Y);
}

void TCustomGrid::MouseMove(TShiftState Shift, int X, int Y) {
  if (FGridState == gsColSizing) {
    SetColWidths(FSizingCol, std::max(0, FSizingWidth + X - FSizingStart));
  } else if (FOptions.Contains(goColSizing)) {
    int r = RowAtY(Y);
    bool edge = false;
    if (r >= 0 && r < FFixedRows)
      for (int c = 0; c < FColCount && !edge; ++c) {
        TRect cr = CellRect(c, r);
        edge = !cr.IsEmpty() && std::abs(X - cr.Right) <= 2;
      }
    if (Widget()) Widget()->setCursor(edge ? Qt::SplitHCursor : ToQCursor(Cursor()));
  }
  TCustomControl::MouseMove(Shift, X, Y);
}

void TCustomGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  if (FGridState != gsNormal) {
    FGridState = gsNormal;
    FSizingCol = -1;
  }
  TCustomControl::MouseUp(Button, Shift, X, Y);
}

void TCustomGrid::DblClick() {
  TCustomControl::DblClick();
  ShowEditor();
}

void TCustomGrid::KeyDown(Word &Key, TShiftState Shift) {
  TCustomControl::KeyDown(Key, Shift);
  if (EditorVisible()) return;
  int page = std::max(1, VisibleRowCount());
  switch (Key) {
    case VK_UP: FocusCell(FCol, FRow - 1); break;
    case VK_DOWN: FocusCell(FCol, FRow + 1); break;
    case VK_LEFT: FocusCell(FCol - 1, FRow); break;
    case VK_RIGHT: FocusCell(FCol + 1, FRow); break;
    case VK_PRIOR: FocusCell(FCol, FRow - page); break;
    case VK_NEXT: FocusCell(FCol, FRow + page); break;
    case VK_HOME: FocusCell(Shift.Contains(ssCtrl) ? FCol : FFixedCols, Shift.Contains(ssCtrl) ? FFixedRows : FRow); break;
    case VK_END: FocusCell(Shift.Contains(ssCtrl) ? FCol : FColCount - 1, Shift.Contains(ssCtrl) ? FRowCount - 1 : FRow); break;
    case VK_TAB: {
      // Without tabs the key moves the focus on to the next control.
      if (!FOptions.Contains(goTabs)) return;
      // From the last column into the next row, and back.
      int c = FCol, r = FRow;
      if (Shift.Contains(ssShift)) {
        if (--c < FFixedCols) {
          c = FColCount - 1;
          if (--r < FFixedRows) r = FRowCount - 1;
        }
      } else if (++c >= FColCount) {
        c = FFixedCols;
        if (++r >= FRowCount) r = FFixedRows;
      }
      FocusCell(c, r);
      break;
    }
    case VK_F2:
    case VK_RETURN: ShowEditor(); break;
    default: return;
  }
  Key = 0;
}

void TCustomGrid::KeyPress(char &Key) {
  TCustomControl::KeyPress(Key);
  if (EditorVisible() || static_cast<unsigned char>(Key) < 32) return;
  ShowEditor();
  if (EditorVisible()) {
    SetEditorText(AnsiString(1, Key));
    FEditor->deselect();
    FEditor->setCursorPosition(1);
  }
  Key = 0;
}
