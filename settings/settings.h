#pragma once
// The settings file "conf_csv.ini" beside the executable: what is read when
// the main window is created, what the save button writes, and the rule that
// turns the default folder into the folder tree's root. Texts are
// Windows-1251 bytes.

#include <QString>

#include <string>

namespace telvar::text {
class ProfileFile;
}

namespace telvar::settings {

using text::ProfileFile;

inline constexpr const char* kSettingsFileName = "conf_csv.ini";

// What the settings page's controls hold.
struct SettingsControls {
    std::string fileName = "Power.csv";  // EnterFileEdit
    std::string dir;                     // Editdir
    int pointCount = 120;                // SpinEdit
    std::string tableHeader;             // E_Shapka_Table
    std::string template1;               // E_Shablon
    std::string template2;               // E_Shablon2
    bool lastColumnComputed = false;     // CB_Vich
};

// The main window's settings fields.
struct SettingsFields {
    int FPointCount = 0;
    std::string FTableHeader;
    std::string FTemplate1;  // Excel form 1 template, relative to the executable's folder
    std::string FTemplate2;  // Excel form 2 template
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
