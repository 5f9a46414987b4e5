// The Pocket box's counters and timers: mode selection, the start data of
// the five counter and timer streams, the processing of their reports and
// the readouts of counts, times, events and the pulse-height spectrum.
#include "PocketVARIQ.h"

#include <algorithm>
#include <cmath>

using namespace Pocket;

namespace {

constexpr uint8_t TimeRecord = 0xFF;

int32_t Truncate32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

int64_t RoundRatio(int64_t numerator, int64_t denominator) {
  return static_cast<int64_t>(std::llround(static_cast<double>(numerator) / static_cast<double>(denominator)));
}

}  // namespace

// ---------------------------------------------------------------------------
// Carrying 16-bit device values on
// ---------------------------------------------------------------------------

int64_t Pocket::ExtendTicks(int64_t stored, int word) {
  word &= 0xFFFF;
  int64_t high = stored - (stored & 0xFFFF);
  if (word < (stored & 0xFFFF)) high += 65536;
  return high + word;
}

int32_t Pocket::ExtendSigned(int32_t stored, int word) {
  word &= 0xFFFF;
  int64_t high = int64_t(stored) - (stored & 0xFFFF);
  const int before = (stored >> 14) & 3, after = (word >> 14) & 3;
  if (before == 0 && after == 3) high -= 65536;
  if (before == 3 && after == 0) high += 65536;
  return Truncate32(high + word);
}

int64_t Pocket::PlaceStamp(int64_t now, int word) {
  word &= 0xFFFF;
  const int64_t low = now & 0xFFFF;
  int64_t base = now - low;
  if ((low & 0xC000) == 0xC000 && !(word & 0x8000)) base += 65536;
  else if ((low & 0xC000) == 0 && (word & 0xC000) == 0xC000) base -= 65536;
  return base + word;
}

// ---------------------------------------------------------------------------
// Mode selection, start and stop
// ---------------------------------------------------------------------------

bool TPocketVARIQ::TimerStreamRuns() const {
  const int running = FLastCommand & 0xF0;
  return running >= DevGate && running <= DevPeriod;
}

void TPocketVARIQ::TimerStop() {
  FTriggered = false;
  SetOwnSyncLines(OwnSyncLines() | 8);
  FTimerState = 3;
  if (TimerStreamRuns()) SendDeviceCommand(DevStop, {});
}

void TPocketVARIQ::SelectTimerMode(int m) {
  const bool start = (m & 0x80) != 0;
  const int mode = m & 0x7F;
  if (mode == 8) {
    const int w = ReqWord(2), g = ReqByte(4), e0 = ReqByte(5);
    if (StreamRuns(DevPeriod) && FTimerMode == 8 && FTimerState != 3 && start && int64_t(g) * 10000 == FGate &&
        e0 == FEdgeSel[0] && std::min(w, EventMax) == FEventMax) {
      // The same measurement again: the stream keeps running.
      FTriggered = false;
      SetOwnSyncLines(OwnSyncLines() | 8);
      FTicksAtRestart = FTicks;
      FPhase = FRefTime = FEdgeTime = 0;
      FEventCount[0] = FEventCount[1] = 0;
      FStreamLost = false;
      Answer(1);
      return;
    }
  }
  TimerStop();
  FEventCount[0] = FEventCount[1] = 0;
  FTimerMode = mode;
  switch (mode) {
    case 1:
      FGate = int64_t(ReqLong(2)) * 10000;
      FTickUnit = 10240;
      break;
    case 2:
      FTickUnit = 1024;
      break;
    case 3:
    case 4:
    case 5:
      FTickUnit = 10240;
      FEdgeSel[0] = ReqByte(4);
      FEdgeSel[1] = ReqByte(5);
      FEventMax = std::min(ReqWord(2), EventMax);
      break;
    case 6:
      FGate = int64_t(ReqLong(2)) * 10000;
      FTickUnit = 10240;
      FDitherUp = true;
      FDither = 0;
      std::fill(std::begin(FHistogram), std::end(FHistogram), 0u);
      for (auto &channel : FEvents) std::fill(std::begin(channel), std::end(channel), TEvent{});
      break;
    case 8:
      FGate = ReqByte(4) * 10000;
      FTickUnit = 1024;
      FEdgeSel[0] = ReqByte(5);
      FEdgeSel[1] = 3;
      FEventMax = std::min(ReqWord(2), EventMax);
      break;
    case 11:
      FTickUnit = FRangeA & 1 ? 10240 : 2048;
      FEdgeSel[0] = FEdgeSel[1] = 2;
      FEventMax = 5;
      break;
    default:
      FTimerMode = 0;
      FTimerState = 4;
      Answer(1);
      return;
  }
  if (start)
    TimerStart(true);
  else
    Answer(1);
}

