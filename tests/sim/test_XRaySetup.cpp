// The bench's set-up file: every entry with a good and a bad value, the
// defaults, a missing or broken file, problems said once, and the file read
// again at the start of every scan.
#include "AtomicFile.h"
#include "SimXRayApparatus.h"
#include "SimXRayEnvironment.h"
#include "SimXRaySetup.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

using namespace sim;

void Write(const std::string &path, const std::string &text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

bool Mentions(const std::vector<AnsiString> &problems, const std::string &what) {
  for (const AnsiString &p : problems)
    if (p.find(what) != std::string::npos) return true;
  return false;
}

TEST(BenchSetup, EachEntryTakesItsValueAndABadValueKeepsTheDefault) {
  struct Case {
    const char *Line;
    bool Good;
    void (*Set)(TSimBenchSetup &);  // what a good line changes from the defaults
  } cases[] = {
      {"Anode=Cu", true, [](TSimBenchSetup &s) { s.Anode = TAnode::Cu; }},
      {"Anode=au", true, [](TSimBenchSetup &s) { s.Anode = TAnode::Au; }},
      {"Anode=W", true, [](TSimBenchSetup &s) { s.Anode = TAnode::W; }},
      {"Anode=Pb", false, nullptr},
      {"Anode=", false, nullptr},
      {"Crystal=LiF", true, [](TSimBenchSetup &s) { s.Crystal = TCrystal::LiF; }},
      {"Crystal=KBr", true, [](TSimBenchSetup &s) { s.Crystal = TCrystal::KBr; }},
      {"Crystal=none", true, [](TSimBenchSetup &s) { s.Crystal = TCrystal::None; }},
      {"Crystal=Quartz", false, nullptr},
      {"TwoD=628.5", true, [](TSimBenchSetup &s) { s.TwoD = 628.5; }},
      {"TwoD=628,5", true, [](TSimBenchSetup &s) { s.TwoD = 628.5; }},
      {"TwoD=-3", false, nullptr},
      {"TwoD=564pm", false, nullptr},
      {"Absorber=Zr", true, [](TSimBenchSetup &s) { s.Absorber = "Zr"; }},
      {"Absorber=in", true, [](TSimBenchSetup &s) { s.Absorber = "In"; }},
      {"Absorber=Zn", true, [](TSimBenchSetup &s) { s.Absorber = "Zn"; }},
      {"Absorber=None", true, [](TSimBenchSetup &) {}},
      {"Absorber=Pb", false, nullptr},
      {"Thickness=0.1", true, [](TSimBenchSetup &s) { s.Thickness = 0.1; }},
      {"Thickness=0", false, nullptr},
      {"Thickness=thin", false, nullptr},
      {"ZeroError=-0.3", true, [](TSimBenchSetup &s) { s.ZeroError = -0.3; }},
      {"ZeroError=45", false, nullptr},
      {"DeadTime=250", true, [](TSimBenchSetup &s) { s.DeadTime = 250; }},
      {"DeadTime=0", true, [](TSimBenchSetup &s) { s.DeadTime = 0; }},
      {"DeadTime=-1", false, nullptr},
      {"DeadTime=nan", false, nullptr},
      {"Seed=42", true, [](TSimBenchSetup &s) { s.Seed = 42; }},
      {"Seed=18446744073709551615", true, [](TSimBenchSetup &s) { s.Seed = UINT64_MAX; }},
      {"Seed=-1", false, nullptr},
      {"Seed=4.5", false, nullptr},
      {"  seed = \"7\"  ", true, [](TSimBenchSetup &s) { s.Seed = 7; }},
  };
  TempDir dir;
  const std::string file = dir.File("bench.ini");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Line);
    Write(file, std::string("; the bench\r\n[Bench]\r\n") + c.Line + "\r\n");
    std::vector<AnsiString> problems;
    const TSimBenchSetup got = ReadBenchSetup(file, problems);
    TSimBenchSetup expected;
    if (c.Good) c.Set(expected);
    EXPECT_EQ(got, expected);
    if (c.Good) {
      EXPECT_TRUE(problems.empty()) << problems.front();
    } else {
      // One problem, naming the entry as written.
      ASSERT_EQ(problems.size(), 1u);
      const std::string line = c.Line;
      EXPECT_NE(problems[0].find(line.substr(0, line.find('='))), std::string::npos) << problems[0];
    }
  }
}

