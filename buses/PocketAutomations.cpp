// What some sensors need of a Pocket box by themselves: a fixed line
// setup, the reaction-time game, beat detection with its indicator, and
// the timing of pulse trains for the converted pair. They run after every
// poll of the device, chosen by the attached sensor's code.
#include "PocketVARIQ.h"

#include "Clock.h"

#include <algorithm>

using namespace Pocket;

namespace {

bool Is(int code, std::initializer_list<int> codes) { return std::find(codes.begin(), codes.end(), code) != codes.end(); }

// Times and ticks of 0 mean "none".
int64_t NonZero(int64_t v) { return v == 0 ? 1 : v; }

}  // namespace

int TPocketVARIQ::Random(int below) {
  return below <= 1 ? 0 : std::uniform_int_distribution<int>(0, below - 1)(FRandom);
}

void TPocketVARIQ::RunAutomations() {
  LineSetup();
  if ((FSensorCode & 0x7F) != 0x25) FShiftOutDone = false;
  if (!FNetwork) ReactionAutomation();
  PulseAutomation();
  if (!FNetwork) TimingAutomation();
}

void TPocketVARIQ::LineSetup() {
  const bool listed = FNetwork ? Is(FSensorCode, {12, 30, 38, 72, 136}) : Is(FSensorCode, {12, 30, 38, 72, 136, 200});
  if (!listed) {
    FLineSetupDone = false;
    return;
  }
  if (FLineSetupDone) return;
  Sleep(50);
  FLineSetupDone = true;
  FRangeA |= 4;
  SetOutputLines(FRangeA);
  ShiftOut(16, 2048);
}

// ---------------------------------------------------------------------------
// Reaction time
// ---------------------------------------------------------------------------

void TPocketVARIQ::StartReactionStream(int group) {
  FTicks = 0;
  FReactLastTicks = 0;
  FTickUnit = 2048;
  SendDeviceCommand(DevEvents, {2, 0, 0, 0, static_cast<uint8_t>(Selector(group + 8))});
}

void TPocketVARIQ::ReactionAutomation() {
  if (FSensorCode != 16 && FSensorCode != 144) {
    FReactActive = false;
    FReactCode = 0;
    FReactPhase = -8;
    FReactDefault = 6;
    FReactTime = FReactLastTicks = FReactStop = FReactStart = 0;
    return;
  }
  if (!FReactActive || !StreamRuns(DevEvents)) {
    FReactActive = true;
    StartReactionStream(6);
  }
  if (FTicks == FReactLastTicks) return;
  FReactLastTicks = FTicks;
  const bool pressed = (FConnector & 1) != 0;
  int &phase = FReactPhase;
  if (phase >= -50 && phase <= -9) {
    if (pressed) ++phase;
  } else if (phase < 0 && phase % 2 == 0) {
    // The lamp test: each group lights once.
    StartReactionStream(-phase - 2);
    ++phase;
  } else if (phase < 0) {
    if (!pressed) {
      phase = FSensorCode == 16 ? -phase - 1 : FReactDefault;
    } else if (++phase == 0) {
      phase = -8;
      if (FSensorCode == 144) {
        TakeSample({1, static_cast<uint8_t>(Selector(14))});
        if (FValue[6] > 1000) FReactDefault = FValue[6] >= 1575 ? 6 : 0;
        StartReactionStream(0);
        uint8_t reply[DeviceReport];
        const int n = ReceiveDeviceReply(reply);
        if (n > 0) HandleReport(reply, n);
      }
    }
  } else if (pressed && FReactStart == 0) {
    const int r = Random(2500000);
    FReactStart = NonZero(FTicks + (r + 1000000) / FTickUnit);
    FReactStop = 0;
    FReactTime = 0;
    if (phase == 6) {
      FReactCode = 2;
    } else {
      FReactCode = 1;
      phase = 2 * Random(3);
      SetOutputLines(phase);
    }
  } else if (pressed && FReactStop > 0 && (FTicks - FReactStop) * FTickUnit > 5000000) {
    FReactTime = 0;
    FReactCode = 0;
    phase = -8;
    FReactStart = 0;
  } else if (!pressed && FReactStart != 0 && FReactStop != 0) {
    SetOutputLines(phase);
    FReactTime = static_cast<int32_t>(std::clamp<int64_t>((FTicks - FReactStop) * FTickUnit, INT32_MIN, INT32_MAX));
    FReactCode = 0;
    phase = -50;
    FReactStart = 0;
  }
}

