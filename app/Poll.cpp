// The main window's poll of the apparatus: the 100 ms tick, the status and
// point records, start and stop of a measurement and the remaining-time
// text. The series the points go to, their angle grid and their common
// range are the document's (TXRayDocument).
#include "RIzuMain.h"

#include "Cal.h"
#include "Settings.h"
#include "Status.h"

#include <cmath>

namespace {

// Points taken from the apparatus in one tick of a replay at most.
constexpr int kMaxPointsPerTick = 100000;
// Status lines of the serial apparatus taken in one tick at most: far more
// than 9600 baud delivers in a tick, so that a tick always ends.
constexpr int kMaxLinesPerTick = 1000;

// The time of day (seconds 0..86399) in a time pattern of the format
// settings: h/hh, n/nn (or m/mm), s/ss, ':' and quoted text.
AnsiString FormatTimeOfDay(const AnsiString &pattern, int64_t seconds) {
  const int64_t h = seconds / 3600, m = (seconds / 60) % 60, s = seconds % 60;
  auto two = [](int64_t v) { return AnsiString(v < 10 ? "0" : "") + IntToStr(v); };
  AnsiString out;
  for (size_t i = 0; i < pattern.size();) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(pattern[i])));
    size_t run = 1;
    while (i + run < pattern.size() &&
           std::tolower(static_cast<unsigned char>(pattern[i + run])) == static_cast<unsigned char>(c))
      ++run;
    if (c == 'h' || c == 'n' || c == 'm' || c == 's') {
      const int64_t v = c == 'h' ? h : c == 's' ? s : m;
      out += run >= 2 ? two(v) : IntToStr(v);
      i += run;
    } else if (c == ':') {
      out += FormatSettings().TimeSeparator;
      ++i;
    } else if (c == '"' || c == '\'') {
      size_t end = pattern.find(pattern[i], i + 1);
      if (end == AnsiString::npos) end = pattern.size();
      out += pattern.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      out += pattern[i];
      ++i;
    }
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Choice of the apparatus link, identification
// ---------------------------------------------------------------------------

void TMainForm::ChooseSerial() {
  // The first USB model, else the second, else the serial apparatus.
  RIzu1Serial->SetCommPort("USB");
  if (RIzu1Serial->IsPresent()) {
    FSerial = RIzu1Serial;
    return;
  }
  RIzu1Serial->SetCommPort("COM2");
  FSerial = RIzu2Serial->IsPresent() ? static_cast<TXRaySerial *>(RIzu2Serial) : RIzu1Serial;
}

AnsiString TMainForm::QueryIdentification() { return FSerial ? FSerial->GetIdentification() : AnsiString(); }

void TMainForm::SendApparatusKey(int key) {
  if (!FSerial) throw Exception("no apparatus");
  FSerial->SendKey(key);
}

bool TMainForm::IsUSBLink() const { return FSerial && FSerial->USB(); }

bool TMainForm::CalibrationVisible() const { return CalForm && CalForm->Visible(); }

// ---------------------------------------------------------------------------
// The tick
// ---------------------------------------------------------------------------

void TMainForm::PollApparatus(TObject *) {
  try {
    if (!FSerial || FLinkHeld > 0) return;
    if (!IsUSBLink()) {
      PollStatusLines();
      return;
    }
    FSerial->GetStatus(FStatus);
    // The settings dialog keeps every status record and shows it.
    if (SettingsForm) SettingsForm->ShowStatus(FStatus);
    if (StatusForm) StatusForm->SetStatus(FStatus);
    ProcessStatus(FStatus);

    const bool cal = CalibrationVisible();
    const bool apparatusRuns = (FStatus.Flags & (xsScan | xsReplay)) != 0;
    if (apparatusRuns) FRunSeen = true;
    if (IsUSBLink() && (StartButton->Down() || (cal && (FStatus.Flags & xsScan) != 0))) {
      // The hourglass of a replay goes, however the tick ends.
      struct RestoreCursor {
        ~RestoreCursor() {
          if (Screen->Cursor() == crHourGlass) Screen->SetCursor(crDefault);
        }
      } restoreCursor;
      // Once the apparatus has ended the scan this measurement saw running,
      // every point it still holds is taken now: the measurement stops at
      // the end of this tick, and a poll that fell behind (a slow tick, a
      // link that was away) would otherwise lose the points it had not
      // fetched yet. Before the apparatus was seen running, its memory holds
      // only the points of an earlier scan, so nothing is drained then.
      const bool ended = !apparatusRuns && FRunSeen;
      int taken = 0;
      do {
        TXRayStatus point = FStatus;
        try {
          FSerial->ReadStatusRecord(FValueIndex, point);
          ++FValueIndex;
          ProcessStatus(point);
          // What the point changed (its table cells, an axis that followed
          // the range) is painted at once, the rest of the window is not.
          Update();
        } catch (const std::exception &) {
          break;  // no new point yet, or the transfer failed: the next tick asks again
        }
        if ((FStatus.Flags & xsReplay) != 0) {
          FStatus.Flags = point.Flags;
          Screen->SetCursor(crHourGlass);
          if (point.Beta + 0.001 > point.BetaMax) {
            // The key goes first: when the apparatus does not take it, the
            // tick ends with the replay still on, and the start button
            // stays down for the replay that goes on, rather than letting
            // go and starting a second series for the same replay.
            SendApparatusKey(xsReplay);
            FStatus.Flags &= ~xsReplay;
          }
        }
      } while ((ended || (FStatus.Flags & xsReplay) != 0) && ++taken < kMaxPointsPerTick);
    }
    if (cal) return;

    const bool running = (FStatus.Flags & (xsScan | xsReplay)) != 0;
    if (running != StartButton->Down()) SetMeasuring(running);
  } catch (const std::exception &) {
    // No apparatus, no new data or a transfer error: the next tick starts afresh.
  }
}

