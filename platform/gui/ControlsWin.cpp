// TWinControl: child controls, alignment and anchors, focus and tab order,
// keys.
#include "Controls.h"
#include "ControlsPrivate.h"

#include "Forms.h"

#include <QApplication>

#include <algorithm>

// ===========================================================================
// TWinControl
// ===========================================================================
RIZU_DEFINE_CLASS(TWinControl,
                  TClassBuilder<TWinControl>("TWinControl", &TControl::StaticClassInfo())
                      .Prop("TabOrder", TypeInfoTTabOrder(), &TWinControl::TabOrder, &TWinControl::SetTabOrder)
                      .Prop("TabStop", TypeInfoBoolean(), &TWinControl::TabStop, &TWinControl::SetTabStop)
                      .Event("OnEnter", &TWinControl::OnEnter)
                      .Event("OnExit", &TWinControl::OnExit)
                      .Event("OnKeyDown", &TWinControl::OnKeyDown, "TKeyEvent")
                      .Event("OnKeyPress", &TWinControl::OnKeyPress, "TKeyPressEvent")
                      .Event("OnKeyUp", &TWinControl::OnKeyUp, "TKeyEvent")
                      .Build())

TWinControl::TWinControl(TComponent *owner) : TControl(owner, new QWidget, true) {}

TWinControl::TWinControl(TComponent *owner, QWidget *widget, bool opaqueSurface)
    : TControl(owner, widget, opaqueSurface) {
  if (Widget()) Widget()->setFocusPolicy(widget && !dynamic_cast<TSurfaceWidget *>(Widget()) ? Qt::ClickFocus : Qt::NoFocus);
}

TWinControl::~TWinControl() {
  Destroying();
  while (!FControls.empty()) {
    TControl *c = FControls.back();
    delete c;  // removes itself from the list
  }
}

TControl *TWinControl::Controls(int index) const {
  if (index < 0 || index >= ControlCount()) RaiseListIndexError(index);
  return FControls[static_cast<size_t>(index)];
}

bool TWinControl::ContainsControl(TControl *c) const {
  for (TControl *p = c; p; p = p->Parent())
    if (p == this) return true;
  return false;
}

TControl *TWinControl::FindChildControl(const AnsiString &name) const {
  for (TControl *c : FControls)
    if (SameText(c->Name(), name)) return c;
  return nullptr;
}

void TWinControl::InsertControl(TControl *c) {
  FControls.push_back(c);
  c->FParent = this;
  if (QWidget *w = c->Widget()) {
    QWidget *container = Widget();
    w->setParent(container);
    w->setGeometry(c->FLeft, c->FTop, c->FWidth, c->FHeight);
    // Controls without a window of their own lie under the windowed ones.
    if (!dynamic_cast<TWinControl *>(c)) {
      for (TControl *s : FControls)
        if (s != c && dynamic_cast<TWinControl *>(s) && s->Widget()) {
          w->stackUnder(s->Widget());
          break;
        }
    }
    w->setVisible(c->FVisible);
    if (auto *wc = dynamic_cast<TWinControl *>(c)) (void)wc;
  }
  TRect cr = ClientRect();
  c->FAnchorRight = cr.Width() - (c->FLeft + c->FWidth);
  c->FAnchorBottom = cr.Height() - (c->FTop + c->FHeight);
  c->ApplyParentFont();
  c->ApplyParentColor();
  c->ApplyParentShowHint();
  if (c->FAlign != alNone) Realign();
}

void TWinControl::RemoveControl(TControl *c) {
  auto it = std::find(FControls.begin(), FControls.end(), c);
  if (it == FControls.end()) return;
  FControls.erase(it);
  c->FParent = nullptr;
  if (QWidget *w = c->Widget()) {
    w->hide();
    w->setParent(nullptr);
  }
  if (c->FAlign != alNone && !IsDestroying()) Realign();
}

void TWinControl::EnableAlign() {
  if (FAlignLevel > 0) --FAlignLevel;
  if (FAlignLevel == 0) Realign();
}

void TWinControl::AdjustClientRect(TRect &) const {}

