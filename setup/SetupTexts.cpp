#include "SetupTexts.h"

#include "SetupScript.h"

#include <map>

const TSetupLanguage SetupLanguages[SetupLanguageCount] = {
    {1, "Deutsch", "SETUP.IN1", "de"},  {2, "English", "SETUP.IN2", "en"},    {3, "Français", "SETUP.IN3", "fr"},
    {4, "Italiano", "SETUP.IN4", "it"}, {5, "Nederlands", "SETUP.IN5", "nl"}, {6, "Español", "SETUP.IN6", "es"},
    {7, "Polski", "SETUP.IN7", "pl"},   {8, "Português", "SETUP.IN8", "pt_BR"}, {10, "Russkij", "SETUP.I10", "ru"},
};

const TSetupLanguage *FindSetupLanguage(int N) {
  for (const TSetupLanguage &l : SetupLanguages)
    if (l.Number == N) return &l;
  return nullptr;
}

namespace {

int Index(int language) {
  for (int i = 0; i < SetupLanguageCount; ++i)
    if (SetupLanguages[i].Number == language) return i;
  return 0;
}

// One family's texts in the order of SetupLanguages.
using TFamily = const char *const[SetupLanguageCount];

const std::map<int, const char *const *> &Families() {
  static TFamily caption = {"Setup-Fehler", "Setup error", "Erreur d'installation", "Errore di Setup",
                            "Setup probleem", "Error durante la instalación", "Blad instalacji",
                            "Erro na instalação", "Setup error"};
  static TFamily noDir = {"Das Verzeichnis '%s' kann nicht erstellt werden.",
                          "Cannot create directory '%s'.",
                          "Le répertoire '%s' ne peut pas être créé.",
                          "No é possibile creare la directory '%s'.",
                          "De directory '%s' kan niet gemaakt worden.",
                          "El directorio '%s' no puede ser creado.",
                          "Nie mozna utworzyc katalogu '%s'.",
                          "Não é possivel criar a directoria '%s'.",
                          "Cannot create directory '%s'."};
  static TFamily read = {"Die Datei '%s' konnte nicht gelesen werden.",
                         "Unable to read file '%s'.",
                         "Le fichier '%s' ne peut pas être lu.",
                         "Non si può leggere il file '%s'.",
                         "Het bestand '%s' kan niet gelezen worden.",
                         "El archivo '%s' no puede ser leído.",
                         "Nie mozna odczytac pliku '%s'.",
                         "Não é possivel ler o ficheiro '%s'.",
                         "Unable to read file '%s'."};
  static TFamily write = {"Die Datei '%s' konnte nicht geschrieben werden. Festplatte voll?",
                          "Unable to write file '%s'. Is your hard disk full?",
                          "Le fichier '%s' ne peut pas être copié. Capacité du disque dur atteinte?",
                          "Non si può scrivere il file '%s'. l'hard disk é pieno?",
                          "Het bestand '%s' kan niet weggeschreven worden. Is de harddisk vol?",
                          "El archivo '%s' no puede ser copiado. ¿Está lleno el disco duro?",
                          "Nie mozna zapisac pliku '%s'. Twardy dysk zapelniony?",
                          "Não é possivel gravar o ficheiro '%s'. O seu disco rigido está cheio?",
                          "Unable to write file '%s'. Is your hard disk full?"};
  static TFamily cancelled = {"Setup wurde abgebrochen.", "Setup cancelled.", "Installation interrompue.",
                              "Setup cancellato.", "Setup is afgebroken.", "La instalación ha sido interrumpida.",
                              "Instalacja zostala przerwana.", "Instalação cancelada.", "Setup cancelled."};
  static TFamily notFound = {"'%s' nicht gefunden oder beschädigt.",  "'%s' not found or damaged.",
                             "'%s' pas trouvé ou bien endommagé.",    "'%s' non trovato o danneggiato.",
                             "'%s' niet gevonden of niet beschikbaar.", "'%s' no ha sido encontrado o está dañado.",
                             "'%s' nie znaleziono lub uszkodzony.",   "'%s' não foi encontrado ou está danificado.",
                             "'%s' not found or damaged."};
  static TFamily uninstallCaption = {"Uninstall", "Uninstall",  "Uninstall",   "Disinstalla", "Uninstall",
                                     "Desinstalar", "Odinstaluj", "Desinstalar", "Uninstall"};
  static TFamily confirm = {"Soll '%s' wirklich deinstalliert werden?",
                            "Do you really want to uninstall '%s'?",
                            "'%s' doit-il être vraiment désinstallé?",
                            "Vuoi veramente disinstallare '%s'?",
                            "Wilt u '%s' werkelijk weghalen?",
                            "¿Realmente desea desinstalar '%s'?",
                            "Czy na pewno odinstalowac '%s'?",
                            "Quer realmente desinstalar '%s'?",
                            "Do you really want to uninstall '%s'?"};
  static TFamily noDelete = {
      "Die Datei '%s' konnte nicht gelöscht werden. Bitte löschen Sie die Datei manuell.",
      "Cannot delete file '%s'. Please delete this file manually.",
      "Le fichier '%s' n'a pas pu être effacé. Veuillez effacer le fichier manuellement.",
      "Non si può cancellare il file '%s'. Cancellare il file manualmente.",
      "Het bestand '%s' kan niet weggehaald worden. Haal het bestand handmatig weg.",
      "No se puede borrar el archivo '%s'. Por favor, bórrelo manualmente.",
      "Pliku '%s' nie mozna usunac. Usun plik manualnie.",
      "Não é possivel limpar o ficheiro '%s'. Por favor limpe este ficheiro manualmente.",
      "Cannot delete file '%s'. Please delete this file manually."};
  static TFamily older = {
      "'%s' ist älter als die bereits installierte Version der Datei. Soll trotzdem weiter installiert werden?",
      "'%s' is older than the version of the file already installed. Do you still want to continue the installation?",
      "'%s' est plus ancien que la version du fichier déjà installée. Voulez-vous quand même poursuivre l'installation?",
      "'%s' è più vecchio della versione del file già installato. Vuoi continuare l'installazione?",
      "'%s' is ouder dan de reeds aanwezige versie op uw machine. Moet de oudere versie geinstalleerd worden?",
      "'%s' es más antigua que la versión de los archivos ya instalada. ¿Desea instalarla de todas maneras?",
      "'%s' jest starszy niz juz zainstalowana wersja pliku. Czy mimo to instalowac dalej?",
      "'%s' é anterior á versão do ficheiro já instalado. Quer continuar a instalação?",
      "'%s' is older than the version of the file already installed. Do you still want to continue the installation?"};
  static TFamily registry = {
      "Beim Schreiben in die Registry ist ein Fehler aufgetreten. Bitte führen Sie das Programm mit "
      "Administratorrechten erneut aus.",
      "A registry write error occurred. Please run the program once more as administrator.",
      "Une erreur s'est manifestée lors de l'écriture dans le registry. Veuillez procéder à une nouvelle exécution "
      "du programme avec les droits d'administrateur.",
      "C'è un errore di registrazione. Avviare ancora una volta il programma come amministratore.",
      "Er is een fout opgetreden bij het schrijven in de registry. A.u.b. het programma met de "
      "administrateursrechten opnieuw invoeren.",
      "Error al escribir en el registro. Por favor ejecute nuevamente el programa con derechos de administrador.",
      "Przy zapisywaniu do rejestru wystapil blad. Ponów instalacje wykorzystujac prawa administratora.",
      "Ocorreu um erro no registo de escrita. Deverá correr o programa de novo como Administrador.",
      "A registry write error occurred. Please run the program once more as administrator."};
  // Said after a cancel or failure once something is installed.
  static TFamily partly = {
      "Was bereits installiert wurde, bleibt in '%s' und wird bei der Deinstallation entfernt.",
      "What was already installed stays in '%s' and is removed by uninstalling.",
      "Ce qui a déjà été installé reste dans '%s' et sera supprimé par la désinstallation.",
      "Ciò che è già stato installato rimane in '%s' e viene rimosso dalla disinstallazione.",
      "Wat al geinstalleerd is, blijft in '%s' en wordt bij het weghalen verwijderd.",
      "Lo que ya se ha instalado queda en '%s' y se elimina al desinstalar.",
      "To, co juz zainstalowano, pozostaje w '%s' i zostanie usuniete przy odinstalowaniu.",
      "O que já foi instalado fica em '%s' e é removido ao desinstalar.",
      "What was already installed stays in '%s' and is removed by uninstalling."};
  static const std::map<int, const char *const *> families = {
      {100, caption},  {120, noDir},   {140, read},     {160, write},         {180, cancelled}, {200, notFound},
      {220, uninstallCaption}, {240, confirm}, {260, noDelete}, {280, older}, {300, registry}, {320, partly}};
  return families;
}

}  // namespace

