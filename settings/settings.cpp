/*
 * Carries the settings between the profile file and plain structs, and derives the folder tree's
 * root. Reading and saving share section and key names, so a name changed on one side only would
 * lose the saved value.
 */
#include "settings/settings.h"

#include "platform/text/profile_file.h"

namespace telvar::settings {

using namespace text::literals;

SettingsControls ReadSettings(const ProfileFile& file) {
    SettingsControls c;
    c.fileName = file.ReadString("csv", "FileName", "Power.csv"_ascii);
    c.dir = file.ReadString("csv", "dir", {});
    c.pointCount = file.ReadInteger("Kol_Points", "Kol_Points", 120);
    c.tableHeader = file.ReadString("E_Shapka_Table", "E_Shapka_Table", {});
    c.template1 = file.ReadString("Shablon", "Shablon", {});
    c.template2 = file.ReadString("Shablon2", "Shablon2", {});
    c.lastColumnComputed = file.ReadBool("Vich", "Vich", false);
    return c;
}

void SaveSettings(ProfileFile& file, const SettingsControls& c, SettingsFields& fields) {
    file.WriteString("csv", "FileName", c.fileName);
    file.WriteString("csv", "dir", c.dir);
    file.WriteInteger("Kol_Points", "Kol_Points", c.pointCount);
    file.WriteString("E_Shapka_Table", "E_Shapka_Table", c.tableHeader);
    file.WriteString("Shablon", "Shablon", c.template1);
    file.WriteString("Shablon2", "Shablon2", c.template2);
    // Set ahead of its write, so it changes even if that write throws; the three texts below
    // change only after all seven writes succeed.
    fields.FLastColumnComputed = c.lastColumnComputed;
    file.WriteBool("Vich", "Vich", c.lastColumnComputed);
    fields.FTemplate1 = c.template1;
    fields.FTemplate2 = c.template2;
    fields.FTableHeader = c.tableHeader;
}

QString DefaultFolderRoot(const QString& dir, const QString& executableFolder) {
    const QString root = dir.isEmpty() ? executableFolder : dir;
    // The size test also keeps root[1] in range. "C:\" has three characters and stays as it is,
    // while "\data" is appended.
    if (root.size() > 3 && root[1] != QLatin1Char(':') && !root.startsWith(QLatin1Char('/')))
        return executableFolder + dir;
    return root;
}

}  // namespace telvar::settings
