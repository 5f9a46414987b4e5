#include "XRMessages.h"

#include "StringRessource.h"
#include "Utility.h"

namespace {

// Written in UTF-8 here; the list holds cp1252 like every model text.
std::vector<AnsiString> ToAnsi(std::initializer_list<const char *> texts) {
  std::vector<AnsiString> out;
  for (const char *t : texts) out.push_back(A(t));
  return out;
}

const char *const kDefaultDownloadAddress = "https://www.morvenic.example/rizu";

}  // namespace

const std::vector<AnsiString> &XRMessageTexts(int languageNo) {
  static const std::vector<AnsiString> german = ToAnsi({
      "COM-Port ist nicht vorhanden oder von einem anderen Programm belegt.",
      "Röntengerät nicht gefunden. Überprüfen Sie das Röntgengerät oder wählen Sie eine andere serielle "
      "Schnittstelle (Allgemeine Einstellungen mit F5).",
      "Die Firmware im Röntgengerät ist älter als die Software. Sie sollten das Röntgengerät jetzt "
      "aktualisieren.",
      "ACHTUNG: Die Firmware im Röntgengerät ist neuer als die Software. Sie können eine neue Version Ihrer "
      "Software aus dem Internet erhalten",
      "Möchten Sie die Firmware zum Röntgengerät übertragen?",
      "Halten Sie gleichzeitig die Tasten 'REPLAY' und 'SCAN' am Röntgengerät gedrückt, drücken Sie "
      "währenddessen 'RESET' und starten Sie danach die Übertragung mit 'OK'.",
      "Drücken Sie jetzt bitte die Taste 'RESET' am Röntgengerät.",
      "Die Übertragung der Firmware ist fehlgeschlagen. Die angeschlossene Hardware ist nicht kompatibel.",
      "Arbeit vor dem Löschen noch speichern?",
      "Datei '#' konnte nicht geladen werden.",
      "Datei '#' konnte nicht gespeichert werden.",
      "Soll die neue Messreihe zusätzlich zur vorhandenen Messreihe geladen werden?",
      "Soll die Tabellenspalte '#' wirklich gelöscht werden?",
      "Dieses Programm enthält nur Platzhalter anstelle der Firmware, die nicht mit ihm ausgeliefert werden "
      "kann. Legen Sie die Firmware-Dateien des Herstellers in den Ordner '#' und starten Sie die "
      "Aktualisierung erneut. Es wurde nichts übertragen.",
  });
  static const std::vector<AnsiString> english = ToAnsi({
      "COM port does not exist or is being used by another program.",
      "X-ray apparatus not found. Check your x-ray apparatus or select a different interface (press F5 for "
      "general settings).",
      "The firmware in the x-ray apparatus is older than the software. You should update the x-ray apparatus "
      "now.",
      "ATTENTION: The firmware in x-ray apparatus is newer than the software. You can download a new sofware "
      "version from our website",
      "Do you want to transmit the firmware to the x-ray apparatus?",
      "Hold down the keys  'REPLAY' and 'SCAN' on the x-ray apparatus, press 'RESET' simultaneously, and then "
      "start transmission by clicking 'OK'.",
      "Now, please press the key 'RESET' on the x-ray apparatus.",
      "Could not transmit firmware. The connected hardware is not compatible.",
      "Do you want to save your work before clearing?",
      "Unable to open file '#'.",
      "Unable to save file '#'.",
      "Do you want to open the new measurement series in addition to the existing one?",
      "Are you sure you want to delete table column '#'?",
      "This program carries stand-ins in place of the firmware images, which cannot be shipped with it. Put "
      "the maker's firmware files into the folder '#' and start the update again. Nothing was transmitted.",
  });
  return languageNo == 2 ? english : german;
}

void FillXRMessages(TStringRessource *list, int languageNo) {
  TStrings *strings = list->Strings();
  strings->BeginUpdate();
  strings->Clear();
  for (const AnsiString &text : XRMessageTexts(languageNo)) strings->Add(text);
  strings->EndUpdate();
}

AnsiString SoftwareDownloadAddress() {
  AnsiString address;
  try {
    ReadRegString("DownloadAddress", address);
    if (!address.empty()) return address;
  } catch (const Exception &) {
  }
  return kDefaultDownloadAddress;
}

AnsiString XRMessageText(const TStringRessource *list, int index, const AnsiString &arg) {
  AnsiString text;
  if (!list || index < 0 || index >= 100) return text;
  try {
    list->GetString(index, text);
  } catch (const Exception &) {
    return AnsiString();  // no such entry
  }
  const size_t hash = text.find('#');
  if (hash != AnsiString::npos) text.replace(hash, 1, arg);
  if (index == 3) text += " (" + SoftwareDownloadAddress() + ").";
  return text;
}
