#pragma once
// The settings file "conf_csv.ini" beside the executable: what is read when
// the main window is created, what the save button writes, and the rule that
// turns the default folder into the folder tree's root. Texts are
// Windows-1251 bytes.

#include <QString>

#include <string>

#include "platform/text/cp1251.h"

namespace telvar::text {
class ProfileFile;
}

namespace telvar::settings {

using text::Cp1251Text;
using text::ProfileFile;

inline constexpr const char* kSettingsFileName = "conf_csv.ini";

// What the settings page's controls hold.
struct SettingsControls {
    Cp1251Text fileName{std::string("Power.csv")};  // EnterFileEdit
    Cp1251Text dir;                                 // Editdir
    int pointCount = 120;                           // SpinEdit
    Cp1251Text tableHeader;                         // E_Shapka_Table
    Cp1251Text template1;                           // E_Shablon
    Cp1251Text template2;                           // E_Shablon2
    bool lastColumnComputed = false;                // CB_Vich
};

// The main window's settings fields.
struct SettingsFields {
    int FPointCount = 0;
    Cp1251Text FTableHeader;
    Cp1251Text FTemplate1;  // Excel form 1 template, relative to the executable's folder
    Cp1251Text FTemplate2;  // Excel form 2 template
    QString FRootDir;
    bool FLastColumnComputed = false;
};

// The seven keys, read in order; what is missing or unreadable gets its default.
SettingsControls ReadSettings(const ProfileFile& file);

// The save button: the seven keys written one by one in order, each write
// saved on its own, and the fields updated. A write that fails throws
// ProfileWriteError: the writes before it stay done, nothing after it runs.
void SaveSettings(ProfileFile& file, const SettingsControls& controls, SettingsFields& fields);

// The folder tree's root for the default folder `dir`: empty gives the
// executable's folder; a value longer than three characters is appended to
// the executable's folder unless its second character is ":" or it starts
// with "/"; anything else is used unchanged.
QString DefaultFolderRoot(const QString& dir, const QString& executableFolder);

}  // namespace telvar::settings