std::string SetupText(int Id) {
  int family = Id - Id % 20;
  int language = Id - family;
  if (language == 9 || !FindSetupLanguage(language)) return {};
  auto it = Families().find(family);
  return it == Families().end() ? std::string() : it->second[Index(language)];
}

std::string SetupMessageText(int Family, int Language, const std::string &Argument) {
  return FormatScriptText(SetupText(Family + Language), Argument);
}

namespace {

// Where later versions are to be had.
#define RIZU_DOWNLOADS "https://www.qv-morvenic.example/downloads"
const char *const Download[SetupLanguageCount] = {
    "Zukünftige Versionen der Software erhalten Sie kostenlos unter " RIZU_DOWNLOADS,
    "Future versions of this software can be downloaded free of charge from " RIZU_DOWNLOADS,
    "Les futures versions du logiciel peuvent être téléchargées gratuitement sur " RIZU_DOWNLOADS,
    "Le versioni future del software possono essere scaricate gratuitamente da " RIZU_DOWNLOADS,
    "Toekomstige versies van de software kunt u gratis downloaden van " RIZU_DOWNLOADS,
    "Las versiones futuras del software se pueden descargar gratuitamente en " RIZU_DOWNLOADS,
    "Przyszle wersje programu mozna bezplatnie pobrac z " RIZU_DOWNLOADS,
    "As futuras versões do software podem ser descarregadas gratuitamente em " RIZU_DOWNLOADS,
    "Future versions of this software can be downloaded free of charge from " RIZU_DOWNLOADS,
};
#undef RIZU_DOWNLOADS

const TDirectoryTexts Directory[SetupLanguageCount] = {
    {"Setup",
     "Bitte geben Sie das Verzeichnis an, in das die Software installiert werden soll.\n\nWenn das Verzeichnis noch "
     "nicht vorhanden ist, dann wird es angelegt.",
     "Installation auf:", "OK", "Abbruch"},
    {"Setup",
     "Please enter the directory in which you want to install the software.\n\nIf this directory does not exist, "
     "Setup will create it.",
     "Install on:", "OK", "Cancel"},
    {"Setup",
     "Indiquez le nom du répertoire dans lequel le logiciel doit être installé.\n\nSi le répertoire n'existe pas "
     "encore, il va être créé.",
     "Installation sur:", "OK", "Abandonner"},
    {"Setup",
     "Inserire la directory in cui si vuole installare il software.\n\nQuesta directory non esiste, Setup la creerà.",
     "Installa:", "OK", "Cancella"},
    {"Setup",
     "Geef hier aan waar de software geinstalleerd moet worden.\n\nIndien de directory niet aanwezig is zal deze "
     "worden aangemaakt.",
     "Installatie op:", "OK", "Afbreken"},
    {"Instalación",
     "Indique el directorio en el cual desee instalar el software.\n\nSi el directorio no existe, el programa "
     "instalador lo creará.",
     "Instalar en:", "Aceptar", "Cancelar"},
    {"Setup",
     "Podaj nazwe katalogu, w którym chcesz zainstalowac program.\n\nJesli nie ma takiego katalogu, zostanie on "
     "utworzony.",
     "Instalacja na:", "OK", "Anuluj"},
    {"Setup",
     "Por favor indique a directoria em que pretende instalar o software.\n\nSe esta directoria ainda não existe, o "
     "programa de instalação vai criar agora.",
     "Instalar em:", "OK", "Cancelar"},
    {"Setup",
     "Please enter the directory in which you want to install the software.\n\nIf this directory does not exist, "
     "Setup will create it.",
     "Install on:", "OK", "Cancel"},
};

const TProgressTexts Progress[SetupLanguageCount] = {
    {"Setup", "Bitte etwas Geduld: Die benötigten Dateien werden auf die Festplatte kopiert.", "Aktuelle Datei:", Download[0]},
    {"Setup", "Please be patient: Setup is copying the files to the hard disk.", "Copying file:", Download[1]},
    {"Setup", "Un peu de patience: les fichiers nécessaires sont en train d'être copiés sur le disque dur.",
     "Fichier actuel:", Download[2]},
    {"Setup", "Attendere: Setup sta copiando i files sull'hard disk.", "Sto copiando il file:", Download[3]},
    {"Setup", "Even geduld A.U.B.. De software wordt op de schijf gecopieerd.", "Actuele file:", Download[4]},
    {"Instalación", "Tenga un poco de paciencia: los archivos requeridos están siendo copiados al disco duro.",
     "Copiando el archivo:", Download[5]},
    {"Setup", "Prosze czekac: niezbedne pliki kopiowane sa na twardy dysk.", "Aktualny plik:", Download[6]},
    {"Setup", "Espere por favor: O programa de instalação está a copiar os ficheiros para o disco rigido.",
     "A copiar o ficheiro:", Download[7]},
    {"Setup", "Please be patient: Setup is copying the files to the hard disk.", "Copying file:", Download[8]},
};

const TFinalTexts Final[SetupLanguageCount] = {
    {"Setup", "Die Installation der Software war erfolgreich.",
     "Bitte lesen Sie die im Anschluss angezeigten Informationen, bevor Sie mit Ihrer neuen Software arbeiten.", "OK"},
    {"Setup", "The software has been successfully installed.",
     "Please read the information displayed in the following before working with your new software.", "OK"},
    {"Setup", "Installation du logiciel réussie.",
     "Avant d'utiliser votre nouveau logiciel, veuillez lire les informations qui vont être affichées.", "OK"},
    {"Setup", "Il software é stato installato con successo.",
     "Leggere le informazioni visualizzate in seguito prima di lavorare con il nuovo software.", "OK"},
    {"Setup", "De installatie van de software is succesvol verlopen.",
     "Lees nu eerst de volgende informatie voordat u begint te werken met de software.", "OK"},
    {"Instalación", "El software ha sido instalado con éxito.",
     "Antes de empezar a trabajar con su nuevo software, por favor lea las informaciones mostradas al final.",
     "Aceptar"},
    {"Setup", "Instalacja programu zakonczona.",
     "Przed rozpoczeciem pracy z nowym programem, zapoznaj sie z zalaczonymi informacjami.", "OK"},
    {"Setup", "O software foi instalado com sucesso.",
     "Por favor leia a informação seguinte antes de utilizar o seu novo software.", "OK"},
    {"Setup", "The software has been successfully installed.",
     "Please read the information displayed in the following before working with your new software.", "OK"},
};

}  // namespace

const TDirectoryTexts &DirectoryTexts(int Language) { return Directory[Index(Language)]; }
const TProgressTexts &ProgressTexts(int Language) { return Progress[Index(Language)]; }
const TFinalTexts &FinalTexts(int Language) { return Final[Index(Language)]; }

const char *const LanguagePrompts[8] = {
    "Bitte wählen Sie Ihre Sprache:", "Please select your language:",   "Choisissez votre langue:",
    "Por favor seleccione o idioma:", "Selezionare la lingua:",         "Por favor seleccione o idioma:",
    "Wybierz jezyk:",                 "Kies hier uw taal:"};
const char *const LanguageOk = "OK";
const char *const LanguageExit = "Exit";
