// The X-ray apparatus protocol on a scripted link: the frames of every
// command, the decoding of status and point records, gate-time codes,
// angle normalisation, values that do not fit their words, versions and
// identification.
#include "RIzu2Serial.h"
#include "RIzuSerial.h"

#include "XRayTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace xraytest;

// Answers the apparatus commands with fixed values.
struct Apparatus {
  uint8_t IdCode = 48, Revision = 1;
  int Firmware = 303;
  bool FailFirmware = false;
  Bytes Status = Bytes(18, 0);  // data bytes of command 94
  int16_t Target = 0, Sensor = 0;
  uint8_t StatusByte = 1;

  Bytes operator()(const Bytes &f) const {
    if (f.size() < 3) return {};
    switch (f[2]) {
      case 1: return {1, IdCode, Revision};
      case 2: return FailFirmware ? Bytes{0} : Cat({{1}, Word(Firmware)});
      case 90:
      case 91: return Cat({{StatusByte}, Word(Target), Word(Sensor)});
      case 94: return Cat({{StatusByte}, Status});
      default: return {StatusByte};
    }
  }
};

Bytes StatusData(int flags, int u10, int i100, int gate, int dBeta, int bMin, int bMax, const Bytes &tail) {
  return Cat({Word(flags), Word(u10), Word(i100), Word(gate), Word(dBeta), Word(bMin), Word(bMax), tail});
}

Bytes Long(int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  return {static_cast<uint8_t>(u >> 24), static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 8),
          static_cast<uint8_t>(u)};
}

template <class C> class OnFakeLink : public ::testing::Test {
protected:
  void Open(int pid) {
    Link = std::make_unique<FakeLink>(pid, [this](const Bytes &f) { return App(f); });
    Serial = std::make_unique<C>(nullptr);
    FakeLink::Attach(*Serial);
    ASSERT_TRUE(Serial->IsOpen());
    Link->ClearWrites();
  }
  Apparatus App;
  std::unique_ptr<FakeLink> Link;
  std::unique_ptr<C> Serial;
};

class FirstModel : public OnFakeLink<TXRaySerial> {
protected:
  void SetUp() override { Open(0x1100); }
};
class SecondModel : public OnFakeLink<TXRay2Serial> {
protected:
  void SetUp() override { Open(0x1101); }
};

AnsiString FailureOf(const std::function<void()> &f) {
  try {
    f();
  } catch (const EVARIQError &e) {
    return e.Message();
  }
  return "(no failure)";
}

// ---------------------------------------------------------------------------
// Frames
// ---------------------------------------------------------------------------

