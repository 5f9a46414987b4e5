// The main program's numbered messages (0-13) in the languages that carry
// them, and the text a message box shows for one of them.
#pragma once

#include "SysUtils.h"

#include <vector>

class TStringRessource;

constexpr int kXRMessageCount = 14;

// The messages of a language number (1 German, 2 English); any other
// number gives the German ones, the forms' own texts.
const std::vector<AnsiString> &XRMessageTexts(int languageNo);

// Fills the list with the messages of a language number.
void FillXRMessages(TStringRessource *list, int languageNo = 1);

// The software download address that ends message 3 (registry text
// "DownloadAddress", else the built-in one). The same for every language.
AnsiString SoftwareDownloadAddress();

// Entry index of the list with its first '#' replaced by arg. An index
// outside the list (negative, past its end, 100 or more) gives an empty
// text; message 3 ends with the download address in parentheses.
AnsiString XRMessageText(const TStringRessource *list, int index, const AnsiString &arg);
