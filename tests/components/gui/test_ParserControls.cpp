// A parser bound to an edit or a combo box: typing a formula and pressing
// Enter compiles it; a faulty one is selected from its error position on.
#include "ParserControls.h"

#include "GuiTestEnv.h"
#include "StdCtrls.h"

#include <QComboBox>
#include <QWindow>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

class ParserControls : public ::testing::Test {
protected:
  void SetUp() override {
    x = new TChannel(nullptr);
    x->SetSymbol("x");
    x->SetValue(2);
    channels.Add(x);
    parser.SetChannels(&channels);
    form.SetBounds(0, 0, 300, 100);
    edit = new TEdit(&form);
    edit->SetParent(&form);
    combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetTop(40);
    form.Show();
    QApplication::setActiveWindow(form.Widget());
  }
  void TearDown() override {
    SetParserEdit(&parser, nullptr);
    parser.SetChannels(nullptr);
    delete x;
  }
  void Type(TWinControl *Control, const char *Text) {
    Control->SetFocus();
    for (const char *p = Text; *p; ++p) Key(0, QString(QChar(*p)));
  }
  void Key(int QtKey, const QString &Text) {
    QKeyEvent press(QEvent::KeyPress, QtKey, Qt::NoModifier, Text);
    QCoreApplication::sendEvent(form.Widget()->windowHandle(), &press);
    QKeyEvent release(QEvent::KeyRelease, QtKey, Qt::NoModifier, Text);
    QCoreApplication::sendEvent(form.Widget()->windowHandle(), &release);
  }
  TChannels channels{false};
  TChannel *x = nullptr;
  TParser parser{nullptr};
  TForm form{nullptr};
  TEdit *edit = nullptr;
  TComboBox *combo = nullptr;
};

TEST_F(ParserControls, EnterCompilesTheTypedFormulaOrSelectsFromTheError) {
  int ownChanges = 0, edited = 0;
  edit->OnChange = TNotifyEvent([&](TObject *) { ++ownChanges; });
  parser.OnEdited = TNotifyEvent([&](TObject *) { ++edited; });
  SetParserEdit(&parser, edit);
  EXPECT_EQ(ParserEdit(&parser), edit);

  Type(edit, "3*x");
  EXPECT_TRUE(parser.Edited());
  EXPECT_EQ(ownChanges, 3);  // the edit's own handler still hears every change
  Key(Qt::Key_Return, "\r");
  EXPECT_EQ(parser.Formula(), "3*x");
  EXPECT_EQ(parser.Value(), 6);
  EXPECT_EQ(edited, 1);
  EXPECT_EQ(edit->Text(), "3*x");  // Enter is swallowed

  edit->SetText("");
  Type(edit, "2*(x+");
  Key(Qt::Key_Return, "\r");
  EXPECT_EQ(edit->Text(), "2*(x+...");
  EXPECT_EQ(edit->SelStart(), 5);
  EXPECT_EQ(edit->SelLength(), 3);
  EXPECT_EQ(parser.ErrorPos(), 6);
  EXPECT_EQ(edited, 1);

  // Releasing gives the edit its handlers back.
  SetParserEdit(&parser, nullptr);
  EXPECT_EQ(ParserEdit(&parser), nullptr);
  int before = ownChanges;
  edit->SetText("1");
  EXPECT_EQ(ownChanges, before + 1);
  EXPECT_FALSE(parser.Edited());
  EXPECT_FALSE(edit->OnKeyDown);
}

TEST_F(ParserControls, AComboBoxTakesOverFromTheEditAndLeavingAppliesItsText) {
  SetParserEdit(&parser, edit);
  combo->SetStyle(csDropDown);
  SetParserComboBox(&parser, combo);
  EXPECT_EQ(ParserEdit(&parser), nullptr);
  EXPECT_EQ(ParserComboBox(&parser), combo);
  EXPECT_FALSE(edit->OnKeyDown);
  combo->SetText("x^2");  // as the user's change
  parser.ControlChange();
  combo->OnExit(combo);
  EXPECT_EQ(parser.Value(), 4);
  combo->SetText("x+xa");
  parser.ControlChange();
  combo->OnExit(combo);
  EXPECT_EQ(parser.ErrorPos(), 3);
  EXPECT_EQ(combo->Combo()->lineEdit()->selectionStart(), 2);
  EXPECT_EQ(combo->Combo()->lineEdit()->selectedText().toStdString(), "xa");
  // A control freed while bound leaves the parser working.
  delete combo;
  combo = nullptr;
  parser.SetFormula("x");
  EXPECT_EQ(parser.Value(), 2);
  SetParserComboBox(&parser, nullptr);
}

}  // namespace