void TPocketVARIQ::TimerStart(bool answer) {
  const auto k = static_cast<uint8_t>(FTickUnit / 1024);
  FTicks = FTicksAtRestart = FPhase = FCount = FCount2 = 0;
  if (answer) FPrevCodeValue = FCodeValue = 0;
  FLastEventTime = FPrevGroupTime = FGroupTime = 0;
  FCodeReady = false;
  FEventCount[0] = FEventCount[1] = 0;
  FRefTime = FEdgeTime = FHoldoff = 0;
  FTimerState = 0;
  FStreamLost = false;
  const auto e0 = static_cast<uint8_t>(FEdgeSel[0]), e1 = static_cast<uint8_t>(FEdgeSel[1]);
  switch (FTimerMode) {
    case 1: SendDeviceCommand(DevGate, {k}); break;
    case 2: SendDeviceCommand(DevCount, {k}); break;
    case 3: SendDeviceCommand(DevEvents, {k, 0, e0, e1}); break;
    case 4:
    case 5: {
      const auto single = static_cast<uint8_t>(FEventMax == 1);
      SendDeviceCommand(DevEvents, {k, static_cast<uint8_t>(FTimerMode - 3), e0, e1,
                                    static_cast<uint8_t>(Selector(FRangeA)), single, single});
      break;
    }
    case 6:
      FRangeA &= ~4;
      SendDeviceCommand(DevHeights, {k, 0, 2, 1, static_cast<uint8_t>(Selector(FRangeA)), 14});
      break;
    case 8: SendDeviceCommand(DevPeriod, {k, 0, static_cast<uint8_t>(FEdgeSel[0] != 0), e1}); break;
    case 11:
      if (FRangeA & 1) {
        if (!answer) FRangeA ^= 2;
        SendDeviceCommand(DevEvents, {k, 3, e0, 0, static_cast<uint8_t>(Selector(FRangeA))});
      } else {
        SendDeviceCommand(DevEvents, {k, 2, e0, e1});
      }
      break;
    default: break;
  }
  if (answer) Answer(1);
}

// ---------------------------------------------------------------------------
// Readouts
// ---------------------------------------------------------------------------

