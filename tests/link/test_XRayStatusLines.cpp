// The serial apparatus's status lines: parsing of constructed lines, and
// the component receiving them on a COM port (a pseudo-terminal).
#include "Pty.h"
#include "RIzu2Serial.h"
#include "RIzuSerial.h"
#include "SerialPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <thread>
#include <unistd.h>

namespace {

// A line as the apparatus writes it (the literal is UTF-8, the line cp1252).
AnsiString Line(const char *state = "0", const char *mode = "C", const char *tail = "") {
  return A((std::string("RIzu2.0 ") + state + " M=" + mode +
            " U=35.0kV I=1.00mA ß1=2.5° ß2=30.0° dß=0.1° dt=1s ßT=7.2° ßS=14.4° R=123/s" + tail)
               .c_str());
}

AnsiString Replace(AnsiString s, const char *from, const char *to) {
  const AnsiString f = A(from), t = A(to);
  const size_t at = s.find(f);
  EXPECT_NE(at, AnsiString::npos) << from;
  if (at != AnsiString::npos) s.replace(at, f.size(), t);
  return s;
}

TEST(XRayStatusLine, AnIdleLineGivesEveryField) {
  TXRayStatus s;
  AnsiString id;
  ASSERT_TRUE(RIzu::ParseStatusLine(Line(), s, id));
  EXPECT_EQ(id, "RIzu2.0");
  EXPECT_EQ(s.Flags, xsCoupled);
  EXPECT_DOUBLE_EQ(s.U, 35);
  EXPECT_DOUBLE_EQ(s.I, 1);
  EXPECT_DOUBLE_EQ(s.BetaMin, 2.5);
  EXPECT_DOUBLE_EQ(s.BetaMax, 30);
  EXPECT_DOUBLE_EQ(s.DeltaBeta, 0.1);
  EXPECT_DOUBLE_EQ(s.GateTime, 1);
  EXPECT_DOUBLE_EQ(s.TargetAngle, 7.2);
  EXPECT_DOUBLE_EQ(s.SensorAngle, 14.4);
  EXPECT_DOUBLE_EQ(s.Beta, 7.2);
  EXPECT_EQ(s.Rate, 123);
  EXPECT_EQ(s.Counts, -1);
  EXPECT_EQ(s.RemainingTime, -1);
}

TEST(XRayStatusLine, StatesModesAndCounts) {
  struct Case {
    AnsiString Text;
    int Flags;
    double Beta;
    int Counts;
    double Gate;
  } cases[] = {
      {Line("1", "S"), xsScan | xsSensor, 14.4, -1, 1},
      {Line("1", "S", " | N(dt)=123"), xsScan | xsSensor, 14.4, 123, 1},
      {Line("2", "T", " | N(dt)= 7"), xsReplay | xsTarget, 7.2, 7, 1},
      {Line("0", "C", " | N(dt)=5"), xsCoupled, 7.2, -1, 1},  // counts only while scanning or replaying
      {Line("0", "-"), 0, 7.2, -1, 1},
      {Replace(Line(), "dt=1s", "dt=0.1s"), xsCoupled, 7.2, -1, 0.1},
      {Replace(Line(), "U=35.0kV", "U= 35.0 kV"), xsCoupled, 7.2, -1, 1},
      {Replace(Line(), "R=123/s", "R=122.5/s"), xsCoupled, 7.2, -1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Cp1252ToUtf8(c.Text));
    TXRayStatus s;
    AnsiString id;
    ASSERT_TRUE(RIzu::ParseStatusLine(c.Text, s, id));
    EXPECT_EQ(s.Flags, c.Flags);
    EXPECT_DOUBLE_EQ(s.Beta, c.Beta);
    EXPECT_EQ(s.Counts, c.Counts);
    EXPECT_DOUBLE_EQ(s.GateTime, c.Gate);
  }
  TXRayStatus s;
  AnsiString id;
  ASSERT_TRUE(RIzu::ParseStatusLine(Replace(Line(), "R=123/s", "R=122.5/s"), s, id));
  EXPECT_EQ(s.Rate, 122) << "halves go to the even neighbour";
}

TEST(XRayStatusLine, LinesThatCannotBeReadWholeAreDropped) {
  const AnsiString scan = Line("1", "S", " | N(dt)=123");
  struct Case {
    const char *What;
    AnsiString Text;
  } cases[] = {
      {"state x", Line("x")},
      {"NAN", Replace(Line(), "U=35.0kV", "U=NANkV")},
      {"nan", Replace(Line(), "I=1.00mA", "I=nanmA")},
      {"INF", Replace(Line(), "R=123/s", "R=INF/s")},
      {"overflow", Replace(Line(), "U=35.0kV", "U=1e999kV")},
      {"rate beyond 32 bits", Replace(Line(), "R=123/s", "R=3000000000/s")},
      {"counts beyond 32 bits", Replace(scan, "N(dt)=123", "N(dt)=2147483648")},
      {"negative counts", Replace(scan, "N(dt)=123", "N(dt)=-5")},
      {"counts missing", Replace(scan, "N(dt)=123", "")},
      {"gate time 0", Replace(Line(), "dt=1s", "dt=0s")},
      {"gate time negative", Replace(Line(), "dt=1s", "dt=-0.1s")},
      {"hexadecimal", Replace(Line(), "U=35.0kV", "U=0x23kV")},
      {"decimal comma", Replace(Line(), "dt=1s", "dt=0,1s")},
      {"no number", Replace(Line(), "I=1.00mA", "I=mA")},
      {"unit missing", Replace(Line(), "kV", "")},
      {"label missing", Replace(Line(), "ßT=", "T=")},
      {"labels in UTF-8", Cp1252ToUtf8(Line())},
      {"cut short", Line().substr(0, 40)},
  };
  for (const Case &c : cases) {
    TXRayStatus s;
    s.Flags = 77;
    AnsiString id;
    EXPECT_FALSE(RIzu::ParseStatusLine(c.Text, s, id)) << c.What;
    EXPECT_EQ(s.Flags, 77) << c.What << ": nothing half-read";
    EXPECT_EQ(id, "RIzu2.0") << c.What << ": the line still names the apparatus";
  }
  TXRayStatus s;
  AnsiString id = "before";
  EXPECT_FALSE(RIzu::ParseStatusLine("Rizu2.0 0 M=C", s, id));
  EXPECT_EQ(id, "before");
}

TEST(XRayStatusLine, NumbersAreReadWithAPointWhateverTheLocale) {
  const char saved = FormatSettings().DecimalSeparator;
  FormatSettings().DecimalSeparator = ',';
  double v = 0;
  EXPECT_TRUE(RIzu::ReadLineNumber("0.1", v));
  EXPECT_DOUBLE_EQ(v, 0.1);
  EXPECT_TRUE(RIzu::ReadLineNumber(" -12.5e1 ", v));
  EXPECT_DOUBLE_EQ(v, -125);
  EXPECT_TRUE(RIzu::ReadLineNumber("+.5", v));
  EXPECT_DOUBLE_EQ(v, 0.5);
  for (const char *bad : {"", " ", ".", "1.2.3", "0,1", "1e", "inf", "--1", "1 2"})
    EXPECT_FALSE(RIzu::ReadLineNumber(bad, v)) << bad;
  FormatSettings().DecimalSeparator = saved;
}

// ---------------------------------------------------------------------------
// On a COM port
// ---------------------------------------------------------------------------

class OnComPort : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(P.Slave().empty());
    SetComPortDevice("COM7", P.Slave());
    X.SetCommPort("COM7");
    ASSERT_TRUE(X.IsOpen());
  }
  void TearDown() override {
    X.Close();
    SetComPortDevice("COM7", "");
  }
  // GetStatus, retried for a while (the pty hands bytes over at once, but
  // not within the same instant).
  bool StatusWithin(TXRayStatus &s, int ms = 2000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      try {
        X.GetStatus(s);
        return true;
      } catch (const EVARIQError &) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }
    return false;
  }
  Pty P;
  TXRaySerial X{nullptr};
};