// The serial apparatus sends its status lines by itself, a scan line with
// its point. Every complete line that arrived since the last tick is taken
// now, oldest first, so that the display keeps up with an apparatus that
// sends faster than the tick. The start button follows each line's state
// before its point is placed: the line that starts a scan carries the first
// point of the new series. The last line is the status.
void TMainForm::PollStatusLines() {
  TXRayStatus line;
  int taken = 0;
  while (taken < kMaxLinesPerTick) {
    try {
      FSerial->GetStatus(line);
    } catch (const std::exception &) {
      break;  // no further complete line
    }
    ++taken;
    FStatus = line;
    if (!CalibrationVisible()) {
      const bool running = (line.Flags & (xsScan | xsReplay)) != 0;
      if (running != StartButton->Down()) SetMeasuring(running);
    }
    ProcessStatus(line);
  }
  if (taken == 0) return;
  // An apparatus that was not known (switched on late, or its port hung up
  // and answers again) makes itself known by its lines.
  if (SettingsForm && !StartsStr("RIzu", SettingsForm->GetIDString()) &&
      StartsStr("RIzu", FSerial->LineIdentification()))
    SettingsForm->SetIDString(FSerial->LineIdentification());
  if (SettingsForm) SettingsForm->ShowStatus(FStatus);
  if (StatusForm) StatusForm->SetStatus(FStatus);
}

void TMainForm::UpdateRemainingTime(const TXRayStatus &s) {
  if (!IsUSBLink()) {
    RemainingTimeLabel->SetVisible(false);
    return;
  }
  if (CalibrationVisible()) return;
  const bool measuring = StartButton->Down();
  const double dt = s.GateTime, db = s.DeltaBeta;
  double r;
  if (measuring) {
    if (s.RemainingTime <= 0) return;
    if (db > 0 && dt >= 1)
      r = (dt * (s.BetaMax - s.Beta) / db + s.RemainingTime) / 86400;
    else if (db > 0)
      r = dt * ((s.BetaMax - s.Beta) / db + 1) / 86400;
    else
      r = s.RemainingTime / 86400.0;
  } else {
    r = db > 0 ? dt * ((s.BetaMax - s.BetaMin) / db + 1) / 86400 : dt / 86400;
  }
  if (!std::isfinite(r) || r < 0 || r > 1e6) return;
  const int64_t total = Round(r * 86400);
  AnsiString text;
  if (total >= 86400) text = IntToStr(total / 86400) + "+";
  text += FormatTimeOfDay(FormatSettings().LongTimeFormat, total % 86400) + "  ";
  if (measuring && db > 0 && dt >= 10) text += "(" + IntToStr(s.RemainingTime) + " s)  ";
  RemainingTimeLabel->SetCaption(text);
  RemainingTimeLabel->SetVisible(true);
}

void TMainForm::ProcessStatus(const TXRayStatus &s) {
  UpdateRemainingTime(s);
  // The calibration dialog takes every record of a USB apparatus.
  if (CalForm && IsUSBLink()) CalForm->AddValue(s);
  // A new point goes to the last rate series; the document drops records
  // that its grid cannot hold.
  if (StartButton->Down() && s.Counts >= 0) FDocument->AddPoint(s);
}

bool TMainForm::AdjustThetaChannel(double deltaBeta, double betaMax, double betaMin) {
  return FDocument->AdjustThetaChannel(deltaBeta, betaMax, betaMin);
}

// ---------------------------------------------------------------------------
// Start and stop
// ---------------------------------------------------------------------------

void TMainForm::SetMeasuring(bool measuring) {
  StartButton->SetDown(measuring);
  StartButtonClick(this);
}

void TMainForm::StopMeasurement() {
  if (StartButton->Down()) SetMeasuring(false);
}

void TMainForm::StartButtonClick(TObject *) {
  FValueIndex = 0;
  FRunSeen = false;
  // A value still being typed into the table is stored before the series
  // change, so that the new column does not take the edit.
  if (Tabular->EditorVisible()) Tabular->CommitEditor();
  const bool down = StartButton->Down();
  if (IsUSBLink() && ((FStatus.Flags & (xsScan | xsReplay)) != 0) != down) {
    try {
      SendApparatusKey(xsScan);
    } catch (const std::exception &) {
      // A refused key changes nothing here; the tick follows the apparatus.
    }
    FStatus.Flags ^= xsScan;
  }

  if (down) {
    FDocument->BeginSeries();
    RIzuControlChange(this);
  } else {
    FDocument->EndSeries();
  }
}

// ---------------------------------------------------------------------------
// The common range of the series
// ---------------------------------------------------------------------------

void TMainForm::RateOutOfRange(TObject *sender, double min, double max) {
  FDocument->RateOutOfRange(sender, min, max);
}

void TMainForm::TransOutOfRange(TObject *sender, double min, double max) {
  FDocument->TransOutOfRange(sender, min, max);
}

void TMainForm::AutoScaleRates() { FDocument->AutoScaleRates(); }