void TWinControl::Realign() {
  if (FAlignLevel > 0 || FAligning || IsDestroying()) return;
  TRect r = ClientRect();
  AdjustClientRect(r);
  FAligning = true;
  try {
    AlignControls(nullptr, r);
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

void TWinControl::AlignControls(TControl *, TRect &rect) {
  auto pick = [this](TAlign a) {
    std::vector<TControl *> v;
    for (TControl *c : FControls)
      if (c->FAlign == a && c->FVisible) v.push_back(c);
    auto key = [a](TControl *c) {
      switch (a) {
        case alTop: return c->FTop;
        case alBottom: return -(c->FTop + c->FHeight);
        case alLeft: return c->FLeft;
        case alRight: return -(c->FLeft + c->FWidth);
        default: return 0;
      }
    };
    std::stable_sort(v.begin(), v.end(), [&](TControl *x, TControl *y) { return key(x) < key(y); });
    return v;
  };
  for (TControl *c : pick(alTop)) {
    c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), c->FHeight);
    rect.Top += c->FHeight;
  }
  for (TControl *c : pick(alBottom)) {
    c->SetBounds(rect.Left, rect.Bottom - c->FHeight, std::max(0, rect.Width()), c->FHeight);
    rect.Bottom -= c->FHeight;
  }
  for (TControl *c : pick(alLeft)) {
    c->SetBounds(rect.Left, rect.Top, c->FWidth, std::max(0, rect.Height()));
    rect.Left += c->FWidth;
  }
  for (TControl *c : pick(alRight)) {
    c->SetBounds(rect.Right - c->FWidth, rect.Top, c->FWidth, std::max(0, rect.Height()));
    rect.Right -= c->FWidth;
  }
  for (TControl *c : pick(alClient))
    c->SetBounds(rect.Left, rect.Top, std::max(0, rect.Width()), std::max(0, rect.Height()));
  // Anchored controls keep their distance to the right and bottom edges.
  TRect cr = ClientRect();
  for (TControl *c : FControls) {
    if (c->FAlign != alNone) continue;
    TAnchors a = c->FAnchors;
    int l = c->FLeft, t = c->FTop, w = c->FWidth, h = c->FHeight;
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft))
        w = cr.Width() - c->FAnchorRight - l;
      else
        l = cr.Width() - c->FAnchorRight - w;
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop))
        h = cr.Height() - c->FAnchorBottom - t;
      else
        t = cr.Height() - c->FAnchorBottom - h;
    }
    if (l != c->FLeft || t != c->FTop || w != c->FWidth || h != c->FHeight) c->SetBounds(l, t, w, h);
  }
}

void TWinControl::BoundsChanged() { Realign(); }

void TWinControl::FontChanged() {
  TControl::FontChanged();
  for (TControl *c : FControls) c->ApplyParentFont();
}

void TWinControl::ColorChanged() {
  TControl::ColorChanged();
  for (TControl *c : FControls) c->ApplyParentColor();
}

void TWinControl::VisibleChanged() { TControl::VisibleChanged(); }

bool TWinControl::CanFocus() const {
  for (const TControl *c = this; c; c = c->Parent())
    if (!c->Visible() || !c->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (QWidget *w = Widget()) {
    w->setFocus(Qt::OtherFocusReason);
    if (TCustomForm *f = GetParentForm(this))
      if (f != this) f->SetActiveControl(this);
  }
}

bool TWinControl::Focused() const {
  QWidget *f = QApplication::focusWidget();
  return f && TControl::FromWidget(f) == this;
}

int TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  int n = 0;
  for (int i = 0; i < Parent()->ControlCount(); ++i) {
    TControl *c = Parent()->Controls(i);
    if (c == this) return n;
    if (dynamic_cast<TWinControl *>(c)) ++n;
  }
  return -1;
}

void TWinControl::SetTabOrder(int order) {
  TWinControl *p = Parent();
  if (!p || order < 0) return;
  std::vector<TWinControl *> wins;
  for (TControl *c : p->FControls)
    if (auto *w = dynamic_cast<TWinControl *>(c)) wins.push_back(w);
  auto it = std::find(wins.begin(), wins.end(), this);
  if (it == wins.end()) return;
  wins.erase(it);
  order = std::min<int>(order, static_cast<int>(wins.size()));
  wins.insert(wins.begin() + order, this);
  // Keep the child list in tab order among the windowed controls.
  std::vector<TControl *> others;
  size_t wi = 0;
  for (TControl *&c : p->FControls)
    if (dynamic_cast<TWinControl *>(c)) c = wins[wi++];
  for (size_t i = 1; i < wins.size(); ++i)
    if (wins[i - 1]->Widget() && wins[i]->Widget()) QWidget::setTabOrder(wins[i - 1]->Widget(), wins[i]->Widget());
}

void TWinControl::SetTabStop(bool t) {
  FTabStop = t;
  if (QWidget *w = Widget()) {
    bool custom = IsCustomDrawn();
    w->setFocusPolicy(t ? Qt::StrongFocus : (custom ? Qt::NoFocus : Qt::ClickFocus));
  }
}

void TWinControl::ChangeScale(int m, int d) {
  DisableAlign();
  for (TControl *c : std::vector<TControl *>(FControls)) c->ChangeScale(m, d);
  TControl::ChangeScale(m, d);
  EnableAlign();
}

void TWinControl::KeyDown(Word &key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}
void TWinControl::KeyUp(Word &key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}
void TWinControl::KeyPress(char &key) {
  if (OnKeyPress) OnKeyPress(this, key);
}
void TWinControl::DoEnter() {
  if (TCustomForm *f = GetParentForm(this))
    if (f != this) f->SetActiveControl(this);
  if (OnEnter) OnEnter(this);
}
void TWinControl::DoExit() {
  if (OnExit) OnExit(this);
}

