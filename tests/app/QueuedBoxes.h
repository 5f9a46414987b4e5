// Message boxes answered from a queue, and whole files read back, for the
// main window's command tests.
#pragma once

#include "Forms.h"

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Answers message boxes from a queue (IDOK once it is empty) and keeps
// what they said.
class TQueuedBoxes : public IMessageBoxes {
public:
  int Show(const AnsiString &text, const AnsiString &, int flags) override {
    Texts.push_back(text);
    Flags.push_back(flags);
    if (Answers.empty()) return IDOK;
    int a = Answers.front();
    Answers.pop_front();
    return a;
  }
  std::deque<int> Answers;
  std::vector<AnsiString> Texts;
  std::vector<int> Flags;
};

inline std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
