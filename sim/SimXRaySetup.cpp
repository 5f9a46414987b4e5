#include "SimXRaySetup.h"

#include "AtomicFile.h"
#include "IniFiles.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace sim {

namespace {

template <typename T>
struct TName {
  const char *Name;
  T Value;
};

constexpr TName<TAnode> kAnodes[] = {{"Fe", TAnode::Fe}, {"Cu", TAnode::Cu}, {"Mo", TAnode::Mo},
                                     {"Ag", TAnode::Ag}, {"W", TAnode::W},   {"Au", TAnode::Au}};
constexpr TName<TCrystal> kCrystals[] = {
    {"NaCl", TCrystal::NaCl}, {"LiF", TCrystal::LiF}, {"KBr", TCrystal::KBr}, {"None", TCrystal::None}};
constexpr const char *kAbsorbers[] = {"Zr", "Nb", "Mo", "Ag", "In", "Fe", "Ni", "Cu", "Zn", "None"};
constexpr const char *kIdents[] = {"Anode",     "Crystal",   "TwoD",     "Absorber",
                                   "Thickness", "ZeroError", "DeadTime", "Seed"};

template <typename List>
AnsiString Choices(const List &list) {
  AnsiString out;
  for (const auto &item : list) {
    if (!out.empty()) out += ", ";
    if constexpr (std::is_same_v<std::decay_t<decltype(item)>, const char *>)
      out += item;
    else
      out += item.Name;
  }
  return out;
}

// A number in the file: a point or a comma before the decimals, nothing
// else around it.
std::optional<double> Number(const AnsiString &text) {
  AnsiString t = text;
  for (char &c : t)
    if (c == ',') c = '.';
  double v = 0;
  const char *end = t.data() + t.size();
  const auto [ptr, ec] = std::from_chars(t.data(), end, v);
  if (t.empty() || ec != std::errc() || ptr != end || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<uint64_t> Unsigned(const AnsiString &text) {
  uint64_t v = 0;
  const char *end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return v;
}

AnsiString Shown(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

}  // namespace

TSimBenchSetup ReadBenchSetup(const AnsiString &fileName, std::vector<AnsiString> &problems) {
  TSimBenchSetup setup;
  const AnsiString where = "set-up file " + fileName;
  std::error_code ec;
  if (!std::filesystem::exists(fileName, ec)) {
    problems.push_back(where + " not found; the bench keeps its defaults");
    return setup;
  }
  std::string text;
  if (!std::filesystem::is_regular_file(fileName, ec) || !ReadWholeFile(fileName, text)) {
    problems.push_back(where + " cannot be read; the bench keeps its defaults");
    return setup;
  }
  TMemIniFile ini(fileName);
  if (!ini.SectionExists(kBenchSection)) {
    problems.push_back(where + " has no [" + AnsiString(kBenchSection) + "] section; the bench keeps its defaults");
    return setup;
  }
  const auto bad = [&](const char *ident, const AnsiString &value, const AnsiString &expected,
                       const AnsiString &kept) {
    problems.push_back(where + ": " + ident + "=" + value + " is not " + expected + "; keeping " + kept);
  };
  // The value of an entry, or nothing when the entry is absent.
  const auto value = [&](const char *ident) -> std::optional<AnsiString> {
    if (!ini.ValueExists(kBenchSection, ident)) return std::nullopt;
    return ini.ReadString(kBenchSection, ident, "");
  };
  // A name from a list, compared without regard to case.
  const auto pick = [&](const char *ident, const auto &list, auto &field, const char *what,
                        const char *defaultName) {
    const auto v = value(ident);
    if (!v) return;
    for (const auto &item : list)
      if (SameText(*v, item.Name)) {
        field = item.Value;
        return;
      }
    bad(ident, *v, AnsiString(what) + " (" + Choices(list) + ")", defaultName);
  };
  // A number within [lo, hi].
  const auto number = [&](const char *ident, double lo, double hi, double &field, const char *unit) {
    const auto v = value(ident);
    if (!v) return;
    const auto n = Number(*v);
    if (n && *n >= lo && *n <= hi) {
      field = *n;
      return;
    }
    bad(ident, *v, "a number from " + Shown(lo) + " to " + Shown(hi) + " " + unit, Shown(field));
  };

  pick("Anode", kAnodes, setup.Anode, "an anode", "Mo");
  pick("Crystal", kCrystals, setup.Crystal, "a crystal", "NaCl");
  if (const auto v = value("TwoD")) {
    const auto n = Number(*v);
    if (!n || *n < 100 || *n > 5000)
      bad("TwoD", *v, "a lattice spacing 2d from 100 to 5000 pm", "the crystal's");
    else if (setup.Crystal == TCrystal::None)
      problems.push_back(where + ": TwoD=" + *v + " is ignored without a crystal (Crystal=None)");
    else
      setup.TwoD = *n;
  }
  if (const auto v = value("Absorber")) {
    bool known = false;
    for (const char *s : kAbsorbers)
      if (SameText(*v, s)) {
        setup.Absorber = SameText(s, "None") ? AnsiString() : AnsiString(s);
        known = true;
      }
    if (!known) bad("Absorber", *v, "an absorber foil (" + Choices(kAbsorbers) + ")", "None");
  }
  number("Thickness", 0.001, 5.0, setup.Thickness, "mm");
  number("ZeroError", -5.0, 5.0, setup.ZeroError, "degrees");
  number("DeadTime", 0.0, 10000.0, setup.DeadTime, "microseconds");
  if (const auto v = value("Seed")) {
    if (const auto n = Unsigned(*v))
      setup.Seed = *n;
    else
      bad("Seed", *v, "a whole number from 0 to 18446744073709551615", "a seed of its own for this run");
  }

  TStringList idents;
  ini.ReadSection(kBenchSection, idents);
  for (int i = 0; i < idents.Count(); ++i) {
    bool known = false;
    for (const char *k : kIdents) known = known || SameText(idents.Get(i), k);
    if (!known)
      problems.push_back(where + ": unknown entry " + idents.Get(i) + " ignored (known: " + Choices(kIdents) + ")");
  }
  return setup;
}

void ApplyBenchSetup(const TSimBenchSetup &setup, TXRayPhysics &physics) {
  physics.SetAnode(setup.Anode);
  physics.SetCrystal(setup.Crystal);
  if (setup.Crystal != TCrystal::None && setup.TwoD > 0) physics.SetCrystalTwoD(setup.TwoD);
  if (setup.Absorber.empty())
    physics.SetAbsorber(std::nullopt);
  else
    physics.SetAbsorber(Foil(setup.Absorber.c_str(), setup.Thickness));
  // The goniometer's reading is off as a whole: the counter arm, coupled at
  // twice the crystal's angle, is off by twice as much, so that the
  // reflected beam still reaches it in a coupled scan.
  physics.SetZeroError(setup.ZeroError, 2 * setup.ZeroError);
  physics.SetDeadTime(setup.DeadTime);
}

TSimBenchSetupFile::TSimBenchSetupFile(const AnsiString &fileName, TReport report)
    : FFileName(fileName), FReport(std::move(report)) {
  if (!FReport)
    FReport = [](const AnsiString &line) {
      std::fprintf(stderr, "software apparatus: %s\n", line.c_str());
      std::fflush(stderr);
    };
}

TSimBenchSetup TSimBenchSetupFile::Read() {
  std::vector<AnsiString> problems;
  TSimBenchSetup setup = ReadBenchSetup(FFileName, problems);
  for (const AnsiString &p : problems)
    if (FReported.insert(p).second) FReport(p);
  return setup;
}

}  // namespace sim
