// Binding a formula parser to an edit or a combo box: the user types the
// formula there; Enter or leaving the control compiles it, and an error
// selects the text from the error position on and beeps.
#pragma once

#include "Parser.h"

class TCustomEdit;
class TCustomComboBox;

// Binds Edit (nil: releases the bound control, applying its text first).
// A bound combo box is released first; nothing happens once the
// application is terminating.
void SetParserEdit(TParser *Parser, TCustomEdit *Edit);
void SetParserComboBox(TParser *Parser, TCustomComboBox *ComboBox);
// The bound edit or combo box, or nil.
TCustomEdit *ParserEdit(const TParser *Parser);
TCustomComboBox *ParserComboBox(const TParser *Parser);