void TPocketVARIQ::ReactionReading(int subcode) {
  if (FReactStart != 0 && FReactStop == 0 && FTicks >= FReactStart) {
    if (FConnector & 1) {
      if (subcode == 16 && FSensorCode == 144) SetOutputLines(FReactPhase + 9);
      FReactCode = FReactPhase == 0 ? 3 : FReactPhase == 2 ? 4 : FReactPhase == 4 ? 5 : 6;
      FReactStop = NonZero(FTicks);
    } else {
      FReactStart = 0;  // released too early
    }
  }
  AddReplyByte(FReactCode);
  AddReplyLong(static_cast<int32_t>(static_cast<uint32_t>(int64_t(FReactTime) * 4)));
  Answer(1);
}

// ---------------------------------------------------------------------------
// Beats
// ---------------------------------------------------------------------------

void TPocketVARIQ::PulseAutomation() {
  if (FSensorCode != 17 && FSensorCode != 145) {
    FPulseActive = false;
    FPulseInterval = FPulseLastCheck = FPulseWindowStart = FPulseLedOn = FPulseLastBeat = 0;
    FPulsePrevValue = FPulseThreshold = FPulsePeak = 0;
    return;
  }
  if (!FPulseActive || (!InputStreamRuns() && !StreamRuns(DevPacked))) {
    FPulseActive = true;
    SendDeviceCommand(DevStream, {3});
    ResetWindow(1);
  }
  if (FElapsed - FPulseLastCheck <= 10000) return;
  const int v = FValue[FRangeA & 7];
  if ((FPulsePrevValue < 0 && v >= 0 && FPulseWindowStart == 0) ||
      (FPulseWindowStart != 0 && FElapsed - FPulseWindowStart > 1000000)) {
    FPulseWindowStart = NonZero(FElapsed);
    FPulseThreshold = FPulsePeak >= 200 ? FPulsePeak / 2 : 4000;
    FPulsePeak = 0;
  }
  FPulsePeak = std::max(FPulsePeak, v);
  if (FPulsePrevValue < FPulseThreshold && FPulseThreshold <= v) {
    if (FPulseLastBeat != 0) FPulseInterval = FElapsed - FPulseLastBeat;
    FPulseLastBeat = NonZero(FElapsed);
    FPulseLedOn = NonZero(FElapsed);
    SetOutputLines(1);
  } else if (FPulseLastBeat != 0 && FElapsed - FPulseLastBeat > 2500000) {
    FPulseLastBeat = 0;
    FPulseInterval = 0;
  }
  if (FPulseLedOn != 0 && FElapsed - FPulseLedOn > 100000) SetOutputLines(0);
  FPulsePrevValue = v;
  FPulseLastCheck = NonZero(FElapsed);
}

// ---------------------------------------------------------------------------
// Pulse trains
// ---------------------------------------------------------------------------

void TPocketVARIQ::TimingAutomation() {
  if (FSensorCode != 27 && FSensorMemoryWord != CalibrationMarker) {
    FTimingRange = -1;
    FTimesValid = false;
    FT2 = FT1 = FH1 = FH2 = 0;
    return;
  }
  if (FRangeA != FTimingRange) {
    FTimingRange = FRangeA;
    TimerStop();
    FEventCount[0] = FEventCount[1] = 0;
    FTimerMode = 3;
    FTickUnit = 10240;
    FEventMax = (FRangeA & 3) >= 2 ? 41 : 17;
    FEdgeSel[0] = 1;
    FEdgeSel[1] = 0;
    TimerStart(false);
    FTimesValid = false;
    return;
  }
  if (FTimesValid || !(FTimerState & 1)) return;
  const auto d = [this](int k) { return static_cast<int32_t>((int64_t(FEvents[0][k].Time) - FEvents[0][0].Time) / 2); };
  switch (FRangeA & 3) {
    case 0: FT2 = d(16); break;
    case 1: FT1 = d(16); break;
    case 2: FH1 = d(40); break;
    default: FH2 = d(40); break;
  }
  FTimesValid = true;
}
