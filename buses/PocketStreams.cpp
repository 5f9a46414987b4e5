// The Pocket box between requests: draining the device's stream reports
// into the running stream's processor, the silence watch, and the
// triggered recording of one or two inputs into the two sample buffers.
#include "PocketVARIQ.h"

#include "Clock.h"
#include "NetworkVARIQ.h"

#include <algorithm>
#include <cstring>

using namespace Pocket;

namespace {

constexpr uint32_t StreamSilence = 500;

std::mutex gSeedMutex;
std::optional<uint32_t> gSeed;

}  // namespace

void Pocket::SetRandomSeed(std::optional<uint32_t> seed) {
  std::lock_guard<std::mutex> lock(gSeedMutex);
  gSeed = seed;
}

std::optional<uint32_t> Pocket::RandomSeed() {
  std::lock_guard<std::mutex> lock(gSeedMutex);
  return gSeed;
}

// ---------------------------------------------------------------------------
// Polling
// ---------------------------------------------------------------------------

bool TPocketVARIQ::IsStreamCommand(int command) const {
  const int kind = command & 0xF0;
  return (kind >= DevStream && kind <= DevPeriod) || (FNetwork && kind == Network::DevRegister);
}

void TPocketVARIQ::HandleReport(const uint8_t *report, int n) {
  if (n <= 0) return;
  if (report[0] == FLastCommand) {
    FLastTime = timeGetTime();
    switch (FLastCommand & 0xF0) {
      case DevStream:
        if (FRecordingFlag)
          ProcessRecordingRecords(report, n);
        else
          ProcessInputRecords(report, n);
        break;
      case DevPacked:
        ProcessPackedRecords(report, n);
        break;
      case DevGate:
      case DevCount:
      case DevEvents:
      case DevHeights:
      case DevPeriod:
        ProcessTimerRecords(report, n);
        break;
      case Network::DevRegister:
        if (FNetwork) ProcessFlagRecords(report, n);
        break;
      default:
        break;
    }
  } else if (report[0] == DevStop) {
    // The confirmation names the stream it stopped. One that comes late,
    // after a new stream was started, belongs to an earlier stop and must
    // not end the running stream.
    if (n >= 2 && IsStreamCommand(FLastCommand) && report[1] != FLastCommand) return;
    const int stopped = n >= 2 ? report[1] & 0xF0 : 0;
    if (stopped >= DevGate && stopped <= DevPeriod) FTimerState = 3;
    FLastCommand = DevStop;
  }
}

void TPocketVARIQ::NoteOverruns() {
  const int overruns = FDevice->InputOverruns();
  if (overruns < FOverrunsSeen) FOverrunsSeen = 0;  // a new link
  if (overruns == FOverrunsSeen) return;
  const int running = FLastCommand & 0xF0;
  if (running >= DevStream && running <= DevPeriod) {
    // Reports of the running stream may be lost: never silently.
    FStreamOverruns.fetch_add(overruns - FOverrunsSeen, std::memory_order_relaxed);
    if (running != DevStream || FRecordingFlag) FStreamLost = true;
  }
  FOverrunsSeen = overruns;
}

void TPocketVARIQ::PollDevice() {
  uint8_t report[DeviceReport];
  while (FDevice->IsOpen() && FDevice->InputAvailable()) {
    const int n = FDevice->Read(report, DeviceReport);
    if (n <= 0) break;
    HandleReport(report, n);
  }
  NoteOverruns();
  const int running = FLastCommand & 0xF0;
  if (IsStreamCommand(FLastCommand) && HasTimedOut(FLastTime, StreamSilence)) {
    // A stream that fell silent has stopped.
    if (running >= DevGate && running <= DevPeriod) FTimerState = 3;
    FLastCommand = DevStop;
    if (!FDevice->DeviceStillThere()) FDevice->Close();
  }
  RunAutomations();
}