TEST_F(OnComPort, LinesArrivingTogetherAreHandedOutOneByOneOldestFirst) {
  EXPECT_THROW(
      {
        TXRayStatus s;
        X.GetStatus(s);
      },
      EVARIQError);
  P.SendText(Line("1", "S", " | N(dt)=10") + "\r\n" + Line("1", "S", " | N(dt)=20") + "\r\n");
  TXRayStatus s;
  ASSERT_TRUE(StatusWithin(s));
  EXPECT_EQ(s.Counts, 10);
  X.GetStatus(s);  // already in the buffer
  EXPECT_EQ(s.Counts, 20);
  try {
    X.GetStatus(s);
    ADD_FAILURE() << "a third record";
  } catch (const EVARIQError &e) {
    EXPECT_EQ(e.Message(), "Invalid RIzu Data");
  }
}

TEST_F(OnComPort, DroppedLinesAndPartialLines) {
  P.SendText("noise\r\n" + Replace(Line(), "U=35.0kV", "U=NANkV") + "\r\n" + Line("1", "T", " | N(dt)=5") + "\r\n" +
         Line().substr(0, 30));
  TXRayStatus s;
  ASSERT_TRUE(StatusWithin(s));
  EXPECT_EQ(s.Counts, 5) << "the broken lines were passed over";
  EXPECT_FALSE(StatusWithin(s, 50)) << "half a line is no record";
  P.SendText(Line().substr(30) + "\r\n");
  ASSERT_TRUE(StatusWithin(s));
  EXPECT_EQ(s.Flags, xsCoupled);
}

