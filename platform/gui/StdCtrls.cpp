#include "StdCtrls.h"

#include "Forms.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QStylePainter>

#include <algorithm>

// ===========================================================================
// Type identities
// ===========================================================================
const TTypeInfo &TypeInfoTCheckBoxState() {
  static const TTypeInfo t = MakeEnumType("TCheckBoxState", {"cbUnchecked", "cbChecked", "cbGrayed"});
  return t;
}
const TTypeInfo &TypeInfoTComboBoxStyle() {
  static const TTypeInfo t = MakeEnumType(
      "TComboBoxStyle", {"csDropDown", "csSimple", "csDropDownList", "csOwnerDrawFixed", "csOwnerDrawVariable"});
  return t;
}
const TTypeInfo &TypeInfoTListBoxStyle() {
  static const TTypeInfo t = MakeEnumType("TListBoxStyle", {"lbStandard", "lbOwnerDrawFixed", "lbOwnerDrawVariable"});
  return t;
}
const TTypeInfo &TypeInfoTScrollStyle() {
  static const TTypeInfo t = MakeEnumType("TScrollStyle", {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"});
  return t;
}
const TTypeInfo &TypeInfoTLeftRight() {
  static const TTypeInfo t = MakeEnumType("TLeftRight", {"taLeftJustify", "taRightJustify"});
  return t;
}

namespace {
template <class C>
TClassBuilder<C> &StringsProp(TClassBuilder<C> &b, const char *name, TStrings *(C::*getter)() const) {
  return b.Custom(
      name, TStrings::StaticClassInfo().Type,
      [getter](const C &c) -> TPropValue { return static_cast<TObject *>((c.*getter)()); },
      [getter](C &c, const TPropValue &v) {
        if (auto *s = dynamic_cast<TStrings *>(std::get<TObject *>(v))) (c.*getter)()->Assign(s);
      });
}
}  // namespace

RIZU_DEFINE_CLASS(TControlStrings,
                  TClassBuilder<TControlStrings>("TControlStrings", &TStringList::StaticClassInfo()).Build())

void TControlStrings::Changed() {
  TStringList::Changed();
  if (UpdateCount() == 0 && OnListChange) OnListChange(this);
}

// ===========================================================================
// Labels
// ===========================================================================
RIZU_DEFINE_CLASS(TCustomLabel, TClassBuilder<TCustomLabel>("TCustomLabel", &TGraphicControl::StaticClassInfo())
                                    .NoFactory()
                                    .Build())

TCustomLabel::TCustomLabel(TComponent *owner) : TGraphicControl(owner, false) {
  SetBounds(0, 0, 65, 17);
  SetParentColor(true);
  SetAutoSize(true);
}

void TCustomLabel::SetAlignment(TAlignment a) {
  if (a == FAlignment) return;
  FAlignment = a;
  Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout l) {
  if (l == FLayout) return;
  FLayout = l;
  Invalidate();
}
void TCustomLabel::SetWordWrap(bool w) {
  if (w == FWordWrap) return;
  FWordWrap = w;
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::SetTransparent(bool t) {
  FTransparent = t;
  Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool s) {
  if (s == FShowAccelChar) return;
  FShowAccelChar = s;
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::SetFocusControl(TWinControl *c) {
  if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
  FFocusControl = c;
  if (c) c->FreeNotification(this);
}
void TCustomLabel::Notification(TComponent *c, TOperation op) {
  TGraphicControl::Notification(c, op);
  if (op == opRemove && c == FFocusControl) FFocusControl = nullptr;
}
void TCustomLabel::SetAutoSize(bool a) {
  TGraphicControl::SetAutoSize(a);
}
void TCustomLabel::Loaded() {
  TGraphicControl::Loaded();
  AdjustBounds();
}
void TCustomLabel::TextChanged() {
  AdjustBounds();
  Invalidate();
}
void TCustomLabel::FontChanged() {
  TGraphicControl::FontChanged();
  AdjustBounds();
}
void TCustomLabel::Click() { TGraphicControl::Click(); }

void TCustomLabel::DoDrawText(TRect &rect, int flags) {
  AnsiString text = Caption();
  if ((flags & DT_CALCRECT) && (text.empty() || (FShowAccelChar && text == "&"))) text += ' ';
  if (!FShowAccelChar) flags |= DT_NOPREFIX;
  TCanvas *c = Canvas();
  c->SetFont(Font());
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  DrawText(c, text, rect, flags);
}

void TCustomLabel::Paint() {
  TCanvas *c = Canvas();
  if (!FTransparent) {
    c->Brush()->SetColor(Color());
    c->Brush()->SetStyle(bsSolid);
    c->FillRect(ClientRect());
  }
  c->Brush()->SetStyle(bsClear);
  TRect r = ClientRect();
  int flags = DT_EXPANDTABS | (FWordWrap ? DT_WORDBREAK : 0);
  if (FAlignment == taCenter) flags |= DT_CENTER;
  if (FAlignment == taRightJustify) flags |= DT_RIGHT;
  if (FLayout != tlTop) {
    TRect calc = r;
    DoDrawText(calc, flags | DT_CALCRECT);
    int off = r.Height() - calc.Height();
    r.Top += FLayout == tlBottom ? off : off / 2;
  }
  DoDrawText(r, flags);
}

void TCustomLabel::AdjustBounds() {
  if (!AutoSize() || IsLoading()) return;
  TRect r = ClientRect();
  if (!FWordWrap) r.Right = r.Left + 32767;
  DoDrawText(r, DT_EXPANDTABS | DT_CALCRECT | (FWordWrap ? DT_WORDBREAK : 0));
  int x = Left();
  if (FAlignment == taRightJustify)
    x += Width() - r.Right;
  else if (FAlignment == taCenter)
    x += (Width() - r.Right) / 2;
  SetBounds(x, Top(), r.Right, r.Bottom);
}

RIZU_DEFINE_CLASS(TLabel, TClassBuilder<TLabel>("TLabel", &TCustomLabel::StaticClassInfo())
                              .Prop("Caption", TypeInfoTCaption(), &TLabel::Caption, &TLabel::SetCaption)
                              .Prop("Alignment", TypeInfoTAlignment(), &TLabel::Alignment, &TLabel::SetAlignment, taLeftJustify)
                              .Prop("AutoSize", TypeInfoBoolean(), &TLabel::AutoSize, &TLabel::SetAutoSize, 1)
                              .Custom("FocusControl", TWinControl::StaticClassInfo().Type,
                                      [](const TLabel &l) -> TPropValue { return static_cast<TObject *>(l.FocusControl()); },
                                      [](TLabel &l, const TPropValue &v) {
                                        l.SetFocusControl(dynamic_cast<TWinControl *>(std::get<TObject *>(v)));
                                      })
                              .Prop("Layout", TypeInfoTTextLayout(), &TLabel::Layout, &TLabel::SetLayout, tlTop)
                              .Prop("ShowAccelChar", TypeInfoBoolean(), &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar, 1)
                              .Prop("Transparent", TypeInfoBoolean(), &TLabel::Transparent, &TLabel::SetTransparent, 0)
                              .Prop("WordWrap", TypeInfoBoolean(), &TLabel::WordWrap, &TLabel::SetWordWrap, 0)
                              .Build())

TLabel::TLabel(TComponent *owner) : TCustomLabel(owner) {}

// ===========================================================================
// Buttons
// ===========================================================================
RIZU_DEFINE_CLASS(TButtonControl,
                  TClassBuilder<TButtonControl>("TButtonControl", &TWinControl::StaticClassInfo()).NoFactory().Build())

TButtonControl::TButtonControl(TComponent *owner, QWidget *widget) : TWinControl(owner, widget) {
  SetTabStop(true);
}

QAbstractButton *TButtonControl::ButtonWidget() const { return qobject_cast<QAbstractButton *>(Widget()); }

void TButtonControl::TextChanged() {
  if (QAbstractButton *b = ButtonWidget()) b->setText(ToQString(Caption()));
}

RIZU_DEFINE_CLASS(TButton, TClassBuilder<TButton>("TButton", &TButtonControl::StaticClassInfo())
                               .Prop("Caption", TypeInfoTCaption(), &TButton::Caption, &TButton::SetCaption)
                               .Prop("Cancel", TypeInfoBoolean(), &TButton::Cancel, &TButton::SetCancel, 0)
                               .Prop("Default", TypeInfoBoolean(), &TButton::Default, &TButton::SetDefault, 0)
                               .Prop("ModalResult", TypeInfoTModalResult(), &TButton::ModalResult, &TButton::SetModalResult, 0)
                               .Build())

TButton::TButton(TComponent *owner) : TButtonControl(owner, new QPushButton) {
  SetBounds(0, 0, 75, 25);
  auto *b = static_cast<QPushButton *>(Widget());
  b->setAutoDefault(false);
  QObject::connect(b, &QPushButton::clicked, b, [this] { Guard([&] { Click(); }); });
}

void TButton::SetDefault(bool d) {
  FDefault = d;
  if (auto *b = qobject_cast<QPushButton *>(Widget())) b->setDefault(d);
}

void TButton::Click() {
  if (TCustomForm *f = GetParentForm(this))
    if (FModalResult != mrNone) f->SetModalResult(FModalResult);
  TButtonControl::Click();
}

RIZU_DEFINE_CLASS(TCheckBox, TClassBuilder<TCheckBox>("TCheckBox", &TButtonControl::StaticClassInfo())
                                 .Prop("Caption", TypeInfoTCaption(), &TCheckBox::Caption, &TCheckBox::SetCaption)
                                 .Prop("Alignment", TypeInfoTLeftRight(), &TCheckBox::Alignment, &TCheckBox::SetAlignment, lrRightJustify)
                                 .Prop("AllowGrayed", TypeInfoBoolean(), &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed, 0)
                                 .Prop("Checked", TypeInfoBoolean(), &TCheckBox::Checked, &TCheckBox::SetChecked, 0)
                                 .Prop("State", TypeInfoTCheckBoxState(), &TCheckBox::State, &TCheckBox::SetState, cbUnchecked)
                                 .Build())

TCheckBox::TCheckBox(TComponent *owner) : TButtonControl(owner, new QCheckBox) {
  SetBounds(0, 0, 97, 17);
  auto *b = static_cast<QCheckBox *>(Widget());
  QObject::connect(b, &QCheckBox::clicked, b, [this] { UserToggled(); });
}

void TCheckBox::UserToggled() {
  auto *b = static_cast<QCheckBox *>(Widget());
  TCheckBoxState s = b->checkState() == Qt::Checked ? cbChecked
                     : b->checkState() == Qt::PartiallyChecked ? cbGrayed
                                                              : cbUnchecked;
  if (s == FState) return;
  FState = s;
  Guard([&] { Click(); });
}

void TCheckBox::SetState(TCheckBoxState s) {
  if (s == cbGrayed && !FAllowGrayed) FAllowGrayed = true;
  if (auto *b = qobject_cast<QCheckBox *>(Widget())) {
    b->setTristate(FAllowGrayed);
    b->setCheckState(s == cbChecked ? Qt::Checked : s == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked);
  }
  if (s == FState) return;
  FState = s;
  Click();
}

void TCheckBox::SetAllowGrayed(bool a) {
  FAllowGrayed = a;
  if (auto *b = qobject_cast<QCheckBox *>(Widget())) b->setTristate(a);
}

void TCheckBox::SetAlignment(TLeftRight a) {
  FAlignment = a;
  if (Widget()) Widget()->setLayoutDirection(a == lrLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
}

RIZU_DEFINE_CLASS(TRadioButton, TClassBuilder<TRadioButton>("TRadioButton", &TButtonControl::StaticClassInfo())
                                    .Prop("Caption", TypeInfoTCaption(), &TRadioButton::Caption, &TRadioButton::SetCaption)
                                    .Prop("Alignment", TypeInfoTLeftRight(), &TRadioButton::Alignment, &TRadioButton::SetAlignment, lrRightJustify)
                                    .Prop("Checked", TypeInfoBoolean(), &TRadioButton::Checked, &TRadioButton::SetChecked, 0)
                                    .Build())

TRadioButton::TRadioButton(TComponent *owner) : TButtonControl(owner, new QRadioButton) {
  SetBounds(0, 0, 113, 17);
  auto *b = static_cast<QRadioButton *>(Widget());
  // Exclusivity among the siblings is kept here, not by Qt.
  b->setAutoExclusive(false);
  QObject::connect(b, &QRadioButton::clicked, b, [this](bool) { UserToggled(true); });
}

void TRadioButton::UserToggled(bool) {
  if (auto *b = qobject_cast<QRadioButton *>(Widget())) b->setChecked(true);
  Guard([&] { SetChecked(true); });
}

void TRadioButton::SetChecked(bool c) {
  if (auto *b = qobject_cast<QRadioButton *>(Widget())) b->setChecked(c);
  if (c == FChecked) return;
  FChecked = c;
  if (!c) return;
  if (TWinControl *p = Parent())
    for (int i = 0; i < p->ControlCount(); ++i)
      if (auto *r = dynamic_cast<TRadioButton *>(p->Controls(i)))
        if (r != this && r->FChecked) {
          r->FChecked = false;
          if (auto *rb = qobject_cast<QRadioButton *>(r->Widget())) rb->setChecked(false);
        }
  Click();
}

// ===========================================================================
// Edits
// ===========================================================================
RIZU_DEFINE_CLASS(TCustomEdit, TClassBuilder<TCustomEdit>("TCustomEdit", &TWinControl::StaticClassInfo())
                                   .Event("OnChange", &TCustomEdit::OnChange)
                                   .NoFactory()
                                   .Build())

TCustomEdit::TCustomEdit(TComponent *owner) : TWinControl(owner, new QLineEdit) {
  SetBounds(0, 0, 121, 21);
  SetTabStop(true);
  SetColor(clWindow);
  QLineEdit *e = Edit();
  QObject::connect(e, &QLineEdit::textChanged, e, [this] { Guard([&] { Change(); }); });
  QObject::connect(e, &QLineEdit::textEdited, e, [this] { FModified = true; });
}

QLineEdit *TCustomEdit::Edit() const { return qobject_cast<QLineEdit *>(Widget()); }

AnsiString TCustomEdit::GetText() const { return Edit() ? FromQString(Edit()->text()) : AnsiString(); }

void TCustomEdit::SetText(const AnsiString &s) {
  if (QLineEdit *e = Edit())
    if (e->text() != ToQString(s)) e->setText(ToQString(s));
}

void TCustomEdit::SetMaxLength(int m) {
  FMaxLength = m < 0 ? 0 : m;
  if (QLineEdit *e = Edit()) e->setMaxLength(FMaxLength == 0 ? 32767 : FMaxLength);
}

bool TCustomEdit::ReadOnly() const { return Edit() && Edit()->isReadOnly(); }
void TCustomEdit::SetReadOnly(bool r) {
  if (QLineEdit *e = Edit()) e->setReadOnly(r);
}

void TCustomEdit::SetPasswordChar(char c) {
  FPasswordChar = c;
  if (QLineEdit *e = Edit()) e->setEchoMode(c ? QLineEdit::Password : QLineEdit::Normal);
}

void TCustomEdit::SetBorderStyle(TBorderStyle b) {
  FBorderStyle = b;
  if (QLineEdit *e = Edit()) e->setFrame(b != bsNone);
}

int TCustomEdit::SelStart() const {
  QLineEdit *e = Edit();
  if (!e) return 0;
  return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}
void TCustomEdit::SetSelStart(int s) {
  if (QLineEdit *e = Edit()) e->setCursorPosition(s);
}
int TCustomEdit::SelLength() const {
  QLineEdit *e = Edit();
  return e && e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
}
void TCustomEdit::SetSelLength(int l) {
  if (QLineEdit *e = Edit()) e->setSelection(SelStart(), l);
}
AnsiString TCustomEdit::SelText() const { return Edit() ? FromQString(Edit()->selectedText()) : AnsiString(); }
void TCustomEdit::SetSelText(const AnsiString &s) {
  if (QLineEdit *e = Edit()) e->insert(ToQString(s));
}
void TCustomEdit::SelectAll() {
  if (QLineEdit *e = Edit()) e->selectAll();
}

void TCustomEdit::Change() {
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter() {
  if (FAutoSelect) SelectAll();
  TWinControl::DoEnter();
}

RIZU_DEFINE_CLASS(TEdit, TClassBuilder<TEdit>("TEdit", &TCustomEdit::StaticClassInfo())
                             .Prop("Text", TypeInfoTCaption(), &TEdit::Text, &TEdit::SetText)
                             .Prop("AutoSelect", TypeInfoBoolean(), &TEdit::AutoSelect, &TEdit::SetAutoSelect, 1)
                             .Prop("BorderStyle", TypeInfoTBorderStyle(), &TEdit::BorderStyle, &TEdit::SetBorderStyle, bsSingle)
                             .Prop("MaxLength", TypeInfoInteger(), &TEdit::MaxLength, &TEdit::SetMaxLength, 0)
                             .Prop("PasswordChar", TypeInfoChar(), &TEdit::PasswordChar, &TEdit::SetPasswordChar, 0)
                             .Prop("ReadOnly", TypeInfoBoolean(), &TEdit::ReadOnly, &TEdit::SetReadOnly, 0)
                             .Build())

TEdit::TEdit(TComponent *owner) : TCustomEdit(owner) {}

// ---------------------------------------------------------------------------
struct TMemoProps {
  static TClassInfo Build() {
    TClassBuilder<TMemo> b("TMemo", &TWinControl::StaticClassInfo());
    StringsProp<TMemo>(b, "Lines", &TMemo::Lines);
    return b.Prop("ReadOnly", TypeInfoBoolean(), &TMemo::ReadOnly, &TMemo::SetReadOnly, 0)
        .Prop("WordWrap", TypeInfoBoolean(), &TMemo::WordWrap, &TMemo::SetWordWrap, 1)
        .Prop("ScrollBars", TypeInfoTScrollStyle(), &TMemo::ScrollBars, &TMemo::SetScrollBars, ssNone)
        .Prop("MaxLength", TypeInfoInteger(), &TMemo::MaxLength, &TMemo::SetMaxLength, 0)
        .Event("OnChange", &TMemo::OnChange)
        .Build();
  }
};
RIZU_DEFINE_CLASS(TMemo, TMemoProps::Build())

TMemo::TMemo(TComponent *owner) : TWinControl(owner, new QPlainTextEdit), FLines(new TControlStrings) {
  SetBounds(0, 0, 185, 89);
  SetTabStop(true);
  SetColor(clWindow);
  FLines->OnListChange.Bind<&TMemo::LinesChanged>(this);
  auto *e = Editor();
  QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] { EditorChanged(); });
}

TMemo::~TMemo() { FLines->OnListChange.Clear(); }

QPlainTextEdit *TMemo::Editor() const { return qobject_cast<QPlainTextEdit *>(Widget()); }

void TMemo::LinesChanged(TObject *) {
  if (FSyncing) return;
  FSyncing = true;
  if (auto *e = Editor()) {
    QStringList lines;
    for (int i = 0; i < FLines->Count(); ++i) lines << ToQString(FLines->Get(i));
    e->setPlainText(lines.join('\n'));
  }
  FSyncing = false;
  Guard([&] {
    if (OnChange) OnChange(this);
  });
}

void TMemo::EditorChanged() {
  if (FSyncing) return;
  FSyncing = true;
  if (auto *e = Editor()) FLines->SetText(FromQString(e->toPlainText()));
  FSyncing = false;
  Guard([&] {
    if (OnChange) OnChange(this);
  });
}

AnsiString TMemo::GetText() const { return FLines->GetText(); }
void TMemo::SetText(const AnsiString &s) { FLines->SetText(s); }
bool TMemo::ReadOnly() const { return Editor() && Editor()->isReadOnly(); }
void TMemo::SetReadOnly(bool r) {
  if (auto *e = Editor()) e->setReadOnly(r);
}
void TMemo::SetWordWrap(bool w) {
  FWordWrap = w;
  if (auto *e = Editor()) e->setLineWrapMode(w ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}
void TMemo::SetScrollBars(TScrollStyle s) {
  FScrollBars = s;
  if (auto *e = Editor()) {
    bool h = s == ssHorizontal || s == ssBoth, v = s == ssVertical || s == ssBoth;
    e->setHorizontalScrollBarPolicy(h ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    e->setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  }
}

// ===========================================================================
// Owner drawing of list items
// ===========================================================================
class TOwnerDrawDelegate : public QStyledItemDelegate {
public:
  TOwnerDrawDelegate(TWinControl *control, QObject *parent) : QStyledItemDelegate(parent), FControl(control) {}
  void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    TCanvas *canvas = nullptr;
    auto *combo = dynamic_cast<TCustomComboBox *>(FControl);
    auto *list = dynamic_cast<TCustomListBox *>(FControl);
    if (combo) canvas = combo->Canvas();
    if (list) canvas = list->Canvas();
    if (!canvas) return;
    TOwnerDrawState st;
    if (option.state & QStyle::State_Selected) st.Include(odSelected);
    if (option.state & QStyle::State_HasFocus) st.Include(odFocused);
    if (!(option.state & QStyle::State_Enabled)) st.Include(odDisabled);
    QRect r = option.rect;
    TRect tr = Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
    canvas->AttachPainter(painter);
    canvas->SetFont(FControl->Font());
    canvas->Brush()->SetStyle(bsSolid);
    if (st.Contains(odSelected)) {
      canvas->Brush()->SetColor(clHighlight);
      canvas->Font()->SetColor(clHighlightText);
    } else {
      canvas->Brush()->SetColor(FControl->Color());
    }
    try {
      if (combo) combo->DrawItem(index.row(), tr, st);
      if (list) list->DrawItem(index.row(), tr, st);
    } catch (...) {
      canvas->DetachPainter();
      HandleControlException(FControl);
      return;
    }
    canvas->DetachPainter();
  }
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    int h = 16;
    if (auto *c = dynamic_cast<TCustomComboBox *>(FControl)) {
      h = c->ItemHeight();
      if (c->Style() == csOwnerDrawVariable) c->MeasureItem(index.row(), h);
    }
    if (auto *l = dynamic_cast<TCustomListBox *>(FControl)) h = l->ItemHeight();
    s.setHeight(h);
    return s;
  }

private:
  TWinControl *FControl;
};

// A combo box that lets owner-drawn styles draw the edit field too.
class TComboWidget : public QComboBox {
public:
  TCustomComboBox *FControl = nullptr;

protected:
  void paintEvent(QPaintEvent *e) override {
    if (!FControl || (FControl->Style() != csOwnerDrawFixed && FControl->Style() != csOwnerDrawVariable)) {
      QComboBox::paintEvent(e);
      return;
    }
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    QRect edit = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    int index = currentIndex();
    if (index < 0) return;
    TCanvas *canvas = FControl->Canvas();
    TOwnerDrawState st{odComboBoxEdit};
    if (hasFocus()) st.Include(odSelected).Include(odFocused);
    canvas->AttachPainter(&p);
    canvas->SetFont(FControl->Font());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(st.Contains(odSelected) ? clHighlight : FControl->Color());
    if (st.Contains(odSelected)) canvas->Font()->SetColor(clHighlightText);
    try {
      FControl->DrawItem(index, Rect(edit.left(), edit.top(), edit.right() + 1, edit.bottom() + 1), st);
    } catch (...) {
      canvas->DetachPainter();
      HandleControlException(FControl);
      return;
    }
    canvas->DetachPainter();
  }
};

// ===========================================================================
// Combo box
// ===========================================================================
struct TCustomComboBoxProps {
  static TClassInfo Build() {
    TClassBuilder<TCustomComboBox> b("TCustomComboBox", &TWinControl::StaticClassInfo());
    return b.Event("OnChange", &TCustomComboBox::OnChange)
        .Event("OnSelect", &TCustomComboBox::OnSelect)
        .Event("OnDropDown", &TCustomComboBox::OnDropDown)
        .Event("OnCloseUp", &TCustomComboBox::OnCloseUp)
        .Event("OnDrawItem", &TCustomComboBox::OnDrawItem, "TDrawItemEvent")
        .NoFactory()
        .Build();
  }
};
RIZU_DEFINE_CLASS(TCustomComboBox, TCustomComboBoxProps::Build())

TCustomComboBox::TCustomComboBox(TComponent *owner)
    : TWinControl(owner, new TComboWidget), FItems(new TControlStrings), FCanvas(new TCanvas) {
  static_cast<TComboWidget *>(Widget())->FControl = this;
  SetBounds(0, 0, 145, 21);
  SetTabStop(true);
  SetColor(clWindow);
  FItems->OnListChange.Bind<&TCustomComboBox::ItemsChanged>(this);
  QComboBox *c = Combo();
  c->setEditable(true);
  c->setInsertPolicy(QComboBox::NoInsert);
  c->setMaxVisibleItems(FDropDownCount);
  QObject::connect(c, &QComboBox::activated, c, [this](int) {
    if (FSyncing) return;
    Guard([&] {
      Click();
      Select();
    });
  });
  QObject::connect(c, &QComboBox::editTextChanged, c, [this](const QString &) {
    if (FSyncing || !Combo()->lineEdit() || !Combo()->lineEdit()->isModified()) return;
    Guard([&] { Change(); });
  });
}

TCustomComboBox::~TCustomComboBox() {
  FItems->OnListChange.Clear();
  if (auto *w = dynamic_cast<TComboWidget *>(Widget())) w->FControl = nullptr;
}

QComboBox *TCustomComboBox::Combo() const { return qobject_cast<QComboBox *>(Widget()); }

void TCustomComboBox::ItemsChanged(TObject *) { SyncItems(); }

void TCustomComboBox::SyncItems() {
  QComboBox *c = Combo();
  if (!c) return;
  FSyncing = true;
  int old = c->currentIndex();
  QString text = c->currentText();
  c->clear();
  for (int i = 0; i < FItems->Count(); ++i) c->addItem(ToQString(FItems->Get(i)));
  if (old >= 0 && old < FItems->Count())
    c->setCurrentIndex(old);
  else
    c->setCurrentIndex(-1);
  if (c->isEditable() && c->currentIndex() < 0) c->setEditText(text);
  FSyncing = false;
}

int TCustomComboBox::ItemIndex() const { return Combo() ? Combo()->currentIndex() : -1; }

void TCustomComboBox::SetItemIndex(int i) {
  QComboBox *c = Combo();
  if (!c) return;
  if (i < -1 || i >= FItems->Count()) i = -1;
  FSyncing = true;
  c->setCurrentIndex(i);
  if (i < 0 && c->isEditable()) c->setEditText(QString());
  FSyncing = false;
}

void TCustomComboBox::SetStyle(TComboBoxStyle s) {
  FStyle = s;
  QComboBox *c = Combo();
  if (!c) return;
  FSyncing = true;
  int index = c->currentIndex();
  bool editable = s == csDropDown || s == csSimple;
  c->setEditable(editable);
  if (editable) c->setInsertPolicy(QComboBox::NoInsert);
  if (s == csOwnerDrawFixed || s == csOwnerDrawVariable)
    c->setItemDelegate(new TOwnerDrawDelegate(this, c));
  else
    c->setItemDelegate(new QStyledItemDelegate(c));
  c->setCurrentIndex(index);
  FSyncing = false;
}

AnsiString TCustomComboBox::GetText() const { return Combo() ? FromQString(Combo()->currentText()) : AnsiString(); }

void TCustomComboBox::SetText(const AnsiString &s) {
  QComboBox *c = Combo();
  if (!c) return;
  FSyncing = true;
  if (c->isEditable()) {
    int i = c->findText(ToQString(s), Qt::MatchFixedString);
    if (i >= 0 && c->itemText(i) == ToQString(s))
      c->setCurrentIndex(i);
    else
      c->setCurrentIndex(-1);
    c->setEditText(ToQString(s));
  } else {
    c->setCurrentIndex(FItems->IndexOf(s));
  }
  FSyncing = false;
}

void TCustomComboBox::SetDropDownCount(int n) {
  FDropDownCount = n;
  if (QComboBox *c = Combo()) c->setMaxVisibleItems(std::max(1, n));
}

void TCustomComboBox::SetMaxLength(int m) {
  FMaxLength = m;
  if (QComboBox *c = Combo())
    if (c->lineEdit()) c->lineEdit()->setMaxLength(m <= 0 ? 32767 : m);
}

void TCustomComboBox::SetItemHeight(int h) { FItemHeight = h > 0 ? h : 16; }

bool TCustomComboBox::DroppedDown() const { return Combo() && Combo()->view() && Combo()->view()->isVisible(); }

void TCustomComboBox::SetDroppedDown(bool d) {
  QComboBox *c = Combo();
  if (!c) return;
  if (d) {
    if (OnDropDown) OnDropDown(this);
    c->showPopup();
  } else {
    c->hidePopup();
    if (OnCloseUp) OnCloseUp(this);
  }
}

void TCustomComboBox::Clear() {
  FItems->Clear();
  SetText("");
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::MeasureItem(int, int &) {}

void TCustomComboBox::RemeasureItems() {
  QComboBox *c = Combo();
  if (!c || !c->view()) return;
  // Row sizes are cached by the view: laying it out again asks each anew.
  c->view()->doItemsLayout();
  c->updateGeometry();
}

void TCustomComboBox::DrawItem(int index, const TRect &rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  FCanvas->FillRect(rect);
  if (index >= 0 && index < FItems->Count()) FCanvas->TextOut(rect.Left + 2, rect.Top, FItems->Get(index));
}

struct TComboBoxProps {
  static TClassInfo Build() {
    TClassBuilder<TComboBox> b("TComboBox", &TCustomComboBox::StaticClassInfo());
    b.Prop("Text", TypeInfoTCaption(), &TComboBox::Text, &TComboBox::SetText)
        .Prop("Style", TypeInfoTComboBoxStyle(), &TComboBox::Style, &TComboBox::SetStyle, csDropDown)
        .Prop("DropDownCount", TypeInfoInteger(), &TComboBox::DropDownCount, &TComboBox::SetDropDownCount, 8)
        .Prop("ItemHeight", TypeInfoInteger(), &TComboBox::ItemHeight, &TComboBox::SetItemHeight)
        .Prop("ItemIndex", TypeInfoInteger(), &TComboBox::ItemIndex, &TComboBox::SetItemIndex, -1)
        .Prop("MaxLength", TypeInfoInteger(), &TComboBox::MaxLength, &TComboBox::SetMaxLength, 0)
        .Prop("Sorted", TypeInfoBoolean(), &TComboBox::Sorted, &TComboBox::SetSorted, 0);
    StringsProp<TComboBox>(b, "Items", &TComboBox::Items);
    return b.Build();
  }
};
RIZU_DEFINE_CLASS(TComboBox, TComboBoxProps::Build())

TComboBox::TComboBox(TComponent *owner) : TCustomComboBox(owner) {}

// ===========================================================================
// List box
// ===========================================================================
RIZU_DEFINE_CLASS(TCustomListBox, TClassBuilder<TCustomListBox>("TCustomListBox", &TWinControl::StaticClassInfo())
                                      .Event("OnDrawItem", &TCustomListBox::OnDrawItem, "TDrawItemEvent")
                                      .NoFactory()
                                      .Build())

TCustomListBox::TCustomListBox(TComponent *owner)
    : TWinControl(owner, new QListWidget), FItems(new TControlStrings), FCanvas(new TCanvas) {
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
  FItems->OnListChange.Bind<&TCustomListBox::ItemsChanged>(this);
  QListWidget *l = List();
  QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int) {
    if (FSyncing) return;
    Guard([&] { Click(); });
  });
  QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this](QListWidgetItem *) { Guard([&] { DblClick(); }); });
}

TCustomListBox::~TCustomListBox() { FItems->OnListChange.Clear(); }

QListWidget *TCustomListBox::List() const { return qobject_cast<QListWidget *>(Widget()); }

void TCustomListBox::ItemsChanged(TObject *) { SyncItems(); }

void TCustomListBox::SyncItems() {
  QListWidget *l = List();
  if (!l) return;
  FSyncing = true;
  int old = l->currentRow();
  l->clear();
  for (int i = 0; i < FItems->Count(); ++i) l->addItem(ToQString(FItems->Get(i)));
  l->setCurrentRow(old >= 0 && old < FItems->Count() ? old : -1);
  FSyncing = false;
}

int TCustomListBox::ItemIndex() const { return List() ? List()->currentRow() : -1; }

void TCustomListBox::SetItemIndex(int i) {
  QListWidget *l = List();
  if (!l) return;
  if (i < -1 || i >= FItems->Count()) i = -1;
  FSyncing = true;
  l->setCurrentRow(i);
  if (i < 0) l->clearSelection();
  FSyncing = false;
}

void TCustomListBox::SetMultiSelect(bool m) {
  FMultiSelect = m;
  if (QListWidget *l = List())
    l->setSelectionMode(m ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

bool TCustomListBox::Selected(int index) const {
  QListWidget *l = List();
  if (index < 0 || index >= FItems->Count()) RaiseListIndexError(index);
  return l && l->item(index) && l->item(index)->isSelected();
}

void TCustomListBox::SetSelected(int index, bool s) {
  QListWidget *l = List();
  if (index < 0 || index >= FItems->Count()) RaiseListIndexError(index);
  FSyncing = true;
  if (l && l->item(index)) l->item(index)->setSelected(s);
  FSyncing = false;
}

int TCustomListBox::SelCount() const { return List() ? static_cast<int>(List()->selectedItems().size()) : 0; }

void TCustomListBox::SetStyle(TListBoxStyle s) {
  FStyle = s;
  if (QListWidget *l = List()) {
    if (s == lbStandard)
      l->setItemDelegate(new QStyledItemDelegate(l));
    else
      l->setItemDelegate(new TOwnerDrawDelegate(this, l));
  }
}

void TCustomListBox::SetItemHeight(int h) {
  FItemHeight = h > 0 ? h : 16;
  if (QListWidget *l = List()) l->doItemsLayout();
}

int TCustomListBox::TopIndex() const {
  QListWidget *l = List();
  if (!l) return 0;
  QListWidgetItem *i = l->itemAt(0, 0);
  return i ? l->row(i) : 0;
}

void TCustomListBox::SetTopIndex(int i) {
  QListWidget *l = List();
  if (l && l->item(i)) l->scrollToItem(l->item(i), QAbstractItemView::PositionAtTop);
}

int TCustomListBox::ItemAtPos(const TPoint &p, bool existing) const {
  QListWidget *l = List();
  if (!l) return -1;
  QListWidgetItem *i = l->itemAt(p.X, p.Y);
  if (i) return l->row(i);
  return existing ? -1 : FItems->Count();
}

TRect TCustomListBox::ItemRect(int index) const {
  QListWidget *l = List();
  if (!l || !l->item(index)) return TRect();
  QRect r = l->visualItemRect(l->item(index));
  return Rect(r.left(), r.top(), r.right() + 1, r.bottom() + 1);
}

void TCustomListBox::Clear() { FItems->Clear(); }

void TCustomListBox::DrawItem(int index, const TRect &rect, TOwnerDrawState state) {
  if (OnDrawItem) {
    OnDrawItem(this, index, rect, state);
    return;
  }
  FCanvas->FillRect(rect);
  if (index >= 0 && index < FItems->Count()) FCanvas->TextOut(rect.Left + 2, rect.Top, FItems->Get(index));
}

struct TListBoxProps {
  static TClassInfo Build() {
    TClassBuilder<TListBox> b("TListBox", &TCustomListBox::StaticClassInfo());
    b.Prop("ItemHeight", TypeInfoInteger(), &TListBox::ItemHeight, &TListBox::SetItemHeight)
        .Prop("ItemIndex", TypeInfoInteger(), &TListBox::ItemIndex, &TListBox::SetItemIndex, -1)
        .Prop("MultiSelect", TypeInfoBoolean(), &TListBox::MultiSelect, &TListBox::SetMultiSelect, 0)
        .Prop("Sorted", TypeInfoBoolean(), &TListBox::Sorted, &TListBox::SetSorted, 0)
        .Prop("Style", TypeInfoTListBoxStyle(), &TListBox::Style, &TListBox::SetStyle, lbStandard);
    StringsProp<TListBox>(b, "Items", &TListBox::Items);
    return b.Build();
  }
};
RIZU_DEFINE_CLASS(TListBox, TListBoxProps::Build())

TListBox::TListBox(TComponent *owner) : TCustomListBox(owner) {}

// ===========================================================================
// Group box
// ===========================================================================
RIZU_DEFINE_CLASS(TCustomGroupBox,
                  TClassBuilder<TCustomGroupBox>("TCustomGroupBox", &TWinControl::StaticClassInfo()).NoFactory().Build())

TCustomGroupBox::TCustomGroupBox(TComponent *owner) : TWinControl(owner, new QGroupBox) {
  SetBounds(0, 0, 185, 105);
  Widget()->setFocusPolicy(Qt::NoFocus);
}

void TCustomGroupBox::TextChanged() {
  if (auto *g = qobject_cast<QGroupBox *>(Widget())) g->setTitle(ToQString(Caption()));
}

void TCustomGroupBox::AdjustClientRect(TRect &r) const {
  int h = Widget() ? Widget()->fontMetrics().height() : 13;
  r.Top += h;
  InflateRect(r, -2, 0);
  r.Bottom -= 2;
}

RIZU_DEFINE_CLASS(TGroupBox, TClassBuilder<TGroupBox>("TGroupBox", &TCustomGroupBox::StaticClassInfo())
                                 .Prop("Caption", TypeInfoTCaption(), &TGroupBox::Caption, &TGroupBox::SetCaption)
                                 .Build())

TGroupBox::TGroupBox(TComponent *owner) : TCustomGroupBox(owner) {}

// ===========================================================================
// Scroll bar
// ===========================================================================
RIZU_DEFINE_CLASS(TScrollBar, TClassBuilder<TScrollBar>("TScrollBar", &TWinControl::StaticClassInfo())
                                  .Prop("Kind", TypeInfoTScrollBarKind(), &TScrollBar::Kind, &TScrollBar::SetKind, sbHorizontal)
                                  .Prop("LargeChange", TypeInfoSmallInt(), &TScrollBar::LargeChange, &TScrollBar::SetLargeChange, 1)
                                  .Prop("Max", TypeInfoInteger(), &TScrollBar::Max, &TScrollBar::SetMax, 100)
                                  .Prop("Min", TypeInfoInteger(), &TScrollBar::Min, &TScrollBar::SetMin, 0)
                                  .Prop("PageSize", TypeInfoInteger(), &TScrollBar::PageSize, &TScrollBar::SetPageSize, 0)
                                  .Prop("Position", TypeInfoInteger(), &TScrollBar::Position, &TScrollBar::SetPosition, 0)
                                  .Prop("SmallChange", TypeInfoSmallInt(), &TScrollBar::SmallChange, &TScrollBar::SetSmallChange, 1)
                                  .Event("OnChange", &TScrollBar::OnChange)
                                  .Event("OnScroll", &TScrollBar::OnScroll, "TScrollEvent")
                                  .Build())

TScrollBar::TScrollBar(TComponent *owner) : TWinControl(owner, new QScrollBar(Qt::Horizontal)) {
  SetBounds(0, 0, 121, 16);
  SetTabStop(true);
  QScrollBar *b = Bar();
  b->setRange(FMin, FMax);
  QObject::connect(b, &QScrollBar::actionTriggered, b, [this](int action) {
    const TScrollCode code = ScrollCodeOfSliderAction(action);
    UserScrolled(code, Bar()->sliderPosition());
  });
}

QScrollBar *TScrollBar::Bar() const { return qobject_cast<QScrollBar *>(Widget()); }

void TScrollBar::UserScrolled(TScrollCode code, int pos) {
  if (FUpdating) return;
  Guard([&] {
    if (OnScroll) OnScroll(this, code, pos);
    SetPosition(pos);
  });
}

void TScrollBar::SetKind(TScrollBarKind k) {
  FKind = k;
  if (QScrollBar *b = Bar()) b->setOrientation(k == sbHorizontal ? Qt::Horizontal : Qt::Vertical);
}

void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) throw EInvalidOperation("Scroll bar property out of range");
  position = std::clamp(position, min, max);
  bool changed = position != FPosition;
  FMin = min;
  FMax = max;
  FPosition = position;
  if (QScrollBar *b = Bar()) {
    FUpdating = true;
    b->setRange(min, std::max(min, max - std::max(0, FPageSize - 1)));
    b->setValue(position);
    FUpdating = false;
  }
  if (changed && OnChange) OnChange(this);
}

void TScrollBar::SetSmallChange(int v) {
  FSmallChange = v;
  if (QScrollBar *b = Bar()) b->setSingleStep(v);
}
void TScrollBar::SetLargeChange(int v) {
  FLargeChange = v;
  if (QScrollBar *b = Bar()) b->setPageStep(v);
}
void TScrollBar::SetPageSize(int v) {
  FPageSize = std::max(0, v);
  SetParams(FPosition, FMin, FMax);
}