std::vector<uint8_t> TPocketVARIQ::OfflineRequest(const std::vector<uint8_t> &request) {
  FRequestLength = static_cast<int>(std::min<size_t>(request.size(), RequestSize));
  std::memset(FRequest, 0, sizeof FRequest);
  if (FRequestLength > 0) std::memcpy(FRequest, request.data(), static_cast<size_t>(FRequestLength));
  FReplyDataLength = 0;
  FAnswered = false;
  FWantReply = false;  // the bus gets nothing
  Dispatch();
  const bool answered = FAnswered;
  FAnswered = true;
  if (!answered) return {};
  const int status = FReplyStatus;
  std::vector<uint8_t> reply = {static_cast<uint8_t>(status)};
  reply.insert(reply.end(), FReplyData, FReplyData + FReplyDataLength);
  return reply;
}

void TPocketVARIQ::OfflineReport(const uint8_t *report, int n) {
  HandleReport(report, n);
  RunAutomations();
}

// ---------------------------------------------------------------------------
// Recording
// ---------------------------------------------------------------------------

int TPocketVARIQ::OwnSyncLines() const { return FBus->BoxSyncLines(FBox); }
void TPocketVARIQ::SetOwnSyncLines(int lines) { FBus->SetBoxSyncLines(FBox, lines); }

void TPocketVARIQ::StopRecording() {
  FTriggered = false;
  SetOwnSyncLines(15);
  if (StreamRuns(DevPacked) || FRecordingFlag) SendDeviceCommand(DevStop, {});
}

void TPocketVARIQ::ConfigureRecording(int interval, int count, int flags, int level) {
  StopRecording();
  FTwoChannel = (flags & 0x80) != 0;
  // The Network model has no connector trigger.
  FConnectorTrigger = !FNetwork && (flags & 0x0E) == 0x0C;
  FRequestedInterval = 10 * interval;
  // The device takes the period as one byte of 128 µs steps: 32640 µs at
  // most, also for two channels.
  if (FTwoChannel || FConnectorTrigger)
    FDevicePeriod = std::clamp((FRequestedInterval / 256) * 128, ShortestPeriod, 32640);
  else
    FDevicePeriod = std::clamp((FRequestedInterval / 128) * 128, 128, 32640);
  FRecCount = std::min(count, RecordingMax);
  FRecorded[0] = FRecorded[1] = 0;
  FRecFlags = flags;
  FTriggerLevel = level;
}

void TPocketVARIQ::StartRecording() {
  const auto k = static_cast<uint8_t>(FDevicePeriod / 128);
  const auto a = static_cast<uint8_t>(Selector(FRangeA));
  const auto b = static_cast<uint8_t>(Selector(FRangeB));
  if (FTwoChannel && FDevice->DeviceVersion() >= 102 && k < 3) {
    SendDeviceCommand(DevPacked, {k, a, b});
  } else if (FTwoChannel || FConnectorTrigger) {
    SendDeviceCommand(DevStream, {k, a, b});
    FRecordingFlag = true;
  } else {
    SendDeviceCommand(DevPacked, {k});
  }
  FRecorded[0] = FRecorded[1] = 0;
  FNextSampleTime[0] = FNextSampleTime[1] = 0;
  FDeviceTime = 0;
  FTriggered = false;
  FStreamLost = false;
  for (bool &h : FHasValue) h = false;
}

int TPocketVARIQ::RecordingStatus() const {
  if (!StreamRuns(DevPacked) && !FRecordingFlag) return 2;
  return FTriggered ? 0 : 1;
}

void TPocketVARIQ::ReadRecording(int channel, int start, int count, int step) {
  if (2 * count + 2 > 200) count = 98;
  AddReplyByte(RecordingStatus());
  const int recorded = FRecorded[channel];
  int sent = 0;
  // A step of 0 reads the start sample over and over, as often as asked.
  for (int64_t i = start; sent < count && i < recorded; i += step, ++sent) AddReplyWord(FSamples[channel][i] & 0x1FFF);
  AddReplyByte(32);
}

void TPocketVARIQ::ProcessRecordingRecords(const uint8_t *buffer, int count) {
  const int a = FRangeA & 7;
  for (int p = 1; p + 3 < count; p += 4) {
    const int i = (FNetwork ? buffer[p] : ~buffer[p]) & 7;
    SetSensorCode(buffer[p + 1]);
    StoreSample(static_cast<int16_t>((buffer[p + 2] << 8) | buffer[p + 3]), i);
    FElapsed += FDevicePeriod;
    if (RecordSample(i == a)) return;
    FPrevValue[i] = FValue[i];
    FHasValue[i] = true;
  }
}