void TPocketVARIQ::TimerRead() {
  if (FTimerMode == 11 && (FRangeA & 1)) {
    // The selection alternates: restart and wait for the next value.
    TimerStart(false);
    const int32_t stamp = FLastEventTime;
    uint8_t reply[DeviceReport];
    while (true) {
      const int n = ReceiveDeviceReply(reply);
      if (n <= 0) break;
      HandleReport(reply, n);
      if (FCodeReady || FLastEventTime != stamp) break;
    }
    FPrevGroupTime = 0;
  }
  const bool known = FTimerMode == 1 || FTimerMode == 2 || (FTimerMode >= 3 && FTimerMode <= 6) || FTimerMode == 8 ||
                     FTimerMode == 11;
  AddReplyByte(known ? FTimerMode : 0);
  AddReplyByte(known ? FTimerState : 4);
  switch (FTimerMode) {
    case 1:
      AddReplyLong(Truncate32((FGate - FTicks) / 10000));
      AddReplyLong(FCount);
      break;
    case 2:
      AddReplyLong(Truncate32(FTicks * 4));
      AddReplyLong(FCount2);
      break;
    case 3:
    case 4:
    case 5:
    case 8:
      AddReplyLong(Truncate32((FTicks - FTicksAtRestart) * FTickUnit * 4));
      AddReplyWord(FEventCount[0]);
      AddReplyWord(FEventCount[1]);
      break;
    case 6:
      // After the gate the remaining time is 0, not the overshoot.
      AddReplyLong(Truncate32(std::max<int64_t>(0, FGate - Now()) / 10000));
      AddReplyLong(FCount);
      break;
    case 11:
      if (FCodeReady && FPrevGroupTime != 0 && FGroupTime != FPrevGroupTime) {
        const double slope =
            double(int64_t(FCodeValue) - FPrevCodeValue) / double(int64_t(FGroupTime) - FPrevGroupTime);
        AddReplyLong(Truncate32(int64_t(FLastEventTime) * 4));
        AddReplyLong(Truncate32(std::llround(FCodeValue + slope * (double(FLastEventTime) - FGroupTime - 2500))));
      } else {
        AddReplyLong(Truncate32(int64_t(FGroupTime) * 4));
        AddReplyLong(FCodeValue);
      }
      break;
    default:
      AddReplyLong(0);
      AddReplyLong(0);
      break;
  }
  Answer(FStreamLost ? 2 : 1);
}

void TPocketVARIQ::ReadEvents(int channel, int start, int count) {
  if (channel < 0 || channel > 1) {
    Answer(0);
    return;
  }
  if (5 * count + 2 > 200) count = 38;
  AddReplyByte(StreamRuns(DevEvents) || StreamRuns(DevPeriod) ? FTimerState : 3);
  for (int i = start, sent = 0; sent < count && i < FEventCount[channel]; ++i, ++sent) {
    AddReplyByte(FEvents[channel][i].Level);
    AddReplyLong(Truncate32(int64_t(FEvents[channel][i].Time) * 4));
  }
  AddReplyByte(255);
  Answer(FStreamLost ? 2 : 1);
}

void TPocketVARIQ::ReadSpectrum(int start, int count, int step, int n) {
  if (2 * count + 2 > 200) count = 98;
  AddReplyByte(StreamRuns(DevHeights) ? FTimerState : 3);
  int64_t c = start;
  for (int sent = 0; sent < count && c < HistogramBins; ++sent, c += step) {
    uint32_t sum = 0;
    // Only bins that exist are summed (and cleared).
    for (int64_t bin = c; bin < c + n && bin < HistogramBins; ++bin) {
      sum += FHistogram[bin];
      FHistogram[bin] = 0;
    }
    AddReplyWord(static_cast<int>(sum & 0x1FFF));
  }
  AddReplyByte(32);
  Answer(FStreamLost ? 2 : 1);
}

// ---------------------------------------------------------------------------
// Stream records
// ---------------------------------------------------------------------------

void TPocketVARIQ::ProcessTimerRecords(const uint8_t *buffer, int count) {
  switch (FLastCommand & 0xF0) {
    case DevGate: ProcessGateRecords(buffer, count); break;
    case DevCount: ProcessCountRecords(buffer, count); break;
    case DevEvents: ProcessEventRecords(buffer, count); break;
    case DevHeights: ProcessHeightRecords(buffer, count); break;
    case DevPeriod: ProcessPeriodRecords(buffer, count); break;
    default: break;
  }
}

