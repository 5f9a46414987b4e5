// The grid: a custom-drawn table of cells with fixed rows and columns at
// the top and left, scrolling, a current cell, column sizing with the mouse
// and an in-place editor. Subclasses draw the cells (DrawCell) and supply
// and store the edited texts (GetEditText, SetEditText).
#pragma once

#include "Controls.h"

#include <QSize>

#include <set>
#include <utility>
#include <vector>

class QScrollBar;
class QLineEdit;

enum TGridOption {
  goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect, goDrawFocusSelected,
  goRowSizing, goColSizing, goRowMoving, goColMoving, goEditing, goTabs, goRowSelect,
  goAlwaysShowEditor, goThumbTracking
};
using TGridOptions = TSet<TGridOption>;
enum TGridDrawStateElement { gdSelected, gdFocused, gdFixed };
using TGridDrawState = TSet<TGridDrawStateElement>;
enum TGridState { gsNormal, gsSelecting, gsRowSizing, gsColSizing, gsRowMoving, gsColMoving };

class TCustomGrid : public TCustomControl {
  RIZU_CLASS(TCustomGrid)
public:
  explicit TCustomGrid(TComponent *AOwner);
  ~TCustomGrid() override;

  int ColCount() const { return FColCount; }
  void SetColCount(int N);
  int RowCount() const { return FRowCount; }
  void SetRowCount(int N);
  // Raise EInvalidGridOperation (an Exception) when not below the count.
  int FixedCols() const { return FFixedCols; }
  void SetFixedCols(int N);
  int FixedRows() const { return FFixedRows; }
  void SetFixedRows(int N);
  int DefaultColWidth() const { return FDefaultColWidth; }
  void SetDefaultColWidth(int W);
  int DefaultRowHeight() const { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int H);
  int ColWidths(int C) const;
  void SetColWidths(int C, int W);
  int GridLineWidth() const { return FGridLineWidth; }
  void SetGridLineWidth(int W);
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor C);
  TGridOptions Options() const { return FOptions; }
  void SetOptions(TGridOptions O);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle S);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle B);

  int Col() const { return FCol; }
  void SetCol(int C);
  int Row() const { return FRow; }
  void SetRow(int R);
  // Makes (C, R) current (both kept within the scrolling cells) and
  // scrolls it into view.
  void FocusCell(int C, int R);
  int TopRow() const { return FTopRow; }
  void SetTopRow(int R);
  int LeftCol() const { return FLeftCol; }
  void SetLeftCol(int C);
  // Scrolling rows that fit wholly into the client area.
  int VisibleRowCount() const;
  int VisibleColCount() const;
  TGridState GridState() const { return FGridState; }

  // The cell's rectangle in the client; empty when it is not in view.
  TRect CellRect(int C, int R) const;
  // The column or row under a client pixel, -1 outside.
  int ColAtX(int X) const;
  int RowAtY(int Y) const;

  // In-place editing.
  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool B);
  // Opens the editor on the current cell (goEditing) with GetEditText;
  // it stays open only while EditorMode is still on afterwards.
  void ShowEditor();
  // Stores the editor's text through SetEditText and closes the editor.
  void CommitEditor();
  void HideEditor();
  bool EditorVisible() const;
  AnsiString EditorText() const;
  void SetEditorText(const AnsiString &S);

  // Repaints one cell only.
  void InvalidateCell(int C, int R);
  // Repaints every cell (the table's own invalidation may hold it back).
  virtual void InvalidateGrid();
  // Repaints every cell now that the view has moved.
  void RepaintAll();
  int ClientWidth() const override;
  int ClientHeight() const override;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void KeyDown(Word &Key, TShiftState Shift) override;
  void KeyPress(char &Key) override;
  void DblClick() override;

  // The cells drawn by the last paint (for the table's incremental paint).
  const std::vector<std::pair<int, int>> &LastPaintedCells() const { return FLastPainted; }

protected:
  virtual void DrawCell(int C, int R, const TRect &Rect, TGridDrawState State) {}
  virtual AnsiString GetEditText(int C, int R) { return AnsiString(); }
  virtual void SetEditText(int C, int R, const AnsiString &Value) {}
  // The current cell may change to (C, R).
  virtual bool SelectCell(int C, int R) { return true; }
  virtual void TopLeftChanged() {}
  void Paint() override;
  void EraseBackground(TCanvas *Canvas) override;
  void BoundsChanged() override;
  void FontChanged() override;

private:
  void UpdateScrollBars();
  void PaintCell(int C, int R);
  int MaxTopRow() const;
  int MaxLeftCol() const;
  void ClampTopLeft();
  void MoveCurrent(int C, int R);
  int ColLeft(int C) const;  // client x of a visible column, -1 otherwise
  int RowTop(int R) const;

  int FColCount = 5, FRowCount = 5, FFixedCols = 1, FFixedRows = 1;
  int FDefaultColWidth = 64, FDefaultRowHeight = 24;
  std::vector<int> FColWidths;
  int FGridLineWidth = 1;
  TColor FFixedColor = clBtnFace;
  TGridOptions FOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goRangeSelect};
  TScrollStyle FScrollBars = ssBoth;
  TBorderStyle FBorderStyle = bsSingle;
  int FCol = 1, FRow = 1, FTopRow = 1, FLeftCol = 1;
  TGridState FGridState = gsNormal;
  int FSizingCol = -1, FSizingStart = 0, FSizingWidth = 0;
  bool FEditorMode = false;
  bool FFullPaint = true;
  std::set<std::pair<int, int>> FDirtyCells;
  std::vector<std::pair<int, int>> FLastPainted;
  QSize FPaintedSize;
  QPointer<QScrollBar> FVBar, FHBar;
  QPointer<QLineEdit> FEditor;
  bool FSyncing = false;
};