void TPocketVARIQ::ProcessPackedRecords(const uint8_t *buffer, int count) {
  const int a = FRangeA & 7, b = FRangeB & 7;
  for (int p = 1; p + 2 < count; p += 3) {
    const int word01 = (buffer[p] << 8) | buffer[p + 1];
    const int word12 = (buffer[p + 1] << 8) | buffer[p + 2];
    // Two 12-bit two's-complement samples.
    const int first = static_cast<int16_t>(static_cast<uint16_t>(word01 & 0xFFF0)) >> 4;
    const int second = static_cast<int16_t>(static_cast<uint16_t>((word12 & 0x0FFF) << 4)) >> 4;
    const int inputs[2] = {a, FTwoChannel ? b : a};
    const int samples[2] = {first, second};
    for (int k = 0; k < 2; ++k) {
      const int i = inputs[k];
      FValue[i] = samples[k] + FOffset[i];
      FElapsed += FDevicePeriod;
      if (RecordSample(k == 0)) return;
      FPrevValue[i] = FValue[i];
      FHasValue[i] = true;
    }
  }
}

bool TPocketVARIQ::TriggerFires() {
  const int source = FRecFlags & 0x0E;
  const bool rising = (FRecFlags & 1) != 0;
  const int a = FRangeA & 7, b = FRangeB & 7;
  switch (source) {
    case 0:
    case 14:
      return true;
    case 2:
    case 4:
    case 6:
      return (FBus->SyncLines() & (1 << (source / 2))) == 0;
    case 8:
    case 10: {
      const int x = source == 10 && FTwoChannel ? b : a;
      if (!FHasValue[x]) return false;
      return rising ? FPrevValue[x] < FTriggerLevel && FTriggerLevel <= FValue[x]
                    : FPrevValue[x] > FTriggerLevel && FTriggerLevel >= FValue[x];
    }
    case 12:
      if (FNetwork) return true;
      if (!FHasValue[a]) return false;
      return rising ? FPrevConnector == 0 && (FConnector & 1) : (FPrevConnector & 1) && !(FConnector & 1);
    default:
      return false;
  }
}

void TPocketVARIQ::FireTrigger() {
  FTriggered = true;
  const int line = (FRecFlags >> 4) & 3;
  if (line != 0) SetOwnSyncLines(OwnSyncLines() & ~(1 << line));
}

void TPocketVARIQ::PutSample(int channel, int input, int divisor) {
  // Interpolated back from the device's grid to the requested one.
  while (FRecorded[channel] < FRecCount && FNextSampleTime[channel] <= FDeviceTime) {
    const int64_t v = FValue[input];
    const int64_t d = (v - FPrevValue[input]) * (FDeviceTime - FNextSampleTime[channel]) / divisor;
    FSamples[channel][FRecorded[channel]] = static_cast<int16_t>(v - d);
    FNextSampleTime[channel] += FRequestedInterval;
    ++FRecorded[channel];
    // An interval of 0 would fill the buffer from one sample: it does so
    // at once rather than forever.
    if (FRequestedInterval <= 0) FNextSampleTime[channel] = FDeviceTime + 1;
  }
}

bool TPocketVARIQ::RecordSample(bool isA) {
  if (!FTriggered && TriggerFires()) FireTrigger();
  if (FTriggered) {
    const int a = FRangeA & 7, b = FRangeB & 7;
    if (!FTwoChannel) {
      if (FHasValue[a]) PutSample(0, a, FDevicePeriod);
    } else if (isA) {
      if (FHasValue[a]) PutSample(0, a, 2 * FDevicePeriod);
    } else if (FHasValue[b]) {
      PutSample(1, b, 2 * FDevicePeriod);
    }
    FDeviceTime += FDevicePeriod;
  }
  if (FRecorded[0] >= FRecCount && (!FTwoChannel || FRecorded[1] >= FRecCount)) {
    SendDeviceCommand(DevStop, {});
    return true;
  }
  return false;
}
