// The splitter bar between aligned controls of one parent: dragged with the
// left button, it shows a line that follows the mouse and on release moves,
// pushing the other bars of the parent out of its way, and resizes the
// controls on either side of every bar.
#pragma once

#include "ExtCtrls.h"

enum TBorderKind { borVertical, borHorizontal };
const TTypeInfo &TypeInfoTBorderKind();

class TBorderLine : public TCustomPanel {
  RIZU_CLASS(TBorderLine)
public:
  explicit TBorderLine(TComponent *AOwner);
  ~TBorderLine() override;

  TBorderKind Kind() const { return FKind; }
  void SetKind(TBorderKind K);
  int Margin() const { return FMargin; }
  void SetMargin(int M) { FMargin = M; }
  int Size() const { return FSize; }
  void SetSize(int S);
  bool MouseEnabled() const { return FMouseEnabled; }
  void SetMouseEnabled(bool B);

  // The nearest aligned siblings; found when the bar is loaded.
  TControl *Before() const { return FBefore; }
  TControl *After() const { return FAfter; }
  // Looks the neighbours up among the parent's aligned controls (what
  // loading does; a bar created in code calls it once it is placed).
  void FindNeighbours();
  // Fixes the neighbours of a bar that is not placed by alignment.
  void SetNeighbours(TControl *Before, TControl *After);

  void MoveVert(int Delta);
  void MoveHorz(int Delta);

  bool IsDragging() const { return FDragging; }
  // The position of the drag line in the parent's coordinates (its x for a
  // vertical bar, its y for a horizontal one); shown only while dragging.
  int DragLinePos() const;
  bool DragLineVisible() const;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
  void Loaded() override;
  void Paint() override;
  void Notification(TComponent *C, TOperation Op) override;

private:
  void Move(int Delta, bool vertical);
  void ShowLine();
  void HideLine();
  TBorderKind FKind = borVertical;
  int FMargin = 0;
  int FSize = 8;
  bool FMouseEnabled = true;
  TControl *FBefore = nullptr;
  TControl *FAfter = nullptr;
  bool FDragging = false;
  TPoint FDragOffset;
  QPointer<QWidget> FLine;
};