TEST_F(OnComPort, ABufferFullOfBytesWithoutALineEndRecovers) {
  // More than the line buffer holds, without CR LF.
  const AnsiString garbage(1000, 'x');
  for (int i = 0; i < 12; ++i) P.SendText(garbage, [&] { X.ReceiveLines(0); });
  for (int i = 0; i < 50; ++i) {
    X.ReceiveLines(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(X.LineBufferFill(), 12000 - XRayLineBufferSize) << "the stale bytes went when the buffer was full";
  P.SendText("\r\n" + Line("1", "C", " | N(dt)=42") + "\r\n", [&] { X.ReceiveLines(0); });
  TXRayStatus s;
  ASSERT_TRUE(StatusWithin(s));
  EXPECT_EQ(s.Counts, 42);
  EXPECT_LT(X.LineBufferFill(), XRayLineBufferSize);
}

TEST_F(OnComPort, IdentificationIsTheLinesFirstSevenCharacters) {
  P.SendText(Line("1", "C", " | N(dt)=1") + "\r\n");
  for (int i = 0; i < 50 && !X.LineParsed(); ++i) {
    X.ReceiveLines(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(X.LineParsed());
  P.SendText(Line("1", "C", " | N(dt)=2") + "\r\n");
  EXPECT_EQ(X.GetIdentification(), "RIzu2.0");
  // The record pending before was dropped; the line that named the
  // apparatus is the next record.
  TXRayStatus s;
  ASSERT_TRUE(StatusWithin(s));
  EXPECT_EQ(s.Counts, 2);
  EXPECT_FALSE(StatusWithin(s, 50));
  EXPECT_FALSE(X.IsPresent()) << "a COM link is never present";
  TXRay2Serial second(nullptr);
  SetComPortDevice("COM8", P.Slave());
  X.Close();
  second.SetCommPort("COM8");
  ASSERT_TRUE(second.IsOpen());
  EXPECT_EQ(second.GetIdentification(), "UNKNOWN");
  second.Close();
  SetComPortDevice("COM8", "");
}

TEST_F(OnComPort, CommandsAreForUSBOnly) {
  TXRayStatus s;
  s.GateTime = 1;
  double a, b;
  const std::function<void()> calls[] = {
      [&] { X.SendKey(0); },        [&] { X.SendKey(32); },          [&] { X.SetParameters(s); },
      [&] { X.ReadStatusRecord(0, s); }, [&] { X.GetAngles(a, b); }, [&] { X.GetAngleOffsets(a, b); },
      [&] { X.SetAngles(1, 2); },
  };
  for (const auto &call : calls) {
    try {
      call();
      ADD_FAILURE() << "no failure";
    } catch (const EVARIQError &e) {
      EXPECT_EQ(e.Message(), "Supported by USB only");
    }
  }
  X.Close();
  try {
    X.GetStatus(s);
    ADD_FAILURE() << "no failure";
  } catch (const EVARIQError &e) {
    EXPECT_EQ(e.Message(), "Invalid RIzu Data");
  }
}

}  // namespace
