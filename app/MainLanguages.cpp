#include "MainLanguages.h"

namespace {

struct TLanguageDesign {
  const char *Name;
  int Id;
  const char *CurrencyString;
  int CurrencyFormat, NegCurrFormat, CurrencyDecimals;
  char Decimal, Thousand, Date, Time;
  const char *ShortDate, *LongDate, *ShortTime, *LongTime, *AM, *PM;
  const char *LongDays[7], *ShortDays[7], *LongMonths[12], *ShortMonths[12];
  const char *Buttons[9], *Types[4];
};

// UTF-8 here; the languages hold cp1252 like every model text.
const TLanguageDesign kLanguages[] = {
    {"Deutsch", 10, "DM", 3, 8, 2, ',', '.', '.', ':', "dd.MM.yyyy", "dddd, d. MMMM yyyy", "hh:mm", "hh:mm:ss", "", "",
     {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"},
     {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
     {"Januar", "Februar", "März", "April", "Mai", "Juni", "Juli", "August", "September", "Oktober", "November",
      "Dezember"},
     {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"},
     {"Ja", "Nein", "OK", "Abbruch", "Abbruch", "Wiederholen", "Ignorieren", "Alle", "Hilfe"},
     {"Warnung", "Fehler", "Information", "Bestätigung"}},
    {"English", 20037, "$US", 0, 0, 2, '.', ',', '-', ':', "MM/DD/YYYY", "MMMM, DDDD D YYYY", "HH:NN", "HH:NN:SS",
     "AM", "PM",
     {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"},
     {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
     {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October", "November",
      "December"},
     {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
     {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "Help"},
     {"Warning", "Error", "Information", "Confirmation"}},
    {"Français", 21062, "FF", 3, 4, 2, ',', '#', '/', ':', "DD/MM/YYYY", "DDDD D MMMM YYYY", "HH:NN", "HH:NN:SS", "", "",
     {"Dimanche", "Lundi", "Mardi", "Mercredi", "Jeudi", "Vendredi", "Samedi"},
     {"Dim", "Lun", "Mar", "Mer", "Jeu", "Ven", "Sam"},
     {"Janvier", "Février", "Mars", "Avril", "Mai", "Juin", "Juillet", "Août", "Septembre", "Octobre", "Novembre",
      "Décembre"},
     {"Jan", "Fév", "Mar", "Avr", "Mai", "Jun", "Jul", "Aoû", "Sep", "Oct", "Nov", "Déc"},
     {"Oui", "Non", "OK", "Annuler", "Abandonner", "Réessayer", "Ignorer", "Tous", "Aide"},
     {"Attention", "Erreur", "Information", "Confirmation"}},
    {"Español", 20563, "Pts", 3, 8, 0, ',', '.', '/', ':', "dd.MM.yyyy", "dddd d' de 'MMMM' de 'yyyy", "h:mm",
     "h:mm:ss", "", "",
     {"domingo", "lunes", "martes", "miércoles", "jueves", "viernes", "sábado"},
     {"dom", "lun", "mar", "mié", "jue", "vie", "sáb"},
     {"enero", "febrero", "marzo", "abril", "mayo", "junio", "julio", "agosto", "septiembre", "octubre", "noviembre",
      "diciembre"},
     {"ene", "feb", "mar", "abr", "may", "jun", "jul", "ago", "sep", "oct", "nov", "dic"},
     {"Si", "No", "Aceptar", "Cancelar", "Cancelar", "Repetir", "Ignorar", "Todo", "Ayuda"},
     {"Atención", "Error", "Información", "Confirmación"}},
    {"Italiano", 21577, "LIR", 0, 0, 0, ',', '.', '.', ':', "MM.DD.YYYY", "dddd, d. MMMM yyyy", "hh:mm", "hh:mm:ss",
     "", "",
     {"Domenica", "Lunedì", "Martedì", "Mercoledì", "Giovedì", "Venerdì", "Sabato"},
     {"Dom", "Lun", "Mar", "Mer", "Gio", "Ven", "Sab"},
     {"Gennaio", "Febbraio", "Marzo", "Aprile", "Maggio", "Giugno", "Luglio", "Agosto", "Settembre", "Ottobre",
      "Novembre", "Dicembre"},
     {"Gen", "Feb", "Mar", "Apr", "Mag", "Giu", "Lug", "Ago", "Set", "Ott", "Nov", "Dic"},
     {"Si", "No", "OK", "Cancella", "Interrompi", "Riprova", "Ignora", "Tutto", "Aiuto"},
     {"Attenzione", "Errore", "Informazione", "Conferma"}},
};

}  // namespace

void DesignMainLanguages(TIntlLanguagesList *languages) {
  if (!languages) return;
  for (const TLanguageDesign &d : kLanguages) {
    TIntlLanguage *l = languages->AddLanguage();
    l->LanguageName = A(d.Name);
    l->LanguageId = d.Id;
    TFormatSettings &f = l->Locale;
    f.CurrencyString = d.CurrencyString;
    f.CurrencyFormat = static_cast<uint8_t>(d.CurrencyFormat);
    f.NegCurrFormat = static_cast<uint8_t>(d.NegCurrFormat);
    f.CurrencyDecimals = static_cast<uint8_t>(d.CurrencyDecimals);
    f.DecimalSeparator = d.Decimal;
    f.ThousandSeparator = d.Thousand;
    f.DateSeparator = d.Date;
    f.TimeSeparator = d.Time;
    f.ShortDateFormat = d.ShortDate;
    f.LongDateFormat = d.LongDate;
    f.ShortTimeFormat = d.ShortTime;
    f.LongTimeFormat = d.LongTime;
    f.TimeAMString = d.AM;
    f.TimePMString = d.PM;
    for (int i = 0; i < 7; ++i) {
      f.LongDayNames[i] = A(d.LongDays[i]);
      f.ShortDayNames[i] = A(d.ShortDays[i]);
    }
    for (int i = 0; i < 12; ++i) {
      f.LongMonthNames[i] = A(d.LongMonths[i]);
      f.ShortMonthNames[i] = A(d.ShortMonths[i]);
    }
    for (int i = 0; i < 9; ++i) l->MsgDlgBtn[i] = A(d.Buttons[i]);
    for (int i = 0; i < 4; ++i) l->MsgDlgType[i] = A(d.Types[i]);
  }
}