TEST_F(FirstModel, EveryCommandGoesOutAsItsGoldenFrame) {
  TXRayStatus p;
  p.U = 35;
  p.I = 1;
  p.GateTime = 0.3;
  p.DeltaBeta = 0.1;
  p.BetaMin = 2.5;
  p.BetaMax = 30;
  const Bytes zeros = Cat({Word(0), Word(0), Word(0), Word(0), Word(0), Word(0)});
  struct Case {
    const char *What;
    std::function<void()> Run;
    std::vector<Bytes> Frames;
  } cases[] = {
      {"status", [&] { TXRayStatus s; Serial->GetStatus(s); }, {{0x1B, 0xFF, 94, 0xFF, 0xFF}, {0x1B, 0xFF, 90}}},
      {"point 5", [&] { App.Status = StatusData(4, 0, 0, 1, 1, 0, 10, Long(3)); TXRayStatus s; Serial->ReadStatusRecord(5, s); },
       {{0x1B, 0xFF, 94, 0x00, 0x05}}},
      {"parameters", [&] { Serial->SetParameters(p); },
       {Cat({{0x1B, 0xFF, 95}, Word(0), Word(350), Word(100), Word(-2), Word(1), Word(25), Word(300)})}},
      {"key 32800", [&] { Serial->SendKey(32800); }, {Cat({{0x1B, 0xFF, 95, 0x80, 0x20}, zeros})}},
      {"key 65535", [&] { Serial->SendKey(65535); }, {Cat({{0x1B, 0xFF, 95, 0xFF, 0xFF}, zeros})}},
      {"key 27 doubled", [&] { Serial->SendKey(27); }, {Cat({{0x1B, 0xFF, 95, 0x00, 0x1B, 0x1B}, zeros})}},
      {"key 0", [&] { Serial->SendKey(0); }, {}},
      {"angles", [&] { double t, s; Serial->GetAngles(t, s); }, {{0x1B, 0xFF, 90}}},
      {"angle pair", [&] { double a, b; Serial->GetAngleOffsets(a, b); }, {{0x1B, 0xFF, 91}}},
      {"move 190/20", [&] { Serial->SetAngles(190, 20); }, {Cat({{0x1B, 0xFF, 92}, Word(1900), Word(200)})}},
      {"identification", [&] { Serial->GetIdentification(); },
       {{0x1B, 0xFF, 1}, Cat({{0x1B, 0xFF, 83}, Word(0)}), {0x1B, 0xFF, 1}, {0x1B, 0xFF, 2}}},
      {"identification again", [&] { Serial->GetIdentification(); },
       {{0x1B, 0xFF, 1}, {0x1B, 0xFF, 1}, {0x1B, 0xFF, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    Link->ClearWrites();
    ASSERT_NO_THROW(c.Run());
    EXPECT_EQ(Link->Writes(), c.Frames);
  }
}

TEST_F(SecondModel, AnglesAndStepsGoInHundredthsOfADegree) {
  Serial->SetAngles(190, 20);  // the target normalised into -180..180
  TXRayStatus p;
  p.U = 20;
  p.I = 0.5;
  p.GateTime = 2;
  p.DeltaBeta = 0.05;
  p.BetaMin = -10;
  p.BetaMax = 100;
  Serial->SetParameters(p);
  const std::vector<Bytes> expect = {
      Cat({{0x1B, 0xFF, 92}, Word(-17000), Word(2000)}),
      Cat({{0x1B, 0xFF, 95}, Word(0), Word(200), Word(50), Word(2), Word(5), Word(-1000), Word(10000)})};
  EXPECT_EQ(Link->Writes(), expect);
}

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

TEST_F(FirstModel, AStatusRecordDecodesEveryField) {
  App.Status = StatusData(xsHV | xsScan | xsCoupled, 350, 100, -4, 10, 25, 300, Cat({Word(1234), Word(56)}));
  App.Target = 72;
  App.Sensor = 144;
  TXRayStatus s;
  Serial->GetStatus(s);
  EXPECT_EQ(s.Flags, xsHV | xsScan | xsCoupled);
  EXPECT_DOUBLE_EQ(s.U, 35.0);
  EXPECT_DOUBLE_EQ(s.I, 1.0);
  EXPECT_DOUBLE_EQ(s.GateTime, 0.1);
  EXPECT_DOUBLE_EQ(s.DeltaBeta, 1.0);
  EXPECT_DOUBLE_EQ(s.BetaMin, 2.5);
  EXPECT_DOUBLE_EQ(s.BetaMax, 30.0);
  EXPECT_EQ(s.Rate, 1234);
  EXPECT_EQ(s.RemainingTime, 56);
  EXPECT_EQ(s.Counts, -1);
  EXPECT_DOUBLE_EQ(s.TargetAngle, 7.2);
  EXPECT_DOUBLE_EQ(s.SensorAngle, 14.4);
  EXPECT_DOUBLE_EQ(s.Beta, 7.2);
  // In sensor mode the scan angle is the sensor's; 16-bit values are signed.
  App.Status = StatusData(xsSensor, 0, 0, 1, 1, 0, 10, Cat({Word(-2), Word(-1)}));
  Serial->GetStatus(s);
  EXPECT_DOUBLE_EQ(s.Beta, 14.4);
  EXPECT_EQ(s.Rate, -2);
  EXPECT_EQ(s.RemainingTime, -1);
}

TEST_F(FirstModel, APointRecordPlacesItsArmsByTheMode) {
  struct Case {
    int Flags;
    double Target, Sensor;
  } cases[] = {
      {xsCoupled, 20.5, 41.0}, {xsSensor, 0.0, 20.5}, {xsTarget, 20.5, 0.0}, {0, 3.0, 4.0},
      // A later rule overrides an earlier one.
      {xsSensor | xsTarget, 20.5, 0.0},
  };
  for (const Case &c : cases) {
    App.Status = StatusData(c.Flags, 350, 100, 1, 1, 200, 300, Long(777));
    TXRayStatus s;
    s.TargetAngle = 3;
    s.SensorAngle = 4;
    s.Rate = 5;
    s.RemainingTime = 6;
    Serial->ReadStatusRecord(5, s);
    EXPECT_DOUBLE_EQ(s.Beta, 20.5) << c.Flags;
    EXPECT_DOUBLE_EQ(s.TargetAngle, c.Target) << c.Flags;
    EXPECT_DOUBLE_EQ(s.SensorAngle, c.Sensor) << c.Flags;
    EXPECT_EQ(s.Counts, 777);
    EXPECT_EQ(s.Rate, 0);
    EXPECT_EQ(s.RemainingTime, 0);
  }
}

TEST_F(FirstModel, RecordsThatCannotBeUsedRaiseInvalidData) {
  TXRayStatus before;
  before.Flags = 99;
  before.U = 12;
  struct Case {
    const char *What;
    Bytes Status;
    uint8_t StatusByte;
    int Index;
  } cases[] = {
      {"point not measured yet", StatusData(4, 350, 100, 1, 1, 0, 10, Long(-1)), 1, 3},
      {"gate time code -5 (0 s)", StatusData(4, 350, 100, -5, 1, 0, 10, Long(1)), 1, -1},
      {"gate time code -20", StatusData(4, 350, 100, -20, 1, 0, 10, Long(1)), 1, 2},
      {"refused", StatusData(4, 350, 100, 1, 1, 0, 10, Long(1)), 0, -1},
  };
  for (const Case &c : cases) {
    App.Status = c.Status;
    App.StatusByte = c.StatusByte;
    TXRayStatus s = before;
    EXPECT_EQ(FailureOf([&] { Serial->ReadStatusRecord(c.Index, s); }), "Invalid RIzu Data") << c.What;
    EXPECT_EQ(s.Flags, 99) << c.What << ": the record is left as it was";
    EXPECT_EQ(s.U, 12) << c.What;
  }
  App.StatusByte = 1;
  TXRayStatus s;
  EXPECT_EQ(FailureOf([&] { Serial->ReadStatusRecord(32768, s); }), "Invalid RIzu Data");
  EXPECT_EQ(FailureOf([&] { Serial->ReadStatusRecord(-2, s); }), "Invalid RIzu Data");
}

TEST(XRayWire, GateTimeCodesBothWays) {
  struct Code {
    int32_t Code;
    double Seconds;
  } received[] = {{-4, 0.1}, {-2, 0.3}, {0, 0.5}, {1, 1}, {10, 10}, {32767, 32767}};
  for (const Code &c : received) EXPECT_DOUBLE_EQ(RIzu::GateTimeOfCode(c.Code), c.Seconds) << c.Code;
  for (int32_t bad : {-5, -6, -32768}) EXPECT_THROW(RIzu::GateTimeOfCode(bad), EVARIQError) << bad;
  struct Sent {
    double Seconds;
    int32_t Code;
  } sent[] = {{0.1, -4}, {0.3, -2}, {0.5, 0}, {0.505, 0}, {0.51, 1}, {2, 2}, {2.5, 2}, {3.5, 4}, {0.25, -2}};
  for (const Sent &c : sent) EXPECT_EQ(RIzu::GateTimeCode(c.Seconds, "x"), c.Code) << c.Seconds;
  for (double bad : {std::nan(""), double(INFINITY), 40000.0}) EXPECT_THROW(RIzu::GateTimeCode(bad, "x"), EVARIQError);
}

// ---------------------------------------------------------------------------
// Angles and words
// ---------------------------------------------------------------------------

TEST(XRayWire, TargetAngleNormalisation) {
  struct Case {
    double Angle;
    int Resolution;
    double Expect;
  } cases[] = {
      {190, 100, -170}, {190, 10, 190},    {180, 100, 180},   {-180, 100, -180}, {540, 100, 180},
      {-540, 100, -180}, {-190, 100, 170}, {370, 10, 10},     {720, 10, 360},    {-725, 10, -5},
      {1e9 + 10, 100, std::fmod(1e9 + 10 - 180, 360.0) - 180}, {-0.5, 100, -0.5},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(RIzu::NormaliseTargetAngle(c.Angle, c.Resolution, "x"), c.Expect, 1e-9) << c.Angle;
  // Huge values are brought down at once, never by a long loop.
  const auto start = std::chrono::steady_clock::now();
  for (double huge : {1e300, -1e300, 1.7e308}) {
    const double v = RIzu::NormaliseTargetAngle(huge, 100, "x");
    EXPECT_TRUE(v >= -180 && v <= 180) << huge;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)})
    EXPECT_EQ(FailureOf([&] { RIzu::NormaliseTargetAngle(bad, 10, "Invalid position VARIQ 1"); }),
              "Invalid position VARIQ 1");
}

TEST_F(SecondModel, AValueThatDoesNotFitItsWordIsRefusedUnsent) {
  TXRayStatus p;
  p.U = 35;
  p.I = 1;
  p.GateTime = 1;
  p.DeltaBeta = 0.1;
  p.BetaMin = 0;
  p.BetaMax = 400;  // 40000 hundredths
  struct Case {
    const char *What;
    std::function<void()> Run;
    const char *Failure;
  } cases[] = {
      {"sensor 360", [&] { Serial->SetAngles(0, 360); }, "Invalid position VARIQ 1"},
      {"sensor -328", [&] { Serial->SetAngles(0, -328); }, "Invalid position VARIQ 1"},
      {"sensor NaN", [&] { Serial->SetAngles(0, std::nan("")); }, "Invalid position VARIQ 1"},
      {"target infinite", [&] { Serial->SetAngles(INFINITY, 0); }, "Invalid position VARIQ 1"},
      {"beta max 400", [&] { Serial->SetParameters(p); }, "Invalid RIzu Apparatus"},
      {"voltage NaN", [&] { TXRayStatus q = p; q.BetaMax = 10; q.U = std::nan(""); Serial->SetParameters(q); },
       "Invalid RIzu Apparatus"},
      {"key 65536", [&] { Serial->SendKey(65536); }, "Invalid RIzu Apparatus"},
      {"key -1", [&] { Serial->SendKey(-1); }, "Invalid RIzu Apparatus"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(FailureOf(c.Run), c.Failure) << c.What;
    EXPECT_TRUE(Link->Writes().empty()) << c.What;
    Link->ClearWrites();
  }
  // The limits themselves go out.
  EXPECT_NO_THROW(Serial->SetAngles(0, 327.67));
  EXPECT_EQ(Link->Writes().back(), Cat({{0x1B, 0xFF, 92}, Word(0), Word(32767)}));
}

TEST_F(FirstModel, TheApparatusRefusingAnOrderRaisesTheOrdersText) {
  App.StatusByte = 0;
  TXRayStatus p;
  p.GateTime = 1;
  EXPECT_EQ(FailureOf([&] { Serial->SetParameters(p); }), "Invalid RIzu Apparatus");
  EXPECT_EQ(FailureOf([&] { Serial->SendKey(32); }), "Invalid RIzu Apparatus");
  EXPECT_EQ(FailureOf([&] { Serial->SetAngles(1, 2); }), "Invalid position VARIQ 1");
  EXPECT_EQ(FailureOf([&] { double a, b; Serial->GetAngles(a, b); }), "Invalid position VARIQ 1");
  // The first model takes 360 on the sensor: 3600 tenths fit.
  App.StatusByte = 1;
  EXPECT_NO_THROW(Serial->SetAngles(0, 360));
}

// ---------------------------------------------------------------------------
// Versions and identification
// ---------------------------------------------------------------------------

TEST(XRayWire, VersionTexts) {
  struct Case {
    int Firmware, Revision;
    const char *Text;
  } first[] = {{303, 1, "3.03.A"}, {303, 2, "3.03.B"}, {100, 1, "1.00.A"}, {5, 1, "0.05.A"},
               {-1, 1, "ERROR.A"}, {-1, -1, "ERROR.X"}, {303, 0, "3.03.X"}};
  for (const Case &c : first) EXPECT_EQ(RIzu::FormatRIzuVersion(c.Firmware, c.Revision), c.Text);
  Case second[] = {{10422, 1, "1.04.A-2.2"}, {10429, 1, "1.04.A-2"}, {10300, 3, "1.03.C-0.0"},
                   {-1, 1, "ERROR.A"},      {10422, -1, "1.04.X-2.2"}};
  for (const Case &c : second) EXPECT_EQ(RIzu::FormatRIzu2Version(c.Firmware, c.Revision), c.Text);
}

TEST_F(FirstModel, IdentificationTexts) {
  EXPECT_EQ(Serial->GetIdentification(), "RIzu 3.03.A");
  App.FailFirmware = true;
  EXPECT_EQ(Serial->GetIdentification(), "RIzu ERROR.A");
  App.FailFirmware = false;
  App.IdCode = 49;  // the second model behind the first one's product id
  EXPECT_EQ(Serial->GetIdentification(), "RIzu ERROR");
  Serial->Close();
  EXPECT_EQ(Serial->GetIdentification(), "ERROR");
}

TEST_F(SecondModel, IdentificationTexts) {
  App.IdCode = 49;
  App.Firmware = 10422;
  EXPECT_EQ(Serial->GetIdentification(), "RIzu 1.04.A-2.2");
  App.Firmware = 10429;
  App.Revision = 0;
  EXPECT_EQ(Serial->GetIdentification(), "RIzu 1.04.X-2");
}

TEST(XRayIdentification, AComponentOnAnotherProductIdIsUnknownAndNotPresent) {
  Apparatus app;
  FakeLink link(0x1101, [&](const Bytes &f) { return app(f); });
  TXRaySerial first(nullptr);
  FakeLink::Attach(first);
  EXPECT_EQ(first.GetIdentification(), "UNKNOWN");
  link.ClearWrites();
  EXPECT_FALSE(first.IsPresent());
  TXRay2Serial second(nullptr);
  FakeLink::Attach(second);
  EXPECT_TRUE(second.IsPresent());
  EXPECT_TRUE(link.Writes().empty()) << "presence is decided without traffic";
}

}  // namespace