TEST(BenchSetup, DefaultsAndWholeFileProblems) {
  const TSimBenchSetup d;
  EXPECT_EQ(d.Anode, TAnode::Mo);
  EXPECT_EQ(d.Crystal, TCrystal::NaCl);
  EXPECT_TRUE(d.Absorber.empty());
  EXPECT_DOUBLE_EQ(d.DeadTime, 100);
  EXPECT_DOUBLE_EQ(d.ZeroError, 0);
  EXPECT_FALSE(d.Seed.has_value());

  TempDir dir;
  struct Case {
    const char *Name;
    const char *Text;  // nullptr: no file
    const char *Problem;
  } cases[] = {
      {"missing.ini", nullptr, "not found"},
      {"other.ini", "[Tube]\nAnode=Cu\n", "no [Bench] section"},
      {"empty.ini", "", "no [Bench] section"},
      {"unknown.ini", "[Bench]\nAnod=Cu\n", "unknown entry Anod"},
      {"nocrystal.ini", "[Bench]\nCrystal=None\nTwoD=400\n", "ignored without a crystal"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.Name);
    if (c.Text) Write(dir.File(c.Name), c.Text);
    std::vector<AnsiString> problems;
    TSimBenchSetup got = ReadBenchSetup(dir.File(c.Name), problems);
    got.Crystal = TCrystal::NaCl;  // the one case that sets it checks the rest
    EXPECT_EQ(got, TSimBenchSetup());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(Mentions(problems, c.Problem)) << problems[0];
    EXPECT_TRUE(Mentions(problems, dir.File(c.Name))) << problems[0];
  }
  // A folder in the file's place cannot be read.
  std::vector<AnsiString> problems;
  EXPECT_EQ(ReadBenchSetup(dir.Path(), problems), TSimBenchSetup());
  EXPECT_TRUE(Mentions(problems, "cannot be read"));
}

TEST(BenchSetup, AWholeBenchAndItsPhysics) {
  TempDir dir;
  Write(dir.File("b.ini"),
        "[Bench]\nAnode=W\nCrystal=LiF\nTwoD=403.5\nAbsorber=Ni\nThickness=0.02\nZeroError=0.4\nDeadTime=50\n"
        "Seed=9\n");
  std::vector<AnsiString> problems;
  const TSimBenchSetup s = ReadBenchSetup(dir.File("b.ini"), problems);
  EXPECT_TRUE(problems.empty());
  TXRayPhysics p;
  ApplyBenchSetup(s, p);
  EXPECT_EQ(p.Anode(), TAnode::W);
  EXPECT_DOUBLE_EQ(p.CrystalTwoD(), 403.5);
  EXPECT_DOUBLE_EQ(p.TargetZeroError(), 0.4);
  EXPECT_DOUBLE_EQ(p.SensorZeroError(), 0.8);
  EXPECT_DOUBLE_EQ(p.DeadTime(), 50);
  // The nickel foil of 20 µm at its K-edge (8.333 keV).
  const double edge = kHC / 8.333;
  EXPECT_LT(p.Transmission(edge - 0.5), p.Transmission(edge + 0.5) / 3);
  // Crystal=None: the direct beam.
  ApplyBenchSetup([] {
    TSimBenchSetup n;
    n.Crystal = TCrystal::None;
    n.TwoD = 400;
    return n;
  }(), p);
  EXPECT_DOUBLE_EQ(p.CrystalTwoD(), 0);
}

