// The installer's languages and its texts. The texts are those of the
// Western resource language: every text in the Western code page, Polish
// without its own letters, the Russian entries in English. UTF-8.
#pragma once

#include <string>

struct TSetupLanguage {
  int Number;          // 1 ... 8, 10 (9 does not exist)
  const char *Name;    // as the language dialog shows it
  const char *Script;  // file in the setup folder
  const char *QtCode;  // the catalogue of the platform's dialogs
};
constexpr int SetupLanguageCount = 9;
// In the order of the numbers.
extern const TSetupLanguage SetupLanguages[SetupLanguageCount];
// The entry of language number N; nullptr for an unknown number.
const TSetupLanguage *FindSetupLanguage(int N);

// A message text by its id (family + language), "" for an unknown id.
std::string SetupText(int Id);
// The family's text with Argument in place of every "%s".
std::string SetupMessageText(int Family, int Language, const std::string &Argument);

struct TDirectoryTexts {
  const char *Caption, *Explanation, *Label, *Ok, *Cancel;
};
struct TProgressTexts {
  const char *Caption, *PleaseWait, *Label, *Download;
};
struct TFinalTexts {
  const char *Caption, *Success, *ReadOn, *Ok;
};
const TDirectoryTexts &DirectoryTexts(int Language);
const TProgressTexts &ProgressTexts(int Language);
const TFinalTexts &FinalTexts(int Language);

// The language dialog: its caption, the prompt lines and the buttons.
extern const char *const LanguagePrompts[8];
extern const char *const LanguageOk;
extern const char *const LanguageExit;
