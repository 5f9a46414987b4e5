#include "BorderLines.h"

#include <QWidget>

#include <algorithm>

const TTypeInfo &TypeInfoTBorderKind() {
  static const TTypeInfo t = MakeEnumType("TBorderKind", {"borVertical", "borHorizontal"});
  return t;
}

RIZU_DEFINE_CLASS(TBorderLine,
                  TClassBuilder<TBorderLine>("TBorderLine", &TCustomPanel::StaticClassInfo())
                      .Prop("Kind", TypeInfoTBorderKind(), &TBorderLine::Kind, &TBorderLine::SetKind, borVertical)
                      .Prop("Margin", TypeInfoInteger(), &TBorderLine::Margin, &TBorderLine::SetMargin, 0)
                      .Prop("Size", TypeInfoInteger(), &TBorderLine::Size, &TBorderLine::SetSize, 8)
                      .Prop("MouseEnabled", TypeInfoBoolean(), &TBorderLine::MouseEnabled,
                            &TBorderLine::SetMouseEnabled, 1)
                      .Build())

TBorderLine::TBorderLine(TComponent *AOwner) : TCustomPanel(AOwner) {
  SetBevelInner(bvNone);
  SetBevelOuter(bvNone);
  SetColor(clBtnFace);
  SetParentColor(false);
  SetAlign(alLeft);
  SetCursor(crHSplit);
  SetSize(8);
}

TBorderLine::~TBorderLine() { delete FLine.data(); }

void TBorderLine::SetKind(TBorderKind K) {
  if (K == FKind) return;
  FKind = K;
  if (K == borVertical) {
    if (FMouseEnabled) SetCursor(crHSplit);
    if (Align() != alLeft && Align() != alRight) SetAlign(alLeft);
  } else {
    if (FMouseEnabled) SetCursor(crVSplit);
    if (Align() != alTop && Align() != alBottom) SetAlign(alTop);
  }
  SetSize(FSize);
  Invalidate();
}

void TBorderLine::SetSize(int S) {
  FSize = S;
  if (FKind == borVertical)
    SetWidth(S);
  else
    SetHeight(S);
}

void TBorderLine::SetMouseEnabled(bool B) {
  if (B == FMouseEnabled) return;
  FMouseEnabled = B;
  SetCursor(!B ? crDefault : FKind == borVertical ? crHSplit : crVSplit);
}

void TBorderLine::Loaded() {
  TCustomPanel::Loaded();
  FindNeighbours();
}

void TBorderLine::FindNeighbours() {
  FBefore = FAfter = nullptr;
  TWinControl *p = Parent();
  if (!p) return;
  bool vert = FKind == borVertical;
  int own = vert ? Left() : Top();
  int bestBefore = -32001, bestAfter = 32001;
  for (int i = 0; i < p->ControlCount(); ++i) {
    TControl *c = p->Controls(i);
    if (c == this) continue;
    TAlign a = c->Align();
    bool aligned = vert ? (a == alLeft || a == alRight || a == alClient) : (a == alTop || a == alBottom || a == alClient);
    if (!aligned) continue;
    int pos = std::clamp(vert ? c->Left() : c->Top(), -32000, 32000);
    if (pos < own && pos > bestBefore) {
      bestBefore = pos;
      FBefore = c;
    } else if (pos > own && pos < bestAfter) {
      bestAfter = pos;
      FAfter = c;
    }
  }
  if (FBefore) FBefore->FreeNotification(this);
  if (FAfter) FAfter->FreeNotification(this);
}

void TBorderLine::SetNeighbours(TControl *Before, TControl *After) {
  FBefore = Before;
  FAfter = After;
  if (FBefore) FBefore->FreeNotification(this);
  if (FAfter) FAfter->FreeNotification(this);
}

void TBorderLine::Notification(TComponent *C, TOperation Op) {
  TCustomPanel::Notification(C, Op);
  if (Op == opRemove) {
    if (C == FBefore) FBefore = nullptr;
    if (C == FAfter) FAfter = nullptr;
  }
}

void TBorderLine::Paint() {
  TCustomPanel::Paint();
  TCanvas *c = Canvas();
  if (FKind == borVertical) {
    int x = Width() / 2;
    c->Pen()->SetColor(clGray);
    c->MoveTo(x - 1, 0);
    c->LineTo(x - 1, Height());
    c->Pen()->SetColor(clWhite);
    c->MoveTo(x, 0);
    c->LineTo(x, Height());
  } else {
    int y = Height() / 2;
    c->Pen()->SetColor(clGray);
    c->MoveTo(0, y - 1);
    c->LineTo(Width(), y - 1);
    c->Pen()->SetColor(clWhite);
    c->MoveTo(0, y);
    c->LineTo(Width(), y);
  }
}