void TPocketVARIQ::ProcessGateRecords(const uint8_t *b, int count) {
  for (int p = 1; p + 3 < count; p += 4) {
    FTicks += FTickUnit;
    SetSensorCode(b[p + 1]);
    FCount = Truncate32(ExtendTicks(FCount, (b[p + 2] << 8) | b[p + 3]));
    if (FGate > 0 && FGate <= FTicks) {
      FCount = Truncate32(RoundRatio(int64_t(FCount) * FTicks, FGate));
      FTicks = FGate;
      FTimerState = 3;
      SendDeviceCommand(DevStop, {});
      return;
    }
  }
}

void TPocketVARIQ::ProcessCountRecords(const uint8_t *b, int count) {
  for (int p = 1; p + 3 < count; p += 4) {
    FTicks += FTickUnit;
    SetSensorCode(b[p + 1]);
    FCount2 = ExtendSigned(FCount2, (b[p + 2] << 8) | b[p + 3]);
  }
}

bool TPocketVARIQ::AppendEvent(int channel, int level, int64_t time) {
  if (FEventCount[channel] >= FEventMax || FEventCount[channel] >= EventMax) return false;
  FEvents[channel][FEventCount[channel]++] = {static_cast<uint8_t>(level), Truncate32(time)};
  return true;
}

void TPocketVARIQ::DecodePulseCode() {
  const TEvent *e = FEvents[0];
  int r = 0;
  for (int k = 0; k < 4; ++k) {
    const int nibble = static_cast<int>(std::lround((double(e[k + 1].Time) - e[k].Time - 400) * 0.02));
    r += (nibble & 0xF) << (4 * k);
  }
  const int32_t value = ExtendSigned(FCodeValue, r & 0xFFFF);
  FPrevCodeValue = FCodeValue;
  FCodeValue = value;
  FPrevGroupTime = FGroupTime;
  FGroupTime = e[0].Time;
  FCodeReady = true;
  FEventCount[0] = FEventCount[1] = 0;
}

void TPocketVARIQ::ProcessEventRecords(const uint8_t *b, int count) {
  for (int p = 1; p + 3 < count; p += 4) {
    const int word = (b[p + 2] << 8) | b[p + 3];
    if (b[p] == TimeRecord) {
      SetSensorCode(b[p + 1]);
      FTicks = ExtendTicks(FTicks, word);
      FLastEventTime = Truncate32(Now());
      continue;
    }
    const int level = (b[p] >> 6) & 1, c = (b[p] >> 7) & 1;
    const int64_t t = PlaceStamp(Now(), word);
    FLastEventTime = Truncate32(t);
    const bool added = AppendEvent(c, level, t);
    if (FTimerMode == 11) {
      if (c == 1) FEventCount[0] = FEventCount[1] = 0;
      if (FEventCount[0] == 5) DecodePulseCode();
    }
    if (!added || FEventMax <= 0) continue;
    if (c == 0 && FEventCount[0] == FEventMax) {
      FTimerState |= 1;
      if (FEdgeSel[1] == 0) {
        SendDeviceCommand(DevStop, {});
        return;
      }
    }
    if (c == 1 && FEventCount[1] == FEventMax) {
      FTimerState |= 2;
      if (FEdgeSel[0] == 0) {
        SendDeviceCommand(DevStop, {});
        return;
      }
    }
    if (FTimerState == 3) {
      SendDeviceCommand(DevStop, {});
      return;
    }
  }
}

void TPocketVARIQ::ProcessHeightRecords(const uint8_t *b, int count) {
  for (int p = 1; p + 3 < count; p += 4) {
    const int a = b[p];
    SetSensorCode(b[p + 1]);
    const int word = (b[p + 2] << 8) | b[p + 3];
    if (a == TimeRecord) {
      FTicks = ExtendTicks(FTicks, word);
    } else if (a & 0x80) {
      if (FDitherUp) {
        if (++FDither >= 8) FDitherUp = false;
      } else if (--FDither <= 0) {
        FDitherUp = true;
      }
      if (!(a & 1) && (FConnector & 1)) StoreSample(static_cast<int16_t>(word), FRangeA & 7);
    } else if (!(FConnector & 1)) {
      const int h = word + FDither;
      if (h >= 0 && h < HistogramBins) {
        ++FHistogram[h];
        ++FCount;
      }
    }
    if (FGate >= 1 && Now() >= FGate) {
      FCount = Truncate32(RoundRatio(int64_t(FCount) * Now(), FGate));
      FTimerState = 3;
      SendDeviceCommand(DevStop, {});
      return;
    }
  }
}