TEST(BenchSetup, EachProblemIsSaidOnceHoweverOftenTheFileIsRead) {
  TempDir dir;
  const std::string file = dir.File("bench.ini");
  std::vector<AnsiString> said;
  TSimBenchSetupFile setup(file, [&](const AnsiString &line) { said.push_back(line); });
  for (int i = 0; i < 3; ++i) setup.Read();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_TRUE(Mentions(said, "not found"));

  Write(file, "[Bench]\nAnode=Pb\nAbsorber=Zr\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(setup.Read().Absorber, "Zr");
  ASSERT_EQ(said.size(), 2u);
  EXPECT_TRUE(Mentions(said, "Anode=Pb"));

  // Another problem is new and is said; the file mended says nothing.
  Write(file, "[Bench]\nAnode=Pb\nCrystal=Mica\n");
  setup.Read();
  setup.Read();
  ASSERT_EQ(said.size(), 3u);
  EXPECT_TRUE(Mentions(said, "Crystal=Mica"));
  Write(file, "[Bench]\nAnode=Cu\n");
  EXPECT_EQ(setup.Read().Anode, TAnode::Cu);
  EXPECT_EQ(said.size(), 3u);
}

// A scan on an apparatus whose clock a test drives by hand.
class BenchBetweenScans : public ::testing::Test {
protected:
  void SetUp() override {
    FFile = FDir.File("bench.ini");
    FApp.Clock().SetManual(true);
  }
  TSimScan Scan(int mode, double from, double to, double step) {
    EXPECT_TRUE(FApp.PressKey(static_cast<unsigned>(mode)));
    EXPECT_TRUE(FApp.SetParameters(35, 1.0, 1.0, step, from, to));
    EXPECT_TRUE(FApp.PressKey(kFlagScan));
    for (int i = 0; i < 100000 && (FApp.State().Flags & kFlagScan); ++i) FApp.Clock().Advance(500);
    return FApp.LastScan();
  }
  TempDir FDir;
  std::string FFile;
  TSimXRayApparatus FApp{0.1, 3};
  std::vector<AnsiString> FSaid;
};

TEST_F(BenchBetweenScans, AFoilAndACrystalChangedBetweenTwoScansTakeEffect) {
  Write(FFile, "[Bench]\nAbsorber=None\n");
  FApp.SetBenchSetupFile(FFile, [&](const AnsiString &l) { FSaid.push_back(l); });
  // Around the zirconium K-edge (68.9 pm, 7.02° on rock salt), away from
  // the molybdenum lines.
  const TSimScan open = Scan(kFlagCoupled, 6.0, 6.6, 0.1);
  Write(FFile, "[Bench]\nAbsorber=Zr\nThickness=0.05\n");
  const TSimScan foil = Scan(kFlagCoupled, 6.0, 6.6, 0.1);
  ASSERT_EQ(open.Counts.size(), foil.Counts.size());
  for (size_t i = 0; i < open.Counts.size(); ++i) EXPECT_LT(foil.Counts[i] * 5, open.Counts[i]) << i;

  // The crystal taken away: the counter tube in the direct beam.
  Write(FFile, "[Bench]\nCrystal=None\nDeadTime=0\n");
  const TSimScan direct = Scan(kFlagSensor, -1.0, 1.0, 0.5);
  EXPECT_GT(direct.Counts[2], 100000);
  EXPECT_LT(direct.Counts[0], direct.Counts[2] / 5);
  EXPECT_TRUE(FSaid.empty());
}

TEST_F(BenchBetweenScans, TheSeedOfTheFileMakesTheNoiseRepeatable) {
  Write(FFile, "[Bench]\nSeed=77\n");
  FApp.SetBenchSetupFile(FFile, [&](const AnsiString &l) { FSaid.push_back(l); });
  EXPECT_EQ(FApp.Seed(), 77u);
  TSimXRayApparatus other(0.1, 12345);
  other.Clock().SetManual(true);
  other.SetBenchSetupFile(FFile);
  const auto scan = [](TSimXRayApparatus &a) {
    EXPECT_TRUE(a.PressKey(kFlagCoupled));
    EXPECT_TRUE(a.SetParameters(35, 1.0, 1.0, 0.1, 6.0, 7.0));
    EXPECT_TRUE(a.PressKey(kFlagScan));
    for (int i = 0; i < 100000 && (a.State().Flags & kFlagScan); ++i) a.Clock().Advance(500);
    return a.LastScan().Counts;
  };
  EXPECT_EQ(scan(FApp), scan(other));
  // Without the entry each apparatus draws with its own seed again.
  Write(FFile, "[Bench]\n");
  EXPECT_NE(scan(FApp), scan(other));
  EXPECT_EQ(FApp.Seed(), 3u);
}

TEST(BenchSetupEnvironment, TheProgramsApparatusReadsTheFileTheEnvironmentNames) {
  HidUseRealDevices(false);
  TempDir dir;
  Write(dir.File("bench.ini"), "[Bench]\nAnode=Ag\nCrystal=KBr\n");
  ::setenv("RIZU_SIMULATE", "usb1", 1);
  ::setenv("RIZU_SIM_SETUP", dir.File("bench.ini").c_str(), 1);
  ASSERT_EQ(InstallSimulatedApparatusFromEnvironment(), "usb1");
  auto dev = SimulatedUsbApparatus();
  ASSERT_TRUE(dev);
  dev->Apparatus().WithPhysics([](TXRayPhysics &p) {
    EXPECT_EQ(p.Anode(), TAnode::Ag);
    EXPECT_DOUBLE_EQ(p.CrystalTwoD(), CrystalTwoD(TCrystal::KBr));
  });
  // Without a seed in the file every start draws other noise.
  const uint64_t first = dev->Apparatus().Seed();
  ASSERT_EQ(InstallSimulatedApparatusFromEnvironment(), "usb1");
  EXPECT_NE(SimulatedUsbApparatus()->Apparatus().Seed(), first);
  RemoveSimulatedApparatus();
  ::unsetenv("RIZU_SIMULATE");
  ::unsetenv("RIZU_SIM_SETUP");
}

}  // namespace