// --- dragging ------------------------------------------------------------------
// The drag line is an overlay strip on the parent, 3 pixels wide, in the
// inverse of the button face; hiding it leaves nothing behind.

int TBorderLine::DragLinePos() const {
  return FKind == borVertical ? Left() + FDragOffset.X : Top() + FDragOffset.Y;
}

bool TBorderLine::DragLineVisible() const { return FLine && FLine->isVisible(); }

void TBorderLine::ShowLine() {
  TWinControl *p = Parent();
  if (!p || !p->Widget()) return;
  if (!FLine) {
    FLine = new QWidget(p->Widget());
    FLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    FLine->setAutoFillBackground(true);
    QPalette pal = FLine->palette();
    QColor face = ToQColor(clBtnFace);
    pal.setColor(QPalette::Window, QColor(255 - face.red(), 255 - face.green(), 255 - face.blue()));
    FLine->setPalette(pal);
  }
  if (FKind == borVertical)
    FLine->setGeometry(DragLinePos() - 1, Top(), 3, Height());
  else
    FLine->setGeometry(Left(), DragLinePos() - 1, Width(), 3);
  FLine->show();
  FLine->raise();
}

void TBorderLine::HideLine() {
  if (FLine) FLine->hide();
}

void TBorderLine::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FMouseEnabled || !FBefore || !FAfter) return;
  FDragging = true;
  FDragOffset = TPoint(0, 0);
  ShowLine();
}

void TBorderLine::MouseMove(TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  FDragOffset = FKind == borVertical ? TPoint(X, 0) : TPoint(0, Y);
  ShowLine();
}

void TBorderLine::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
  TCustomPanel::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FDragging) return;
  FDragging = false;
  HideLine();
  if (FKind == borVertical)
    MoveVert(X - Width() / 2);
  else
    MoveHorz(Y - Height() / 2);
}

// --- the chain layout ----------------------------------------------------------

void TBorderLine::MoveVert(int Delta) { Move(Delta, true); }
void TBorderLine::MoveHorz(int Delta) { Move(Delta, false); }

void TBorderLine::Move(int Delta, bool vertical) {
  TWinControl *p = Parent();
  if (!p) return;
  auto pos = [vertical](TControl *c) { return vertical ? c->Left() : c->Top(); };
  auto size = [vertical](TControl *c) { return vertical ? c->Width() : c->Height(); };
  auto setPos = [vertical](TControl *c, int v) {
    if (vertical)
      c->SetLeft(v);
    else
      c->SetTop(v);
  };
  auto setSize = [vertical](TControl *c, int v) {
    v = std::max(0, v);
    if (vertical)
      c->SetWidth(v);
    else
      c->SetHeight(v);
  };
  const int client = vertical ? p->ClientWidth() : p->ClientHeight();

  // The bars of the parent with both neighbours there, by position.
  std::vector<TBorderLine *> bars;
  for (int i = 0; i < p->ControlCount(); ++i)
    if (auto *b = dynamic_cast<TBorderLine *>(p->Controls(i)))
      if (b->FBefore && b->FAfter && b->FBefore->Parent() == p && b->FAfter->Parent() == p &&
          (b->FKind == borVertical) == vertical)
        bars.push_back(b);
  std::stable_sort(bars.begin(), bars.end(), [&](TBorderLine *a, TBorderLine *b) { return pos(a) < pos(b); });
  auto self = std::find(bars.begin(), bars.end(), this);
  if (self == bars.end()) return;
  const size_t me = static_cast<size_t>(self - bars.begin());

  int lo = FMargin, hi = client - FMargin;
  for (size_t i = 0; i < me; ++i) lo += size(bars[i]);
  for (size_t i = me; i < bars.size(); ++i) hi -= size(bars[i]);
  int np = pos(this) + Delta;
  if (np < lo) np = lo;
  if (np > hi) np = hi;

  p->DisableAlign();
  try {
    setPos(this, np);
    for (size_t i = me; i-- > 0;) {
      TBorderLine *b = bars[i], *next = bars[i + 1];
      if (pos(b) + size(b) > pos(next)) setPos(b, pos(next) - size(b));
    }
    for (size_t i = me + 1; i < bars.size(); ++i) {
      TBorderLine *b = bars[i], *prev = bars[i - 1];
      if (pos(b) < pos(prev) + size(prev)) setPos(b, pos(prev) + size(prev));
    }
    for (size_t i = 0; i < bars.size(); ++i) {
      TBorderLine *b = bars[i];
      setSize(b->FBefore, pos(b) - pos(b->FBefore));
      setPos(b->FAfter, pos(b) + size(b));
    }
    TControl *last = bars.back()->FAfter;
    setSize(last, client - FMargin - pos(last));
  } catch (...) {
    p->EnableAlign();
    throw;
  }
  p->EnableAlign();
}
