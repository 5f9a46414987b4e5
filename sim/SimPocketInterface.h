// The software Pocket interface (product id 0x1010): a measuring interface
// with its own report protocol, 8-byte output reports and 32-byte input
// reports, an information block, eight inputs behind a selector, a sensor
// connector whose clock and data lines double as selector lines, and a
// scriptable sensor with a 2 KiB serial EEPROM on those lines (I2C, device
// address 0xA0 with the block in bits 1..3).
//
// Messages: byte 0 is the command code (high four bits) and a sequence
// number (low four bits), repeated as byte 0 of every answer.
//   0x00 0x00 lines        output lines (active low, three bits); no answer
//   0x1s mode [sel..]      mode 1 or 2: each selector applied in turn and
//                          sampled (one alone: the current selection);
//                          mode 3 [sel]: one reading. Answer: 4-byte records
//   0x2s interval [sel..]  stream of records, one every interval x 128 us,
//                          cycling through the selectors given
//   0x3s interval [a, b]   packed stream: records of two 12-bit samples
//                          (a then b, or the current selection twice)
//   0x4s .. 0x8s data      counter and timer streams: the records scripted
//                          for the command (4 bytes each, 6 for 0x8s), in
//                          reports of up to seven (five), then silence
//   0xEs address [bytes]   information block: read (answer: the block from
//                          the address on) or write 1, 2 or 4 bytes
//   0xFs                   stops the stream; answer 0xF0, stopped command
// A record: the selector echoed, the connector byte (connector lines
// inverted in bits 6 and 7, the sensor code below, bit 0 the data line
// while the sensor has a memory), the raw value as a big-endian int16.
//
// Written from these formats alone; it shares no code with the buses.
#pragma once

#include "Hid.h"
#include "Threads.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace sim {

class TSimPocketInterface : public THidSimDevice {
public:
  explicit TSimPocketInterface(uint16_t releaseBcd = 0x0103);
  ~TSimPocketInterface() override;

  // The Network model (product id 0x2020) speaks the same messages with
  // these differences: a record's first byte is the selector with its top
  // three bits inverted (the input it names: bits 3..7 of 0x00, 0x20, 0x80,
  // 0xA0 are inputs 0..3, any other the low three bits); the connector
  // lines are not inverted; and
  //   0xDs 1 state            relay; answer: one flag record
  //   0xDs 1 255 0 v v v      register write; answer: one flag record, its
  //                           done flag (bit 2) set on every third write
  // A flag record: flags, connector byte, two zero bytes.
  static std::shared_ptr<TSimPocketInterface> Network(uint16_t releaseBcd = 0x0103);
  int Relay() const;
  std::vector<uint32_t> Registers() const;

  // The sensor.
  void SetSensorCode(uint8_t code);  // 6 bits
  void SetConnector(int state);      // 0..3, as the host reads it
  void SetHasMemory(bool on);
  // Raw value of an input index 0..7 (constant), or a function of the
  // input and the running sample number.
  void SetInput(int index, int16_t raw);
  void SetInputFunction(std::function<int16_t(int input, uint64_t sample)> f);
  // The records a counter or timer stream (code 0x40 .. 0x80) sends once
  // started, without the command byte.
  void SetStreamScript(uint8_t code, std::vector<std::vector<uint8_t>> records);
  // Sends count reports of the running stream as fast as the host's
  // driver takes them (a flood); while held, the stream sends nothing by
  // itself.
  void Burst(int count);
  void SetStreamHeld(bool on);

  // The sensor's memory.
  std::vector<uint8_t> Eeprom() const;
  void SetEeprom(int location, const std::vector<uint8_t> &bytes);
  // The next count device bytes addressed to the memory go unacknowledged
  // (as while a write cycle runs).
  void RefuseAddresses(int count);
  int EepromWrites() const;

  // The information block (256 bytes).
  std::vector<uint8_t> InfoBlock() const;
  void SetInfoBlock(int address, const std::vector<uint8_t> &bytes);

  // Faults: no answers at all; answers cut to at most n bytes (-1: whole).
  void SetSilent(bool on);
  void SetAnswerLimit(int bytes);

  // What the host sent: each message's bytes, with the sequence number
  // cleared from byte 0.
  std::vector<std::vector<uint8_t>> Messages() const;
  void ClearMessages();
  bool WaitForMessages(size_t count, uint32_t timeoutMs) const;
  int OutputLines() const;
  bool Streaming() const;
  uint8_t Selector() const;

protected:
  void OutputReport(const uint8_t *report, size_t length) override;

private:
  TSimPocketInterface(uint16_t productId, uint16_t releaseBcd, bool network);
  class Streamer;
  const bool FNetwork;
  int FRelay = 0;
  std::vector<uint32_t> FRegisters;
  struct I2C;
  // Applies a selector byte (the sensor lines follow it) and returns one
  // record; runs with the lock held.
  std::array<uint8_t, 4> SampleLocked(uint8_t selector);
  void SendAnswer(std::vector<uint8_t> answer);
  void EmitStream();

  mutable std::mutex FLock;
  mutable std::condition_variable FCond;
  uint8_t FSensorCode = 2;
  int FConnector = 0;
  bool FHasMemory = false;
  std::array<int16_t, 8> FInputs{};
  std::function<int16_t(int, uint64_t)> FInputFunction;
  uint64_t FSamples = 0;
  uint8_t FSelector = 7;
  std::array<uint8_t, 256> FInfo{};
  std::unique_ptr<I2C> FBus;
  bool FSilent = false;
  int FAnswerLimit = -1;
  int FLines = 0;
  std::vector<std::vector<uint8_t>> FMessages;
  // The running stream.
  uint8_t FStreamCommand = 0;
  int FStreamInterval = 0;
  std::vector<uint8_t> FStreamSelectors;
  size_t FStreamNext = 0;
  std::vector<std::vector<uint8_t>> FScripts[5];
  bool FStreamHeld = false;
  // Reports of the running stream, formed under the lock.
  std::vector<uint8_t> NextReportLocked();
  uint8_t ConnectorByteLocked() const;
  std::unique_ptr<Streamer> FStreamer;
};

}  // namespace sim