int TPocketVARIQ::HalfPeriodParity(int64_t x) const {
  // Without a gate there is no square wave to follow.
  if (FGate <= 0) return 0;
  const int64_t q = (x - FPhase) * 2 / FGate;
  return static_cast<int>(q & 1);
}

void TPocketVARIQ::TriggerPeriod() {
  FTriggered = true;
  SetOwnSyncLines(OwnSyncLines() & ~8);
  FTimerState = 1;
}

void TPocketVARIQ::ProcessPeriodRecords(const uint8_t *b, int count) {
  for (int p = 1; p + 5 < count; p += 6) {
    const int sample = static_cast<int16_t>((b[p + 2] << 8) | b[p + 3]);
    const int word = (b[p + 4] << 8) | b[p + 5];
    if (b[p] == TimeRecord) {
      SetSensorCode(b[p + 1]);
      const int o = HalfPeriodParity(Now());
      FTicks = ExtendTicks(FTicks, word);
      const int n = HalfPeriodParity(Now());
      if (n != o) {
        if (FHoldoff > 0) --FHoldoff;
        FEdgeTime = 0;
        const uint8_t wave[3] = {DevLines, 0x04, static_cast<uint8_t>(n + 2 * (FHoldoff > 0))};
        FDevice->Write(wave, 3);
        if (n == 0 && FEdgeSel[0] == 0) TriggerPeriod();
      }
      continue;
    }
    const int level = (b[p] >> 6) & 1, c = (b[p] >> 7) & 1;
    const int64_t t = PlaceStamp(Now(), word);
    if (c == 0) {
      if (!FTriggered && FEventCount[0] == 0 && FEventCount[1] == 0 && FHoldoff > 0) {
        TriggerPeriod();
        const int64_t half = FGate / 2;
        FPhase = half > 0 ? Truncate32(Now() % half) : 0;
        if (HalfPeriodParity(Now()) == 0) FPhase += half;
        // This edge is event 0 of channel 0 and the origin of the times.
        FEvents[0][0] = {static_cast<uint8_t>(level), Truncate32(t)};
        FRefTime = Truncate32(FPhase + t);
        FEvents[1][0].Time = Truncate32(int64_t(FEvents[1][0].Time) - t);
        FEvents[0][0].Time = 0;
        FEventCount[0] = FEventCount[1] = 1;
        StoreSample(sample, FRangeA & 7);
        FEdgeTime = 0;
      }
      continue;
    }
    if (level == 0) {
      FEdgeTime = Truncate32(t);
      continue;
    }
    if (FEdgeTime == 0) continue;
    FHoldoff = 6;
    if (FEdgeSel[0] != 0 && int64_t(FEdgeTime) - FRefTime <= FGate / 2) continue;
    if (FEventCount[0] >= FEventMax || FEventCount[1] >= FEventMax) {
      FTimerState = 3;
      SendDeviceCommand(DevStop, {});
      return;
    }
    if (FTriggered && FEventCount[0] == 0) {
      StoreSample(sample, FRangeA & 7);
      FRefTime = FEdgeTime;
    }
    FEvents[0][FEventCount[0]] = {1, Truncate32(int64_t(FEdgeTime) - FRefTime)};
    FEvents[1][FEventCount[1]] = {1, Truncate32(t - FRefTime)};
    if (FTriggered) {
      ++FEventCount[0];
      ++FEventCount[1];
    }
  }
}
